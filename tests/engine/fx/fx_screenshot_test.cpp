// An effect in a frame the warren command draws offscreen: a bright additive
// glow in front of the camera lights up the middle of the picture and
// leaves the dark sky around it alone.

#include <unistd.h>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int bright_pixels(const std::string& level, int& corner_brightness) {
    const std::string png = (std::filesystem::temp_directory_path() / ("warren_fx_glow_" + std::to_string(::getpid()) + ".png")).string();
    std::filesystem::remove(png);
    const std::string cmd = std::string("\"") + WARREN_BIN + "\" --screenshot \"" + png + "\" --frames 30 " + level;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    EXPECT_NE(px, nullptr) << png;
    if (!px) return -1;
    int bright = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
            if (p[0] > 200 && p[1] > 120) ++bright;
        }
    const unsigned char* c = px;
    corner_brightness = c[0] + c[1] + c[2];
    stbi_image_free(px);
    std::filesystem::remove(png);
    return bright;
}

TEST(FxScreenshot, AGlowInFrontOfTheCameraLightsTheMiddleOfThePicture) {
    int corner = 0;
    const int lit = bright_pixels("tests/engine/fx/levels/glow.json", corner);
    EXPECT_GT(lit, 2000) << "a cloud of bright orange sprites about the centre";
    EXPECT_LT(corner, 120) << "the night sky in the corner stays dark";
    int corner_without = 0;
    EXPECT_EQ(bright_pixels("tests/engine/fx/levels/glow_off.json", corner_without), 0)
        << "the same level with the system disabled shows nothing bright";
}

}  // namespace
