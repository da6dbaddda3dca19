/*
 * Runs the warren command through the shell, has it write a PNG to a temporary path and decodes
 * that into a Picture. Failures are reported to the running test, and the caller gets an empty
 * picture back.
 */
#include "tests/common/screenshot.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>

namespace warren::test {

std::string temp_path(const std::string& stem, const std::string& extension) {
    const std::string name = "warren_" + stem + "_" + std::to_string(::getpid()) + extension;
    return (std::filesystem::temp_directory_path() / name).string();
}

Picture screenshot(const std::string& stem, const std::string& args) {
    const std::string png = temp_path(stem, ".png");
    std::filesystem::remove(png);  // a picture left by an earlier run is not this one
    // The path is quoted because it may hold spaces; args is not, so the shell splits it into
    // separate options.
    const std::string cmd = std::string("\"") + WARREN_BIN + "\" --screenshot \"" + png + "\" " + args;
    const int status = std::system(cmd.c_str());
    Picture pic;
    if (status != 0) {
        ADD_FAILURE() << "exit status " << status << " from " << cmd;
        std::filesystem::remove(png);
        return pic;
    }
    int n = 0;
    // The final 3 asks for RGB whatever the file holds, which is what the size computed below
    // relies on.
    unsigned char* px = stbi_load(png.c_str(), &pic.width, &pic.height, &n, 3);
    if (!px) {
        ADD_FAILURE() << "no picture in " << png << " from " << cmd;
        return pic;
    }
    pic.rgb.assign(px, px + static_cast<size_t>(pic.width) * pic.height * 3);
    stbi_image_free(px);
    std::filesystem::remove(png);
    return pic;
}

}  // namespace warren::test
