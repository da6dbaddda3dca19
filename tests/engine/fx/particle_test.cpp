// Particle systems in a real scene: emission counts and restarts, collisions
// with the Bullet world and their delivery to handlers, determinism, what
// the renderer is handed, and bad data at load and at play time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/fx/fx_components.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/particle_world.h"
#include "engine/level/level_loader.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/render_components.h"
#include "engine/render/render_system.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

// Frame length in seconds for nearly every step here. The literal frame counts and expected
// numbers assume it: 10 frames are 0.2 s, 25 frames are 0.5 s, so a new value means recomputing
// them.
constexpr float k_dt = 0.02f;

// On the system's object: keeps what each on_particle_collision saw.
class Catcher : public Component {
    WARREN_COMPONENT(Catcher)
public:
    // One delivery. The name and events are copies, so later deliveries leave the record as it
    // was.
    struct Call {
        std::string other;
        std::vector<ParticleCollisionEvent> events;
    };
    // Shared, so a test can read it after the component is gone.
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    // Refilled through collision_events on each delivery, then copied into the new Call. The
    // two-box test checks that every event in a call belongs to that call's object, so the fill
    // has to replace what the previous delivery left.
    std::vector<ParticleCollisionEvent> scratch;
    Ref<Component> destroy_on_first_call;  // another receiver, destroyed from inside the delivery
    // Makes the first delivery add another Catcher to the same object, so the list of receivers
    // grows while it is being served.
    bool add_on_first_call = false;

    // Reads the events from the ParticleSystem on its own object and uses the pointer unchecked,
    // so a Catcher belongs only on an object that has one. The call is recorded before any
    // receiver is destroyed or added, which keeps the record complete and makes a size of 1 mean
    // the first delivery.
    void on_particle_collision(GameObject& other) override {
        auto* ps = get_component<ParticleSystem>();
        ps->collision_events(other, scratch);
        calls->push_back({other.name(), scratch});
        if (calls->size() == 1) {
            if (Component* c = destroy_on_first_call.get()) scene().destroy(*c);
            if (add_on_first_call) game_object().add_component<Catcher>();
        }
    }
};

// Each test gets a new fixture and so a new, empty scene. SetUp registers the component types
// again before every test, and the two level-loading tests need them registered to build a
// ParticleSystem from its type name. Tests with several cases build a local Scene per case
// instead, so that nothing carries over between cases.
class Fx : public ::testing::Test {
protected:
    void SetUp() override {
        register_physics_components(ComponentRegistry::instance());
        register_render_components(ComponentRegistry::instance());
        register_fx_components(ComponentRegistry::instance());
    }
    // A still emitter that makes nothing until told: no rate, no bursts,
    // particles born at its origin at rest, living 10 s.
    ParticleSystem& system(const char* name, const Vector3& at, Scene* in = nullptr) {
        // Without a scene argument the object goes into the fixture's own scene; a test with a
        // local Scene has to pass it and step it itself.
        Scene& s = in ? *in : scene;
        GameObject& o = s.create_object(name);
        o.transform().set_position(at);
        auto& ps = o.add_component<ParticleSystem>();
        // Tests start the system with play() or emit() after setting their fields, so the moment
        // of the first emission is known.
        ps.play_on_awake = false;
        ps.rate_over_time = 0;
        ps.shape = ParticleShape::box;
        ps.box_size = Vector3::zero();
        ps.start_speed = 0;
        // Longer than the runs that count what was emitted, so nothing dies of age there unless a
        // test shortens it.
        ps.start_lifetime = 10;
        ps.duration = 1;
        ps.looping = false;
        return ps;
    }
    // The size is the full extent and the position is the centre: a box 1 m high placed at y =
    // -0.5 has its top face at y = 0.
    GameObject& static_box(const char* name, const Vector3& at, const Vector3& size) {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(at);
        o.add_component<BoxCollider>().set_size(size);
        return o;
    }
    // Steps the fixture's scene only; local scenes are stepped with their own frame calls.
    void frames(int n, float dt = k_dt) {
        for (int i = 0; i < n; ++i) scene.frame(dt);
    }

    Scene scene;
};

