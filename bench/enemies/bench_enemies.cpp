// Killer bunnies hunting on the navigation benchmarks' level: 100 m x 100 m
// of 10 m rooms joined by doors (bench/nav/rooms_level.h).
//
// BM_BunnyHunt: N bunnies (killer_bunny, NavMeshAgent and Animator on one
// object) hunt a target that walks a 30 m circle at 3 m/s: each refreshes
// its target list from the registry ten times a second (copied, sorted by
// distance, filtered), sets its agent's destination and speed every frame,
// sets its pose parameters, picks its torso and calls out now and then.
// Against N bare NavMeshAgents that a small component sends to the target
// every frame, in a scene of their own with the same level and start points;
// the two timed in alternating batches (bench/common/ratio.h). Reports our
// median milliseconds per frame, logic and navigation on one core (goal: at
// most 2 ms for 1,000), the bare crowd's, vs_baseline (goal: at most 1.25:
// the refresh costs no more than the crowd) and heap allocations per frame
// once warm, ours and the bare crowd's (goal 0). With the second argument 1
// each call makes its sound object from a template, as in the game (an
// object made and, 25 s later, destroyed: those allocate; the rate of them
// is reported); with 0 the bunnies have no call-sound template, which
// leaves the rest of the logic on its own.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "bench/nav/rooms_level.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/random.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/navigation.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/destruction/find_destory_able_props.h"
#include "game/destruction/timer_destroy.h"
#include "game/enemies/killer_bunny.h"
#include "game/enemies/targets_for_bunny.h"

namespace warren {
namespace {

constexpr float k_dt = 1.0f / 60.0f;
constexpr float k_speed = 3.5f;  // the agents' default top speed, m/s

// The bare side: sends its agent to the target every frame.
class chase_target : public Component {
    WARREN_COMPONENT(chase_target)
public:
    Ref<GameObject> target;
    Ref<NavMeshAgent> agent;
    void update() override {
        agent->set_destination(target->transform().position());
        agent->speed = k_speed;
    }
};

Vector3 target_at(int frame) {
    const float a = static_cast<float>(frame) * k_dt * 3.0f / 30.0f;  // 3 m/s round a 30 m circle
    return {30.0f * std::cos(a), 0, 30.0f * std::sin(a)};
}

// Call-sound objects the bunnies have made so far.
size_t sound_objects(const Scene& scene) {
    size_t n = 0;
    scene.for_each_object([&](GameObject& o) {
        if (const killer_bunny* kb = o.get_component<killer_bunny>()) n += kb->bunny_sounds.size();
    });
    return n;
}

void BM_BunnyHunt(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool calls = state.range(1) != 0;
    AudioSystem::force_null_backend(true);
    ComponentRegistry::instance().add<AudioSource>();  // the call sounds are copies of a template
    ComponentRegistry::instance().add<timer_destroy>();

    Scene ours_scene, bare_scene;
    for (Scene* s : {&ours_scene, &bare_scene}) Navigation::of(*s).bake(bench::rooms_level(), NavBakeSettings{});
    const NavMesh& mesh = Navigation::of(ours_scene).mesh();
    GameObject& prey = ours_scene.create_object("Player");
    GameObject& bare_prey = bare_scene.create_object("Player");
    {
        Scene::BuildScope build(ours_scene);
        GameObject& reg = ours_scene.create_object("Targets");
        reg.set_tag("targets");
        reg.add_component<targets_for_bunny>().Add_Target(&prey);
        ours_scene.create_object("props_active").add_component<find_destory_able_props>();
        GameObject* call = nullptr;
        if (calls) {
            call = &ours_scene.create_template("Call");
            call->add_component<AudioSource>();
            call->add_component<timer_destroy>();
        }
        Random rng(11);
        for (int i = 0; i < n; ++i) {
            const Vector3 p = mesh.nearest({-49.0f + 98.0f * rng.value(), 0, -49.0f + 98.0f * rng.value()}).point;
            GameObject& b = ours_scene.create_object("KillerBunny");
            b.transform().set_position(p);
            auto& agent = b.add_component<NavMeshAgent>();
            auto& ani = b.add_component<Animator>();
            auto& kb = b.add_component<killer_bunny>();
            kb.agent = Ref<NavMeshAgent>(&agent);
            kb.ani = Ref<Animator>(&ani);
            kb.walk_speed = k_speed;
            kb.hit_range = 1.0f;
            kb.health = 100;
            kb.Audio_spawn = Ref<GameObject>(call);

            GameObject& a = bare_scene.create_object("Agent");
            a.transform().set_position(p);
            auto& chase = a.add_component<chase_target>();
            chase.agent = Ref<NavMeshAgent>(&a.add_component<NavMeshAgent>());
            chase.target = Ref<GameObject>(&bare_prey);
        }
    }

    int frame = 0;
    long allocations = 0, bare_allocations = 0;
    auto ours = [&] {
        const long before = bench::allocations();
        prey.transform().set_position(target_at(frame));
        ours_scene.frame(k_dt);
        allocations += bench::allocations() - before;
    };
    auto bare = [&] {
        const long before = bench::allocations();
        bare_prey.transform().set_position(target_at(frame));
        bare_scene.frame(k_dt);
        bare_allocations += bench::allocations() - before;
    };
    // Paths found, every bunny's first call made (it comes within 1,000
    // frames), lists, parameters and sequences at their working size.
    for (; frame < 1200; ++frame) {
        ours();
        bare();
    }

    bench::Ratio ratio;
    allocations = bare_allocations = 0;
    const size_t sounds_before = sound_objects(ours_scene);
    for (auto _ : state) {
        state.SetIterationTime(ratio.round(ours, bare));
        ++frame;
    }
    int hunting = 0;
    ours_scene.for_each_object([&](GameObject& o) {
        if (const killer_bunny* kb = o.get_component<killer_bunny>()) hunting += kb->Target_list.size() == 1;
    });
    const double frames = static_cast<double>(ratio.rounds());
    ratio.report(state, "ours_ms", "bare_ms", 1e3);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["allocations_per_frame_bare"] = static_cast<double>(bare_allocations) / frames;
    state.counters["hunting"] = hunting;  // bunnies with the target in their list: all of them
    state.counters["sound_objects_per_frame"] = static_cast<double>(sound_objects(ours_scene) - sounds_before) / frames;
}
BENCHMARK(BM_BunnyHunt)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
