// The `warren` command: plays a level, runs it headless for tests and
// benchmarks, or checks it for faults. One table of options reads the command
// line into Options and prints the help, then one run_* function does the
// work and gives the exit code:
//   0 done, 1 the level or a file failed (one message on stderr), 2 bad options.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_run.h"
#include "app/window_app.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input_system.h"
#include "engine/level/scene_dump.h"
#include "engine/nav/navigation.h"
#include "engine/render/render_quality.h"
#include "engine/scene/scene.h"
#include "engine/ui/player_settings.h"
#include "engine/ui/ui_system.h"

using namespace warren;

namespace {

// One value per way to run; parse_options picks it last, once the flags have been checked against
// each other.
enum class Mode { window, headless, check, help, screenshot };

struct Options {
    Mode mode = Mode::window;
    bool help = false, headless = false, check = false;  // the switches that choose the mode
    std::string level;  // empty: the default level
    long long frames = 0;
    bool frames_set = false;
    float dt = 0.02f;
    bool dt_set = false;
    unsigned long long seed = 0;
    bool seed_set = false;
    std::string input;
    std::string dump;
    std::string screenshot;
    std::string trace;
    long long trace_every = 1;
    bool trace_every_set = false;
    std::vector<std::string> trace_objects;
    int width = 1280, height = 720;  // the window's or the screenshot's pixels
    bool size_set = false;
    std::optional<RenderQuality> quality;  // --quality; nothing: the level's
    int msaa = 4;                          // --msaa: samples per pixel, 0 for none
    bool msaa_set = false;
    float dpi = 0;       // --dpi: the screen's density a run without a display takes; 0: assumed
    bool touch = false;  // --touch: the run plays as on a touch device
};

// Pixels on a side: more than any screen, less than a GPU's limit (the
// table's --width and --height texts say it too).
constexpr long long k_max_size = 8192;

// The whole of `text` as a number from `least` to `most`.
bool whole_number(const std::string& text, long long least, long long most, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= least && out <= most;
}

bool seconds(const std::string& text, float& out) {
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(s) || s <= 0) return false;
    out = static_cast<float>(s);
    return std::isfinite(out) && out > 0;  // a double past the float's range or below its least step
}

