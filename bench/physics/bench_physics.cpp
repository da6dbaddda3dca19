// Our physics layer against bare Bullet, built in the same run:
//   step:      2,000 awake dynamic bodies in a walled pit, one step each way;
//              the same shapes on both sides, and both sides' touching pairs
//   statics:   a step of a town of 1,000 static colliders that never move
//   raycast:   1,000 rays through PhysicsWorld::raycast against rayTest calls
//   contacts:  500 pairs beginning every step, dispatched to components;
//              heap allocations per step after warm-up are counted
// vs_baseline is our median time over the bare median, the two timed in
// alternating batches (bench/common/ratio.h); goals: step <= 1.10,
// statics <= 1.05, raycast <= 1.2.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "engine/core/random.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/scene/scene.h"

namespace warren {
namespace {

constexpr float k_step = 0.02f;
// Points closer than this count as touching, as PhysicsWorld counts them.
constexpr float k_touch_distance = 0.01f;

// A box as BoxCollider makes one: Bullet's default margin of 0.04 m, thinner
// for thin boxes, set through setMargin (which moves the inner box by a
// rounding error; left out, the two sides' piles part after the first contacts).
std::unique_ptr<btBoxShape> box_shape(const Vector3& half) {
    auto box = std::make_unique<btBoxShape>(to_bt(half));
    box->setMargin(std::fmin(0.04f, 0.25f * std::fmin(half.x, std::fmin(half.y, half.z))));
    return box;
}

// A bare Bullet world set up as ours is, so only our layer differs.
struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCollisionObject>> statics;

    BareWorld() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);  // as ours: static boxes stay unless moved
    }
    ~BareWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& o : statics) world.removeCollisionObject(o.get());
    }
    // A static solid as PhysicsWorld makes one for a collider with no body.
    void add_static(std::unique_ptr<btCollisionShape> shape, const Vector3& p, const Quaternion& q) {
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(shape.get());
        obj->setFriction(std::sqrt(0.6f));  // as the bodies: the product is our 0.6
        obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        obj->setActivationState(ISLAND_SLEEPING);
        obj->setWorldTransform(to_bt(p, q));
        obj->setInterpolationWorldTransform(obj->getWorldTransform());
        world.addCollisionObject(obj.get(), groups::fixed, groups::fixed_mask);
        shapes.push_back(std::move(shape));
        statics.push_back(std::move(obj));
    }
    // Pairs with a point within the touch distance, one manifold per pair of convex shapes.
    int touching_pairs() const {
        int n = 0;
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int j = 0; j < m->getNumContacts(); ++j)
                if (m->getContactPoint(j).getDistance() <= k_touch_distance) {
                    ++n;
                    break;
                }
        }
        return n;
    }
    btRigidBody& add(std::unique_ptr<btCollisionShape> shape, float mass, const Vector3& p, const Quaternion& q) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        info.m_startWorldTransform = to_bt(p, q);
        auto body = std::make_unique<btRigidBody>(info);
        // Our default surface is friction 0.6 by average; Bullet multiplies, so √0.6 each gives the same pairs.
        body->setFriction(std::sqrt(0.6f));
        body->setDamping(0, 1.0f - std::exp(-0.05f));
        if (mass > 0) body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body.get());
        btRigidBody& ref = *body;
        shapes.push_back(std::move(shape));
        bodies.push_back(std::move(body));
        return ref;
    }
};

struct Placed {
    int kind;  // 0 box, 1 sphere, 2 capsule
    Vector3 p;
    Quaternion q;
};

std::vector<Placed> pile(int count) {
    std::vector<Placed> out;
    Random rng(7);
    for (int i = 0; i < count; ++i) {
        const int column = i % 100, layer = i / 100;
        const Vector3 p(-9.0f + 2.0f * static_cast<float>(column % 10), 1.0f + 1.2f * static_cast<float>(layer),
                        -9.0f + 2.0f * static_cast<float>(column / 10));
        out.push_back({i % 3, p, Quaternion::euler(rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f), 0)});
    }
    return out;
}

