// The effect pools: which elements a request uses and where the counter
// goes, how an element is placed, turned and played, what a decal request
// does, and faulty pools said once without harm.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

using Pools = HitsFixture;

// The point of the k-th request of a case.
Vector3 request_point(size_t k) { return {1.0f + static_cast<float>(k), 2, 3}; }

// The counter counts from 1 while elements are indexed from 0, so a request at counter c uses
// element c - 1. At one short of the length it also uses the last element and the counter returns
// to 1; at the length it uses the last element alone and returns to 1 as well. A pool of n
// elements, two or more, therefore has a full cycle of n - 1 requests, not n.
TEST_F(Pools, RequestsUseTheElementsInTheirCycleAndMoveTheCounter) {
    struct Case {
        const char* what;
        int length;
        int32_t counter;
        // One inner list for each request, indexed from 0; an empty list is a request that must
        // move and play nothing.
        std::vector<std::vector<int>> used;  // elements of each request, in order
        int32_t counter_after;
        // Looked for as a part of the logged text, so a row may give only a fragment; an empty
        // string means the log must stay empty.
        const char* said;  // what a request that can show nothing says, once
    };
    // The pool of five, traced: requests at counters 1, 2 and 3 use elements 0, 1 and 2; the one
    // at 4 uses elements 3 and 4 and sets the counter to 1; the fifth uses element 0 and leaves 2.
    // With a pool of two, counter 1 is already one short of the length, so both elements go at
    // once and the counter stays at 1. Counters outside 1 to the length are left as they were.
    const Case cases[] = {
        {"a pool of one uses its element every time", 1, 1, {{0}, {0}, {0}}, 1, ""},
        {"a pool of two places both at once", 2, 1, {{0, 1}, {0, 1}}, 1, ""},
        {"a pool of five ends its cycle with the last two", 5, 1, {{0}, {1}, {2}, {3, 4}, {0}}, 2, ""},
        {"a counter at the length uses the last element alone", 5, 5, {{4}, {0}}, 2, ""},
        {"one short of the length: the last two", 3, 2, {{1, 2}, {0}}, 2, ""},
        {"a counter above the length never shows anything", 3, 4, {{}, {}}, 4, ""},
        {"a counter of 0 addresses nothing", 3, 0, {{}, {}}, 0,
         "/Effects: recyle_inst: stone_particles_count is 0, which addresses no element of stone_particles"},
        {"a negative counter addresses nothing", 3, -2, {{}, {}}, -2, "stone_particles_count is -2"},
        {"an empty pool shows nothing", 0, 1, {{}, {}}, 1, "/Effects: recyle_inst: stone_particles is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectScene w;
        recyle_inst& pool = w.pools();
        pool.stone_particles = w.effects("e", c.length);
        pool.stone_particles_count = c.counter;
        // Captured only from here, after the pool is filled, so the line counts below concern the
        // requests alone.
        LogCapture log;
        for (size_t k = 0; k < c.used.size(); ++k) {
            SCOPED_TRACE("request " + std::to_string(k + 1));
            // The point differs for each request, x running 1, 2, 3 and so on, so an element left
            // at the place of an earlier request fails the position check.
            pool.stone_particle_new(request_point(k), {0, 0, -1});
            std::vector<std::string> expected;
            for (int e : c.used[k]) {
                expected.push_back("e" + std::to_string(e));
                // Checked straight after the request, because a later one in the same row may move
                // the element again, as the fifth does with element 0 in the pool of five.
                expect_near(pool.stone_particles[e]->transform().position(), request_point(k), 1e-6f,
                            "element " + std::to_string(e) + " at the request's point");
            }
            // plays() empties the record as it reads it, so each request is compared with its own
            // sounds only. Order matters: where two elements are used, the lower index must sound
            // first.
            EXPECT_EQ(w.plays(), expected) << "the sounds started, in order";
        }
        EXPECT_EQ(pool.stone_particles_count, c.counter_after);
        // Elements that no request of the row named must still be at y = -50, where the fixture
        // parks them.
        for (int e = 0; e < c.length; ++e) {
            bool used = false;
            for (const auto& r : c.used) used = used || std::find(r.begin(), r.end(), e) != r.end();
            if (!used) expect_near(pool.stone_particles[e]->transform().position(), {0, -50, 0}, 1e-6f, "an unused element stays put");
        }
        // Both counts are needed: the first shows that the repeated request did not repeat the
        // message, the second that nothing else was logged beside it.
        if (*c.said) {
            EXPECT_EQ(log.count(c.said), 1u) << log.text();
            EXPECT_EQ(log.lines.size(), 1u) << log.text();
        } else {
            EXPECT_TRUE(log.lines.empty()) << log.text();
        }
    }
}

// Each of the seven requests serves its own pool and counter; only the
// decal request plays nothing.
TEST_F(Pools, EachRequestServesItsOwnPool) {
    using Request = void (recyle_inst::*)(Vector3, Vector3);
    // The rows hold pointers to members, so the same loop drives every pair of pool and counter
    // through one recyle_inst.
    struct Case {
        const char* name;
        Request request;
        std::vector<Ref<GameObject>> recyle_inst::*pool;
        int32_t recyle_inst::*counter;
        bool plays;
    };
    const Case cases[] = {
        {"stone", &recyle_inst::stone_particle_new, &recyle_inst::stone_particles, &recyle_inst::stone_particles_count, true},
        {"dirt", &recyle_inst::dirt_particle_new, &recyle_inst::dirt_particles, &recyle_inst::dirt_particles_count, true},
        {"wood", &recyle_inst::wood_particle_new, &recyle_inst::wood_particles, &recyle_inst::wood_particles_count, true},
        {"metall", &recyle_inst::metall_particle_new, &recyle_inst::metall_particles, &recyle_inst::metall_particles_count, true},
        {"glass", &recyle_inst::glass_particle_new, &recyle_inst::glass_particles, &recyle_inst::glass_particles_count, true},
        {"blood", &recyle_inst::blood_particle_new, &recyle_inst::blood_particle, &recyle_inst::blood__particle_count, true},
        {"decal", &recyle_inst::blood_decal_new, &recyle_inst::blood_decals, &recyle_inst::blood_decals_count, false},
    };
    // One scene serves all rows, with every pool filled beforehand, so a request that reached into
    // a later row's pool would show in that row's counter.
    EffectScene w;
    recyle_inst& pool = w.pools();
    for (const Case& c : cases) {
        pool.*c.pool = w.effects(c.name, 3);  // the decals get a sound and particles too: they must stay quiet
        // Counter 1 in a pool of three is not yet the end of the cycle, so one request uses
        // element 0 alone and leaves the counter at 2.
        pool.*c.counter = 1;
    }
    // Empties the record, so the first comparison in the loop sees nothing from the setup.
    w.plays();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Vector3 at{static_cast<float>(i), 1, 0};
        (pool.*c.request)(at, {1, 0, 0});
        expect_near((pool.*c.pool)[0]->transform().position(), at, 1e-6f, "its first element moved");
        EXPECT_EQ(pool.*c.counter, 2);
        EXPECT_EQ(w.plays(), c.plays ? std::vector<std::string>{std::string(c.name) + "0"} : std::vector<std::string>{});
        EXPECT_EQ((pool.*c.pool)[0]->get_component<ParticleSystem>()->is_playing(), c.plays)
            << (c.plays ? "its particles started" : "a decal plays nothing");
        // Only later rows are compared with 1; the earlier ones have had their request and stand
        // at 2.
        for (size_t j = i + 1; j < std::size(cases); ++j) EXPECT_EQ(pool.*cases[j].counter, 1) << cases[j].name << " untouched";
    }
}