// Comma-separated object paths, added to `out`; the option may come more than once.
bool object_paths(const std::string& text, std::vector<std::string>& out) {
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        std::string path = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (path.empty() || (path[0] != '/' && path.rfind("@/", 0) != 0)) return false;
        out.push_back(std::move(path));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// One option of the command: its spellings, the argument it takes (none for
// a switch), what it needs, what --help says of it (lines split by '\n'),
// and what it sets. A bad or missing argument is "NAME needs WANTS" (with
// ", got "VALUE"" after a bad one).
struct OptionSpec {
    const char* name;
    const char* alias;     // another spelling, or nullptr
    const char* argument;  // as --help writes it ("N"); nullptr: a switch
    const char* wants;
    const char* help;
    bool (*set)(Options& o, const std::string& value);  // false: the value is not what it wants
};

const OptionSpec k_option_table[] = {
    {"--headless", nullptr, nullptr, nullptr, "run without a window or sound",
     [](Options& o, const std::string&) { return o.headless = true; }},
    {"--frames", nullptr, "N", "a positive whole number", "run N frames (a positive count)",
     [](Options& o, const std::string& v) { return o.frames_set = whole_number(v, 1, LLONG_MAX, o.frames); }},
    {"--dt", nullptr, "S", "a finite number of seconds > 0",
     "seconds per frame (default 0.02, or the input script's frame_time; finite and > 0)",
     [](Options& o, const std::string& v) { return o.dt_set = seconds(v, o.dt); }},
    {"--seed", nullptr, "K", "a whole number >= 0", "seed of the scene's random numbers (a whole number >= 0)",
     [](Options& o, const std::string& v) {
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.seed);
         return o.seed_set = ec == std::errc() && end == v.data() + v.size();
     }},
    {"--input", nullptr, "FILE", "a file", "feed scripted input from FILE",
     [](Options& o, const std::string& v) { o.input = v; return true; }},
    {"--dump", nullptr, "FILE", "a file name",
     "after the last frame, write every object's state as JSON to FILE (- for stdout)",
     [](Options& o, const std::string& v) { o.dump = v; return !v.empty(); }},
    {"--trace", nullptr, "FILE", "a file name",
     "write one JSON line per traced frame to FILE (- for stdout): the clock and\n"
     "the objects' state, each object as --dump writes it",
     [](Options& o, const std::string& v) { o.trace = v; return !v.empty(); }},
    {"--trace-every", nullptr, "N", "a positive whole number", "trace every N-th frame and the last (default every frame)",
     [](Options& o, const std::string& v) { return o.trace_every_set = whole_number(v, 1, LLONG_MAX, o.trace_every); }},
    {"--trace-objects", nullptr, "PATH,...", "object paths like /Player/Camera, separated by commas",
     "trace only the objects at these paths, copies that appear during the run\n"
     "too (/Player/Camera; default every object)",
     [](Options& o, const std::string& v) { return object_paths(v, o.trace_objects); }},
    {"--screenshot", nullptr, "FILE", "a PNG file name", "draw N frames (no display needed) and save the last as a PNG",
     [](Options& o, const std::string& v) { o.screenshot = v; return !v.empty(); }},
    {"--width", nullptr, "W", "a whole number of pixels from 1 to 8192",
     "the window's or the screenshot's width in pixels, 1..8192 (default 1280)",
     [](Options& o, const std::string& v) {
         long long n = 0;
         if (!whole_number(v, 1, k_max_size, n)) return false;
         o.width = static_cast<int>(n);
         return o.size_set = true;
     }},
    {"--height", nullptr, "H", "a whole number of pixels from 1 to 8192",
     "the window's or the screenshot's height in pixels, 1..8192 (default 720)",
     [](Options& o, const std::string& v) {
         long long n = 0;
         if (!whole_number(v, 1, k_max_size, n)) return false;
         o.height = static_cast<int>(n);
         return o.size_set = true;
     }},
    {"--quality", nullptr, "Q", "low, medium, high or auto",
     "render quality: low, medium, high or auto (default: the level's, else auto;\n"
     "auto follows the frame rate in the window and is high in a screenshot)",
     [](Options& o, const std::string& v) { return (o.quality = parse_render_quality(v)).has_value(); }},
    {"--dpi", nullptr, "D", "a number of dots per inch from 50 to 1200",
     "the screen's density for --headless and --screenshot, so on-screen controls\n"
     "have their size in millimetres (default: 160 dpi, said in the log)",
     [](Options& o, const std::string& v) {
         long long n = 0;
         if (!whole_number(v, 50, 1200, n)) return false;
         o.dpi = static_cast<float>(n);
         return true;
     }},
    {"--touch", nullptr, nullptr, nullptr,
     "play --headless or --screenshot as on a touch device: the touch HUD shows\n"
     "from the start",
     [](Options& o, const std::string&) { return o.touch = true; }},
    {"--msaa", nullptr, "N", "0, 2, 4 or 8",
     "samples per pixel of the window's or the screenshot's picture: 0 for no\n"
     "multisampling, 2, 4 or 8 (default 4)",
     [](Options& o, const std::string& v) {
         long long n = 0;
         if (!whole_number(v, 0, 8, n) || (n != 0 && n != 2 && n != 4 && n != 8)) return false;
         o.msaa = static_cast<int>(n);
         return o.msaa_set = true;
     }},
    {"--check", nullptr, nullptr, nullptr, "load the level, print its warnings and faults, and exit",
     [](Options& o, const std::string&) { return o.check = true; }},
    {"--help", "-h", nullptr, nullptr, "print this and exit",
     [](Options& o, const std::string&) { return o.help = true; }},
};

