/*
 * Picks the player's folder from the environment and replaces a file in one step: the text goes to
 * a temporary file beside the target, is synced and closed, and only then renamed over it. A
 * failure after the temporary is opened deletes it and leaves the old file alone. The hook runs
 * last, once the rename has succeeded.
 */
#include "engine/core/user_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace warren {

namespace {

FileWrittenHook g_file_written = nullptr;

// Unset and empty both come back as an empty string, so callers have one case to test.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string user_config_dir(std::string& error) {
    if (std::string dir = env("WARREN_CONFIG_DIR"); !dir.empty()) return dir;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the convention says.
    if (std::string xdg = env("XDG_CONFIG_HOME"); !xdg.empty() && xdg[0] == '/') return xdg + "/warren";
    if (std::string home = env("HOME"); !home.empty()) return home + "/.config/warren";
    error = "no folder for the player's files: WARREN_CONFIG_DIR, XDG_CONFIG_HOME and HOME are all unset";
    return "";
}

bool write_file_replacing(const std::string& path, std::string_view text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            error = "cannot make its folder " + target.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    // The process id keeps two games writing at once off each other's file.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // write may take fewer bytes than it was given, so each pass goes on from the bytes already
    // done.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so EIO is reported in place of a stale reason.
        if (n <= 0) {
            error = "cannot write " + temp + ": " + std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // On disk before the rename, so the new name never points at a half-written file.
    const bool synced = ::fsync(fd) == 0;
    // close and unlink may change errno, so fsync's reason is kept before they run.
    const int sync_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        error = "cannot write " + temp + ": " + std::strerror(synced ? errno : sync_error);
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace it with " + temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (g_file_written) g_file_written(path);
    return true;
}

void set_file_written_hook(FileWrittenHook hook) { g_file_written = hook; }

}  // namespace warren
