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
//
// BM_GameBunnyHunt: N bunnies copied from the game's own template
// (levels/lib/bunny.json: six kinematic bones with their colliders and damage
// zones, five joints, the pose driver, the skin parts, the call sounds) hunt
// the same target on the same level, now with its floor, walls and pillars as
// colliders, against N light bunnies (the three components above, with call
// sounds) in a scene of their own with the same colliders and start points.
// Reports both medians, vs_light (goal: at most 1.5), allocations per frame
// once warm, and from N = 1,000 on the growth exponent of each kind since
// N = 100 (goal for the game bunny: at most 1.1); the milliseconds of 1,000
// game bunnies are the goal on one core (at most 3 ms), reported beside them.
//
// BM_GameBunnyFirstFrame: the thread's CPU time of the first frame after
// 1,000 game bunnies were copied into the level, when each starts (goal: at
// most 50 ms); the median of three fresh levels.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/game_setup.h"
#include "bench/common/goal.h"
#include "bench/common/ratio.h"
#include "bench/nav/rooms_level.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/box_collider.h"
#include "engine/core/random.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/navigation.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/destruction/find_destory_able_props.h"
#include "game/destruction/timer_destroy.h"
#include "game/game_components.h"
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

// A light bunny: the bunny script, its agent and its animator on one object,
// calling out through `call` (none: silent).
void light_bunny(Scene& scene, const Vector3& at, GameObject* call, float speed, float reach) {
    GameObject& b = scene.create_object("KillerBunny");
    b.transform().set_position(at);
    auto& agent = b.add_component<NavMeshAgent>();
    auto& ani = b.add_component<Animator>();
    auto& kb = b.add_component<killer_bunny>();
    kb.agent = Ref<NavMeshAgent>(&agent);
    kb.ani = Ref<Animator>(&ani);
    kb.walk_speed = speed;
    kb.hit_range = reach;
    kb.health = 100;
    kb.Audio_spawn = Ref<GameObject>(call);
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
            light_bunny(ours_scene, p, call, k_speed, 1.0f);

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

// ---- the game's bunny ------------------------------------------------------

// The rooms level with its colliders and navigation, the prey, the targets
// registry and "props_active"; bunnies are placed by the caller.
struct HuntLevel {
    Scene scene;
    GameObject* prey = nullptr;
    GameObject* call = nullptr;   // the light bunnies' call-sound template
    GameObject* bunny = nullptr;  // the game's bunny template, when loaded
    std::string error;

    explicit HuntLevel(bool game_bunny) {
        bench::use_game_components();
        if (game_bunny) {
            const LoadResult r = load_level_text(scene, R"({"include": ["lib/bunny.json"]})", "bench_hunt.json",
                                                 WARREN_SOURCE_LEVELS);
            if (!r.ok) {
                error = r.error;
                return;
            }
            bunny = scene.find_template("KillerBunny");
            if (!bunny) {
                error = "lib/bunny.json has no KillerBunny template";
                return;
            }
        }
        Navigation::of(scene).bake(bench::rooms_level(), NavBakeSettings{0.35f, 1.0f, 0.3f});
        Scene::BuildScope build(scene);
        bench::rooms_boxes([&](const Vector3& c, const Vector3& h) {
            GameObject& box = scene.create_object("Wall");
            box.transform().set_position(c);
            box.add_component<BoxCollider>().set_size(h * 2.0f);
        });
        prey = &scene.create_object("Player");
        GameObject& reg = scene.create_object("Targets");
        reg.set_tag("targets");
        reg.add_component<targets_for_bunny>().Add_Target(prey);
        scene.create_object("props_active").add_component<find_destory_able_props>();
        if (!game_bunny) {
            call = &scene.create_template("Call");
            call->add_component<AudioSource>();
            call->add_component<timer_destroy>();
        }
    }

    // n bunnies at the same random points of the walkable floor for either kind.
    void place(int n) {
        const NavMesh& mesh = Navigation::of(scene).mesh();
        Random rng(11);
        for (int i = 0; i < n; ++i) {
            const Vector3 p = mesh.nearest({-49.0f + 98.0f * rng.value(), 0, -49.0f + 98.0f * rng.value()}).point;
            if (bunny) {
                scene.instantiate(*bunny, p, Quaternion::identity());
                continue;
            }
            light_bunny(scene, p, call, 2.6f, 1.3f);  // the game bunny's speed and reach
        }
    }

    void frame(int index) {
        prey->transform().set_position(target_at(index));
        scene.frame(k_dt);
    }
};

// Median ms per frame of each kind by N, for the growth exponents.
std::map<int, double>& medians(bool game) {
    static std::map<int, double> game_ms, light_ms;
    return game ? game_ms : light_ms;
}

void BM_GameBunnyHunt(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto game = std::make_unique<HuntLevel>(true);
    auto light = std::make_unique<HuntLevel>(false);
    if (!game->error.empty()) {
        state.SkipWithError(game->error.c_str());
        return;
    }
    game->place(n);
    light->place(n);
    int frame = 0;
    long game_allocs = 0, light_allocs = 0;
    auto ours = [&] {
        const long before = bench::allocations();
        game->frame(frame);
        game_allocs += bench::allocations() - before;
    };
    auto bare = [&] {
        const long before = bench::allocations();
        light->frame(frame);
        light_allocs += bench::allocations() - before;
    };
    for (; frame < 1200; ++frame) {  // paths found, first calls made, lists at their working size
        ours();
        bare();
    }
    bench::Ratio ratio;
    game_allocs = light_allocs = 0;
    for (auto _ : state) {
        state.SetIterationTime(ratio.round(ours, bare));
        ++frame;
    }
    const double frames = static_cast<double>(ratio.rounds());
    state.counters["game_ms"] = ratio.ours() * 1e3;
    state.counters["light_ms"] = ratio.bare() * 1e3;
    bench::goal(state, "vs_light", ratio.ratio(), bench::at_most, 1.5);
    state.counters["allocations_per_frame"] = static_cast<double>(game_allocs) / frames;
    state.counters["allocations_per_frame_light"] = static_cast<double>(light_allocs) / frames;
    for (HuntLevel* level : {game.get(), light.get()}) {
        int hunting = 0;  // bunnies with the target in their list: all of them
        level->scene.for_each_object([&](GameObject& o) {
            if (const killer_bunny* kb = o.get_component<killer_bunny>()) hunting += kb->Target_list.size() == 1;
        });
        state.counters[level == game.get() ? "hunting" : "hunting_light"] = hunting;
    }
    medians(true)[n] = ratio.ours();
    medians(false)[n] = ratio.bare();
    if (n >= 1000 && medians(true).count(100)) {
        const double decades = std::log10(static_cast<double>(n) / 100.0);
        bench::goal(state, "growth_from_100", std::log10(ratio.ours() / medians(true)[100]) / decades, bench::at_most,
                    1.1);
        state.counters["growth_from_100_light"] = std::log10(ratio.bare() / medians(false)[100]) / decades;
        bench::goal(state, "game_ms_goal_3", ratio.ours() * 1e3, bench::at_most, 3.0);
    }
}
BENCHMARK(BM_GameBunnyHunt)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

void BM_GameBunnyFirstFrame(benchmark::State& state) {
    std::vector<double> cpu_ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto level = std::make_unique<HuntLevel>(true);
        if (!level->error.empty()) {
            state.SkipWithError(level->error.c_str());
            return;
        }
        level->place(static_cast<int>(state.range(0)));
        const double t0 = bench::thread_cpu_seconds();
        level->frame(0);
        cpu_ms.push_back((bench::thread_cpu_seconds() - t0) * 1e3);
        state.SetIterationTime(cpu_ms.back() * 1e-3);
        level.reset();
        state.ResumeTiming();
    }
    bench::goal(state, "first_frame_cpu_ms", bench::median(cpu_ms), bench::at_most, 50.0);
}
BENCHMARK(BM_GameBunnyFirstFrame)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