// The pool has one element, so the same object is turned again for every row and must take its new
// rotation whatever the last one was.
TEST_F(Pools, AnEffectFacesAlongTheDirectionWithItsUpTowardTheSky) {
    struct Case {
        Vector3 direction;
        Vector3 forward;
    };
    const Case cases[] = {
        {{0, 0, -1}, {0, 0, -1}},
        {{3, 0, 0}, {1, 0, 0}},  // any length
        {{0, 1, -1}, {0, std::sqrt(0.5f), -std::sqrt(0.5f)}},
        {{0, -2, 0}, {0, -1, 0}},  // straight down: the engine picks the up axis
    };
    EffectScene w;
    recyle_inst& pool = w.pools();
    pool.dirt_particles = w.effects("d", 1);
    pool.dirt_particles_count = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(str("direction ", c.direction));
        pool.dirt_particle_new({0, 0, 0}, c.direction);
        const Transform& t = pool.dirt_particles[0]->transform();
        expect_near(t.forward(), c.forward, 1e-5f, "forward");
        // Skipped for the straight down row, where the forward axis is parallel to the sky's and
        // no level right axis follows from it. The slanted row, at about 0.71, is still checked.
        if (std::abs(c.forward.y) < 0.99f) {
            EXPECT_NEAR(t.right().y, 0, 1e-5f) << "level: the right axis stays horizontal";
            EXPECT_GT(t.up().y, 0) << "up leans toward the sky";
        }
    }
}