constexpr const char* k_usage =
    "usage: warren [--width W --height H] [--quality Q] [--msaa N] [LEVEL]\n"
    "       warren --headless --frames N [--dt S] [--seed K] [--input FILE] [--dump FILE]\n"
    "                         [--trace FILE [--trace-every N] [--trace-objects PATH,...]] [--dpi D] [--touch] [LEVEL]\n"
    "       warren --screenshot FILE --frames N [--width W --height H] [--dt S] [--seed K] [--input FILE]\n"
    "                           [--quality Q] [--msaa N] [--dpi D] [--touch] [LEVEL]\n"
    "       warren --check [LEVEL]\n"
    "       warren --help\n";

// The usage, then one row per option from the table.
std::string help_text() {
    std::string out = std::string(k_usage) + "\n";
    auto row = [&](std::string left, const char* help) {
        left = "  " + left;
        left += left.size() < 17 ? std::string(17 - left.size(), ' ') : "  ";
        for (const char* line = help;;) {
            const char* end = std::strchr(line, '\n');
            out += left + std::string(line, end ? static_cast<size_t>(end - line) : std::strlen(line)) + "\n";
            if (!end) break;
            line = end + 1;
            left = std::string(17, ' ');
        }
    };
    row("LEVEL", "a level file (default: the game's levels/default.json)");
    for (const OptionSpec& s : k_option_table)
        row(std::string(s.name) + (s.alias ? std::string(", ") + s.alias : "") + (s.argument ? std::string(" ") + s.argument : ""),
            s.help);
    out += "\nExit status: 0 done, 1 the level or a file could not be used, 2 bad options.\n";
    return out;
}

const OptionSpec* find_option(const std::string& arg) {
    for (const OptionSpec& s : k_option_table)
        if (arg == s.name || (s.alias && arg == s.alias)) return &s;
    return nullptr;
}

// Reads every argument into `out` through the table; false with `error` at
// the first that is unknown or has a bad or missing value.
bool read_arguments(int argc, char** argv, Options& out, std::string& error) {
    bool options_done = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string value;
        bool has_inline_value = false;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_inline_value = true;
        }
        const OptionSpec* option = find_option(arg);
        if (!option) {
            error = "unknown option " + arg;
            return false;
        }
        if (!option->argument && has_inline_value) {
            error = arg + " takes no value";
            return false;
        }
        if (option->argument && !has_inline_value) {
            if (i + 1 >= argc) {
                error = arg + " needs " + option->wants;
                return false;
            }
            value = argv[++i];
        }
        if (!option->set(out, value)) {
            error = arg + " needs " + option->wants + ", got \"" + value + "\"";
            return false;
        }
    }
    if (positional.size() > 1) {
        error = "one level at a time, got \"" + positional[0] + "\" and \"" + positional[1] + "\"";
        return false;
    }
    if (!positional.empty()) out.level = positional[0];
    return true;
}

// The --trace options beside the others; false with `error` on a fault.
bool check_trace_options(const Options& o, std::string& error) {
    if (o.trace.empty()) {
        if (o.trace_every_set || !o.trace_objects.empty()) {
            error = std::string(o.trace_every_set ? "--trace-every" : "--trace-objects") + " goes with --trace FILE";
            return false;
        }
        return true;
    }
    if (o.check || !o.headless || !o.screenshot.empty()) {
        error = "--trace records a headless run: it goes with --headless, not --check, --screenshot or a window";
        return false;
    }
    if (o.trace == o.dump) {
        error = "--trace and --dump both write to " + (o.trace == "-" ? std::string("stdout") : "\"" + o.trace + "\"");
        return false;
    }
    return true;
}

