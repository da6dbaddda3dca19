/*
 * Loads levels from JSON text or from files written to a temporary folder, then checks the
 * resulting scene, the exact error or warning text, and the dumps and traces made from it. The
 * fixture registers the test components and gives a test one empty Scene; cases that must fail or
 * must not share objects make their own. Most failing cases sit in tables of input and expected
 * message, run by one loop that also checks that the scene is left empty. The later tests run
 * frames, copy templates and feed a dump back into the loader to compare two scenes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/level/field_list.h"
#include "engine/level/level_loader.h"
#include "engine/level/scene_dump.h"
#include "engine/core/log.h"
#include "engine/scene/time_settings.h"
#include "level_components.h"

using namespace warren;
using namespace warren::test;
using nlohmann::json;

namespace {

// GoogleTest builds a new fixture object for each test, so the scene starts empty every time. The
// static counters and the registries outlive it and carry over between tests in one process.
class Levels : public ::testing::Test {
protected:
    // Registration runs again before each test, so adding the same types repeatedly has to be
    // harmless. cues_loaded is not reset here; a test that reads it sets it to zero itself.
    void SetUp() override {
        register_level_test_types();
        awake_count() = 0;
    }
    // The last argument is the name that messages start with, which is why expected texts in these
    // tests begin with "x.json:" although no such file exists.
    LoadResult load(const std::string& text) { return load_level_text(scene, text, "x.json"); }
    // Takes a scene path such as "/Level/Door" or a template path such as "#Bunny/Ears".
    // References inside a level write the scene form as "@/Level/Door" instead.
    GameObject& at(const char* path) {
        GameObject* o = scene.find_by_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    Scene scene;
};

// Puts one value of each reflected kind on a single Mover and reads them back. "A" comes before
// "Level" in the list and still refers to "@/Level/Door", so references can only be settled once
// all objects exist, yet before awake runs.
TEST_F(Levels, ReadsEveryKindOfFieldBeforeAnythingWakes) {
    LoadResult r = load(R"({
      "assets": {"clips": {"walk": {"length": 1.5}}},
      "templates": [{"name": "Bunny", "children": [{"name": "Ears"}]}],
      "objects": [
        {"name": "A", "tag": "Player", "layer": 3, "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "components": [{"type": "Mover", "armed": true, "hits": -4, "speed": 2.5, "label": "hi", "offset": [0.1, 0, -1], "span": [40, 100],
                         "turn": {"x": 0, "y": 0, "z": 0, "w": 2}, "gait": "fly",
                         "target": "@/Level/Door", "spinner": "@/Level/Door",
                         "route": ["@/Level", "#Bunny/Ears", null],
                         "waves": [{"count": 3, "delay": 0.5, "spawn_point": "@/Level"}],
                         "on_hit": {"target": "@/Level/Door", "call": "Spinner.Spin", "arg": 2},
                         "clip": "walk"}],
         "children": [{"name": "Hidden", "active": false, "components": [{"type": "Spinner"}]}]},
        {"name": "Level", "children": [{"name": "Door", "components": [{"type": "Spinner", "rate": 9, "enabled": false}]}]}
      ]})");
    ASSERT_TRUE(r.ok) << r.error;
    // Only roots are listed in the result: A and Level count, while Hidden and Door, being
    // children, do not.
    EXPECT_EQ(r.objects.size(), 2u);
    EXPECT_EQ(r.templates.size(), 1u);

    GameObject& a = at("/A");
    GameObject& door = at("/Level/Door");
    EXPECT_EQ(a.tag(), "Player");
    EXPECT_EQ(a.layer(), 3);
    EXPECT_NEAR(a.transform().position().y, 2.0f, 1e-6f);
    // The angle is worked back out of a stored quaternion, which loses more precision than the
    // position does; hence the wider tolerance.
    EXPECT_NEAR(a.transform().euler_angles().y, 90.0f, 1e-3f);
    EXPECT_EQ(a.transform().local_scale(), Vector3(2, 2, 2));
    EXPECT_FALSE(at("/A/Hidden").active_self());

    Mover& m = *a.get_component<Mover>();
    EXPECT_TRUE(m.armed);
    EXPECT_EQ(m.hits, -4);
    EXPECT_EQ(m.speed, 2.5f);
    EXPECT_EQ(m.label, "hi");
    EXPECT_EQ(m.offset, Vector3(0.1f, 0, -1));
    EXPECT_EQ(m.span, Vector2(40, 100));
    // The level gives w = 2 with x, y and z at 0. Dividing by the length 2 gives (0, 0, 0, 1), the
    // identity.
    EXPECT_EQ(m.turn, Quaternion(0, 0, 0, 1)) << "quaternions are normalised";
    EXPECT_EQ(m.gait, Gait::fly);
    EXPECT_EQ(m.target.get(), &door) << "references may point forward in the file";
    EXPECT_TRUE(m.woke_with_target) << "awake sees every field in place";
    EXPECT_EQ(m.spinner.get(), door.get_component<Spinner>());
    ASSERT_EQ(m.route.size(), 3u);
    EXPECT_EQ(m.route[0].get(), &at("/Level"));
    EXPECT_EQ(m.route[1].get(), &at("#Bunny/Ears"));
    // A null in a list of references is allowed and keeps its place as an empty Ref, so the list
    // still has three entries.
    EXPECT_FALSE(m.route[2]);
    ASSERT_EQ(m.waves.size(), 1u);
    EXPECT_EQ(m.waves[0].count, 3);
    EXPECT_EQ(m.waves[0].delay, 0.5f);
    EXPECT_EQ(m.waves[0].spawn_point.get(), &at("/Level"));
    ASSERT_TRUE(m.clip);
    EXPECT_EQ(m.clip.name, "walk");
    EXPECT_EQ(m.clip->length, 1.5f);

    Spinner& s = *door.get_component<Spinner>();
    EXPECT_EQ(s.rate, 9.0f);
    // Being disabled does not stop awake; it stops the component from going live. Only an inactive
    // object, like Hidden, holds awake back.
    EXPECT_TRUE(s.awoken());
    EXPECT_FALSE(s.is_active_and_enabled()) << "\"enabled\": false keeps it from going live";
    // The two are A's Mover and the Door's disabled Spinner. The Spinner on Hidden is the one that
    // would make it three.
    EXPECT_EQ(awake_count(), 2) << "the inactive child and the template do not wake";
    // Invoking works on a disabled component too: the binding holds the argument 2, Spin adds it
    // to 0, and spins becomes 2.
    ASSERT_TRUE(m.on_hit.invoke());
    EXPECT_EQ(s.spins, 2);
}

// The common part of most malformed levels below: the component on line 8
// is the one at fault.
std::string with_component(const std::string& fields) {
    return "{\"templates\": [{\"name\": \"Bunny\", \"children\": [{\"name\": \"Ears\"}]}],\n"
           " \"objects\": [\n"
           "  {\"name\": \"Level\", \"children\": [\n"
           "    {\"name\": \"Door\", \"components\": [{\"type\": \"Spinner\"}]},\n"
           "    {\"name\": \"Twin\"},\n"
           "    {\"name\": \"Twin\"}]},\n"
           "  {\"name\": \"A\", \"components\": [\n"
           "    {" + fields + "}\n"
           "  ]}\n"
           "]}\n";
}
// The fields follow a comma, so they may not be empty: that would leave a comma before the closing
// brace and turn the case into a syntax error.
std::string mover(const std::string& fields) { return with_component("\"type\": \"Mover\", " + fields); }
// Mover.on_hit calling Spinner.Hit(int, bool) with the given argument keys.
std::string hit(const std::string& args) {
    // An empty args leaves out the comma as well, so hit("") gives a well-formed binding with
    // neither "arg" nor "args".
    return mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Hit\"" + (args.empty() ? "" : ", " + args) + "}");
}

// Runs malformed texts through the loader, one fault to a text. Loading has to be all or nothing:
// one message, no objects, no awake calls and no handles left over, even when the fault lies in a
// late object after earlier ones were read.
TEST_F(Levels, MalformedLevelsStopWithOneMessage) {
    struct Case {
        std::string text;
        // Compared as a whole, so the place, the path, the suggestion and the lists of known names
        // are all fixed here. Adding an operation to Spinner or an asset kind to the registry
        // changes some of these texts.
        std::string message;
    };
    const std::vector<Case> cases = {
        // syntax
        {"{\"objects\": [\n  {\"name\": \"A\",}\n]}",
         "x.json:2:16: syntax error: unexpected '}'; expected string literal (JSON allows no comma before a closing '}' or ']')"},
        {"{\"objects\": [{\"name\": \"A\", \"position\": [NaN, 0, 0]}]}",
         "x.json:1:41: syntax error: invalid literal \"NaN\" (JSON has no NaN or infinity: levels take finite numbers)"},
        {"[1, 2]", "x.json:1: expected a level object {\"objects\": [...], \"templates\": [...], \"assets\": {...}}, got a list"},
        {"{\"object\": []}", "x.json:1: unknown key \"object\" (did you mean \"objects\"?); a level takes base, include, assets, templates and objects"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Mover\",\n \"speed\": 1,\n \"speed\": 2}]}]}",
         "x.json:3: /A: Mover: \"speed\" is given twice (first on line 2)"},
        // objects
        {"{\"objects\": [{\"tag\": \"x\"}]}", "x.json:1: objects[0]: an object needs a \"name\""},
        {"{\"objects\": [{\"name\": \"A/B\"}]}",
         "x.json:1: objects[0]: a name may not contain '/', which separates the names in a path: \"A/B\""},
        {"{\"objects\": [{\"name\": \"A\", \"postion\": [0, 0, 0]}]}",
         "x.json:1: /A: unknown key \"postion\" (did you mean \"position\"?); an object takes name, tag, layer, active, "
         "position, rotation, scale, components, children"},
        {"{\"objects\": [{\"name\": \"A\",\n \"layer\": 32}]}", "x.json:2: /A: layer: expected 0..31, got 32"},
        {"{\"objects\": [{\"name\": \"A\", \"children\": [{\"name\": \"B\",\n \"position\": [0, 1e999, 0]}]}]}",
         "x.json:2: /A/B: position: 1e999 is not a finite number"},
        {"{\"templates\": [\n {\"name\": \"Bunny\"},\n {\"name\": \"Bunny\"}\n]}",
         "x.json:3: #Bunny: duplicate template name \"Bunny\" (the first is on line 2)"},
        // components
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"speed\": 1}]}]}",
         "x.json:1: /A: components[0]: a component needs a \"type\""},
        {with_component("\"type\": \"Muver\""), "x.json:8: /A: unknown component type \"Muver\" (did you mean \"Mover\"?)"},
        {mover("\"sped\": 2"), "x.json:8: /A: Mover.sped: no such field (did you mean \"speed\"?)"},
        {with_component("\"type\": \"Spinner\", \"zzz\": 1"), "x.json:8: /A: Spinner.zzz: no such field; its fields: rate"},
        {mover("\"frames_seen\": 3"), "x.json:8: /A: Mover.frames_seen: is a state field, not set by levels"},
        // values
        {mover("\"speed\": \"fast\""), "x.json:8: /A: Mover.speed: expected a number, got \"fast\""},
        {mover("\"armed\": 1"), "x.json:8: /A: Mover.armed: expected true or false, got 1"},
        {mover("\"hits\": 2.5"), "x.json:8: /A: Mover.hits: expected a whole number, got 2.5"},
        {mover("\"hits\": 3000000000"), "x.json:8: /A: Mover.hits: 3000000000 is out of range for an int (-2147483648..2147483647)"},
        {mover("\"offset\": [0, 1e999, 0]"), "x.json:8: /A: Mover.offset: 1e999 is not a finite number"},
        {mover("\"speed\": -1e39"), "x.json:8: /A: Mover.speed: -1e+39 is too large for a float"},
        {mover("\"offset\": [1, 2]"), "x.json:8: /A: Mover.offset: expected [x, y, z], got [1,2]"},
        {mover("\"span\": [40, 100, 0]"), "x.json:8: /A: Mover.span: expected [x, y], got [40,100,0]"},
        {mover("\"span\": [40, \"wide\"]"), "x.json:8: /A: Mover.span: expected [x, y] of numbers, got [40,\"wide\"]"},
        {mover("\"span\": [40, 1e999]"), "x.json:8: /A: Mover.span: 1e999 is not a finite number"},
        {mover("\"turn\": {\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 0}"), "x.json:8: /A: Mover.turn: a rotation quaternion may not be zero"},
        {mover("\"gait\": \"runn\""),
         "x.json:8: /A: Mover.gait: expected one of \"walk\", \"run\", \"fly\", got \"runn\" (did you mean \"run\"?)"},
        // references
        {mover("\"target\": \"@/Level/Dor\""),
         "x.json:8: /A: Mover.target: \"@/Level/Dor\" names nothing: /Level has no child \"Dor\" (did you mean \"Door\"?)"},
        {mover("\"target\": \"#Buny\""),
         "x.json:8: /A: Mover.target: \"#Buny\" names nothing: there is no template \"Buny\" (did you mean \"Bunny\"?)"},
        {mover("\"target\": \"Level/Door\""),
         "x.json:8: /A: Mover.target: expected a reference starting with \"@/\" (a scene object) or \"#\" (a template), "
         "got \"Level/Door\" (did you mean \"@/Level/Door\"?)"},
        {mover("\"target\": \"@/Level/Twin\""),
         "x.json:8: /A: Mover.target: \"@/Level/Twin\" is ambiguous: two objects are /Level/Twin (lines 5 and 6); "
         "give them different names"},
        {mover("\"spinner\": \"@/Level\""), "x.json:8: /A: Mover.spinner: /Level has no Spinner"},
        {mover("\"route\": [\"@/Level\", 5]"),
         "x.json:8: /A: Mover.route[1]: expected a reference \"@/Path/To/Object\" or \"#Template\", or null, got 5"},
        {mover("\"waves\": [{\"cout\": 1}]"), "x.json:8: /A: Mover.waves[0].cout: no such field (did you mean \"count\"?)"},
        {mover("\"waves\": [{\"spawned\": 1}]"), "x.json:8: /A: Mover.waves[0].spawned: is a state field, not set by levels"},
        // bindings
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Spn\"}"),
         "x.json:8: /A: Mover.on_hit: Spinner has no operation \"Spn\" (did you mean \"Spin\"?); it has Spin, Say, Stop, Hit, Jolt, Aim, Mark"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Spin\", \"arg\": \"two\"}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Spin takes an int, got \"two\""},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Say\"}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Say takes a string: \"arg\" is missing"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Stop\", \"arg\": 1}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Stop takes no argument, got 1"},
        // bindings of several arguments, and of one vector argument
        {hit("\"args\": [10]"),
         "x.json:8: /A: Mover.on_hit: Spinner.Hit takes an int and a bool (2 arguments), \"args\" gives 1: [10]"},
        {hit("\"args\": [10, 1]"), "x.json:8: /A: Mover.on_hit: Spinner.Hit's argument 2 is a bool, got 1"},
        {hit("\"args\": 10"), "x.json:8: /A: Mover.on_hit: Spinner.Hit takes an int and a bool: \"args\" is the list of them, got 10"},
        {hit("\"arg\": 10, \"args\": [10, true]"),
         "x.json:8: /A: Mover.on_hit: a binding gives \"arg\" (its first argument) or \"args\" (all of them), not both"},
        {hit(""), "x.json:8: /A: Mover.on_hit: Spinner.Hit takes an int and a bool: \"arg\" is missing (\"args\" gives them all)"},
        {hit("\"arg\": true"), "x.json:8: /A: Mover.on_hit: Spinner.Hit takes an int and a bool; \"arg\" is the first, an int, got true"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Jolt\", \"arg\": [1.5, 0.2]}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Jolt takes a float and a float; several arguments go in \"args\": [...], "
         "and \"arg\" is the first alone, got [1.5,0.2]"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Aim\", \"args\": [1, 2]}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Aim takes a 2-vector (1 argument), \"args\" gives 2: [1,2]; "
         "its one argument is written [[x, y]]"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Aim\", \"arg\": [1, 2, 3]}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Aim takes a 2-vector, got [1,2,3]"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Aim\", \"args\": [[1, \"2\"]]}"),
         "x.json:8: /A: Mover.on_hit: expected [x, y] of numbers, got [1,\"2\"]"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Stop\", \"args\": [1]}"),
         "x.json:8: /A: Mover.on_hit: Spinner.Stop takes no argument, \"args\" gives 1: [1]"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spinner.Spin\", \"argss\": [1]}"),
         "x.json:8: /A: Mover.on_hit: unknown key \"argss\" in a binding (did you mean \"args\"?); "
         "it takes target, call, and arg or args"},
        {"{\"objects\": [\n {\"name\": \"D\", \"components\": [{\"type\": \"Spinner\"}]},\n"
         " {\"name\": \"A\", \"components\": [{\"type\": \"Mover\", \"on_hit\": {\"target\": \"@/D\", \"call\": \"Spinner.Hit\",\n"
         "  \"args\": [\n   4,\n   \"yes\"]}}]}]}",
         "x.json:6: /A: Mover.on_hit: Spinner.Hit's argument 2 is a bool, got \"yes\""},
        {mover("\"on_hit\": {\"target\": \"@/Level\", \"call\": \"Spinner.Spin\", \"arg\": 1}"),
         "x.json:8: /A: Mover.on_hit: /Level has no Spinner"},
        {mover("\"on_hit\": {\"target\": \"@/Level/Door\", \"call\": \"Spin\"}"),
         "x.json:8: /A: Mover.on_hit: expected \"Component.Operation\", got \"Spin\""},
        // bindings that call each other in a circle, reported at the binding that closes it
        {"{\"objects\": [\n {\"name\": \"B\", \"components\": [{\"type\": \"Relay\",\n"
         "  \"next\": {\"target\": \"@/B\", \"call\": \"Relay.fire\"}}]}]}",
         "x.json:3: /B: Relay.next: bindings call each other in a circle: /B Relay.fire -> /B Relay.fire"},
        {"{\"objects\": [\n"
         " {\"name\": \"Ping\", \"components\": [{\"type\": \"Relay\", \"then\": [\n"
         "   {\"target\": \"@/Door\", \"call\": \"Spinner.Stop\"},\n"
         "   {\"target\": \"@/Pong\", \"call\": \"Relay.fire\"}]}]},\n"
         " {\"name\": \"Pong\", \"components\": [{\"type\": \"Relay\",\n"
         "   \"next\": {\"target\": \"@/Ping\", \"call\": \"Relay.fire\"}}]},\n"
         " {\"name\": \"Door\", \"components\": [{\"type\": \"Spinner\"}]}]}",
         "x.json:6: /Pong: Relay.next: bindings call each other in a circle: /Ping Relay.fire -> /Pong Relay.fire -> /Ping Relay.fire"},
        {"{\"templates\": [\n {\"name\": \"Loop\", \"children\": [{\"name\": \"In\", \"components\": [{\"type\": \"Relay\",\n"
         "  \"then\": [{\"target\": \"#Loop/In\", \"call\": \"Relay.fire\"}]}]}]}]}",
         "x.json:3: #Loop/In: Relay.then[0]: bindings call each other in a circle: #Loop/In Relay.fire -> #Loop/In Relay.fire"},
        // one per object
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Body\"},\n {\"type\": \"Spinner\"},\n {\"type\": \"Body\", \"mass\": 2}]}]}",
         "x.json:3: /A: Body is given twice (components[0] and components[2]); an object carries one Body at most"},
        // assets
        {"{\"assets\": {\"clips\": {\n  \"walk\": {\"length\": 1}}},\n \"objects\": [{\"name\": \"A\", \"components\": "
         "[{\"type\": \"Mover\", \"clip\": \"wlak\"}]}]}",
         "x.json:3: /A: Mover.clip: no clips asset named \"wlak\" (did you mean \"walk\"?)"},
        {"{\"assets\": {\"clips\": {\n  \"walk\": {\n    \"length\": \"long\"}}}}",
         "x.json:3: assets.clips.walk: a clip needs a \"length\" in seconds"},
        {"{\"assets\": {\"clips\": {\n  \"walk\": {\n    \"length\": 1e999}}}}",
         "x.json:3: assets.clips.walk: 1e999 is not a finite number"},
        {"{\"templates\": " + std::string(50000, '[') + std::string(50000, ']') + ", \"objects\": []}",
         "x.json:1:526: values nested more than 512 deep; no level needs that many"},
        {"{\"assets\": {\"clip\": {}}}", "x.json:1: assets: unknown asset kind \"clip\" (did you mean \"clips\"?); known: clips, cues"},
        {"{\"assets\": {\"cues\": {\n  \"a\": {\"clip\": \"wlak\"}},\n \"clips\": {\"walk\": {\"length\": 1}}}}",
         "x.json:2: assets.cues.a: clip: no clips asset named \"wlak\" (did you mean \"walk\"?)"},
        {"{\"assets\": {\"cues\": {\n  \"a\": {\"clip\": \"silense\"}}}}",
         "x.json:2: assets.cues.a: clip: no clips asset named \"silense\" (did you mean \"silence\"?)"},
        {"{\"assets\": {\"cues\": {\n  \"a\": {\"then\": \"b\"},\n  \"b\": {\"then\": \"c\"},\n  \"c\": {\"then\": \"a\"}}}}",
         "x.json:4: assets.cues.c: then: assets that name each other in a circle: cues.a -> cues.b -> cues.c -> cues.a"},
        {"{\"assets\": {\"cues\": {\n  \"a\": {\"then\": \"a\"}}}}",
         "x.json:2: assets.cues.a: then: assets that name each other in a circle: cues.a -> cues.a"},
        // the named asset's own fault, at its own line
        {"{\"assets\": {\"cues\": {\n  \"a\": {\"clip\": \"walk\"}},\n \"clips\": {\n  \"walk\": {\"length\": \"long\"}}}}",
         "x.json:4: assets.clips.walk: a clip needs a \"length\" in seconds"},
        {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Mover\", \"clip\": \"walk\"}]}]}",
         "x.json:1: /A: Mover.clip: no clips asset named \"walk\": the level's assets have no \"clips\""},
    };
    for (const Case& c : cases) {
        awake_count() = 0;
        // Taken before the scene exists, so the comparison after the block covers the scene's own
        // handles as well as those of the objects.
        const size_t handles_before = handles::live_count();
        {
            // The block ends the lives of the scene and the result before handles are counted
            // again; both may still hold some while they exist. A new scene per case also keeps
            // one failure from affecting the next.
            Scene s;
            LoadResult r = load_level_text(s, c.text, "x.json");
            EXPECT_FALSE(r.ok) << c.text;
            EXPECT_EQ(r.error, c.message) << c.text;
            EXPECT_EQ(s.object_count(), 0u) << "what was made is gone: " << c.text;
            // The result must not hand out references to objects that were removed with the failed
            // load.
            EXPECT_TRUE(r.objects.empty() && r.templates.empty());
        }
        EXPECT_EQ(awake_count(), 0) << "nothing wakes from a level that fails: " << c.text;
        EXPECT_EQ(handles::live_count(), handles_before);
    }
}

// Nesting is counted in objects, one level for each "children", not in JSON
// brackets (two per object): a chain of 200 loads with fields in its deepest
// object, and the 201st object is refused on its own line.
TEST_F(Levels, ObjectsNestTwoHundredDeep) {
    // `n` objects "O", each the only child of the one before, one per line.
    auto chain = [](int n) {
        std::string text = "{\"objects\": [\n";
        for (int i = 0; i < n; ++i) {
            text += "{\"name\": \"O\"";
            if (i == n - 1)
                text += ", \"components\": [{\"type\": \"Mover\", \"offset\": [0, 1, 0], \"waves\": [{\"count\": 2}]}]";
            // The last object closes itself here; the others leave their object and "children"
            // list open for the loop below.
            text += i == n - 1 ? "}" : ", \"children\": [\n";
        }
        // Starts at 1 because only the n - 1 parents are still open, each needing one bracket and
        // one brace.
        for (int i = 1; i < n; ++i) text += "]}";
        return text + "\n]}\n";
    };
    std::string path;
    // Two hundred times "/O": the path of the deepest object that loads, and below also the parent
    // that the error for object 201 is reported against.
    for (int i = 0; i < 200; ++i) path += "/O";
    {
        // In brackets, object n opens at depth 2n + 1: the 200th at 401, with its wave record at
        // 405. That is under the limit of 512 for plain JSON nesting, so only the count of objects
        // decides here.
        LoadResult r = load(chain(200));
        // The path alone is 400 characters long, so a failure prints just the start of the
        // message.
        ASSERT_TRUE(r.ok) << r.error.substr(0, 300);
        Mover* m = at(path.c_str()).get_component<Mover>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->offset, Vector3(0, 1, 0));
        ASSERT_EQ(m->waves.size(), 1u);
        EXPECT_EQ(m->waves[0].count, 2);
    }
    Scene s;
    LoadResult r = load_level_text(s, chain(201), "x.json");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "x.json:202: " + path + ": children[0]: objects nested more than 200 deep");
    EXPECT_EQ(s.object_count(), 0u);
}

// Guards the circle check against being too strict: meeting the same operation twice is fine as
// long as no chain of calls comes back to where it started.
TEST_F(Levels, BindingsThatCallBindingsWithoutACircleLoadAndRun) {
    // A calls B twice, B calls C: two paths to C, no circle.
    LoadResult r = load(R"({"objects": [
      {"name": "A", "components": [{"type": "Relay", "then": [
        {"target": "@/B", "call": "Relay.fire"}, {"target": "@/B", "call": "Relay.fire"}]}]},
      {"name": "B", "components": [{"type": "Relay", "next": {"target": "@/C", "call": "Relay.fire"}}]},
      {"name": "C", "components": [{"type": "Relay", "next": {"target": "@/Door", "call": "Spinner.Spin", "arg": 1}}]},
      {"name": "Door", "components": [{"type": "Spinner"}]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    // A's own next is unset and skipped; its two entries each fire B, which fires C, which calls
    // Spin(1). One call here therefore gives 2 on B, 2 on C and 2 spins.
    at("/A").get_component<Relay>()->fire();
    EXPECT_EQ(at("/B").get_component<Relay>()->fired, 2);
    EXPECT_EQ(at("/C").get_component<Relay>()->fired, 2);
    EXPECT_EQ(at("/Door").get_component<Spinner>()->spins, 2);
}

// "args" lists every argument in order; "arg" gives the first alone, the
// rest taking their zero; a vector argument is one entry of "args".
TEST_F(Levels, BindingsPassSeveralArgumentsInOrder) {
    // One Relay fires seven bindings in list order at the same Spinner, which writes down what it
    // was given. The indices used on the dump further down are positions in this list.
    LoadResult r = load(R"({"objects": [
      {"name": "A", "components": [{"type": "Relay", "then": [
        {"target": "@/Door", "call": "Spinner.Hit", "args": [5, true]},
        {"target": "@/Door", "call": "Spinner.Hit", "arg": 7},
        {"target": "@/Door", "call": "Spinner.Hit", "args": [-2, false]},
        {"target": "@/Door", "call": "Spinner.Jolt", "args": [1.5, 0.25]},
        {"target": "@/Door", "call": "Spinner.Aim", "args": [[40, 100]]},
        {"target": "@/Door", "call": "Spinner.Aim", "arg": [1, 2]},
        {"target": "@/Door", "call": "Spinner.Stop", "args": []}]}]},
      {"name": "Door", "components": [{"type": "Spinner", "rate": 3}]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    at("/A").get_component<Relay>()->fire();
    const Spinner& door = *at("/Door").get_component<Spinner>();
    // Seven bindings leave six entries, as Stop records nothing. The second entry gives only 7, so
    // the bool is false and prints "door". The decimals come from std::to_string, which writes six
    // places for a float.
    EXPECT_EQ(door.calls, (std::vector<std::string>{"Hit 5 glass", "Hit 7 door", "Hit -2 door", "Jolt 1.500000 0.250000",
                                                    "Aim 40.000000 100.000000", "Aim 1.000000 2.000000"}));
    // The only sign that Stop ran with its empty "args": the rate goes from 3 to 0.
    EXPECT_EQ(door.rate, 0.0f);
    // Dumped as written: one argument alone, several as the list.
    const json then = dump_component(*at("/A").get_component<Relay>())["fields"]["then"];
    EXPECT_EQ(then[0]["args"], json::parse("[5, true]"));
    EXPECT_EQ(then[1]["arg"], 7);
    EXPECT_FALSE(then[1].contains("args"));
    EXPECT_EQ(then[3]["args"], json::parse("[1.5, 0.25]"));
    // This one was written as "args": [[40, 100]] and comes back as "arg": [40, 100]. The dump
    // picks the key by the number of arguments, and a vector is a single argument.
    EXPECT_EQ(then[4]["arg"], json::parse("[40, 100]"));
    // An operation without arguments is dumped with neither key, although the level gave an empty
    // list.
    EXPECT_FALSE(then[6].contains("arg") || then[6].contains("args"));
}

// The cues stand before the clips, and "intro" names "outro", which comes after it. Loading in the
// order of the text could not work, so an asset is loaded when first asked for.
TEST_F(Levels, AssetsNameAssetsOfTheirOwnLevelInAnyOrder) {
    // Needed because the counter is static and other tests load cues too.
    cues_loaded() = 0;
    LoadResult r = load(R"({
      "assets": {"cues": {"intro": {"clip": "walk", "then": "outro"}, "outro": {"clip": "silence"}},
                 "clips": {"walk": {"length": 1.5}}},
      "objects": [{"name": "A", "components": [{"type": "Mover", "clip": "walk"}]},
                  {"name": "B", "components": [{"type": "Mover", "clip": "silence"}]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    // Loading "intro" asks for "outro" and so loads it early; when the turn of "outro" comes, the
    // one already made is used. Loading it again would give 3.
    EXPECT_EQ(cues_loaded(), 2) << "a cue loaded early for another is not loaded again";
    Clip* walk = at("/A").get_component<Mover>()->clip.get();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->length, 1.5f);
    EXPECT_EQ(at("/B").get_component<Mover>()->clip.get(), builtin_silence()) << "a built-in needs no entry";

    // A level's own asset of a built-in's name comes first, and names never
    // carry over from one level to the next.
    Scene next;
    // Uses a scene of its own because /A already exists in the first one. "silence" is now an
    // entry of this level with length 3, where the built-in has the default 0.
    r = load_level_text(next, R"({"assets": {"clips": {"silence": {"length": 3}}},
      "objects": [{"name": "A", "components": [{"type": "Mover", "clip": "silence"}]}]})", "y.json");
    ASSERT_TRUE(r.ok) << r.error;
    Clip* own = next.find_by_path("/A")->get_component<Mover>()->clip.get();
    // Comparing addresses, not lengths, shows that the level's entry is a separate Clip and that
    // the built-in was not changed.
    EXPECT_NE(own, builtin_silence());
    EXPECT_EQ(own->length, 3.0f);
    Scene third;
    // There are no objects here: the cue itself asks for "walk", and that alone has to fail the
    // load.
    r = load_level_text(third, R"({"assets": {"cues": {"c": {"clip": "walk"}}}})", "z.json");
    EXPECT_FALSE(r.ok) << "\"walk\" was the first level's";
}

// A folder of level files for one test, gone after it. "{dir}" in a text
// stands for the folder.
class LevelFiles {
public:
    // The process id keeps test runs that go on at the same time apart, and the test's name keeps
    // tests apart within one process. Two of these alive in the same test would share a folder,
    // and the first to end would delete it under the other, so a loop must make one per turn.
    LevelFiles()
        : dir_((std::filesystem::temp_directory_path() /
                ("warren_levels_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string()) {
        // Clears what a run that was cut short may have left under the same name, so no stale file
        // can satisfy an include.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~LevelFiles() { std::filesystem::remove_all(dir_); }
    // Makes the folders in the name as needed, so "lib/more/sparks.json" works in an empty folder.
    // Writing a name again replaces the earlier text, and the stream closes at the end of its
    // statement, so the file is complete before a loader opens it.
    void write(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = std::filesystem::path(dir_) / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
    std::string fill(std::string text) const {
        // The 5 is the length of "{dir}". Each search starts again from the front, so this ends
        // only because the folder's own path does not contain the mark.
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir_);
        return text;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// A level takes in the templates and assets of the libraries it includes, and
// theirs, and uses them as its own; a file reached twice is taken in once.
TEST_F(Levels, IncludedLibrariesGiveTheirTemplatesAndAssets) {
    // The files form a small tree with common.json reached from the level, from effects.json and
    // from sparks.json. Include names are taken relative to the file that holds them: effects.json
    // writes "../common.json", while sparks.json, one folder deeper, writes "../../common.json"
    // for the same file.
    LevelFiles files;
    files.write("lib/effects.json", R"({
      "include": ["more/sparks.json", "../common.json"],
      "assets": {"clips": {"boom": {"length": 2.5}}},
      "templates": [{"name": "Blast", "components": [{"type": "Mover", "clip": "boom", "target": "#Ember"}]}]
    })");
    files.write("lib/more/sparks.json", R"({
      "include": ["../../common.json"],
      "assets": {"cues": {"crackle": {"clip": "hiss"}}},
      "templates": [{"name": "Ember", "children": [{"name": "Glow"}]}]
    })");
    files.write("common.json", R"({"assets": {"clips": {"hiss": {"length": 0.5}}}})");
    files.write("level.json", R"({
      "include": ["lib/effects.json", "common.json"],
      "templates": [{"name": "Bunny"}],
      "objects": [{"name": "A", "components": [{"type": "Mover", "target": "#Blast", "clip": "boom"}]},
                  {"name": "B", "components": [{"type": "Mover", "target": "#Ember/Glow", "clip": "hiss"}]}]
    })");
    LoadResult r = load_level_file(scene, files.path("level.json"));
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> names;
    for (const Ref<GameObject>& t : r.templates) names.push_back(t->name());
    // Ember comes before Blast because effects.json includes sparks.json: a library's includes are
    // taken in before its own templates. The order is therefore by depth, not by where a file is
    // first mentioned.
    EXPECT_EQ(names, (std::vector<std::string>{"Bunny", "Ember", "Blast"})) << "the level's own first, then the libraries'";
    const Mover* a = at("/A").get_component<Mover>();
    EXPECT_EQ(a->target.get(), scene.find_template("Blast"));
    ASSERT_NE(a->clip.get(), nullptr);
    EXPECT_EQ(a->clip->length, 2.5f);
    const Mover* blast = scene.find_template("Blast")->get_component<Mover>();
    // Same address, so the template in the library and the object in the level share one loaded
    // Clip.
    EXPECT_EQ(blast->clip.get(), a->clip.get()) << "one asset, whichever file names it";
    EXPECT_EQ(blast->target.get(), scene.find_template("Ember")) << "a library's template names a nested library's";
    const Mover* b = at("/B").get_component<Mover>();
    EXPECT_EQ(b->target->name(), "Glow");
    // Taking common.json in again would be a duplicate asset name, which is an error, so a
    // successful load already depends on the file being recognised each time.
    EXPECT_EQ(b->clip->length, 0.5f) << "common.json, reached three ways, taken in once";

    // Faults in a library name the library and the line there, warnings too.
    files.write("lib/fast.json", "{\"templates\": [{\"name\": \"Dart\",\n  \"components\": [{\"type\": \"Mover\", \"speed\": 150}]}]}");
    files.write("fast.json", R"({"include": ["lib/fast.json"]})");
    Scene other;
    r = load_level_file(other, files.path("fast.json"));
    ASSERT_TRUE(r.ok) << r.error;
    // Dart is a template and never wakes, yet its configuration is still checked. The load
    // succeeds and the warning is the only entry.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{files.fill("{dir}/lib/fast.json:2: #Dart: Mover: speed 150 m/s is faster than anything can follow")}));
}

// A level that starts from another: the base's objects first, then its own,
// and the base's templates, assets and libraries as the level's; a fault
// names the file it is in, base or level, and its line.
TEST_F(Levels, ALevelStartsFromItsBase) {
    // yard.json sits beside lib, while horde.json sits in variants. The base's "lib/fx.json" must
    // be found from the base's folder; taken from the level's folder it would point to
    // variants/lib.
    LevelFiles files;
    files.write("lib/fx.json", R"({"assets": {"clips": {"boom": {"length": 2.5}}}, "templates": [{"name": "Blast"}]})");
    files.write("yard.json", R"({
      "include": ["lib/fx.json"],
      "templates": [{"name": "Crate"}],
      "objects": [{"name": "Ground"},
                  {"name": "Player", "components": [{"type": "Mover", "target": "#Blast", "clip": "boom"}]}]
    })");
    files.write("variants/horde.json", R"({
      "base": "../yard.json",
      "templates": [{"name": "Bunny"}],
      "objects": [{"name": "Horde", "components": [{"type": "Mover", "target": "@/Player", "clip": "boom"}]}]
    })");
    LoadResult r = load_level_file(scene, files.path("variants/horde.json"));
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> names;
    for (const Ref<GameObject>& o : r.objects) names.push_back(o->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Ground", "Player", "Horde"})) << "the base's objects, then the level's own";
    names.clear();
    for (const Ref<GameObject>& t : r.templates) names.push_back(t->name());
    // The level's own template leads, then the base's library, then the base: as with includes,
    // what a file takes in comes before what it declares.
    EXPECT_EQ(names, (std::vector<std::string>{"Bunny", "Blast", "Crate"}));
    EXPECT_EQ(at("/Horde").get_component<Mover>()->target.get(), &at("/Player")) << "the level refers to the base's objects";
    EXPECT_EQ(at("/Player").get_component<Mover>()->target.get(), scene.find_template("Blast"));

    // These cases share one folder, unlike those of the include test. A file written for one case
    // stays for the next unless it is written over.
    struct Case {
        const char* what;
        const char* level;       // variants/bad.json
        // Null means that base.json is not written for this case. One from an earlier case may
        // still lie there, which does no harm as long as the level does not name it.
        const char* base_text;   // base.json, when given
        const char* message;
    };
    const Case cases[] = {
        {"a fault in the base", R"({"base": "../base.json", "objects": [{"name": "Mine"}]})",
         "{\"objects\": [{\"name\": \"A\"},\n  {\"name\": \"B\", \"components\": [{\"type\": \"Mover\", \"speed\": \"fast\"}]}]}",
         "{dir}/base.json:2: /B: Mover.speed: expected a number, got \"fast\""},
        {"a fault in the level after the base's objects",
         "{\"base\": \"../base.json\",\n \"objects\": [{\"name\": \"Mine\", \"components\": [{\"type\": \"Mover\", \"speed\": \"fast\"}]}]}",
         R"({"objects": [{"name": "A"}, {"name": "B"}]})",
         "{dir}/variants/bad.json:2: /Mine: Mover.speed: expected a number, got \"fast\""},
        {"a base with a base", R"({"base": "../base.json"})", R"({"base": "other.json"})",
         "{dir}/base.json:1: a base level cannot have a base of its own ({dir}/variants/bad.json starts from this one)"},
        {"its own base", R"({"base": "bad.json"})", nullptr, "{dir}/variants/bad.json:1: base \"bad.json\": a level cannot be its own base"},
        {"a missing base", R"({"base": "nope.json"})", nullptr,
         "{dir}/variants/bad.json:1: base \"nope.json\": {dir}/variants/nope.json: cannot open: No such file or directory"},
        {"not a name", R"({"base": 3})", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.base_text) files.write("base.json", c.base_text);
        // Written for each case, so a level from the case before is never loaded again.
        files.write("variants/bad.json", c.level);
        Scene s;
        LogCapture quiet;
        const LoadResult bad = load_level_file(s, files.path("variants/bad.json"));
        // Stops the whole test, not just this case, because the checks below read the error of a
        // failed load.
        ASSERT_FALSE(bad.ok);
        // A case with a message is compared in full after the folder is filled in. One with an
        // empty message asks only that the error speak of the base.
        if (*c.message) {
            EXPECT_EQ(bad.error, files.fill(c.message));
        } else {
            EXPECT_NE(bad.error.find("base"), std::string::npos) << bad.error;
        }
        EXPECT_EQ(s.object_count(), 0u) << "nothing of the level or its base is left";
    }
}

// What can be wrong with an include: one message, at the place it is wrong.
TEST_F(Levels, BrokenIncludesStopWithOneMessageNamingTheFiles) {
    struct Case {
        const char* why;
        // Names are relative to the case's folder. A name may treat another file name as a folder:
        // "lib/fx.json/x" makes lib/fx.json a directory, which is how the case "a folder" comes
        // about.
        std::map<std::string, std::string> files;  // besides level.json
        std::string level;
        // Holds "{dir}" where the loader will print the folder, which is known only at run time.
        std::string message;
    };
    const std::string fx = R"({"include": ["lib/fx.json"], "objects": []})";
    // Two kinds of place are told apart. A file that cannot be read or parsed is reported at the
    // include that names it, with the library's own position after it; a fault in a file that
    // parsed is reported in that file directly. A circle is listed from the first file that
    // belongs to it: with level -> fx -> b -> fx the list starts at fx.json and leaves the level
    // out. "../lib/./fx.json" shows that files are compared by where they lead, not by spelling.
    const std::vector<Case> cases = {
        {"missing", {}, "{\"include\": [\n  \"lib/nope.json\"]}",
         "{dir}/level.json:2: include \"lib/nope.json\": {dir}/lib/nope.json: cannot open: No such file or directory"},
        {"a folder", {{"lib/fx.json/x", "{}"}}, fx, "{dir}/level.json:1: include \"lib/fx.json\": {dir}/lib/fx.json: is a folder, not a file"},
        {"not JSON", {{"lib/fx.json", "{\"templates\": [\n  {\"name\": \"Spark\",}]}"}}, fx,
         "{dir}/level.json:1: include \"lib/fx.json\": {dir}/lib/fx.json:2:20: syntax error: unexpected '}'; expected string "
         "literal (JSON allows no comma before a closing '}' or ']')"},
        {"empty", {{"lib/fx.json", "  "}}, fx,
         "{dir}/level.json:1: include \"lib/fx.json\": {dir}/lib/fx.json: is empty; a level is a JSON object {\"objects\": [...]}"},
        {"not a list", {}, R"({"include": "lib/fx.json"})",
         "{dir}/level.json:1: include: expected a list of library files [\"lib/effects.json\"], got \"lib/fx.json\""},
        {"not a name", {}, R"({"include": [3]})",
         "{dir}/level.json:1: include: expected the name of a library file, relative to this file's folder, got 3"},
        {"a cycle", {{"lib/fx.json", "{\"include\": [\"b.json\"]}"}, {"lib/b.json", "{\n\"include\": [\"fx.json\"]}"}}, fx,
         "{dir}/lib/b.json:2: include \"fx.json\": files that include each other in a circle: "
         "{dir}/lib/fx.json -> {dir}/lib/b.json -> {dir}/lib/fx.json"},
        {"itself", {{"lib/fx.json", "{\"include\": [\"../lib/./fx.json\"]}"}}, fx,
         "{dir}/lib/fx.json:1: include \"../lib/./fx.json\": files that include each other in a circle: "
         "{dir}/lib/fx.json -> {dir}/lib/fx.json"},
        {"back to the level", {{"lib/fx.json", "{\"include\": [\"../level.json\"]}"}}, fx,
         "{dir}/lib/fx.json:1: include \"../level.json\": files that include each other in a circle: "
         "{dir}/level.json -> {dir}/lib/fx.json -> {dir}/level.json"},
        {"objects in a library", {{"lib/fx.json", "{\"templates\": [],\n \"objects\": [{\"name\": \"A\"}]}"}}, fx,
         "{dir}/lib/fx.json:2: a library holds templates and assets only; objects belong in the level that includes it"},
        {"an unknown key", {{"lib/fx.json", "{\"template\": []}"}}, fx,
         "{dir}/lib/fx.json:1: unknown key \"template\" (did you mean \"templates\"?); a library takes include, assets and templates"},
        {"a template twice",
         {{"lib/fx.json", "{\"templates\": [\n  {\"name\": \"Spark\"}]}"}},
         "{\"include\": [\"lib/fx.json\"],\n \"templates\": [{\"name\": \"Spark\"}]}",
         "{dir}/lib/fx.json:2: #Spark: duplicate template name \"Spark\": {dir}/level.json:2 has one too; a level and the "
         "files it includes share one set of template names"},
        {"an asset twice",
         {{"lib/a.json", "{\"assets\": {\"clips\": {\n  \"boom\": {\"length\": 1}}}}"},
          {"lib/b.json", "{\"assets\": {\"clips\": {\"hiss\": {\"length\": 1},\n\n  \"boom\": {\"length\": 2}}}}"}},
         R"({"include": ["lib/a.json", "lib/b.json"]})",
         "{dir}/lib/b.json:3: assets.clips.boom: duplicate asset name: {dir}/lib/a.json:2 has clips.boom too; a level and the "
         "files it includes share one set of asset names"},
        {"a template twice in one library", {{"lib/fx.json", "{\"templates\": [{\"name\": \"Spark\"},\n {\"name\": \"Spark\"}]}"}}, fx,
         "{dir}/lib/fx.json:2: #Spark: duplicate template name \"Spark\": {dir}/lib/fx.json:1 has one too; a level and the "
         "files it includes share one set of template names"},
        {"a field in a library's template",
         {{"lib/fx.json", "{\"templates\": [{\"name\": \"Spark\", \"components\": [\n  {\"type\": \"Mover\", \"speed\": \"fast\"}]}]}"}},
         fx, "{dir}/lib/fx.json:2: #Spark: Mover.speed: expected a number, got \"fast\""},
        {"a library's asset",
         {{"lib/fx.json", "{\"assets\": {\"clips\": {\n  \"boom\": {\"length\": \"long\"}}}}"}}, fx,
         "{dir}/lib/fx.json:2: assets.clips.boom: a clip needs a \"length\" in seconds"},
        {"an unknown asset kind in a library", {{"lib/fx.json", "{\"assets\": {\"clip\": {}}}"}}, fx,
         "{dir}/lib/fx.json:1: assets: unknown asset kind \"clip\" (did you mean \"clips\"?); known: clips, cues"},
        {"a level reference to what no file has",
         {{"lib/fx.json", "{\"templates\": [{\"name\": \"Spark\"}]}"}},
         "{\"include\": [\"lib/fx.json\"],\n \"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Mover\", \"target\": \"#Sprak\"}]}]}",
         "{dir}/level.json:2: /A: Mover.target: \"#Sprak\" names nothing: there is no template \"Sprak\" (did you mean \"Spark\"?)"},
    };
    for (const Case& c : cases) {
        // Made anew on each turn: the previous folder is deleted before this one of the same name
        // is created, so libraries of one case cannot reach another.
        LevelFiles files;
        for (const auto& [name, text] : c.files) files.write(name, text);
        files.write("level.json", c.level);
        Scene s;
        const LoadResult r = load_level_file(s, files.path("level.json"));
        EXPECT_FALSE(r.ok) << c.why;
        EXPECT_EQ(r.error, files.fill(c.message)) << c.why;
        EXPECT_EQ(s.object_count(), 0u) << c.why << ": what was made is gone";
    }
}

TEST_F(Levels, ConfigurationWarningsNameTheirLine) {
    LoadResult r = load("{\"objects\": [\n {\"name\": \"A\", \"components\": [\n  {\"type\": \"Mover\", \"speed\": 150}]}]}");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"x.json:3: /A: Mover: speed 150 m/s is faster than anything can follow"}));
}

// A level sets the clock through a TimeSettings; a value out of range is
// named once, at its line, and the clock keeps its own.
TEST_F(Levels, TimeSettingsSetTheClockWhenTheLevelLoads) {
    // Not one of the types the fixture registers, so this test adds it itself.
    ComponentRegistry::instance().add<TimeSettings>();
    auto level = [](const std::string& fields) {
        return "{\"objects\": [\n {\"name\": \"Time\", \"components\": [\n  {\"type\": \"TimeSettings\"" + fields + "}]}]}";
    };
    {
        // Four values that differ from each other, so a setting applied to the wrong part of the
        // clock would show.
        Scene s;
        LoadResult r = load_level_text(
            s, level(", \"fixed_delta\": 0.01, \"time_scale\": 0.5, \"maximum_frame_time\": 0.1, \"target_frame_rate\": 30"), "t.json");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        EXPECT_EQ(s.time().fixed_delta(), 0.01f);
        EXPECT_EQ(s.time().scale(), 0.5f);
        EXPECT_EQ(s.time().maximum_delta(), 0.1f);
        EXPECT_EQ(s.time().target_frame_rate(), 30);
        s.frame(0.25f);  // cut to 0.1 s, then halved
        EXPECT_FLOAT_EQ(s.time().delta(), 0.05f);
        // The scaled frame of 0.05 s divided by the step of 0.01 s gives 5 fixed steps. Without
        // the cut or the scaling the number would be larger.
        EXPECT_EQ(s.steps_last_frame(), 5);
    }
    // A clock that no level has touched; comparing with it keeps the test right if the defaults
    // change.
    const Clock defaults;
    struct Case {
        const char* fields;
        const char* warning;
    };
    for (const Case& c : {
             Case{", \"fixed_delta\": 0", "fixed_delta: expected above 0 s, got 0; the clock keeps its own step"},
             Case{", \"fixed_delta\": -0.01", "fixed_delta: expected above 0 s, got -0.01; the clock keeps its own step"},
             Case{", \"time_scale\": 0", "time_scale: expected above 0, got 0; the clock keeps its own scale"},
             Case{", \"time_scale\": -2", "time_scale: expected above 0, got -2; the clock keeps its own scale"},
             Case{", \"maximum_frame_time\": 0", "maximum_frame_time: expected above 0 s, got 0; the clock keeps its own"},
             Case{", \"target_frame_rate\": 0",
                  "target_frame_rate: expected above 0 frames per second, or -1, got 0; the clock keeps its own"},
             Case{", \"target_frame_rate\": -30",
                  "target_frame_rate: expected above 0 frames per second, or -1, got -30; the clock keeps its own"},
         }) {
        Scene s;
        // Has to exist before the load to catch what is logged during it. The fault belongs in the
        // warnings alone, so the log must stay empty.
        LogCapture log;
        LoadResult r = load_level_text(s, level(c.fields), "t.json");
        ASSERT_TRUE(r.ok) << c.fields << ": " << r.error;
        // A vector of exactly one string, so a second warning about the same value fails the case
        // as well.
        EXPECT_EQ(r.warnings, std::vector<std::string>{std::string("t.json:3: /Time: TimeSettings.") + c.warning}) << c.fields;
        EXPECT_TRUE(log.lines.empty()) << c.fields << ": said twice: " << log.text();
        EXPECT_EQ(s.time().fixed_delta(), defaults.fixed_delta()) << c.fields;
        EXPECT_EQ(s.time().scale(), defaults.scale()) << c.fields;
        EXPECT_EQ(s.time().maximum_delta(), defaults.maximum_delta()) << c.fields;
        EXPECT_EQ(s.time().target_frame_rate(), defaults.target_frame_rate()) << c.fields;
    }
    Scene s;
    // Contrast with the cases above: a value out of range only warns and keeps the default, while
    // a number that is not finite fails the whole load.
    LoadResult r = load_level_text(s, level(", \"fixed_delta\": 1e999"), "t.json");
    EXPECT_FALSE(r.ok) << "the loader refuses infinities before TimeSettings sees them";
}

// Dumps give each pose twice: in the world and relative to the parent.
TEST_F(Levels, DumpsGiveLocalAndWorldPoses) {
    // The parent turns and scales, so the child's world pose differs from its local one in every
    // part that is compared. A dump that mixed the two up could not pass.
    ASSERT_TRUE(load(R"({"objects": [
      {"name": "Rig", "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
       "children": [{"name": "Arm", "position": [1, 0, 0], "rotation": [0, 0, 30], "scale": [0.5, 1, 1]}]}]})")
                    .ok);
    const json d = dump_scene(scene);
    const json& rig = d["objects"][0];
    const json& arm = d["objects"][1];
    ASSERT_EQ(arm["path"], "/Rig/Arm");
    // A turn of 30 degrees about z is the quaternion (0, 0, sin 15, cos 15), since a quaternion
    // holds half the angle. The dump lists x, y, z, w in that order.
    const float s15 = std::sin(15.0f * 3.14159265f / 180.0f), c15 = std::cos(15.0f * 3.14159265f / 180.0f);
    struct Case {
        const json* object;
        const char* key;
        std::vector<float> expected;
    };
    // For the arm's position: (1, 0, 0) scaled by 2 is (2, 0, 0), turned 90 degrees about y is (0,
    // 0, -2), and moved by the rig's (0, 1, 0) is (0, 1, -2). Its world scale is the product by
    // axis, (2 * 0.5, 2 * 1, 2 * 1) = (1, 2, 2).
    for (const Case& c : {
             Case{&arm, "position", {0, 1, -2}},  // the parent's turn and scale carry the arm
             Case{&arm, "local_position", {1, 0, 0}},
             Case{&arm, "euler_angles", {0, 90, 30}},
             Case{&arm, "local_euler_angles", {0, 0, 30}},
             Case{&arm, "local_rotation", {0, 0, s15, c15}},
             Case{&arm, "scale", {1, 2, 2}},
             Case{&arm, "local_scale", {0.5f, 1, 1}},
             Case{&rig, "local_position", {0, 1, 0}},  // a root's local pose is its world pose
             Case{&rig, "local_euler_angles", {0, 90, 0}},
             Case{&rig, "local_scale", {2, 2, 2}},
         }) {
        const json& v = (*c.object)[c.key];
        // Stops on a different size, so the loop below cannot index past the expected values.
        ASSERT_EQ(v.size(), c.expected.size()) << c.key << " of " << (*c.object)["path"];
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i].get<float>(), c.expected[i], 1e-4f) << c.key << "[" << i << "] of " << (*c.object)["path"];
    }
    // Compared exactly: with no parent, the local and world rotation have to be the same numbers.
    EXPECT_EQ(rig["local_rotation"], rig["rotation"]);
}

// A trace names objects by path: every object at a path, copies of a
// template that appear during the run among them, in the order they were
// made (by id). One destroyed is marked gone in the next line, then left out.
TEST_F(Levels, TracesFollowEveryObjectTheirPathsName) {
    ASSERT_TRUE(load(R"({"templates": [{"name": "Bunny", "children": [{"name": "Ears"}]}],
      "objects": [{"name": "A", "children": [{"name": "B"}]}, {"name": "Twin"}, {"name": "Twin"}]})").ok);
    SceneTrace trace;
    std::string error;
    // One path that names nothing fails the whole choice, although "/A" is there. The suggestion
    // comes from the children that /A does have.
    EXPECT_FALSE(trace.choose(scene, {"/A", "/A/C"}, error));
    EXPECT_EQ(error, "no object \"/A/C\" (did you mean \"/A/B\"?)");
    EXPECT_FALSE(trace.choose(scene, {"#Bunny"}, error)) << "templates are never in a run";
    // Bunny has a child Ears but no Nose, so no later copy could ever fill this path, and it is
    // refused at once.
    EXPECT_FALSE(trace.choose(scene, {"/Bunny/Nose"}, error)) << "no copy of a template takes that path";
    EXPECT_EQ(error, "no object \"/Bunny/Nose\"");

    // The last two name nothing yet. They are accepted because a copy of Bunny may appear at the
    // root or under /A during the run. "@/Twin", the form used in levels, is taken too and is
    // listed as "/Twin".
    ASSERT_TRUE(trace.choose(scene, {"/A/B", "@/Twin", "/Bunny", "/A/Bunny/Ears"}, error)) << error;
    // Each line as "path id", "path id gone" for the destroyed.
    auto listed = [](const json& line) {
        std::vector<std::string> out;
        for (const json& o : line["objects"])
            out.push_back(o["path"].get<std::string>() + " " + std::to_string(o["id"].get<uint64_t>()) +
                          (o.contains("destroyed") ? " gone" : ""));
        return out;
    };
    auto id = [](const GameObject& o) { return " " + std::to_string(o.id()); };
    // Both objects have the path /Twin, so a search by path cannot tell them apart; the roots are
    // walked instead.
    std::vector<GameObject*> twins;
    for (GameObject* r : scene.roots())
        if (r->name() == "Twin") twins.push_back(r);
    ASSERT_EQ(twins.size(), 2u);
    ASSERT_NE(twins[0]->id(), twins[1]->id());
    const std::string b = "/A/B" + id(at("/A/B")), twin1 = "/Twin" + id(*twins[0]), twin2 = "/Twin" + id(*twins[1]);
    scene.frame(0.02f);
    json line = trace.line(scene);
    EXPECT_EQ(line["frame"], 1);
    // No Bunny exists yet, so its two paths add nothing, and waiting for them is no error. One
    // chosen path, /Twin, gives two entries.
    EXPECT_EQ(listed(line), (std::vector<std::string>{b, twin1, twin2}));
    EXPECT_EQ(line["objects"][0], dump_object(at("/A/B")));

    // Three copies from one template: two at the root, which share the path /Bunny, and one under
    // /A. The third matches "/A/Bunny/Ears" through its child, while /A/Bunny itself was not
    // chosen.
    GameObject& first = scene.instantiate(at("#Bunny"));
    GameObject& second = scene.instantiate(at("#Bunny"));
    GameObject& under_a = scene.instantiate(at("#Bunny"), &at("/A"));
    EXPECT_GT(second.id(), first.id()) << "ids follow the order of creation";
    const std::string bunny1 = "/Bunny" + id(first), bunny2 = "/Bunny" + id(second);
    const std::string ears = "/A/Bunny/Ears" + id(under_a.transform().child(0).game_object());
    scene.frame(0.02f);
    EXPECT_EQ(listed(trace.line(scene)), (std::vector<std::string>{b, twin1, twin2, bunny1, bunny2, ears}))
        << "copies that appeared during the run";

    scene.destroy(first);
    scene.destroy(at("/A/B"));
    scene.frame(0.02f);
    line = trace.line(scene);
    // The destroyed keep their place by id in this one line, so the list still has six entries,
    // two of them marked.
    EXPECT_EQ(listed(line), (std::vector<std::string>{b + " gone", twin1, twin2, bunny1 + " gone", bunny2, ears}));
    // The entry of a destroyed object holds only its path, id and mark, with no pose or
    // components. B's id is A's plus one because B was made right after its parent; B itself can
    // no longer be asked.
    EXPECT_EQ(line["objects"][0], (json{{"path", "/A/B"}, {"id", at("/A").id() + 1}, {"destroyed", true}}));
    scene.frame(0.02f);
    EXPECT_EQ(listed(trace.line(scene)), (std::vector<std::string>{twin1, twin2, bunny2, ears})) << "said gone once";

    // An empty choice means everything in the scene and replaces the paths chosen before.
    ASSERT_TRUE(trace.choose(scene, {}, error));
    std::vector<std::string> paths;
    line = trace.line(scene);
    for (const json& o : line["objects"]) paths.push_back(o["path"]);
    // Here the order follows the tree, not the ids: /A/Bunny was made after both Twins and is
    // still listed before them. One /Bunny remains, as the first was destroyed.
    EXPECT_EQ(paths, (std::vector<std::string>{"/A", "/A/Bunny", "/A/Bunny/Ears", "/Twin", "/Twin", "/Bunny", "/Bunny/Ears"}))
        << "every scene object, as in a dump";
}

// The template holds references of both kinds, to itself or its child and to a scene object, in
// plain fields, lists, records, a binding target and binding arguments. A copy has to redirect the
// first kind and keep the second in all of these places.
TEST_F(Levels, TemplateCopiesCarryFieldsAndChildrenWithFreshState) {
    LoadResult r = load(R"({
      "templates": [
        {"name": "Bunny", "tag": "bunny",
         "components": [{"type": "Mover", "speed": 3, "target": "#Bunny/Ears", "route": ["#Bunny/Ears", "@/Level"],
                         "waves": [{"count": 2, "spawn_point": "#Bunny"}],
                         "on_hit": {"target": "#Bunny/Ears", "call": "Spinner.Spin", "arg": 1}},
                        {"type": "Relay", "then": [{"target": "#Bunny/Ears", "call": "Spinner.Mark", "args": ["#Bunny", 2]},
                                                   {"target": "#Bunny/Ears", "call": "Spinner.Mark", "args": ["@/Level", 3]}]}],
         "children": [{"name": "Ears", "position": [0, 0.5, 0], "components": [{"type": "Spinner", "rate": 4}]}]}],
      "objects": [{"name": "Level", "components": [{"type": "Mover", "target": "#Bunny"}]}]})");
    ASSERT_TRUE(r.ok) << r.error;
    // The one is Level's Mover. The template's own Mover and Spinner would have made it three.
    EXPECT_EQ(awake_count(), 1) << "templates never wake";
    GameObject& bunny = at("#Bunny");
    Mover& original = *bunny.get_component<Mover>();
    // Dirties the template's state by hand. It is zero after loading, so without this a copy that
    // wrongly took over state would look the same as a fresh one.
    original.frames_seen = 5;
    original.waves[0].spawned = 9;

    Mover& level = *at("/Level").get_component<Mover>();
    ASSERT_EQ(level.target.get(), &bunny) << "a scene object may hold a template";
    // Places the copy at x = 1. Its Ears keep their local (0, 0.5, 0), so their world position is
    // (1, 0.5, 0).
    GameObject& copy = scene.instantiate(*level.target, {1, 0, 0}, Quaternion::identity());
    EXPECT_FALSE(copy.is_template());
    EXPECT_EQ(copy.name(), "Bunny");
    EXPECT_EQ(copy.tag(), "bunny");
    ASSERT_EQ(copy.transform().child_count(), 1u);
    GameObject& ears = copy.transform().child(0).game_object();
    EXPECT_EQ(ears.name(), "Ears");
    EXPECT_NEAR(ears.transform().position().x, 1.0f, 1e-6f);
    EXPECT_NEAR(ears.transform().position().y, 0.5f, 1e-6f);
    ASSERT_NE(ears.get_component<Spinner>(), nullptr);
    EXPECT_EQ(ears.get_component<Spinner>()->rate, 4.0f);

    Mover& m = *copy.get_component<Mover>();
    EXPECT_EQ(m.speed, 3.0f);
    EXPECT_EQ(m.frames_seen, 0) << "state starts fresh";
    ASSERT_EQ(m.waves.size(), 1u);
    EXPECT_EQ(m.waves[0].count, 2);
    EXPECT_EQ(m.waves[0].spawned, 0) << "state inside records starts fresh too";
    EXPECT_EQ(m.waves[0].spawn_point.get(), &copy) << "references into the template point into the copy";
    EXPECT_EQ(m.target.get(), &ears);
    EXPECT_EQ(m.route[0].get(), &ears);
    EXPECT_EQ(m.route[1].get(), &at("/Level")) << "references outside the template stay";
    EXPECT_EQ(m.on_hit.target.get(), &ears);
    ASSERT_TRUE(m.on_hit.invoke());
    // The call went to the copy's Ears: their count is 1, and the template's is still 0 in the
    // next check.
    EXPECT_EQ(ears.get_component<Spinner>()->spins, 1);
    EXPECT_EQ(at("#Bunny/Ears").get_component<Spinner>()->spins, 0);
    // Redirecting the copy's references must not write through to the template, or the next copy
    // would point into this one.
    EXPECT_EQ(original.target.get(), &at("#Bunny/Ears")) << "the template itself is untouched";
    // Relay's two bindings call Mark on the copy's Ears. The paths in the record show which object
    // each argument led to: "/Bunny" is a scene path, so it is the copy and not "#Bunny".
    copy.get_component<Relay>()->fire();
    EXPECT_EQ(ears.get_component<Spinner>()->calls, (std::vector<std::string>{"Mark /Bunny 2", "Mark /Level 3"}))
        << "an object argument into the template points into the copy, one outside stays";
    // One from loading, plus the copy's Mover and its Ears' Spinner. The copy also has a Relay,
    // which does not add to this counter.
    EXPECT_EQ(awake_count(), 3) << "the copy's two components woke";
}

// Takes the state fields out of a dumped value, inside records and lists too.
void strip_state(json& j, const FieldType& t, void* value) {
    // Walks the dumped JSON and the live value side by side, since the types and roles come from
    // the live value; list entry i must therefore be the same element in both. For Mover.waves it
    // goes from the list into each Wave and removes "spawned". Values that are neither list nor
    // record pass through unchanged.
    if (t.kind == FieldKind::list)
        for (size_t i = 0; i < j.size(); ++i) strip_state(j[i], *t.element, t.list_at(value, i));
    if (t.kind == FieldKind::record)
        for (const FieldSlot& f : fields_of_record(t, value)) {
            // State has to go because the loader refuses it: a level that sets "spawned" fails
            // with "is a state field".
            if (f.role == FieldRole::state) j.erase(f.name);
            else strip_state(j[f.name], *f.type, f.value);
        }
}

// Loads a level, runs it, puts the dumped fields back in place of the written ones, loads that and
// expects the same dump again. Anything the dumper writes that the loader reads differently shows
// up as a difference between the two.
TEST_F(Levels, DumpsReadBackAsTheSameLevel) {
    // The numbers are chosen by range: 3.4028235e38 is the largest float, 1e-7 is small enough to
    // need an exponent, and 0.1 and 0.3 have no exact binary form. "turn" is given as three angles
    // here, but goes back in the form the dump uses.
    const json level = json::parse(R"({
      "assets": {"clips": {"walk": {"length": 1}}},
      "templates": [{"name": "Bunny", "components": [{"type": "Spinner", "rate": 0.3}]}],
      "objects": [
        {"name": "Level", "position": [0, 1, 0], "rotation": [0, 90, 0],
         "children": [{"name": "Door", "position": [1, 0, 0], "components": [{"type": "Spinner", "rate": 0.1}]}]},
        {"name": "A", "tag": "Player", "layer": 5, "active": true,
         "components": [{"type": "Mover", "hits": 7, "speed": 0.1, "offset": [1e-7, 3.4028235e38, -0.3], "span": [0.1, -3.4028235e38],
                         "turn": [10, 20, 30], "gait": "run", "label": "é ünïcode",
                         "target": "@/Level/Door", "spinner": "@/Level/Door", "route": ["#Bunny", null],
                         "waves": [{"count": 1, "delay": 0.7, "spawn_point": "@/Level"}],
                         "on_hit": {"target": "@/Level/Door", "call": "Spinner.Spin", "arg": 2}, "clip": "walk"},
                        {"type": "Spinner", "enabled": false},
                        {"type": "Relay", "then": [
                          {"target": "@/Level/Door", "call": "Spinner.Hit", "args": [-3, true]},
                          {"target": "@/Level/Door", "call": "Spinner.Jolt", "args": [0.1, 1e-7]},
                          {"target": "@/Level/Door", "call": "Spinner.Aim", "args": [[0.3, 2]]}]}]}
      ]})");
    ASSERT_TRUE(load(level.dump()).ok);
    // Three updates, so frames_seen becomes 3 and the state fields hold something other than their
    // starting values.
    for (int i = 0; i < 3; ++i) scene.frame(0.02f);
    const json d1 = dump_scene(scene);

    EXPECT_EQ(d1["frame"], 3);
    std::vector<std::string> paths;
    for (const auto& o : d1["objects"]) paths.push_back(o["path"]);
    // Each object comes before its children, and roots keep the order of the level. The indices
    // below rely on this: 1 is the Door and 2 is A.
    EXPECT_EQ(paths, (std::vector<std::string>{"/Level", "/Level/Door", "/A"}));
    ASSERT_EQ(d1["templates"].size(), 1u);
    EXPECT_EQ(d1["templates"][0]["path"], "#Bunny");
    const json& door = d1["objects"][1];
    // The Door's local (1, 0, 0), turned 90 degrees about y by its parent, is (0, 0, -1); adding
    // the parent's (0, 1, 0) gives (0, 1, -1).
    EXPECT_NEAR(door["position"][0].get<float>(), 0.0f, 1e-6f) << "world positions";
    EXPECT_NEAR(door["position"][1].get<float>(), 1.0f, 1e-6f);
    EXPECT_NEAR(door["position"][2].get<float>(), -1.0f, 1e-6f);
    EXPECT_NEAR(door["euler_angles"][1].get<float>(), 90.0f, 1e-3f);
    EXPECT_EQ(door["rotation"].size(), 4u);
    const json& a = d1["objects"][2];
    EXPECT_EQ(a["tag"], "Player");
    EXPECT_EQ(a["layer"], 5);
    EXPECT_EQ(a["active_self"], true);
    EXPECT_EQ(a["active_in_hierarchy"], true);
    const json& mf = a["components"][0]["fields"];
    EXPECT_EQ(a["components"][0]["type"], "Mover");
    EXPECT_EQ(a["components"][1]["enabled"], false);
    // Compares the text, not the number: a float 0.1 widened to double would print as
    // 0.10000000149011612.
    EXPECT_EQ(mf["speed"].dump(), "0.1") << "floats in their shortest form";
    EXPECT_EQ(mf["target"], "@/Level/Door");
    EXPECT_EQ(mf["spinner"], "@/Level/Door");
    EXPECT_EQ(mf["route"], json::parse(R"(["#Bunny", null])"));
    EXPECT_EQ(mf["gait"], "run");
    EXPECT_EQ(mf["clip"], "walk");
    EXPECT_EQ(mf["on_hit"], json::parse(R"({"target": "@/Level/Door", "call": "Spinner.Spin", "arg": 2})"));
    EXPECT_EQ(mf["frames_seen"], 3) << "state fields are dumped too";
    EXPECT_EQ(mf["waves"][0]["spawned"], 0);

    // Put each component's dumped designer fields back into the level: it
    // must load into the same scene, float for float.
    json again = level;
    // Finds the JSON entry for a dumped path by going down one name at a time. For "/Level/Door":
    // start 1 and end 6 give "Level"; start 7 then moves on to its children and gives "Door" with
    // end 11; start 12 is past the size 11 and ends the loop. The path must exist in the level,
    // and names beside each other must differ, as the last match wins.
    auto object_at = [&](const std::string& path) -> json& {
        json* list = &again["objects"];
        json* found = nullptr;
        for (size_t start = 1; start <= path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string name = path.substr(start, end - start);
            for (auto& o : *list)
                if (o["name"] == name) found = &o;
            start = end + 1;
            // Only goes into the children when another name follows, so a last object without
            // "children" does not get an empty entry added.
            if (start <= path.size()) list = &(*found)["children"];
        }
        return *found;
    };
    // Entry i of the dump, component i of the live object and entry i of the level must be the
    // same component. This holds because all three keep the order in which the level lists them.
    for (const auto& o : d1["objects"]) {
        GameObject& live = at(o["path"].get<std::string>().c_str());
        for (size_t i = 0; i < o["components"].size(); ++i) {
            // A copy, so removing state here leaves d1 whole for the comparison at the end.
            json fields = o["components"][i]["fields"];
            for (const FieldSlot& f : fields_of(*live.components()[i])) {
                if (f.role == FieldRole::state) fields.erase(f.name);
                else strip_state(fields[f.name], *f.type, f.value);
            }
            json& entry = object_at(o["path"])["components"][i];
            // The dump keeps "type" and "enabled" beside the fields, while a level has them all in
            // one object. They are taken from the old entry before it is replaced two lines below.
            fields["type"] = entry["type"];
            if (entry.contains("enabled")) fields["enabled"] = entry["enabled"];
            entry = fields;
        }
    }
    Scene second;
    LoadResult r = load_level_text(second, again.dump(), "again.json");
    ASSERT_TRUE(r.ok) << r.error;
    // The same number and length of frames as the first scene, or the frame count and frames_seen
    // would differ for reasons that have nothing to do with the fields.
    for (int i = 0; i < 3; ++i) second.frame(0.02f);
    const json d2 = dump_scene(second);
    // Compares everything the dump holds, state and world poses included, with no tolerance for
    // rounding.
    EXPECT_EQ(d1, d2);
    const Mover& m = *second.find_by_path("/A")->get_component<Mover>();
    // Checked on the live component as well: two dumps could agree with each other and still both
    // differ from the values that the level gave.
    EXPECT_EQ(m.offset, Vector3(1e-7f, 3.4028235e38f, -0.3f));
    EXPECT_EQ(m.span, Vector2(0.1f, -3.4028235e38f));
    EXPECT_EQ(mf["span"], json::parse("[0.1, -3.4028235e38]"));
    // Exact comparison of two quaternions that came by different routes, one from angles and one
    // from the dump. Normalising on reading must therefore not disturb a rotation that is already
    // of unit length.
    EXPECT_EQ(m.turn, scene.find_by_path("/A")->get_component<Mover>()->turn) << "rotations read back bit for bit";
}

}  // namespace