// A pool of one makes the second request reuse the element while particles of its first burst are
// alive. The times matter: the second burst is counted 11 frames of 0.02 s after the first
// request, 0.22 s, well within the particles' 1 s life.
TEST_F(Pools, APlayedEffectRestartsAtItsNewPlaceAndLeavesTheLastOneFading) {
    EffectScene w;
    recyle_inst& pool = w.pools();
    pool.metall_particles = w.effects("spark", 1);
    pool.metall_particles_count = 1;
    GameObject& e = *pool.metall_particles[0];
    auto& ps = *e.get_component<ParticleSystem>();
    w.plays();

    const Vector3 first{-2, 1, 4}, second{3, 1, 4};
    pool.metall_particle_new(first, {0, 0, -1});
    EXPECT_TRUE(ps.is_playing());
    // Ten frames are 0.2 s; the burst is due at time 0 and the rate over time is 0, so exactly
    // five particles are expected.
    w.frames(10);
    // An assertion that ends the test, since the loop after it reads particles by index.
    ASSERT_EQ(ps.particle_count(), 5);
    for (int i = 0; i < 5; ++i) expect_near(ps.particle_position(i), first, 1e-4f, "born at the first hit");

    pool.metall_particle_new(second, {0, 0, -1});
    // Read before the next frame, which would move the clock on from 0.
    EXPECT_EQ(ps.time(), 0) << "the clock starts again";
    // The request only restarts the system; the new burst is counted after a frame has run.
    w.frames(1);
    ASSERT_EQ(ps.particle_count(), 10) << "a new burst beside the living";
    int at_first = 0, at_second = 0;
    // Particles are sorted by place rather than by index, so the test does not depend on the order
    // in which the system keeps old and new ones.
    for (int i = 0; i < 10; ++i) {
        const Vector3 p = ps.particle_position(i);
        at_first += (p - first).magnitude() < 1e-4f;
        at_second += (p - second).magnitude() < 1e-4f;
    }
    EXPECT_EQ(at_first, 5) << "the first burst stays where it was (world space)";
    EXPECT_EQ(at_second, 5);

    // Nothing has cleared the record since the requests began, so it holds both plays. Each event
    // keeps the position at its start, which is why the first still reads the first hit though the
    // element has moved on.
    const auto played = w.audio().events(AudioEvent::Kind::play);
    ASSERT_EQ(played.size(), 2u);
    expect_near(played[0].position, first, 1e-5f, "the first sound at the first hit");
    expect_near(played[1].position, second, 1e-5f, "the second at the second");
    EXPECT_TRUE(e.get_component<AudioSource>()->is_playing());
}

// Three decals from counter 1: the first request uses decal 0 and leaves 2, which is one short of
// the length, so the second uses decals 1 and 2 and returns the counter to 1.
TEST_F(Pools, ADecalRequestMovesAndTurnsOneDecalOrTwoAtTheEndOfTheCycle) {
    EffectScene w;
    recyle_inst& pool = w.pools();
    pool.blood_decals = w.decals(3);
    pool.blood_decals_count = 1;
    pool.blood_decal_new({1, 0, 0}, {0, 1, 0});
    expect_near(pool.blood_decals[0]->transform().position(), {1, 0, 0}, 1e-6f);
    expect_near(pool.blood_decals[0]->transform().forward(), {0, 1, 0}, 1e-5f, "facing out of the floor");
    pool.blood_decal_new({2, 0, 0}, {1, 0, 0});
    for (int i : {1, 2}) {
        expect_near(pool.blood_decals[i]->transform().position(), {2, 0, 0}, 1e-6f, "the last two together");
        expect_near(pool.blood_decals[i]->transform().forward(), {1, 0, 0}, 1e-5f);
    }
    EXPECT_EQ(pool.blood_decals_count, 1);
    // Asked without a kind, so an audio event of any sort would fail, not just a play.
    EXPECT_TRUE(w.audio().events().empty());
}