// The tolerance applies to each axis separately, not to the distance. The checks do not abort, so
// one failing axis still lets the others report.
void expect_near(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// ---- emission -------------------------------------------------------------------------------

TEST_F(Fx, RatesBurstsCyclesAndTheCapGiveTheirCounts) {
    // The expected number is of living particles after the given frames. Since they live 10 s and
    // the longest run is 0.5 s, it equals the number emitted.
    struct Case {
        const char* name;
        float rate;
        std::vector<ParticleBurst> bursts;
        float duration;
        bool looping;
        int max;
        int frames;
        int expected;
        bool still_emitting;
    };
    // Worked at 0.02 s a frame: 10 frames at 50 a second give 0.2 * 50 = 10. Three frames reach
    // 0.06 s, short of the burst at 0.1 s. In 25 frames the 0.1 s cycle starts at 0, 0.1, 0.2, 0.3
    // and 0.4 s, so 5 * 4 = 20. The last row runs 0.2 s but emits only for its 0.1 s cycle, giving
    // 10 and not 20.
    const Case cases[] = {
        {"50 a second for 0.2 s", 50, {}, 5, true, 1000, 10, 10, true},
        {"a burst at 0, the second not yet", 0, {{0, 7}, {0.1f, 3}}, 1, false, 1000, 3, 7, true},
        {"both bursts by 0.2 s", 0, {{0, 7}, {0.1f, 3}}, 1, false, 1000, 10, 10, true},
        {"a 0.1 s cycle bursts five times in 0.5 s", 0, {{0, 4}}, 0.1f, true, 1000, 25, 20, true},
        {"no more than max_particles", 0, {{0, 100}}, 1, false, 30, 2, 30, true},
        {"one cycle, then emission stops", 100, {}, 0.1f, false, 1000, 10, 10, false},
    };
    for (const Case& c : cases) {
        Scene s;
        auto& ps = system("Emitter", {}, &s);
        ps.rate_over_time = c.rate;
        ps.bursts = c.bursts;
        ps.duration = c.duration;
        ps.looping = c.looping;
        ps.max_particles = c.max;
        ps.play();
        for (int i = 0; i < c.frames; ++i) s.frame(k_dt);
        EXPECT_EQ(ps.particle_count(), c.expected) << c.name;
        EXPECT_EQ(ps.is_emitting(), c.still_emitting) << c.name;
        // Playing is wider than emitting: in the last row emission has ended, yet the system still
        // plays because its particles are alive.
        EXPECT_TRUE(ps.is_playing()) << c.name;
    }
}

TEST_F(Fx, PlayingAgainRestartsTheClockAtTheNewPlaceAndLeavesTheLivingWhereTheyAre) {
    auto& ps = system("Effect", {0, 0, 0});
    ps.bursts = {{0, 5}};
    // Short enough for the closing 30 frames, 0.6 s, to outlast every particle, and long enough
    // for the first burst to be alive when the second fires.
    ps.start_lifetime = 0.5f;
    ps.play();
    frames(2);
    ASSERT_EQ(ps.particle_count(), 5);
    EXPECT_TRUE(ps.is_emitting()) << "the cycle lasts a second";

    // The pool moves the effect to the next hit and plays it again.
    ps.transform().set_position({10, 0, 0});
    // Called while the first cycle is still running, so this covers a restart in mid-cycle and not
    // one after the end.
    ps.play();
    EXPECT_EQ(ps.time(), 0.0f);
    frames(1);
    ASSERT_EQ(ps.particle_count(), 10) << "the burst fired again";
    // The particles have no speed or gravity, so each one still sits exactly where it was born.
    // Five at each place account for all 10, which leaves none in between, as would happen if
    // births were spread along the object's move.
    int at_old = 0, at_new = 0;
    for (int i = 0; i < ps.particle_count(); ++i) {
        const Vector3 p = ps.particle_position(i);
        if (p.magnitude() < 1e-4f) ++at_old;
        if ((p - Vector3(10, 0, 0)).magnitude() < 1e-4f) ++at_new;
    }
    EXPECT_EQ(at_old, 5) << "the living stay where they were born";
    EXPECT_EQ(at_new, 5) << "the new ones are born at the new place, none on the way";

    // Stopped, it plays on while its particles live.
    ps.stop();
    EXPECT_FALSE(ps.is_emitting());
    EXPECT_TRUE(ps.is_playing());
    // 0.6 s passes the 0.5 s lifetime of both bursts; with emission stopped and no particle left,
    // playing ends too.
    frames(30);
    EXPECT_EQ(ps.particle_count(), 0);
    EXPECT_FALSE(ps.is_playing());
}

TEST_F(Fx, TheSimulationSpaceDecidesWhetherTheLivingFollowTheObject) {
    for (ParticleSpace space : {ParticleSpace::world, ParticleSpace::local}) {
        const bool local = space == ParticleSpace::local;
        Scene s;
        auto& ps = system("Emitter", {1, 0, 0}, &s);
        ps.simulation_space = space;
        ps.shape = ParticleShape::cone;
        // A zero angle and a zero radius leave one possible path: from the object's origin
        // straight along its forward axis, which makes the positions below exact.
        ps.cone_angle = 0;
        ps.shape_radius = 0;
        ps.start_speed = 1;  // along the object's forward
        // Emits directly, with no play() before it, so just this one particle exists.
        ps.emit(1);
        s.frame(k_dt);
        expect_near(ps.particle_position(0), {1, 0, k_dt}, 1e-4f, local ? "local, before" : "world, before");
        // Turned to face +X and moved 5 m along it.
        ps.transform().set_position_and_rotation({6, 0, 0}, Quaternion::euler(0, 90, 0));
        s.frame(k_dt);
        // After two frames at 1 m/s the particle has gone 0.04 m. In local space that path turns
        // with the object, from +Z to +X, and starts at its new place: (6.04, 0, 0). In world
        // space it keeps its birth place and heading: (1, 0, 0.04).
        const Vector3 expected = local ? Vector3(6 + 2 * k_dt, 0, 0) : Vector3(1, 0, 2 * k_dt);
        expect_near(ps.particle_position(0), expected, 1e-4f, local ? "local follows" : "world stays");
        // Velocity is reported in world axes for both spaces, so the local particle's turns to +X
        // together with its object.
        expect_near(ps.particle_velocity(0), local ? Vector3(1, 0, 0) : Vector3(0, 0, 1), 1e-4f, "velocity");
    }
}

TEST_F(Fx, TheSameSeedPlaysTheSameParticles) {
    // Plays 0.6 s in a scene of its own and flattens each particle to five floats. The vectors are
    // compared exactly, so a different count, order or last bit shows up as a difference.
    auto run = [&](uint64_t scene_seed, int32_t own_seed) {
        Scene s;
        // Set before the system exists, so whatever it draws from the scene's generator starts
        // from this seed.
        s.random().set_seed(scene_seed);
        auto& ps = system("Sparks", {0, 1, 0}, &s);
        // Zero leaves the choice to the scene's seed, as the 42 and 43 runs show; 7 replaces it,
        // so scenes seeded 1 and 99 play alike.
        ps.seed = own_seed;
        ps.shape = ParticleShape::sphere;
        ps.shape_radius = 0.5f;
        ps.rate_over_time = 200;
        ps.looping = true;
        ps.start_speed = {1, 4};
        ps.start_lifetime = {0.2f, 0.6f};
        ps.start_size = {0.05f, 0.2f};
        ps.gravity_modifier = 1;
        ps.drag = 0.5f;
        ps.play();
        for (int i = 0; i < 30; ++i) s.frame(k_dt);
        std::vector<float> out;
        for (int i = 0; i < ps.particle_count(); ++i) {
            const Vector3 p = ps.particle_position(i);
            out.insert(out.end(), {p.x, p.y, p.z, ps.particle_age(i), ps.particle_lifetime(i)});
        }
        return out;
    };
    const std::vector<float> a = run(42, 0);
    // Two empty results would be equal too, so the comparisons mean nothing without this.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(run(42, 0), a) << "same scene seed";
    EXPECT_NE(run(43, 0), a) << "another scene seed";
    EXPECT_EQ(run(1, 7), run(99, 7)) << "a system's own seed wins over the scene's";
}

// ---- collisions --------------------------------------------------------------------------------

TEST_F(Fx, AFallingParticleHitsTheBoxOnceAndTheHandlerReadsTheEvent) {
    for (float radius : {0.0f, 0.1f}) {
        SCOPED_TRACE(radius > 0 ? "a swept sphere" : "a ray");
        Scene s;
        GameObject& floor = s.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({4, 1, 4});
        auto& ps = system("Drop", {0.3f, 2, -0.2f}, &s);
        ps.bursts = {{0, 1}};
        ps.gravity_modifier = 1;
        ps.collision = true;
        ps.collision_radius = radius;
        ps.bounce = 0;
        ps.lifetime_loss = 1;  // dies where it lands
        // On the system's own object: that is where the handler is called, and where it looks for
        // the system.
        auto& catcher = ps.game_object().add_component<Catcher>();
        ps.play();
        // 1.2 s, well past the roughly 0.64 s a fall from 2 m takes. The extra frames would expose
        // a second delivery.
        for (int i = 0; i < 60; ++i) s.frame(k_dt);

        ASSERT_EQ(catcher.calls->size(), 1u);
        const Catcher::Call& call = (*catcher.calls)[0];
        EXPECT_EQ(call.other, "Floor");
        ASSERT_EQ(call.events.size(), 1u);
        const ParticleCollisionEvent& e = call.events[0];
        // The intersection is the point on the surface, not the particle's centre, so its height
        // is 0 for the sphere as well.
        expect_near(e.intersection, {0.3f, 0, -0.2f}, radius > 0 ? 5e-3f : 1e-3f, "on the top face under the drop");
        expect_near(e.normal, {0, 1, 0}, 1e-3f, "the top face's normal");
        // Speed after a fall of h is sqrt(2gh). The sphere touches when its centre is one radius
        // up, so h is 2 m for the ray, about 6.26 m/s, and 1.9 m for the sphere, about 6.11 m/s.
        // The tolerance of 0.3 covers one frame's gain from gravity, 0.196 m/s. The sign shows
        // that the event holds the speed before the bounce.
        EXPECT_NEAR(e.velocity.y, -std::sqrt(2 * 9.81f * (2 - radius)), 0.3f) << "falling from 2 m";
        EXPECT_NEAR(e.velocity.x, 0, 1e-4f);
        EXPECT_EQ(e.other.get(), &floor);
        EXPECT_EQ(e.collider.get(), floor.get_component<BoxCollider>());
        EXPECT_EQ(ps.particle_count(), 0) << "a lifetime loss of 1 kills it";
    }
}

TEST_F(Fx, HandlersHearOnceForEachObjectHitAndMayChangeTheReceiversMeanwhile) {
    GameObject& left = static_box("Left", {-1, -0.5f, 0}, {2, 1, 2});
    GameObject& right = static_box("Right", {1, -0.5f, 0}, {2, 1, 2});
    auto& ps = system("Rain", {0, 1, 0});
    // A fixed seed keeps the split of the drops between the two boxes the same from run to run.
    ps.seed = 3;
    ps.box_size = {3.8f, 0, 0};  // x from -1.9 to 1.9: over both boxes
    ps.bursts = {{0, 20}};
    ps.gravity_modifier = 1;
    ps.collision = true;
    // Each drop dies at its first contact, so 20 drops make exactly 20 events.
    ps.lifetime_loss = 1;
    auto& a = ps.game_object().add_component<Catcher>();
    auto& b = ps.game_object().add_component<Catcher>();
    a.destroy_on_first_call = Ref<Component>(&b);
    a.add_on_first_call = true;
    // Copies of the shared pointers, taken before play. The first delivery destroys b, so after
    // the frames its record may be read only through b_heard.
    const auto a_heard = a.calls, b_heard = b.calls;
    ps.play();
    // 0.8 s; the fall from 1 m takes about 0.45 s.
    frames(40);

    ASSERT_EQ(a_heard->size(), 2u) << "all 20 land in the same frame: one call per box";
    EXPECT_EQ(b_heard->size(), 2u) << "destroyed by the first call, it still hears the rest of that frame";
    size_t events = 0;
    for (const Catcher::Call& c : *a_heard) {
        EXPECT_FALSE(c.events.empty()) << c.other;
        for (const ParticleCollisionEvent& e : c.events) {
            EXPECT_EQ(e.other->name(), c.other);
            // The boxes meet at x = 0, so a hit at negative x has to name Left and any other hit
            // has to name Right.
            EXPECT_EQ(e.intersection.x < 0, e.other.get() == &left) << "x " << e.intersection.x;
        }
        events += c.events.size();
    }
    EXPECT_EQ(events, 20u);
    // Which box is reported first is left open; the two calls only have to be about different
    // objects.
    EXPECT_NE((*a_heard)[0].other, (*a_heard)[1].other);
    EXPECT_TRUE((*a_heard)[0].other == right.name() || (*a_heard)[1].other == right.name());
    EXPECT_EQ(ps.particle_count(), 0);
}

TEST_F(Fx, NothingTunnelsThroughAThinFloorAt60MetresASecond) {
    struct Case {
        const char* name;
        bool collision;
        float radius;
        ParticleSpace space;
        float dt;
    };
    // At 60 m/s a particle covers 1.2 m in a 0.02 s frame and 6 m in a 0.1 s frame, against a
    // floor 0.05 m thick, so testing only where it ends a frame would miss the floor. The row
    // without collision is the control: it shows that these shots do pass through when nothing
    // stops them.
    const Case cases[] = {
        {"rays", true, 0, ParticleSpace::world, 0.02f},
        {"swept spheres", true, 0.05f, ParticleSpace::world, 0.02f},
        {"rays, local space", true, 0, ParticleSpace::local, 0.02f},
        {"rays, 0.1 s frames cut into sub-steps", true, 0, ParticleSpace::world, 0.1f},
        {"no collision: straight through", false, 0, ParticleSpace::world, 0.02f},
    };
    for (const Case& c : cases) {
        Scene s;
        GameObject& floor = s.create_object("Floor");
        // The centre is half the thickness below zero, which puts the top face at y = 0.
        floor.transform().set_position({0, -0.025f, 0});
        floor.add_component<BoxCollider>().set_size({20, 0.05f, 20});
        auto& ps = system("Shot", {0, 3, 0}, &s);
        ps.transform().set_euler_angles({90, 0, 0});  // forward points down
        ps.simulation_space = c.space;
        ps.shape = ParticleShape::cone;
        ps.cone_angle = 10;
        ps.shape_radius = 0;
        ps.start_speed = 60;
        ps.start_lifetime = 2;
        ps.bursts = {{0, 10}};
        ps.gravity_modifier = 1;
        ps.collision = c.collision;
        ps.collision_radius = c.radius;
        // The shots rebound and live on, so all 10 can still be counted and followed after the
        // hit.
        ps.bounce = 0.5f;
        ps.play();
        float lowest = 1e9f;
        int hits = 0;
        // 40 frames of 0.02 s or 8 of 0.1 s: the same 0.8 s for each case, inside the 2 s
        // lifetime.
        for (int f = 0; f < static_cast<int>(0.8f / c.dt); ++f) {
            s.frame(c.dt);
            hits += static_cast<int>(ps.collision_events().size());
            for (int i = 0; i < ps.particle_count(); ++i) lowest = std::min(lowest, ps.particle_position(i).y);
        }
        ASSERT_EQ(ps.particle_count(), 10) << c.name;
        if (c.collision) {
            // A ray particle may come down to the surface, but a swept sphere's centre has to stay
            // one radius above it, 0.05 m here, with 1 mm of slack.
            EXPECT_GE(lowest, c.radius - 1e-3f) << c.name;
            // At least one hit for each of the 10 shots; a further bounce may add more.
            EXPECT_GE(hits, 10) << c.name;
        } else {
            EXPECT_LT(lowest, -5.0f) << c.name;
        }
    }
}

// ---- drawing --------------------------------------------------------------------------------------

TEST_F(Fx, TheRendererGetsOneBatchPerMaterialAlphaFarToNearSparksAlongTheirVelocity) {
    auto backend = std::make_shared<NullRenderBackend>();
    scene.service<RenderSystem>().set_backend(backend);
    GameObject& cam = scene.create_object("Camera");
    cam.set_tag(k_main_camera_tag);
    // The camera stays at the origin, so a billboard's distance from it is simply the length of
    // its position, which the sorting check below uses.
    cam.add_component<Camera>();

    auto glow = std::make_shared<Material>();
    glow->blend = BlendMode::additive;
    // Both spark systems hold this one asset. They can share a batch because their Material is the
    // same object, not merely an equal one.
    const Asset<Material> additive("glow", glow);
    auto sparks = [&](const char* name, const Vector3& at) -> ParticleSystem& {
        auto& ps = system(name, at);
        ps.material = additive;
        ps.render_mode = ParticleRenderMode::stretched;
        // A streak is size * length_scale + speed * speed_scale long: 0.1 * 2 + 3 * 0.1 = 0.5 m.
        ps.length_scale = 2;
        ps.speed_scale = 0.1f;
        ps.shape = ParticleShape::point;
        ps.start_speed = 3;
        ps.start_size = 0.1f;
        ps.bursts = {{0, 6}};
        ps.play();
        return ps;
    };
    ParticleSystem& first = sparks("Sparks", {0, 0, 5});
    ParticleSystem& second = sparks("MoreSparks", {1, 0, 5});
    ParticleSystem& smoke = system("Smoke", {0, 0, 8});
    smoke.shape = ParticleShape::sphere;
    smoke.shape_radius = 3;
    smoke.bursts = {{0, 40}};
    smoke.start_lifetime = 1;
    smoke.start_size = 0.5f;
    // White and opaque to black and clear, so at half its life a puff has colour and alpha 0.5.
    // The size keys run from 1 to 3, which is 2 at the same moment.
    smoke.color_over_lifetime = {{0, {1, 1, 1}, 1}, {1, {0, 0, 0}, 0}};
    smoke.size_over_lifetime = {{0, 1}, {1, 3}};
    smoke.play();
    // 25 frames are 0.5 s of the smoke's 1 s life.
    frames(25);  // the smoke is half its life old

    // A reference to the backend's latest list, as are the two batches taken from it. They
    // describe this frame only, so the check after clear() goes back to backend->last.
    const DrawList& list = backend->last;
    ASSERT_EQ(list.billboard_batches.size(), 2u);
    const BillboardBatch& glows = list.billboard_batches[0];
    // The smoke comes second although its distance is the greater one, so batches are not ordered
    // farthest first; sorting happens inside the alpha-blended batch.
    const BillboardBatch& puffs = list.billboard_batches[1];
    EXPECT_EQ(glows.material, glow.get());
    EXPECT_EQ(glows.count, 12u) << "both spark systems in one batch";
    EXPECT_EQ(puffs.material, &ParticleSystem::default_material());
    EXPECT_EQ(puffs.count, 40u);
    EXPECT_EQ(list.billboards.size(), 52u);

    // Sparks in the order they were handed over: each along its velocity.
    for (int i = 0; i < 12; ++i) {
        // The batch holds the two systems one after the other: index 7 is particle 1 of the second
        // system.
        const ParticleSystem& ps = i < 6 ? first : second;
        const Billboard& b = list.billboards[glows.first + i];
        const Vector3 v = ps.particle_velocity(i % 6);
        expect_near(b.position, ps.particle_position(i % 6), 1e-5f, "spark position");
        expect_near(b.axis.normalized(), v.normalized(), 1e-4f, "streak along the velocity");
        EXPECT_NEAR(b.size.y, 0.1f * 2 + v.magnitude() * 0.1f, 1e-4f);
        EXPECT_NEAR(b.size.x, 0.1f, 1e-6f);
    }
    // Smoke, alpha blended: far to near, half faded and twice its size.
    float previous = 1e9f;
    // A batch is a range of the shared billboard array, from first for count entries.
    for (uint32_t i = puffs.first; i < puffs.first + puffs.count; ++i) {
        const Billboard& b = list.billboards[i];
        const float d = b.position.magnitude();
        EXPECT_LE(d, previous + 1e-5f) << i;
        previous = d;
        EXPECT_NEAR(b.color.a, 0.5f, 1e-3f);
        EXPECT_NEAR(b.color.r, 0.5f, 1e-3f);
        EXPECT_NEAR(b.size.x, 0.5f * 2, 1e-3f);
        // A zero axis marks a billboard that is not stretched.
        EXPECT_EQ(b.axis, Vector3::zero());
    }
    EXPECT_GT(puffs.distance, glows.distance) << "the smoke's farthest puff is beyond the sparks";

    // Cleared, nothing is handed over.
    first.clear();
    second.clear();
    smoke.clear();
    frames(1);
    // With no particles there is no batch at all, not one with a count of zero.
    EXPECT_TRUE(backend->last.billboard_batches.empty());
}

// At low render quality only every other decorative particle is drawn, the
// same ones from frame to frame, while particles that collide are all drawn;
// the particles themselves, and what their landings set off, are the same at
// every quality.
TEST_F(Fx, LowQualityDrawsHalfTheDecorativeParticlesAndChangesNothingElse) {
    // One complete scene per quality, so both can be stepped alike and compared. The raw pointers
    // are filled in below and point into s, so they are good only while the Run lives.
    struct Run {
        Scene s;
        std::shared_ptr<NullRenderBackend> backend = std::make_shared<NullRenderBackend>();
        ParticleSystem* smoke = nullptr;
        ParticleSystem* drops = nullptr;
        Catcher* catcher = nullptr;
    };
    // A material apart from the smoke's default one keeps the drops in a batch of their own, so
    // the two can be counted separately.
    const Asset<Material> drop("drop", std::make_shared<Material>());
    Run runs[2];  // high, low
    for (int r = 0; r < 2; ++r) {
        Run& run = runs[r];
        RenderSystem& rs = run.s.service<RenderSystem>();
        rs.set_backend(run.backend);
        rs.set_quality_override(r == 0 ? RenderQuality::high : RenderQuality::low);
        GameObject& cam = run.s.create_object("Camera");
        cam.set_tag(k_main_camera_tag);
        cam.transform().set_position({0, 1, -10});
        cam.add_component<Camera>();
        GameObject& floor = run.s.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({20, 1, 20});
        run.smoke = &system("Smoke", {0, 3, 0}, &run.s);
        run.smoke->shape = ParticleShape::sphere;
        run.smoke->shape_radius = 2;
        // Both runs use the same fixed seeds, which is what allows the exact comparison of
        // positions at the end.
        run.smoke->seed = 7;
        // An odd number shows how the half is rounded: 41 puffs leave 20 drawn.
        run.smoke->bursts = {{0, 41}};
        run.drops = &system("Drops", {0, 2, 0}, &run.s);
        run.drops->shape = ParticleShape::sphere;
        run.drops->seed = 9;
        run.drops->material = drop;
        run.drops->bursts = {{0, 9}};
        run.drops->gravity_modifier = 1;
        run.drops->collision = true;
        run.drops->bounce = 0;
        run.drops->lifetime_loss = 1;
        run.catcher = &run.drops->game_object().add_component<Catcher>();
        run.smoke->play();
        run.drops->play();
        // A single frame, so the bursts have fired but the drops are still in the air and all 9
        // can be counted.
        run.s.frame(k_dt);
    }
    auto counts = [](const Run& run) {
        std::vector<uint32_t> n;
        for (const BillboardBatch& b : run.backend->last.billboard_batches) n.push_back(b.count);
        return n;
    };
    EXPECT_EQ(counts(runs[0]), (std::vector<uint32_t>{41, 9}));
    EXPECT_EQ(counts(runs[1]), (std::vector<uint32_t>{20, 9})) << "half the smoke, every drop";

    // The smoke stands still: a second frame draws the very same puffs.
    auto drawn = [](const Run& run) {
        const DrawList& list = run.backend->last;
        std::vector<std::vector<float>> at;
        const BillboardBatch& smoke = list.billboard_batches.at(0);
        for (uint32_t i = smoke.first; i < smoke.first + smoke.count; ++i)
            at.push_back({list.billboards[i].position.x, list.billboards[i].position.y, list.billboards[i].position.z});
        // Sorted, so the comparison is about which puffs are drawn and not about the order they
        // are drawn in.
        std::sort(at.begin(), at.end());
        return at;
    };
    // Held by value, because the frames below replace the backend's list.
    const auto before = drawn(runs[1]);
    // 1.2 s is enough for every drop to land, while the smoke, living 10 s, neither moves nor
    // dies.
    for (Run& run : runs)
        for (int i = 0; i < 60; ++i) run.s.frame(k_dt);
    EXPECT_EQ(drawn(runs[1]), before);

    // Everything that lives and lands is the same at both qualities.
    ASSERT_EQ(runs[0].smoke->particle_count(), runs[1].smoke->particle_count());
    for (int i = 0; i < runs[0].smoke->particle_count(); ++i)
        EXPECT_EQ(runs[0].smoke->particle_position(i), runs[1].smoke->particle_position(i)) << i;
    EXPECT_EQ(runs[0].drops->particle_count(), 0) << "every drop landed";
    ASSERT_EQ(runs[0].catcher->calls->size(), runs[1].catcher->calls->size());
    ASSERT_FALSE(runs[0].catcher->calls->empty());
    size_t landed[2] = {0, 0};
    for (int r = 0; r < 2; ++r)
        for (const Catcher::Call& c : *runs[r].catcher->calls) landed[r] += c.events.size();
    // One event for each of the 9 drops, since a lifetime loss of 1 ends it at its first landing.
    EXPECT_EQ(landed[0], 9u);
    EXPECT_EQ(landed[1], landed[0]);
}

// ---- bad data ---------------------------------------------------------------------------------------

TEST_F(Fx, ALevelSetsEveryKindOfField) {
    LoadResult r = load_level_text(scene, R"({
      "assets": {"materials": {"fire": {"blend": "additive", "main_texture": {"procedural": "soft_circle", "size": 32}}}},
      "objects": [{"name": "Fire", "components": [{"type": "ParticleSystem",
        "duration": 2, "looping": false, "play_on_awake": true, "max_particles": 64, "rate_over_time": 30,
        "bursts": [{"time": 0, "count": 12}, {"time": 1.5, "count": 4}], "seed": 9,
        "shape": "hemisphere", "shape_radius": 0.25, "box_size": [1, 2, 3],
        "start_lifetime": {"min": 0.5, "max": 1}, "start_speed": {"min": 2, "max": 2}, "start_size": {"min": 0.1, "max": 0.3},
        "start_color": {"min": [1, 0.5, 0], "max": [1, 0.9, 0.2], "min_alpha": 1, "max_alpha": 0.5},
        "gravity_modifier": -0.2, "drag": 1.5, "simulation_space": "local",
        "color_over_lifetime": [{"time": 0, "color": [1, 1, 1], "alpha": 1}, {"time": 1, "alpha": 0}],
        "size_over_lifetime": [{"time": 0, "size": 0.5}, {"time": 1, "size": 2}],
        "collision": true, "collision_layers": 1, "bounce": 0.2, "lifetime_loss": 0.5, "collision_radius": 0.02,
        "material": "fire", "render_mode": "stretched", "length_scale": 3, "speed_scale": 0.05}]}]
    })", "fire.json");
    ASSERT_TRUE(r.ok) << r.error;
    // The streamed warning is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    auto* ps = scene.find("Fire")->get_component<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->max_particles, 64);
    ASSERT_EQ(ps->bursts.size(), 2u);
    EXPECT_EQ(ps->bursts[1].count, 4);
    EXPECT_EQ(ps->shape, ParticleShape::hemisphere);
    EXPECT_EQ(ps->start_lifetime, FloatRange(0.5f, 1));
    EXPECT_EQ(ps->start_color.max, Vector3(1, 0.9f, 0.2f));
    EXPECT_EQ(ps->simulation_space, ParticleSpace::local);
    EXPECT_EQ(ps->color_over_lifetime[1].color, Vector3(1, 1, 1)) << "keys not given keep their defaults";
    EXPECT_EQ(ps->collision_layers, 1);
    EXPECT_EQ(ps->render_mode, ParticleRenderMode::stretched);
    ASSERT_NE(ps->material.get(), nullptr);
    EXPECT_EQ(ps->material->blend, BlendMode::additive);
    // Checked before any frame: loading the level is enough to start the system.
    EXPECT_TRUE(ps->is_emitting()) << "play_on_awake";
    frames(2);
    // Two frames are 0.04 s, and 30 * 0.04 = 1.2 gives one whole particle. With the burst of 12 at
    // time 0 that makes 13; the burst at 1.5 s is still to come.
    EXPECT_EQ(ps->particle_count(), 13) << "the burst and one of the rate's 30 a second";
}

