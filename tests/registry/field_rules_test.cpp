// A field's rule, declared with it in its reflect, is what the loader and
// `--check` apply: a value the engine cannot take is refused (the file, line,
// object, component and field, and what was expected) or clamped with a
// warning at its line; a value the game gives a meaning to loads as given,
// perhaps with a warning; and a run with the largest clock values still
// ends with finite motion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"

using namespace warren;

namespace {

struct FieldRules : ::testing::Test {
    static void SetUpTestSuite() {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        AudioSystem::force_null_backend(true);
    }
};

// One component on /Probe with the field on line 4 of "rules.json".
std::string level_with(const std::string& type, const std::string& field, const std::string& value) {
    return "{\"objects\": [\n {\"name\": \"Probe\", \"components\": [\n  {\"type\": \"" + type + "\",\n   \"" + field +
           "\": " + value + "}]}]}";
}

TEST_F(FieldRules, EachBadValueIsRefusedOrWarnedAboutAtItsLine) {
    enum Severity { refused, warned, loads };
    struct Case {
        const char* type;
        const char* field;
        const char* value;
        Severity severity;
        const char* says;  // after "rules.json:4: /Probe: <type>.<field>"
    };
    const Case cases[] = {
        // What the engine cannot take.
        {"CharacterController", "skin_width", "-1", refused, ": expected at least 0 m, got -1"},
        {"CharacterController", "radius", "0", refused, ": expected above 0 and at most 100000 m, got 0"},
        {"CharacterController", "slope_limit", "200", refused, ": expected 0 to 180 degrees, got 200"},
        {"RigidBody", "mass", "0", refused, ": expected above 0 kg, got 0"},
        {"RigidBody", "mass", "-2", refused, ": expected above 0 kg, got -2"},
        // Held to what the engine can take, and said.
        {"RigidBody", "mass", "2e6", warned, ": is 2000000.0 kg; it takes 1e-06 to 1e+06 kg, so it is clamped to 1e+06 kg"},
        {"BoxCollider", "material", "{\"friction\": -1}", warned,
         ".friction: is -1; it takes at least 0, so it is clamped to 0"},
        {"RigidBody", "drag", "-1", warned, ": is -1 per second; it takes at least 0 per second, so it is clamped to 0 per second"},
        {"TimeSettings", "fixed_delta", "3e38", warned, ": is 3e+38 s; it takes at most 1 s, so it is clamped to 1 s"},
        {"TimeSettings", "time_scale", "3e38", warned, ": is 3e+38; it takes at most 100, so it is clamped to 100"},
        {"TimeSettings", "maximum_frame_time", "3e38", warned, ": is 3e+38 s; it takes at most 1 s, so it is clamped to 1 s"},
        // Out of the clock's reach: the level loads and the clock keeps its own.
        {"TimeSettings", "time_scale", "-2", warned, ": expected above 0, got -2; the clock keeps its own scale"},
        // A shape the world cannot build: the level loads, the shape stays out.
        {"BoxCollider", "size", "[1, -1, 1]", warned, ": expected at least 0 m, got -1; it stays out of the world"},
        {"CapsuleCollider", "direction", "3", warned, ": expected 0 to 2, got 3; it stays out of the world"},
        // Odd, but taken as given.
        {"TimeSettings", "fixed_delta", "0.5", warned, ": is 0.5 s; expected 0.001 to 0.1 s (it is kept)"},
        // Values the game gives a meaning to load as they are.
        {"timer_destroy", "ticks", "50", loads, ""},
        {"petrol_can", "fireball_count", "0", loads, ""},
        {"petrol_can", "fireball_count", "-3", loads, ""},
        {"destroy_object", "strenght", "-40", loads, ""},
        {"killer_bunny", "health", "0", loads, ""},
        {"killer_bunny", "health", "-5", loads, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "." << c.field << " = " << c.value);
        Scene s;
        const LoadResult r = load_level_text(s, level_with(c.type, c.field, c.value), "rules.json");
        const std::string at = std::string("rules.json:4: /Probe: ") + c.type + "." + c.field;
        switch (c.severity) {
            case refused:
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.error, at + c.says);
                EXPECT_EQ(s.find_by_path("/Probe"), nullptr) << "a refused level leaves nothing behind";
                break;
            case warned:
                ASSERT_TRUE(r.ok) << r.error;
                ASSERT_FALSE(r.warnings.empty());
                EXPECT_EQ(r.warnings.front(), at + c.says);
                break;
            case loads:
                EXPECT_TRUE(r.ok) << r.error;
                for (const std::string& w : r.warnings) EXPECT_EQ(w.find(at), std::string::npos) << w;
                break;
        }
    }
}

// The value a clamp gives is the one the component holds.
TEST_F(FieldRules, AClampedValueIsTheOneTaken) {
    Scene s;
    const LoadResult r = load_level_text(s, level_with("RigidBody", "mass", "2e6"), "rules.json");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.find_by_path("/Probe")->get_component<RigidBody>()->mass(), 1e6f);
}

// The clock at its largest (each value at 3e38, clamped when the level
// loads): a body falls for two seconds of frames and its motion stays finite,
// the same in every build, where an unbounded step gave NaN in one and a
// reset body in another.
TEST_F(FieldRules, TheLargestClockValuesLeaveMotionFinite) {
    Scene s;
    const LoadResult r = load_level_text(s, R"({"objects": [
      {"name": "Time", "components": [{"type": "TimeSettings",
        "fixed_delta": 3e38, "time_scale": 3e38, "maximum_frame_time": 3e38}]},
      {"name": "Ball", "position": [0, 10, 0], "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]}
    ]})", "clock.json");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.warnings.size(), 3u);
    EXPECT_EQ(s.time().fixed_delta(), 1.0f);
    EXPECT_EQ(s.time().scale(), 100.0f);
    EXPECT_EQ(s.time().maximum_delta(), 1.0f);
    RigidBody* ball = s.find_by_path("/Ball")->get_component<RigidBody>();
    for (int i = 0; i < 100; ++i) s.frame(3e38f);
    EXPECT_TRUE(ball->velocity().is_finite());
    EXPECT_TRUE(ball->transform().position().is_finite());
    EXPECT_TRUE(std::isfinite(s.time().time()));
    EXPECT_LT(ball->transform().position().y, 10.0f) << "it fell";
}

// A setter the game calls while it runs follows the same rule as the level.
TEST_F(FieldRules, SettersFollowTheFieldsRules) {
    Scene s;
    Clock& clock = s.time();
    clock.set_scale(3e38f);
    EXPECT_EQ(clock.scale(), 100.0f);
    clock.set_scale(-1);
    EXPECT_EQ(clock.scale(), 100.0f) << "refused: kept";
    clock.set_scale(0);
    EXPECT_EQ(clock.scale(), 0.0f) << "a pause is a scale the clock takes";
    clock.set_fixed_delta(3e38f);
    EXPECT_EQ(clock.fixed_delta(), 1.0f);
    clock.set_maximum_delta(3e38f);
    EXPECT_EQ(clock.maximum_delta(), 1.0f);
}

}  // namespace