// ---- faulty elements -----------------------------------------------------------------------

// Built in code (no load to warn): the first request that meets a faulty
// element says so once, naming the pools' object, the pool and the element;
// the rest of the cycle works on.
TEST_F(Pools, AFaultyElementIsSaidOnceAndTheCycleGoesOn) {
    struct Case {
        const char* what;
        enum { no_particles, no_sound, destroyed } fault;
        const char* said;
        // Four sounds come from three requests because the third uses g2 and g3 together.
        std::vector<std::string> sounds;  // of a whole cycle of three requests on a pool of 4
    };
    // Only the missing part is lost: without a particle system g0 still sounds, while without a
    // source or once destroyed it drops out of the list and the others keep their places.
    const Case cases[] = {
        {"no particle system", Case::no_particles, "glass_particles[0] (/Effects/g0) has no ParticleSystem",
         {"g0", "g1", "g2", "g3"}},
        {"no sound", Case::no_sound, "glass_particles[0] (/Effects/g0) has no AudioSource", {"g1", "g2", "g3"}},
        {"destroyed", Case::destroyed, "glass_particles[0] is none", {"g1", "g2", "g3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectScene w;
        recyle_inst& pool = w.pools();
        pool.glass_particles = w.effects("g", 4);
        pool.glass_particles_count = 1;
        GameObject& broken = *pool.glass_particles[0];
        if (c.fault == Case::no_particles) w.scene.destroy(*broken.get_component<ParticleSystem>());
        if (c.fault == Case::no_sound) w.scene.destroy(*broken.get_component<AudioSource>());
        if (c.fault == Case::destroyed) w.scene.destroy(broken);
        // Carries out the destruction before the first request, so the pool meets a missing
        // component or an empty reference, not one still waiting to go.
        w.scene.flush_destroyed();
        w.plays();
        LogCapture log;
        // The second cycle meets the same fault again: the sounds must match the first cycle's,
        // and the message must not come a second time.
        for (int cycle = 0; cycle < 2; ++cycle) {
            // The counter goes 1, 2, 3 and back to 1, so each cycle starts at the faulty element.
            for (int k = 0; k < 3; ++k) pool.glass_particle_new({0, 1, 0}, {0, 0, 1});
            EXPECT_EQ(w.plays(), c.sounds) << "cycle " << cycle;
        }
        EXPECT_EQ(pool.glass_particles_count, 1);
        EXPECT_EQ(log.count(std::string("/Effects: recyle_inst: ") + c.said), 1u) << log.text();
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
    }
}

// The point and the direction are spoiled in turn, and the two refused requests share a single
// logged line.
TEST_F(Pools, APointOrDirectionThatIsNotANumberPlacesNothing) {
    EffectScene w;
    recyle_inst& pool = w.pools();
    pool.wood_particles = w.effects("w", 2);
    pool.wood_particles_count = 1;
    LogCapture log;
    const float nan = std::nanf("");
    pool.wood_particle_new({nan, 0, 0}, {0, 0, 1});
    pool.wood_particle_new({0, 0, 0}, {0, 0, nan});
    EXPECT_EQ(pool.wood_particles_count, 1);
    EXPECT_TRUE(w.plays().empty());
    // With a tolerance of 0 the element must not have moved at all; a NaN position would fail too,
    // since no comparison with NaN holds.
    expect_near(pool.wood_particles[0]->transform().position(), {0, -50, 0}, 0);
    EXPECT_EQ(log.count("/Effects: recyle_inst: wood_particle_new: the point"), 1u) << log.text();
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
}

// ---- faulty pools in a level -------------------------------------------------------------------

// Each pool a level gives is checked at load: one warning at its line, naming
// the object and the pool. A request that then meets the same fault is quiet,
// and nothing breaks.
TEST_F(Pools, ALevelsFaultyPoolsAreWarnedAtLoadAndRequestsStayQuiet) {
    struct Case {
        const char* what;
        const char* pools;  // the recyle_inst's fields
        const char* warning;
    };
    // A sound pool in the same component as each faulty one, to show that one pool's fault does
    // not stop another.
    const char* good = R"("stone_particles": ["@/E/Good"], "stone_particles_count": 1)";
    const Case cases[] = {
        {"an empty pool", R"("dirt_particles": [], "dirt_particles_count": 1)",
         "dirt_particles is empty: dirt_particle_new shows nothing"},
        {"a counter of 0", R"("dirt_particles": ["@/E/Good"], "dirt_particles_count": 0)",
         "dirt_particles_count is 0, which addresses no element of dirt_particles; counters run from 1 to 1"},
        {"a counter above the length", R"("dirt_particles": ["@/E/Good"], "dirt_particles_count": 2)",
         "dirt_particles_count is 2 but dirt_particles holds 1: dirt_particle_new never shows anything"},
        {"an element without particles", R"("dirt_particles": ["@/E/Silent"], "dirt_particles_count": 1)",
         "dirt_particles[0] (/E/Silent) has no ParticleSystem: it is moved but shows no particles"},
        {"an element without sound", R"("dirt_particles": ["@/E/Mute"], "dirt_particles_count": 1)",
         "dirt_particles[0] (/E/Mute) has no AudioSource: it is moved but plays no sound"},
        {"a none", R"("dirt_particles": [null], "dirt_particles_count": 1)",
         "dirt_particles[0] is none: that place of the cycle shows nothing"},
        {"a template", R"("dirt_particles": ["#Puff"], "dirt_particles_count": 1)",
         "dirt_particles[0] is the template #Puff: a pool holds objects placed in the scene"},
        {"an inactive element", R"("dirt_particles": ["@/E/Asleep"], "dirt_particles_count": 1)",
         "dirt_particles[0] (/E/Asleep) is inactive: the pool never activates it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // pools() is not called here: the level brings its own recyle_inst on the object E.
        EffectScene w;
        const std::string ps = R"({"type": "ParticleSystem", "play_on_awake": false})";
        const std::string sound = R"({"type": "AudioSource", "clip": "tick"})";
        const std::string text = std::string(R"({
  "assets": {"clips": {"tick": {"synth": "pickup_click"}}},
  "templates": [{"name": "Puff", "components": [)") + ps + ", " + sound + R"(]}],
  "objects": [
    {"name": "E", "tag": "rycle",
     "components": [{"type": "recyle_inst", )" + good + ", " + c.pools + R"(}],
     "children": [
       {"name": "Good", "components": [)" + ps + ", " + sound + R"(]},
       {"name": "Silent", "components": [)" + sound + R"(]},
       {"name": "Mute", "components": [)" + ps + R"(]},
       {"name": "Asleep", "active": false, "components": [)" + ps + ", " + sound + R"(]}]}]})";
        // Opened before the load, so it covers load and requests alike: load faults must come back
        // in the result's warnings and not in the log.
        LogCapture log;
        const LoadResult r = load_level_text(w.scene, text, "pools.json");
        ASSERT_TRUE(r.ok) << r.error;
        int found = 0;
        for (const std::string& warning : r.warnings)
            found += warning.find(std::string("pools.json:6: /E: recyle_inst: ") + c.warning) != std::string::npos;
        // Only the row's own warning is counted, and other warnings may stand beside it. The
        // lambda that joins them all runs only when the check fails.
        EXPECT_EQ(found, 1) << [&] {
            std::string all;
            for (const std::string& x : r.warnings) all += x + "\n";
            return all;
        }();
        auto& pool = *w.scene.find_by_path("/E")->get_component<recyle_inst>();
        // Four requests with a frame after each, enough to show that a fault already warned of at
        // load stays quiet when met repeatedly.
        for (int k = 0; k < 4; ++k) {
            pool.dirt_particle_new({0, 1, 0}, {0, 0, 1});
            w.frames(1);
        }
        pool.stone_particle_new({0, 1, 0}, {0, 0, 1});
        // A pool of one returns to 1 after each request, so 1 is the value a served request
        // leaves.
        EXPECT_EQ(pool.stone_particles_count, 1) << "the good pool works on";
        EXPECT_EQ(log.count("recyle_inst"), 0u) << "said once, at load: " << log.text();
    }
}

}  // namespace
