// An impact effect in a frame the warren command draws offscreen: the debug
// key throws the library's metal sparks off a dark plate in front of the
// camera, and their lamp lights the plate round them; without the key the
// picture stays dark. And the hit marker drawn over the frame: a rifle shot
// at a bunny's body puts the white ticks round the crosshair, one at its head
// the larger red ones.

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Picture {
    int bright = -1;       // pixels of spark yellow
    int below_centre = 0;  // brightness of the plate a quarter of the height under the middle
};

Picture take(bool press) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid()) + (press ? "_g" : "_none");
    const std::string png = (dir / ("warren_hits_sparks_" + tag + ".png")).string();
    const std::string script = (dir / ("warren_hits_sparks_" + tag + ".json")).string();
    std::ofstream(script) << (press ? R"({"steps": [{"frame": 5, "press": ["G"]}]})" : R"({"steps": []})");
    std::filesystem::remove(png);
    const std::string cmd = std::string("\"") + WARREN_BIN + "\" --screenshot \"" + png + "\" --frames 8 --input \"" + script +
                            "\" tests/game/hits/levels/sparks.json 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Picture out;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    EXPECT_NE(px, nullptr) << png;
    if (px) {
        out.bright = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
                if (p[0] > 200 && p[1] > 120 && p[2] < p[0]) ++out.bright;
            }
        const unsigned char* p = px + (static_cast<size_t>(h / 2 + h / 4) * w + w / 2) * 3;
        out.below_centre = p[0] + p[1] + p[2];
        stbi_image_free(px);
    }
    std::filesystem::remove(png);
    std::filesystem::remove(script);
    return out;
}

TEST(HitsScreenshot, TheDebugKeyThrowsSparksOffTheMetalPlateAndTheirFlashLightsIt) {
    const Picture sparks = take(true), dark = take(false);
    EXPECT_GT(sparks.bright, 300) << "a burst of yellow streaks about the middle";
    EXPECT_EQ(dark.bright, 0) << "no key, no sparks";
    EXPECT_GT(sparks.below_centre, dark.below_centre + 20) << "the lamp of the burst lights the plate";
}

// Pixels of the strong marker's red and of the normal one's white within
// 45 px of the middle of a frame of the level with a bunny right ahead, after
// the view tips down by `tip` and, with `fire`, one rifle shot.
struct Marks {
    int red = -1, white = -1;
};

Marks marks(float tip, bool fire) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(static_cast<int>(tip * 100)) + (fire ? "_fire" : "");
    const std::string png = (dir / ("warren_hits_marker_" + tag + ".png")).string();
    const std::string script = (dir / ("warren_hits_marker_" + tag + ".json")).string();
    std::ofstream(script) << R"({"steps": [{"frame": 1, "axis": {"Mouse Y": )" << -tip
                          << R"(}}, {"frame": 5, "axis": {"Mouse Y": 0}})" << (fire ? R"(, {"frame": 8, "press": ["Fire1"]})" : "")
                          << "]}";
    std::filesystem::remove(png);
    const std::string cmd = std::string("\"") + WARREN_BIN + "\" --screenshot \"" + png + "\" --frames 12 --input \"" + script +
                            "\" tests/game/hits/levels/marker.json 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Marks out;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    EXPECT_NE(px, nullptr) << png;
    if (px) {
        out.red = out.white = 0;
        for (int y = h / 2 - 45; y < h / 2 + 45; ++y)
            for (int x = w / 2 - 45; x < w / 2 + 45; ++x) {
                const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
                out.red += p[0] > 220 && p[1] < 80 && p[2] < 80;
                out.white += p[0] > 235 && p[1] > 235 && p[2] > 235;
            }
        stbi_image_free(px);
    }
    std::filesystem::remove(png);
    std::filesystem::remove(script);
    return out;
}

TEST(HitsScreenshot, AShotOnABunnyPutsTheHitMarkerRoundTheCrosshair) {
    struct Case {
        const char* name;
        float tip;    // the view tipped down, in the mouse's units: 0.2 meets the head, 0.3 the body
        bool strong;  // red and larger, else white
    };
    for (const Case& c : {Case{"head", 0.2f, true}, Case{"body", 0.3f, false}}) {
        SCOPED_TRACE(c.name);
        const Marks quiet = marks(c.tip, false), hit = marks(c.tip, true);
        // The bunny's red eyes are there either way, and its blood may add a little.
        if (c.strong) {
            EXPECT_GT(hit.red, quiet.red + 150);
            EXPECT_EQ(hit.white, quiet.white);
        } else {
            EXPECT_GT(hit.white, quiet.white + 50);
            EXPECT_LT(hit.red, quiet.red + 80);
        }
    }
}

}  // namespace