struct Wall {
    Vector3 p, size;
};
const Wall k_pit[] = {{{0, -0.5f, 0}, {24, 1, 24}},
                      {{-10.5f, 10, 0}, {1, 20, 22}}, {{10.5f, 10, 0}, {1, 20, 22}},
                      {{0, 10, -10.5f}, {22, 20, 1}}, {{0, 10, 10.5f}, {22, 20, 1}}};

// Also stores each body's pose as its object has it (rotations normalised),
// so the bare bodies start exactly where ours do.
void build_ours(Scene& scene, std::vector<Placed>& bodies) {
    PhysicsWorld::of(scene);
    for (const Wall& w : k_pit) {
        GameObject& o = scene.create_object("Wall");
        o.transform().set_position(w.p);
        o.add_component<BoxCollider>().set_size(w.size);
    }
    for (Placed& b : bodies) {
        GameObject& o = scene.create_object("Body");
        o.transform().set_position_and_rotation(b.p, b.q);
        b.p = o.transform().position();
        b.q = o.transform().rotation();
        if (b.kind == 0) o.add_component<BoxCollider>().set_size({0.8f, 0.6f, 0.5f});
        else if (b.kind == 1) o.add_component<SphereCollider>().set_radius(0.4f);
        else {
            // 1 m end to end with a 0.25 m radius: a 0.5 m straight part, as the bare side's.
            auto& c = o.add_component<CapsuleCollider>();
            c.set_radius(0.25f);
            c.set_height(1.0f);
        }
        auto& rb = o.add_component<RigidBody>();
        rb.set_sleep_threshold(0);  // awake throughout
        rb.set_angular_drag(0.05f);
    }
}

void build_bare(BareWorld& w, const std::vector<Placed>& bodies) {
    for (const Wall& wall : k_pit) w.add_static(box_shape(wall.size * 0.5f), wall.p, Quaternion::identity());
    for (const Placed& b : bodies) {
        std::unique_ptr<btCollisionShape> s;
        if (b.kind == 0) s = box_shape({0.4f, 0.3f, 0.25f});
        else if (b.kind == 1) s = std::make_unique<btSphereShape>(0.4f);
        else s = std::make_unique<btCapsuleShape>(0.25f, 0.5f);
        w.add(std::move(s), 1.0f, b.p, b.q);
    }
}

void BM_Step2000Bodies(benchmark::State& state) {
    std::vector<Placed> bodies = pile(2000);
    Scene scene;
    build_ours(scene, bodies);
    BareWorld bare;
    build_bare(bare, bodies);
    for (int i = 0; i < 150; ++i) {  // into the pit and piled up
        scene.frame(k_step);
        bare.world.stepSimulation(k_step, 0, k_step);
    }
    bench::Ratio ratio;
    for (auto _ : state)
        ratio.round([&] { scene.frame(k_step); }, [&] { bare.world.stepSimulation(k_step, 0, k_step); });
    ratio.report(state, "ours_ms", "bare_ms", 1e3);
    state.counters["touching_pairs_ours"] = PhysicsWorld::of(scene).touching_pairs();
    state.counters["touching_pairs_bare"] = bare.touching_pairs();
}
BENCHMARK(BM_Step2000Bodies)->Iterations(150)->Unit(benchmark::kMillisecond);

