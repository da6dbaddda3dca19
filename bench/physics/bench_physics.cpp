// Our physics layer against bare Bullet, built in the same run:
//   step:      2,000 awake dynamic bodies in a walled pit, one step each way
//   raycast:   1,000 rays through PhysicsWorld::raycast against rayTest calls
//   contacts:  500 pairs beginning every step, dispatched to components;
//              heap allocations per step after warm-up are counted
// vs_baseline is our median time over the bare median (goals: step <= 1.10,
// raycast <= 1.2). Medians, because the machine is shared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/scene/scene.h"

// ---- counting every heap allocation of the process ---------------------------------
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
std::atomic<long> g_allocations{0};
}
extern "C" void* malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace warren {
namespace {

using Clock = std::chrono::steady_clock;
constexpr float k_step = 0.02f;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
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

    BareWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
    ~BareWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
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

void build_ours(Scene& scene, const std::vector<Placed>& bodies) {
    PhysicsWorld::of(scene);
    for (const Wall& w : k_pit) {
        GameObject& o = scene.create_object("Wall");
        o.transform().set_position(w.p);
        o.add_component<BoxCollider>().set_size(w.size);
    }
    for (const Placed& b : bodies) {
        GameObject& o = scene.create_object("Body");
        o.transform().set_position_and_rotation(b.p, b.q);
        if (b.kind == 0) o.add_component<BoxCollider>().set_size({0.8f, 0.6f, 0.5f});
        else if (b.kind == 1) o.add_component<SphereCollider>().set_radius(0.4f);
        else o.add_component<CapsuleCollider>().set_height(1.0f);
        auto& rb = o.add_component<RigidBody>();
        rb.set_sleep_threshold(0);  // awake throughout
        rb.set_angular_drag(0.05f);
    }
}

void build_bare(BareWorld& w, const std::vector<Placed>& bodies) {
    for (const Wall& wall : k_pit)
        w.add(std::make_unique<btBoxShape>(to_bt(wall.size * 0.5f)), 0, wall.p, Quaternion::identity());
    for (const Placed& b : bodies) {
        std::unique_ptr<btCollisionShape> s;
        if (b.kind == 0) s = std::make_unique<btBoxShape>(btVector3(0.4f, 0.3f, 0.25f));
        else if (b.kind == 1) s = std::make_unique<btSphereShape>(0.4f);
        else s = std::make_unique<btCapsuleShape>(0.25f, 0.5f);
        w.add(std::move(s), 1.0f, b.p, b.q);
    }
}

void BM_Step2000Bodies(benchmark::State& state) {
    const std::vector<Placed> bodies = pile(2000);
    Scene scene;
    build_ours(scene, bodies);
    BareWorld bare;
    build_bare(bare, bodies);
    for (int i = 0; i < 150; ++i) {  // into the pit and piled up
        scene.frame(k_step);
        bare.world.stepSimulation(k_step, 0, k_step);
    }
    std::vector<double> ours, base;
    for (auto _ : state) {
        // Alternate which goes first so neither always finds the caches warm.
        const bool ours_first = (ours.size() & 1) == 0;
        for (int k = 0; k < 2; ++k) {
            const auto t0 = Clock::now();
            if ((k == 0) == ours_first) {
                scene.frame(k_step);
                ours.push_back(seconds_since(t0));
            } else {
                bare.world.stepSimulation(k_step, 0, k_step);
                base.push_back(seconds_since(t0));
            }
        }
    }
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["bare_ms"] = median(base) * 1e3;
    state.counters["vs_baseline"] = median(ours) / median(base);
    state.counters["touching_pairs"] = PhysicsWorld::of(scene).touching_pairs();
}
BENCHMARK(BM_Step2000Bodies)->Iterations(150)->Unit(benchmark::kMillisecond);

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
            s = std::make_unique<btBoxShape>(btVector3(1, 1, 1));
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
    std::vector<double> ours, base;
    int our_hits = 0, bare_hits = 0;
    for (auto _ : state) {
        our_hits = bare_hits = 0;
        auto t0 = Clock::now();
        for (const Ray& r : rays) {
            RaycastHit hit;
            our_hits += world.raycast(r.from, r.dir, hit, length);
        }
        ours.push_back(seconds_since(t0));
        t0 = Clock::now();
        for (const Ray& r : rays) {
            const btVector3 a = to_bt(r.from), b = to_bt(r.from + r.dir * length);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            bare.rayTest(a, b, cb);
            bare_hits += cb.hasHit();
        }
        base.push_back(seconds_since(t0));
    }
    for (auto& o : objects) bare.removeCollisionObject(o.get());
    state.counters["ours_us"] = median(ours) * 1e6;
    state.counters["bare_us"] = median(base) * 1e6;
    state.counters["vs_baseline"] = median(ours) / median(base);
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
        const long before = g_allocations.load();
        scene.frame(k_step);
        allocations += g_allocations.load() - before;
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
