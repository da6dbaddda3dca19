#pragma once
// Files the game keeps for the player between runs (the on-screen controls'
// layout): where they live and how they are written.
//
// They live in a folder of the player's own, never in the install or the
// source tree:
//   1. $WARREN_CONFIG_DIR, when set and not empty (tests and portable runs);
//   2. $XDG_CONFIG_HOME/warren, when XDG_CONFIG_HOME is set to a full path;
//   3. $HOME/.config/warren.
// A file is written whole to a temporary file beside it and then renamed over
// the old one, so a crash or a full disk mid-write leaves the old file as it was.

#include <string>
#include <string_view>

namespace warren {

// The folder, or empty with the reason in `error` when none of the three is
// set. The folder may not exist yet.
std::string user_config_dir(std::string& error);

// Writes `text` to `path`, making its folder first. False with the reason
// in `error` (without the file name, which the caller puts in front).
bool write_file_replacing(const std::string& path, std::string_view text, std::string& error);

// Called with the file's path after each file write_file_replacing wrote
// whole. A host whose files live in memory and are kept elsewhere (the
// browser's, in the page's storage) sets it to copy them out at once, as a
// page being closed cannot wait for a later write. None: nothing is called.
using FileWrittenHook = void (*)(const std::string& path);
void set_file_written_hook(FileWrittenHook hook);

}  // namespace warren
