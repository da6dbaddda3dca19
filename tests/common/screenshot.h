#pragma once
// Pictures drawn by the warren command: runs `warren --screenshot FILE ARGS`
// (offscreen when there is no display), loads the PNG and removes it. Every
// file is named per process, so test runs at the same time never read each
// other's. Link the warren_test_screenshot library.
//
//   const test::Picture pic = test::screenshot("red_box", "--frames 2 tests/engine/render/levels/red_box.json");
//   ASSERT_FALSE(pic.empty());
//   EXPECT_GT(pic.at(pic.width / 2, pic.height / 2)[0], 180);

#include <cstddef>
#include <string>
#include <vector>

namespace warren::test {

// 8-bit RGB, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool empty() const { return rgb.empty(); }
    // The three channels of pixel (x, y), y from the top.
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// "<temp dir>/warren_<stem>_<pid><extension>": a file of this process's own.
std::string temp_path(const std::string& stem, const std::string& extension);

// The picture the warren command draws with `args` (options, then the level).
// A command that fails or writes no readable PNG is a test failure naming the
// command or the file, and gives an empty picture.
Picture screenshot(const std::string& stem, const std::string& args);

}  // namespace warren::test
