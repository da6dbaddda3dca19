#pragma once
// Reading a whole file the user named (a level, an input script) without
// trusting what it is: a device such as /dev/zero never ends and a named pipe
// may never send anything, so only regular files are read, and only up to a
// stated size.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace warren {

// One mebibyte, for stating the limits: 64 * k_mib.
inline constexpr size_t k_mib = size_t{1} << 20;

// Reads the regular file at `path` into `out`, at most `max_bytes` of it.
// On a fault returns false with the reason in `error`, without the file name
// (the caller puts it in front): "cannot open: No such file or directory",
// "is a folder, not a file", "is a named pipe, not a file", "is larger than
// the 64 MiB allowed". Nothing is read from a device, pipe or socket, and
// opening one never waits.
bool read_text_file(const std::string& path, size_t max_bytes, std::string& out, std::string& error);

// Byte offset of the first bracket of JSON `text` that opens deeper than
// `max_depth` brackets, or std::string::npos. Strings are skipped. Text that
// deep is refused before it is parsed: printing or walking a document nests
// one call per bracket, so a million brackets would overflow the stack.
size_t json_too_deep_offset(std::string_view text, size_t max_depth);

// Parses the text of one of the player's files: refused, before parsing,
// when its brackets nest deeper than `max_depth`, and when it is no JSON.
// False with the reason in `error` ("brackets nest deeper than 16 at byte 40:
// not a settings file", "is not JSON (...)"), without the file's name, which
// the caller puts in front; `kind` is what the file should be ("a settings
// file").
bool parse_json_text(std::string_view text, size_t max_depth, const char* kind, nlohmann::json& out, std::string& error);

// "64 MiB" for whole mebibytes, else "1000 bytes".
std::string byte_size_text(size_t bytes);

}  // namespace warren