void BM_Step1000StaticColliders(benchmark::State& state) {
    // A town as a level lays it out: 10 turned blocks under one root, 100
    // props of mixed shapes in each, two levels below the root. None of them
    // ever moves; the bare world holds the same shapes at the same poses.
    // Each side makes its Bullet objects in one go (ours in the first step),
    // so neither has its objects spread out among the other's.
    Scene scene;
    PhysicsWorld::of(scene);
    struct Prop {
        int kind;
        Vector3 size, p;
        Quaternion q;
    };
    std::vector<Prop> props;
    Random rng(5);
    GameObject& town = scene.create_object("Town");
    town.transform().set_position({0, 0, 10});
    for (int b = 0; b < 10; ++b) {
        GameObject& block = scene.create_object("Block", &town);
        block.transform().set_local_position({-90.0f + 20.0f * static_cast<float>(b), 0, 0});
        block.transform().set_local_rotation(Quaternion::euler(0, 36.0f * static_cast<float>(b), 0));
        for (int i = 0; i < 100; ++i) {
            GameObject& prop = scene.create_object("Prop", &block);
            prop.transform().set_local_position({rng.range(-9.0f, 9.0f), rng.range(0.0f, 3.0f), rng.range(-9.0f, 9.0f)});
            prop.transform().set_local_rotation(Quaternion::euler(0, rng.range(0.0f, 360.0f), 0));
            Prop made{i % 3, {}, prop.transform().position(), prop.transform().rotation()};
            if (made.kind == 0) {
                made.size = {rng.range(0.5f, 3.0f), rng.range(0.5f, 3.0f), rng.range(0.5f, 3.0f)};
                prop.add_component<BoxCollider>().set_size(made.size);
            } else if (made.kind == 1) {
                prop.add_component<SphereCollider>().set_radius(0.5f);
            } else {
                prop.add_component<CapsuleCollider>().set_height(3.0f);  // radius 0.5: a 2 m straight part
            }
            props.push_back(made);
        }
    }
    scene.frame(k_step);
    BareWorld bare;
    for (const Prop& p : props) {
        std::unique_ptr<btCollisionShape> shape;
        if (p.kind == 0) shape = box_shape(p.size * 0.5f);
        else if (p.kind == 1) shape = std::make_unique<btSphereShape>(0.5f);
        else shape = std::make_unique<btCapsuleShape>(0.5f, 2.0f);
        bare.add_static(std::move(shape), p.p, p.q);
    }
    for (int i = 0; i < 20; ++i) {
        scene.frame(k_step);
        bare.world.stepSimulation(k_step, 0, k_step);
    }
    const PhysicsBodyCount n = PhysicsWorld::of(scene).body_count();
    bench::Ratio ratio;
    for (auto _ : state)
        ratio.round([&] { scene.frame(k_step); }, [&] { bare.world.stepSimulation(k_step, 0, k_step); }, 10);
    ratio.report(state, "ours_us", "bare_us", 1e6);
    state.counters["static_colliders"] = n.static_colliders;
}
BENCHMARK(BM_Step1000StaticColliders)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_Raycast1000(benchmark::State& state) {
    // A town of 2,000 mixed static shapes over 100 m × 100 m, and rays from
    // head height in random directions, 60 m long.
    Scene scene;
    PhysicsWorld& world = PhysicsWorld::of(scene);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld bare(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    Random rng(11);
    for (int i = 0; i < 2000; ++i) {
        const Vector3 p(rng.range(-50.0f, 50.0f), rng.range(0.0f, 4.0f), rng.range(-50.0f, 50.0f));
        const Quaternion q = Quaternion::euler(0, rng.range(0.0f, 360.0f), 0);
        GameObject& o = scene.create_object("Thing");
        o.transform().set_position_and_rotation(p, q);
        std::unique_ptr<btCollisionShape> s;
        if (i % 3 == 0) {
            o.add_component<BoxCollider>().set_size({2, 2, 2});
            s = box_shape({1, 1, 1});
        } else if (i % 3 == 1) {
            o.add_component<SphereCollider>().set_radius(1);
            s = std::make_unique<btSphereShape>(1);
        } else {
            o.add_component<CapsuleCollider>().set_height(2);
            s = std::make_unique<btCapsuleShape>(0.5f, 1.0f);
        }
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(s.get());
        obj->setWorldTransform(to_bt(p, q));
        bare.addCollisionObject(obj.get());
        shapes.push_back(std::move(s));
        objects.push_back(std::move(obj));
    }
    bare.updateAabbs();
    world.sync_transforms();
    struct Ray {
        Vector3 from, dir;
    };
    std::vector<Ray> rays;
    for (int i = 0; i < 1000; ++i) {
        const Vector3 d(rng.range(-1.0f, 1.0f), rng.range(-0.2f, 0.1f), rng.range(-1.0f, 1.0f));
        rays.push_back({{rng.range(-50.0f, 50.0f), 1.7f, rng.range(-50.0f, 50.0f)}, d.normalized()});
    }
    constexpr float length = 60;
    bench::Ratio ratio;
    int our_hits = 0, bare_hits = 0;
    auto ours = [&] {
        our_hits = 0;
        for (const Ray& r : rays) {
            RaycastHit hit;
            our_hits += world.raycast(r.from, r.dir, hit, length);
        }
    };
    auto base = [&] {
        bare_hits = 0;
        for (const Ray& r : rays) {
            const btVector3 a = to_bt(r.from), b = to_bt(r.from + r.dir * length);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            bare.rayTest(a, b, cb);
            bare_hits += cb.hasHit();
        }
    };
    for (auto _ : state) ratio.round(ours, base);
    for (auto& o : objects) bare.removeCollisionObject(o.get());
    ratio.report(state, "ours_us", "bare_us", 1e6);
    state.counters["hits_ours"] = our_hits;
    state.counters["hits_bare"] = bare_hits;
}
BENCHMARK(BM_Raycast1000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Counts the reports it gets; allocates nothing.
class ContactCounter : public Component {
    WARREN_COMPONENT(ContactCounter)
public:
    int* total = nullptr;
    void on_collision_enter(const Collision& c) override { *total += c.contact_count() > 0; }
};

void BM_Contacts500PerStep(benchmark::State& state) {
    // 1,000 balls in two groups over a floor, gravity off. Each step one group
    // is put touching the floor and the other lifted clear, so 500 pairs
    // begin every step.
    Scene scene;
    PhysicsWorld& world = PhysicsWorld::of(scene);
    GameObject& ground = scene.create_object("Floor");
    ground.transform().set_position({0, -0.5f, 0});
    ground.add_component<BoxCollider>().set_size({200, 1, 200});
    int reports = 0;
    std::vector<RigidBody*> balls;
    for (int i = 0; i < 1000; ++i) {
        GameObject& o = scene.create_object("Ball");
        o.transform().set_position({-60.0f + 1.2f * static_cast<float>(i % 100), 3, -60.0f + 1.2f * static_cast<float>(i / 100) * 2});
        o.add_component<SphereCollider>().set_radius(0.5f);
        auto& rb = o.add_component<RigidBody>();
        rb.set_use_gravity(false);
        o.add_component<ContactCounter>().total = &reports;
        balls.push_back(&rb);
    }
    auto place = [&](int parity) {
        for (size_t i = 0; i < balls.size(); ++i) {
            RigidBody& b = *balls[i];
            Vector3 p = b.transform().position();
            p.y = (static_cast<int>(i % 2) == parity) ? 0.495f : 3.0f;
            b.transform().set_position(p);
            b.set_velocity({0, 0, 0});
        }
    };
    int parity = 0;
    for (int i = 0; i < 100; ++i) {  // warm-up: every pool and list reaches its size
        place(parity ^= 1);
        scene.frame(k_step);
    }
    long allocations = 0, steps = 0, begun = 0;
    reports = 0;
    for (auto _ : state) {
        place(parity ^= 1);
        const long before = bench::allocations();
        scene.frame(k_step);
        allocations += bench::allocations() - before;
        begun += world.pairs_begun_last_step();
        ++steps;
    }
    state.counters["new_pairs_per_step"] = static_cast<double>(begun) / static_cast<double>(steps);
    state.counters["reports_per_step"] = static_cast<double>(reports) / static_cast<double>(steps);
    state.counters["allocations_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps);
}
BENCHMARK(BM_Contacts500PerStep)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