TEST_F(Fx, BadNumbersAreNamedOnceWhereTheyAreAndNeverCrashAPlay) {
    // The fields are pasted into a minimal level as JSON text, and the second string has to appear
    // in the only warning that level gives.
    struct Case {
        const char* fields;
        const char* named;  // in the one warning
    };
    const Case cases[] = {
        {R"("max_particles": 0)", "ParticleSystem.max_particles: is 0; expected 1 to 1e+06 (the system never shows a particle)"},
        {R"("max_particles": -5)", "ParticleSystem.max_particles: is -5; expected 1 to 1e+06"},
        {R"("max_particles": 2000000)", "ParticleSystem.max_particles: is 2000000; it takes at most 1e+06, so it is clamped to 1e+06"},
        {R"("rate_over_time": -1)", "ParticleSystem.rate_over_time: is -1 particles per second; expected 0 to 1e+07"},
        {R"("bursts": [{"time": 0, "count": -3}])", "ParticleSystem.bursts[0].count: is -3; expected at least 0"},
        {R"("start_size": {"min": 2, "max": 1})", "start_size runs from 2 down to 1"},
        {R"("start_lifetime": {"min": -1, "max": 2})", "start_lifetime is -1..2"},
        {R"("duration": 0)", "ParticleSystem.duration: is 0 s; expected 0.01 to 1e+06 s"},
        {R"("collision": true, "bounce": 3)", "bounce is 3"},
    };
    for (const Case& c : cases) {
        Scene s;
        const std::string text = std::string(R"({"objects": [{"name": "Fx", "components": [
          {"type": "ParticleSystem", )") + c.fields + "}]}]}";
        LoadResult r = load_level_text(s, text, "bad.json");
        // A bad number is a warning and not an error: the level still loads, and the system is
        // then played.
        ASSERT_TRUE(r.ok) << c.fields << ": " << r.error;
        ASSERT_EQ(r.warnings.size(), 1u) << c.fields;
        const std::string& w = r.warnings[0];
        // rfind from position 0 matches only at the start, so the warning has to open with the
        // file, line, object and component.
        EXPECT_EQ(w.rfind("bad.json:2: /Fx: ParticleSystem", 0), 0u) << w;
        EXPECT_NE(w.find(c.named), std::string::npos) << w;
        for (int i = 0; i < 20; ++i) s.frame(k_dt);  // and it plays without harm
    }

    // Not a number, from code: the system plays on, every particle finite.
    auto backend = std::make_shared<NullRenderBackend>();
    // With a backend and a camera the bad values also go through the making of billboards, not
    // just the simulation.
    scene.service<RenderSystem>().set_backend(backend);
    scene.create_object("Camera").add_component<Camera>();
    auto& ps = system("Broken", {0, 1, 0});
    const float nan = std::nanf("");
    ps.rate_over_time = 100;
    // One sound burst beside one without a usable time, so there is something to emit whatever
    // becomes of the other.
    ps.bursts = {{0, 5}, {nan, 3}};
    ps.start_speed = {nan, 2};
    ps.start_size = {nan, nan};
    ps.start_lifetime = {1, nan};
    ps.gravity_modifier = nan;
    ps.drag = nan;
    ps.duration = nan;
    ps.looping = true;
    ps.play();
    frames(20);
    // Switched on while particles are alive, so the collision path meets bad radius and bounce
    // values in the middle of play.
    ps.collision = true;
    ps.collision_radius = nan;
    ps.bounce = nan;
    frames(20);
    // Without living particles the loop below would pass without checking anything.
    EXPECT_GT(ps.particle_count(), 0);
    for (int i = 0; i < ps.particle_count(); ++i) EXPECT_TRUE(ps.particle_position(i).is_finite()) << i;
    for (const Billboard& b : backend->last.billboards) EXPECT_TRUE(b.position.is_finite());
}

