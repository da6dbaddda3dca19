// Files the user names (levels, input scripts) are read whole only when they
// are regular files within the limit; anything else is refused with the
// reason, before a byte is read and without waiting.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/text_file.h"
#include "engine/core/user_files.h"

using namespace warren;
namespace fs = std::filesystem;

namespace {

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("warren_text_file_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // A read that blocks would hang the run: end it with a signal instead.
        ::alarm(20);
    }
    void TearDown() override {
        ::alarm(0);
        fs::remove_all(dir);
    }
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(TextFiles, ReadsARegularFileWholeUpToTheLimit) {
    // Larger than one read, with a NUL and line ends kept as they are.
    std::string text(200000, 'x');
    text[7] = '\0';
    text[99999] = '\n';
    text[100000] = '\r';
    const std::string path = file("a.json", text);
    std::string out, error;
    ASSERT_TRUE(read_text_file(path, text.size(), out, error)) << error;
    EXPECT_EQ(out, text);
    EXPECT_FALSE(read_text_file(path, text.size() - 1, out, error));
    EXPECT_EQ(error, "is larger than the 199999 bytes allowed");
    EXPECT_TRUE(out.empty());

    ASSERT_TRUE(read_text_file(file("empty.json", ""), 10, out, error)) << error;
    EXPECT_EQ(out, "");

    // Files whose size says 0 but that hold text are still held to the limit.
    ASSERT_TRUE(read_text_file("/proc/self/status", 64 * k_mib, out, error)) << error;
    EXPECT_NE(out.find("Name:"), std::string::npos);
    EXPECT_FALSE(read_text_file("/proc/self/status", 10, out, error));
    EXPECT_EQ(error, "is larger than the 10 bytes allowed");
}

TEST_F(TextFiles, RefusesWhatIsNotARegularFileBeforeReading) {
    const std::string pipe = (dir / "pipe.json").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // nobody ever writes to it
    fs::create_directories(dir / "folder.json");
    // Sparse: the size is there without the bytes.
    const std::string big = file("big.json", "{}");
    fs::resize_file(big, 64 * k_mib + 1);
    struct Case { std::string path; const char* why; };
    for (const Case& c : {Case{(dir / "nope.json").string(), "cannot open: No such file or directory"},
                          Case{(dir / "folder.json").string(), "is a folder, not a file"},
                          Case{"/dev/zero", "is a device, not a file"},
                          Case{pipe, "is a named pipe, not a file"},
                          Case{big, "is larger than the 64 MiB allowed"}}) {
        SCOPED_TRACE(c.path);
        std::string out = "old", error;
        EXPECT_FALSE(read_text_file(c.path, 64 * k_mib, out, error));
        EXPECT_EQ(error, c.why);
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace

// The player's files: a write replaces the old file whole, and the host's
// hook (the browser copies the file to the page's storage) hears of each
// write that landed and of no other.
TEST_F(TextFiles, WrittenFilesReachTheHookOnlyWhenWhole) {
    static std::vector<std::string> heard;
    heard.clear();
    set_file_written_hook([](const std::string& path) { heard.push_back(path); });
    struct Unhook {
        ~Unhook() { set_file_written_hook(nullptr); }
    } unhook;
    const std::string blocker = file("blocker", "a file where a folder would be");
    // (path, writes, the text the file holds after)
    const struct {
        std::string path;
        bool ok;
        const char* holds;
    } cases[] = {
        {(dir / "sub" / "layout.json").string(), true, "{\"a\": 1}"},
        {(dir / "sub" / "layout.json").string(), true, "{\"a\": 2}"},  // over the old one
        {blocker + "/layout.json", false, nullptr},                      // its folder cannot be made
    };
    size_t expect_heard = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(write_file_replacing(c.path, c.holds ? c.holds : "{}", error), c.ok) << error;
        if (c.ok) {
            ++expect_heard;
            std::ifstream in(c.path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.holds);
            ASSERT_EQ(heard.size(), expect_heard);
            EXPECT_EQ(heard.back(), c.path);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(heard.size(), expect_heard) << "a failed write is not reported as written";
        }
    }
    // No temporary file is left beside the written one.
    for (const auto& e : fs::directory_iterator(dir / "sub")) EXPECT_EQ(e.path().filename(), "layout.json");
}