// Chooses the mode from the options read, refusing ones that do not go
// together; false with `error`.
bool choose_mode(Options& out, std::string& error) {
    if (out.help) {
        out.mode = Mode::help;
        return true;
    }
    if (out.headless && out.check) {
        error = "--headless and --check do not go together";
        return false;
    }
    if (!check_trace_options(out, error)) return false;
    if (out.size_set && (out.headless || out.check)) {
        error = "--width and --height size the window or the screenshot; --headless and --check draw nothing";
        return false;
    }
    if (out.msaa_set && (out.headless || out.check)) {
        error = "--msaa is for drawing: it goes with the window or --screenshot, not --headless or --check";
        return false;
    }
    if ((out.dpi > 0 || out.touch) && !out.headless && out.screenshot.empty()) {
        error = "--dpi and --touch tell a run without a display about its screen: they go with --headless or --screenshot";
        return false;
    }
    if (out.quality && (out.headless || out.check)) {
        error = "--quality is for drawing: it goes with the window or --screenshot, not --headless or --check";
        return false;
    }
    const bool run_options = out.frames_set || out.dt_set || !out.input.empty() || !out.dump.empty() || !out.screenshot.empty();
    if (out.check) {
        if (run_options || out.seed_set) {
            error = "--check only loads the level: it takes no --frames, --dt, --seed, --input, --dump or --screenshot";
            return false;
        }
        out.mode = Mode::check;
        return true;
    }
    if (!out.screenshot.empty()) {
        if (out.headless || !out.dump.empty()) {
            error = "--screenshot draws the level: it takes no --headless or --dump";
            return false;
        }
        if (!out.frames_set) {
            error = "--screenshot needs --frames N";
            return false;
        }
        out.mode = Mode::screenshot;
        return true;
    }
    if (out.headless) {
        if (!out.frames_set) {
            error = "--headless needs --frames N";
            return false;
        }
        out.mode = Mode::headless;
        return true;
    }
    if (run_options) {
        error = "--frames, --dt and --input go with --headless or --screenshot, --dump with --headless";
        return false;
    }
    out.mode = Mode::window;
    return true;
}

// Fills `out` from the command line; on a fault returns false with `error`.
bool parse_options(int argc, char** argv, Options& out, std::string& error) {
    return read_arguments(argc, argv, out, error) && choose_mode(out, error);
}

// The default level, found without relying on the working folder: beside the
// executable (the build copies levels/ there), then in an installed tree
// (bin/../share/warren/levels), then in the source tree it was built from.
std::string find_default_level(std::string& error) {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    // This link names the running executable on Linux. If it cannot be read, the error code is set
    // instead of an exception thrown, and the two places derived from it are skipped.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back(exe.parent_path() / "levels");
        // For /usr/bin/warren the two parent steps give /usr, hence /usr/share/warren/levels.
        places.push_back(exe.parent_path().parent_path() / "share" / "warren" / "levels");
    }
#ifdef WARREN_SOURCE_LEVELS
    // Present only when the build defines the macro; being last, it never hides a level beside the
    // executable or in an installed tree.
    places.emplace_back(WARREN_SOURCE_LEVELS);
#endif
    std::string looked;
    for (const auto& dir : places) {
        const std::filesystem::path file = dir / "default.json";
        // The first match wins. The overload with `ec` returns false on a failed lookup, such as
        // an unreadable folder, so the search moves on to the next place.
        if (std::filesystem::is_regular_file(file, ec)) return file.lexically_normal().string();
        looked += (looked.empty() ? "" : ", ") + dir.lexically_normal().string();
    }
    error = "cannot find the default level default.json (looked in " + looked + ")";
    return "";
}