// A frame of six years of scaled time (time scale 1e10) is cut into the
// most sub-steps a frame takes; its count is never an int out of range (the
// undefined-behaviour sanitizer of the clang build stops the test if it is).
TEST_F(Fx, AFrameAtAHugeTimeScaleTakesTheMostSubStepsAndPlaysOn) {
    auto& ps = system("Fast", {0, 1, 0});
    ps.rate_over_time = 50;
    ps.start_speed = 2;
    ps.looping = true;
    ps.play();
    frames(3);
    ASSERT_GT(ps.particle_count(), 0);
    // Each 0.02 s frame now stands for 2e8 s, far beyond the 10 s lifetime of any particle.
    scene.time().set_scale(1e10f);
    frames(3);
    scene.time().set_scale(1);
    // Three ordinary frames show that the emission clock still works after the jump.
    frames(3);
    EXPECT_GT(ps.particle_count(), 0) << "a looping emitter plays on";
    for (int i = 0; i < ps.particle_count(); ++i) {
        EXPECT_TRUE(ps.particle_position(i).is_finite()) << i;
        // A particle past its lifetime has to be removed, not left in the list with an age beyond
        // its end.
        EXPECT_LE(ps.particle_age(i), ps.particle_lifetime(i)) << i;
    }
}

}  // namespace
