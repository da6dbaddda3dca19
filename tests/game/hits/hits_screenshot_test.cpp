// An impact effect in a frame the warren command draws offscreen: the debug
// key throws the library's metal sparks off a dark plate in front of the
// camera, and their lamp lights the plate round them; without the key the
// picture stays dark.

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

}  // namespace
