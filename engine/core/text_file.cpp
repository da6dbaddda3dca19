#include "engine/core/text_file.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace warren {

namespace {

// Closes the descriptor on every way out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

const char* not_a_file(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a named pipe, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    return "is not a regular file";
}

}  // namespace

size_t json_too_deep_offset(std::string_view text, size_t max_depth) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string::npos;
}

std::string byte_size_text(size_t bytes) {
    if (bytes >= k_mib && bytes % k_mib == 0) return std::to_string(bytes / k_mib) + " MiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool read_text_file(const std::string& path, size_t max_bytes, std::string& out, std::string& error) {
    out.clear();
    // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for
    // one. The type is then read from the open descriptor, so the file checked
    // is the file read.
    Fd f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f.fd < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (::fstat(f.fd, &st) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = not_a_file(st.st_mode);
        return false;
    }
    const std::string too_large = "is larger than the " + byte_size_text(max_bytes) + " allowed";
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
        error = too_large;
        return false;
    }
    // The size is a hint (a file may grow while it is read, and some report
    // 0): read until the end, but never past the limit.
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot read: ") + std::strerror(errno);
            out.clear();
            return false;
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > max_bytes - out.size()) {
            error = too_large;
            out.clear();
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool parse_json_text(std::string_view text, size_t max_depth, const char* kind, nlohmann::json& out, std::string& error) {
    if (const size_t at = json_too_deep_offset(text, max_depth); at != std::string::npos) {
        error = str("brackets nest deeper than ", max_depth, " at byte ", at, ": not ", kind);
        return false;
    }
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        error = str("is not JSON (", e.what(), ")");
        return false;
    }
    return true;
}

}  // namespace warren
