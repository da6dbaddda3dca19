// The `warren` command plays levels/touch.json headless with two scripted
// fingers (tests/e2e/scripts/touch_walk_and_look.json, the script the web
// build drives the browser with): one walks the joystick walker forward
// while the other turns it, both at once. And a thumb that aims the view at
// a tower's face just below its edge and presses HOOK, the fingers placed
// where the level file puts the controls: the walker ends up standing on top.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file that cannot be opened gives an empty string, which json::parse later rejects with an
// exception.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pointer leads into the dump, so the dump must outlive it; null means no object has that
// path.
const json* object(const json& dump, const std::string& path) {
    for (const json& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

const json* component(const json& o, const std::string& type) {
    for (const json& c : o["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

TEST(TouchLevelCommand, TwoScriptedFingersWalkAndTurnAtOnce) {
    const fs::path dir = fs::temp_directory_path() / ("warren_touch_e2e_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto run = [&](int frames, const std::string& dump, bool script) {
        const std::string cmd = "cd '" + dir.string() + "' && '" WARREN_BIN "' --headless --frames " + std::to_string(frames) +
                                (script ? " --input '" WARREN_TOUCH_SCRIPT "'" : "") + " --dump " + dump +
                                " '" WARREN_TOUCH_LEVEL "' >out.txt 2>err.txt </dev/null";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "err.txt");
        // The yard starts quietly: no advertising service is asked to start, so none fails.
        EXPECT_EQ(read_file(dir / "out.txt") + read_file(dir / "err.txt"), "");
        return json::parse(read_file(dir / dump));
    };
    const json still = run(130, "still.json", false);
    const json moved = run(130, "moved.json", true);

    const json* body0 = object(still, "/Walker Rig/Walker");
    const json* body = object(moved, "/Walker Rig/Walker");
    const json* view = object(moved, "/Walker Rig/View");
    ASSERT_TRUE(body0 && body && view);
    const json& p0 = (*body0)["position"];
    const json& p = (*body)["position"];
    const double dx = p[0].get<double>() - p0[0].get<double>(), dz = p[2].get<double>() - p0[2].get<double>();
    EXPECT_GT(std::hypot(dx, dz), 8) << p << " from " << p0;
    EXPECT_GT(dx, 3) << "the walk bent right as the view turned";

    // The inventory's ad glue is there, switched off.
    const json* menus = object(still, "/Menus");
    ASSERT_TRUE(menus && component(*menus, "InventoryManager"));
    EXPECT_EQ((*component(*menus, "InventoryManager"))["fields"]["adsSystem"], "@/Ads");

    const json* cam = component(*view, "Velk_FPSCamera");
    ASSERT_TRUE(cam);
    EXPECT_NEAR((*cam)["fields"]["rotY"].get<double>(), 75, 1) << "100 frames at 0.75 degrees";
    EXPECT_NEAR((*cam)["fields"]["rotX"].get<double>(), 0, 1e-3);
    fs::remove_all(dir);
}

// The object at `path` ("/UI/Look Joystick") in a level file's tree.
const json* level_object(const json& level, const std::string& path) {
    static const json none = json::array();
    const json* list = &level["objects"];
    const json* found = nullptr;
    size_t at = 1;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, end - at);
        found = nullptr;
        for (const json& o : *list)
            if (o.value("name", "") == name) found = &o;
        if (!found) return nullptr;
        list = found->contains("children") ? &(*found)["children"] : &none;
        at = end + 1;
    }
    return found;
}

TEST(TouchLevelCommand, AThumbHooksTheWalkerOntoATower) {
    const json level = json::parse(read_file(WARREN_TOUCH_LEVEL), nullptr, true, true);
    const json* look = level_object(level, "/UI/Look Joystick");
    const json* hook = level_object(level, "/Walker Rig/Hook");
    ASSERT_TRUE(look && hook);
    const json& pad = *component(*look, "Joystick");
    const json& button = *component(*hook, "TouchButton");
    const double cx = pad["center_x"], cy = pad["center_y"], r = pad["radius"];
    const double bx = button["left"].get<double>() + button["width"].get<double>() / 2;
    const double by = button["bottom"].get<double>() + button["height"].get<double>() / 2;
    // From the start, Tower 1's south face 0.4 m below its top is 24.9 degrees
    // left and 17.9 up: the look pad full left for 33 frames (0.75 degrees a
    // frame; a radius of the width is past the rim on a landscape screen),
    // full up for 24, then HOOK.
    const json script = {{"frame_time", 0.02},
                         {"steps",
                          {{{"frame", 10}, {"fingers", {{{"id", 2}, {"phase", "began"}, {"at", {cx, cy}}}}}},
                           {{"frame", 11}, {"fingers", {{{"id", 2}, {"phase", "moved"}, {"at", {cx - r, cy}}}}}},
                           {{"frame", 44}, {"fingers", {{{"id", 2}, {"phase", "moved"}, {"at", {cx, cy + 1.05 * r}}}}}},
                           {{"frame", 68}, {"fingers", {{{"id", 2}, {"phase", "ended"}}}}},
                           {{"frame", 70}, {"fingers", {{{"id", 3}, {"phase", "began"}, {"at", {bx, by}}}}}},
                           {{"frame", 71}, {"fingers", {{{"id", 3}, {"phase", "ended"}}}}}}}};
    const fs::path dir = fs::temp_directory_path() / ("warren_touch_hook_e2e_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "hook.json") << script.dump();
    const std::string cmd = "cd '" + dir.string() + "' && '" WARREN_BIN "' --headless --frames 300 --input hook.json"
                            " --dump dump.json '" WARREN_TOUCH_LEVEL "' >out.txt 2>err.txt </dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "err.txt");
    const json dump = json::parse(read_file(dir / "dump.json"));
    const json* body = object(dump, "/Walker Rig/Walker");
    ASSERT_TRUE(body);
    const json& p = (*body)["position"];
    const double x = p[0], y = p[1], z = p[2];
    EXPECT_NEAR(y, 12.9, 0.1) << "standing on the 12 m top: " << p;
    EXPECT_TRUE(x > -16 && x < -12 && z > 20 && z < 24) << "on Tower 1: " << p;
    const json* hook_state = component(*body, "grappling_hook");
    ASSERT_TRUE(hook_state);
    EXPECT_EQ((*hook_state)["fields"]["isGrappling"], false) << "let go on arrival";
    EXPECT_EQ((*component(*body, "Velk_PlayerMovement"))["fields"]["isGrounded"], true);
    fs::remove_all(dir);
}

}  // namespace