// The levels the pause's Levels page offers: every level file in the folder
// of the default level (not its lib/ of shared parts), by name.
std::vector<std::string> level_choices() {
    std::string error;
    const std::string first = find_default_level(error);
    std::vector<std::string> out;
    if (first.empty()) return out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(first).parent_path(), ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".json") out.push_back(e.path().lexically_normal().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Loads the level named by the options (or the default level) into `scene`;
// false after printing the fault. `path` is set to the file used.
bool load(Scene& scene, const Options& opts, std::string& path) {
    path = opts.level;
    if (path.empty()) {
        std::string error;
        path = find_default_level(error);
        if (path.empty()) {
            std::fprintf(stderr, "warren: %s\n", error.c_str());
            return false;
        }
    }
    std::string error;
    if (!load_game_level(scene, path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

bool write_dump(const Scene& scene, const std::string& file) {
    // Invalid UTF-8 in a string is written as the replacement character; the library's default
    // handling would throw and lose the whole dump.
    const std::string text = dump_scene(scene).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (file == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    if (!out) {
        std::fprintf(stderr, "warren: cannot write the dump to %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Where --trace writes its lines: opened before the first frame, so a file
// that cannot be written stops the run before it starts.
class TraceFile {
public:
    // Covers the early returns in run_frames, where close was not reached. stdout is not owned
    // here, so it is never closed.
    ~TraceFile() {
        if (file_ && file_ != stdout) std::fclose(file_);
    }
    bool open(const std::string& name) {
        name_ = name;
        file_ = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
        // fail() always returns false, so `|| fail()` prints the message on an error and gives the
        // result in one expression. The other methods use the same form.
        return file_ || fail();
    }
    // Needs a successful open first, since file_ is used unchecked.
    bool write(const nlohmann::json& line) {
        // An indent of -1 puts the whole value on one line, and JSON escapes line breaks inside
        // strings, so a record can never spread over two lines.
        const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size() || fail();
    }
    // Call it once, after a successful open. Buffered data may reach the disk only now, so a full
    // disk can first show up here.
    bool close() {
        bool ok = std::fflush(file_) == 0;
        // fclose stands before `&& ok` so that it runs even after a failed flush; the other way
        // round the file would stay open.
        if (file_ != stdout) ok = std::fclose(file_) == 0 && ok;
        // Keeps the destructor from closing the same file twice.
        file_ = nullptr;
        return ok || fail();
    }

private:
    bool fail() {
        std::fprintf(stderr, "warren: cannot write the trace to %s: %s\n", name_.c_str(), std::strerror(errno));
        return false;
    }
    std::string name_;
    std::FILE* file_ = nullptr;
};

// A level picked in the menus, loaded in place of `scene` between frames
// (false: none picked, or it could not be loaded and `scene` plays on).
bool switch_level(std::unique_ptr<Scene>& scene) {
    UiSystem* ui = scene->find_service<UiSystem>();
    if (!ui || ui->requested_level().empty()) return false;
    const std::string file = ui->requested_level();
    ui->clear_level_request();
    auto next = std::make_unique<Scene>();
    std::string error;
    if (!load_game_level(*next, file, error)) {
        std::fprintf(stderr, "warren: cannot switch to the level %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    // What the run told the old scene about the screen holds for the new one.
    next->service<InputSystem>().take_screen_facts(scene->service<InputSystem>());
    UiSystem& menus = next->service<UiSystem>();
    menus.set_level_choices(ui->level_choices());
    menus.set_settings_store(ui->shared_settings_store());
    scene = std::move(next);
    return true;
}

// Runs the frames, tracing them when --trace asks; the exit code.
int run_frames(std::unique_ptr<Scene>& scene_ptr, const Options& opts, const std::string& level, float dt) {
    if (opts.trace.empty()) {
        for (long long i = 0; i < opts.frames; ++i) {
            scene_ptr->frame(dt);
            switch_level(scene_ptr);
        }
        return 0;
    }
    // A traced run records the objects of the level it began with.
    Scene& scene = *scene_ptr;
    SceneTrace trace;
    std::string error;
    if (!trace.choose(scene, opts.trace_objects, error)) {
        std::fprintf(stderr, "warren: %s: --trace-objects: %s\n", level.c_str(), error.c_str());
        return 2;
    }
    TraceFile out;
    if (!out.open(opts.trace)) return 1;
    for (long long i = 1; i <= opts.frames; ++i) {
        scene.frame(dt);
        if ((i % opts.trace_every == 0 || i == opts.frames) && !out.write(trace.line(scene))) return 1;
    }
    return out.close() ? 0 : 1;
}

// What --dpi and --touch say about the screen of a run without a display.
void tell_screen(Scene& scene, const Options& opts) {
    InputSystem& input = scene.service<InputSystem>();
    if (opts.dpi > 0) input.set_pixels_per_mm(opts.dpi / 25.4f);
    if (opts.touch) input.set_touch_device(true);
}

int run_headless(const Options& opts) {
    // Headless runs never touch a sound card: what is played is recorded.
    AudioSystem::force_null_backend(true);
    auto scene_ptr = std::make_unique<Scene>();
    Scene& scene = *scene_ptr;
    if (opts.seed_set) scene.random().set_seed(opts.seed);  // before the level wakes
    std::string path;
    if (!load(scene, opts, path)) return 1;
    // The menus with the levels they offer; the settings stay in memory, so a
    // headless run plays the same whatever the player has set.
    scene.service<UiSystem>().set_level_choices(level_choices());
    tell_screen(scene, opts);
    float dt = opts.dt;
    if (!opts.input.empty()) {
        auto& input = scene.service<InputSystem>();
        std::string error;
        if (!input.load_script(opts.input, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // The script may name the frame time it was written for; --dt wins.
        if (!opts.dt_set)
            if (auto hint = input.script_frame_time(); hint && std::isfinite(*hint) && *hint > 0) dt = *hint;
    }
    if (const int code = run_frames(scene_ptr, opts, path, dt)) return code;
    if (!opts.dump.empty() && !write_dump(*scene_ptr, opts.dump)) return 1;
    return 0;
}

// Loads the level without running a single frame. Warnings, including those about navigation,
// leave the exit code at 0; only a failed load gives 1.
int run_check(const Options& opts) {
    AudioSystem::force_null_backend(true);
    Scene scene;
    std::string path;
    if (!load(scene, opts, path)) return 1;
    // A level whose walkable surface is empty or split into islands the
    // bunnies cannot cross is worth a word, though it still loads.
    for (const std::string& w : Navigation::of(scene).check_warnings())
        std::fprintf(stderr, "warning: %s: %s\n", path.c_str(), w.c_str());
    size_t objects = 0, templates = 0;
    // The conditional selects one of the two counters and the increment applies to that one, so
    // each visited object is counted exactly once.
    scene.for_each_object([&](GameObject& o) { ++(o.is_template() ? templates : objects); }, true);
    std::printf("%s: ok (%zu objects, %zu template objects)\n", path.c_str(), objects,
                templates);
    return 0;
}

// The window and the screenshot load the level once their renderer is ready.
WindowOptions window_options(const Options& opts) {
    WindowOptions w;
    w.frames = opts.frames;
    w.width = opts.width;
    w.height = opts.height;
    w.dt = opts.dt;
    w.screenshot = opts.screenshot;
    w.quality = opts.quality;
    w.msaa = opts.msaa;
    w.level_choices = level_choices();
    // Kept as the last level played: a full path, found again from any folder.
    std::error_code ec;
    if (!opts.level.empty()) w.level_file = std::filesystem::absolute(opts.level, ec).lexically_normal().string();
    w.load = [opts](Scene& scene) {
        if (opts.seed_set) scene.random().set_seed(opts.seed);
        std::string path;
        if (!load(scene, opts, path)) return false;
        tell_screen(scene, opts);
        std::string error;
        if (!opts.input.empty() && !scene.service<InputSystem>().load_script(opts.input, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        return true;
    };
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    std::string error;
    if (!parse_options(argc, argv, opts, error)) {
        std::fprintf(stderr, "warren: %s\n%sRun warren --help for the options.\n", error.c_str(), k_usage);
        return 2;
    }
    switch (opts.mode) {
        case Mode::help: std::fputs(help_text().c_str(), stdout); return 0;
        case Mode::check: return run_check(opts);
        case Mode::headless: return run_headless(opts);
        case Mode::window: {
            // The player's settings, and with no level named the one played last.
            auto settings = SettingsStore::in_player_folder();
            std::error_code ec;
            if (opts.level.empty() && !settings->settings().last_level.empty() &&
                std::filesystem::is_regular_file(settings->settings().last_level, ec))
                opts.level = settings->settings().last_level;
            WindowOptions w = window_options(opts);
            w.settings = settings;
            if (w.level_file.empty()) {
                std::string ignored;
                w.level_file = find_default_level(ignored);
            }
            return run_window(w);
        }
        case Mode::screenshot: return run_screenshot(window_options(opts));
    }
    return 0;
}
