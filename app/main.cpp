// The `warren` command: plays a level, runs it headless for tests and
// benchmarks, or checks it for faults. Options are parsed into Options, then
// one run_* function does the work and gives the exit code:
//   0 done, 1 the level or a file failed (one message on stderr), 2 bad options.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

using namespace warren;

namespace {

constexpr const char* k_usage =
    "usage: warren [--width W --height H] [--quality Q] [LEVEL]\n"
    "       warren --headless --frames N [--dt S] [--seed K] [--input FILE] [--dump FILE]\n"
    "                         [--trace FILE [--trace-every N] [--trace-objects PATH,...]] [LEVEL]\n"
    "       warren --screenshot FILE --frames N [--width W --height H] [--dt S] [--seed K] [--input FILE]\n"
    "                           [--quality Q] [LEVEL]\n"
    "       warren --check [LEVEL]\n"
    "       warren --help\n";

constexpr const char* k_options =
    "\n"
    "  LEVEL          a level file (default: the game's levels/default.json)\n"
    "  --headless     run without a window or sound\n"
    "  --frames N     run N frames (a positive count)\n"
    "  --dt S         seconds per frame (default 0.02, or the input script's frame_time; finite and > 0)\n"
    "  --seed K       seed of the scene's random numbers (a whole number >= 0)\n"
    "  --input FILE   feed scripted input from FILE\n"
    "  --dump FILE    after the last frame, write every object's state as JSON to FILE (- for stdout)\n"
    "  --trace FILE   write one JSON line per traced frame to FILE (- for stdout): the clock and\n"
    "                 the objects' state, each object as --dump writes it\n"
    "  --trace-every N  trace every N-th frame and the last (default every frame)\n"
    "  --trace-objects PATH,...  trace only these objects (/Player/Camera; default every object)\n"
    "  --screenshot FILE  draw N frames (no display needed) and save the last as a PNG\n"
    "  --width W, --height H  the window's or the screenshot's size in pixels, 1..8192 (default 1280 x 720)\n"
    "  --quality Q    render quality: low, medium, high or auto (default: the level's, else auto;\n"
    "                 auto follows the frame rate in the window and is high in a screenshot)\n"
    "  --check        load the level, print its warnings and faults, and exit\n"
    "  --help         print this and exit\n"
    "\n"
    "Exit status: 0 done, 1 the level or a file could not be used, 2 bad options.\n";

enum class Mode { window, headless, check, help, screenshot };

struct Options {
    Mode mode = Mode::window;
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
};

constexpr long long k_max_size = 8192;  // pixels on a side: more than any screen, less than a GPU's limit

// The --trace options beside the others; false with `error` on a fault.
bool check_trace_options(const Options& o, bool headless, bool check, std::string& error) {
    if (o.trace.empty()) {
        if (o.trace_every_set || !o.trace_objects.empty()) {
            error = std::string(o.trace_every_set ? "--trace-every" : "--trace-objects") + " goes with --trace FILE";
            return false;
        }
        return true;
    }
    if (check || !headless || !o.screenshot.empty()) {
        error = "--trace records a headless run: it goes with --headless, not --check, --screenshot or a window";
        return false;
    }
    if (o.trace == o.dump) {
        error = "--trace and --dump both write to " + (o.trace == "-" ? std::string("stdout") : "\"" + o.trace + "\"");
        return false;
    }
    return true;
}

// Fills `out` from the command line; on a fault returns false with `error`.
bool parse_options(int argc, char** argv, Options& out, std::string& error) {
    bool headless = false, check = false, help = false, options_done = false;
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
        auto take_value = [&](const char* what) -> bool {
            if (has_inline_value) return true;
            if (i + 1 >= argc) {
                error = arg + " needs " + what;
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto no_value = [&]() -> bool {
            if (!has_inline_value) return true;
            error = arg + " takes no value";
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            if (!no_value()) return false;
            help = true;
        } else if (arg == "--headless") {
            if (!no_value()) return false;
            headless = true;
        } else if (arg == "--check") {
            if (!no_value()) return false;
            check = true;
        } else if (arg == "--frames") {
            if (!take_value("a count N")) return false;
            long long n = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n <= 0) {
                error = "--frames needs a positive whole number, got \"" + value + "\"";
                return false;
            }
            out.frames = n;
            out.frames_set = true;
        } else if (arg == "--dt") {
            if (!take_value("a frame time in seconds")) return false;
            char* end = nullptr;
            const double dt = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(dt) || dt <= 0 || !std::isfinite(static_cast<float>(dt)) ||
                static_cast<float>(dt) <= 0) {
                error = "--dt needs a finite number of seconds > 0, got \"" + value + "\"";
                return false;
            }
            out.dt = static_cast<float>(dt);
            out.dt_set = true;
        } else if (arg == "--seed") {
            if (!take_value("a whole number")) return false;
            unsigned long long k = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), k);
            if (ec != std::errc() || end != value.data() + value.size()) {
                error = "--seed needs a whole number >= 0, got \"" + value + "\"";
                return false;
            }
            out.seed = k;
            out.seed_set = true;
        } else if (arg == "--input") {
            if (!take_value("a file")) return false;
            out.input = value;
        } else if (arg == "--screenshot") {
            if (!take_value("a PNG file")) return false;
            if (value.empty()) {
                error = "--screenshot needs a file name";
                return false;
            }
            out.screenshot = value;
        } else if (arg == "--width" || arg == "--height") {
            if (!take_value("a size in pixels")) return false;
            long long n = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n <= 0 || n > k_max_size) {
                error = arg + " needs a whole number of pixels from 1 to " + std::to_string(k_max_size) + ", got \"" + value + "\"";
                return false;
            }
            (arg == "--width" ? out.width : out.height) = static_cast<int>(n);
            out.size_set = true;
        } else if (arg == "--quality") {
            if (!take_value("low, medium, high or auto")) return false;
            out.quality = parse_render_quality(value);
            if (!out.quality) {
                error = "--quality needs low, medium, high or auto, got \"" + value + "\"";
                return false;
            }
        } else if (arg == "--dump") {
            if (!take_value("a file")) return false;
            if (value.empty()) {
                error = "--dump needs a file name";
                return false;
            }
            out.dump = value;
        } else if (arg == "--trace") {
            if (!take_value("a file")) return false;
            if (value.empty()) {
                error = "--trace needs a file name";
                return false;
            }
            out.trace = value;
        } else if (arg == "--trace-every") {
            if (!take_value("a count N")) return false;
            long long n = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n <= 0) {
                error = "--trace-every needs a positive whole number, got \"" + value + "\"";
                return false;
            }
            out.trace_every = n;
            out.trace_every_set = true;
        } else if (arg == "--trace-objects") {
            if (!take_value("object paths")) return false;
            // Comma-separated; the option may also be given more than once.
            for (size_t start = 0;;) {
                const size_t comma = value.find(',', start);
                std::string path = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (path.empty() || (path[0] != '/' && path.rfind("@/", 0) != 0)) {
                    error = "--trace-objects needs object paths like /Player/Camera, separated by commas, got \"" + value + "\"";
                    return false;
                }
                out.trace_objects.push_back(std::move(path));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (positional.size() > 1) {
        error = "one level at a time, got \"" + positional[0] + "\" and \"" + positional[1] + "\"";
        return false;
    }
    if (!positional.empty()) out.level = positional[0];
    if (help) {
        out.mode = Mode::help;
        return true;
    }
    if (headless && check) {
        error = "--headless and --check do not go together";
        return false;
    }
    if (!check_trace_options(out, headless, check, error)) return false;
    if (out.size_set && (headless || check)) {
        error = "--width and --height size the window or the screenshot; --headless and --check draw nothing";
        return false;
    }
    if (out.quality && (headless || check)) {
        error = "--quality is for drawing: it goes with the window or --screenshot, not --headless or --check";
        return false;
    }
    const bool run_options = out.frames_set || out.dt_set || !out.input.empty() || !out.dump.empty() || !out.screenshot.empty();
    if (check) {
        if (run_options || out.seed_set) {
            error = "--check only loads the level: it takes no --frames, --dt, --seed, --input, --dump or --screenshot";
            return false;
        }
        out.mode = Mode::check;
        return true;
    }
    if (!out.screenshot.empty()) {
        if (headless || !out.dump.empty()) {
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
    if (headless) {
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

// The default level, found without relying on the working folder: beside the
// executable (the build copies levels/ there), then in an installed tree
// (bin/../share/warren/levels), then in the source tree it was built from.
std::string find_default_level(std::string& error) {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back(exe.parent_path() / "levels");
        places.push_back(exe.parent_path().parent_path() / "share" / "warren" / "levels");
    }
#ifdef WARREN_SOURCE_LEVELS
    places.emplace_back(WARREN_SOURCE_LEVELS);
#endif
    std::string looked;
    for (const auto& dir : places) {
        const std::filesystem::path file = dir / "default.json";
        if (std::filesystem::is_regular_file(file, ec)) return file.lexically_normal().string();
        looked += (looked.empty() ? "" : ", ") + dir.lexically_normal().string();
    }
    error = "cannot find the default level default.json (looked in " + looked + ")";
    return "";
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
    ~TraceFile() {
        if (file_ && file_ != stdout) std::fclose(file_);
    }
    bool open(const std::string& name) {
        name_ = name;
        file_ = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
        return file_ || fail();
    }
    bool write(const nlohmann::json& line) {
        const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size() || fail();
    }
    bool close() {
        bool ok = std::fflush(file_) == 0;
        if (file_ != stdout) ok = std::fclose(file_) == 0 && ok;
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

// Runs the frames, tracing them when --trace asks; the exit code.
int run_frames(Scene& scene, const Options& opts, const std::string& level, float dt) {
    if (opts.trace.empty()) {
        for (long long i = 0; i < opts.frames; ++i) scene.frame(dt);
        return 0;
    }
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

int run_headless(const Options& opts) {
    // Headless runs never touch a sound card: what is played is recorded.
    AudioSystem::force_null_backend(true);
    Scene scene;
    if (opts.seed_set) scene.random().set_seed(opts.seed);  // before the level wakes
    std::string path;
    if (!load(scene, opts, path)) return 1;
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
    if (const int code = run_frames(scene, opts, path, dt)) return code;
    if (!opts.dump.empty() && !write_dump(scene, opts.dump)) return 1;
    return 0;
}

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
    w.load = [opts](Scene& scene) {
        if (opts.seed_set) scene.random().set_seed(opts.seed);
        std::string path;
        if (!load(scene, opts, path)) return false;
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
        case Mode::help:
            std::fputs(k_usage, stdout);
            std::fputs(k_options, stdout);
            return 0;
        case Mode::check: return run_check(opts);
        case Mode::headless: return run_headless(opts);
        case Mode::window: return run_window(window_options(opts));
        case Mode::screenshot: return run_screenshot(window_options(opts));
    }
    return 0;
}
