// An effect in a frame the warren command draws offscreen: a bright additive
// glow in front of the camera lights up the middle of the picture and
// leaves the dark sky around it alone.

#include <gtest/gtest.h>

#include <string>

#include "tests/common/screenshot.h"

namespace {

using warren::test::Picture;

int bright_pixels(const std::string& level, int& corner_brightness) {
    const Picture pic = warren::test::screenshot("fx_glow", "--frames 30 " + level);
    if (pic.empty()) return -1;
    int bright = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const unsigned char* p = pic.at(x, y);
            if (p[0] > 200 && p[1] > 120) ++bright;
        }
    const unsigned char* c = pic.at(0, 0);
    corner_brightness = c[0] + c[1] + c[2];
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
