// The `warren` command plays levels/touch.json headless with two scripted
// fingers (tests/e2e/scripts/touch_walk_and_look.json, the script the web
// build drives the browser with): one walks the joystick walker forward
// while the other turns it, both at once.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

}  // namespace
