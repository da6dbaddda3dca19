// The `warren` command as CI and the level designers use it: exit codes, the
// one-line messages, and the shape of the state dump.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class WarrenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("warren_e2e_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs warren with `args` in the temporary folder, so it cannot lean on
    // the source tree being the working folder.
    // `env` goes before the command (variables, `env -u NAME`, a `timeout`).
    Outcome warren(const std::string& args, const std::string& env = "") {
        const std::string cmd =
            "cd '" + dir.string() + "' && " + env + " '" WARREN_BIN "' " + args + " >out.txt 2>err.txt </dev/null";
        const int status = std::system(cmd.c_str());
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(dir / "out.txt");
        r.err = read_file(dir / "err.txt");
        return r;
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    fs::path dir;
};

TEST_F(WarrenCommand, RunsTheDefaultLevelHeadlessAndDumpsEveryObject) {
    Outcome r = warren("--headless --frames 5 --dt 0.02 --seed 7 --dump state.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json d = json::parse(read_file(dir / "state.json"));
    EXPECT_EQ(d["frame"], 5);
    EXPECT_NEAR(d["time"].get<double>(), 0.08, 1e-6) << "the clock during the last frame; the first runs at 0";
    ASSERT_TRUE(d["objects"].is_array());
    const json* target = nullptr;
    const json* registry = nullptr;
    for (const json& o : d["objects"]) {
        for (const char* key : {"path", "name", "tag", "layer", "active_self", "active_in_hierarchy", "components"})
            EXPECT_TRUE(o.contains(key)) << key << " in " << o.dump();
        EXPECT_EQ(o["position"].size(), 3u);
        EXPECT_EQ(o["rotation"].size(), 4u);
        EXPECT_EQ(o["euler_angles"].size(), 3u);
        if (o["path"] == "/Level/Targets/Target A") target = &o;
        if (o["tag"] == "targets") registry = &o;
    }
    ASSERT_NE(target, nullptr) << "the default level has its row of targets";
    EXPECT_EQ((*target)["tag"], "Untagged");
    ASSERT_NE(registry, nullptr) << "the bunnies' target registry";
    EXPECT_EQ((*registry)["path"], "/BunnyTargets");
    EXPECT_EQ((*target)["position"], json::parse("[-4.0, 0.3, 10.0]")) << "world positions";

    r = warren("--check");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("default.json: ok"), std::string::npos) << r.out;
}

TEST_F(WarrenCommand, ABrokenLevelStopsWithOneLineAndNoDump) {
    write("broken.json",
          "{\"objects\": [\n"
          "  {\"name\": \"Level\", \"children\": [\n"
          "    {\"name\": \"Wall\", \"position\": \"up\"}]}\n"
          "]}\n");
    const std::string message = "broken.json:3: /Level/Wall: position: expected [x, y, z], got \"up\"\n";
    Outcome r = warren("--check broken.json");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, message);
    r = warren("--headless --frames 3 --dump state.json broken.json");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_FALSE(fs::exists(dir / "state.json"));
    r = warren("--check missing.json");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "missing.json: cannot open: No such file or directory\n");
}

TEST_F(WarrenCommand, BadOptionsPrintTheUsage) {
    for (const char* args : {"--headless", "--headless --frames 0", "--headless --frames 2x", "--headless --frames 1 --dt -1",
                             "--headless --frames 1 --dt inf", "--headless --frames 1 --seed -3", "--bogus", "a.json b.json",
                             "--check --frames 2", "--headless --check --frames 1", "--frames 3", "--headless --frames",
                             "--headless --frames 2 --trace-every 2", "--headless --frames 2 --trace-objects /Player",
                             "--headless --frames 2 --trace t.jsonl --trace-every 0",
                             "--headless --frames 2 --trace t.jsonl --trace-every 1.5", "--check --trace t.jsonl",
                             "--frames 2 --trace t.jsonl", "--screenshot s.png --frames 2 --trace t.jsonl",
                             "--headless --frames 2 --trace - --dump -", "--headless --frames 2 --trace=",
                             "--headless --frames 2 --trace t.jsonl --trace-objects Player",
                             "--headless --frames 2 --trace t.jsonl --trace-objects /Player,,/Level",
                             "--width 0", "--height 8193", "--width 12.5", "--headless --frames 1 --width 320",
                             "--quality ultra", "--quality", "--screenshot s.png --frames 2 --quality=Low",
                             "--headless --frames 2 --quality low", "--check --quality high", "--msaa 3", "--msaa -1",
                             "--msaa", "--headless --frames 2 --msaa 0", "--check --msaa 4"}) {
        Outcome r = warren(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.err.rfind("warren: ", 0), 0u) << args << ": " << r.err;
        EXPECT_NE(r.err.find("usage: warren"), std::string::npos) << args;
    }
    // The message names the options that the refused one would go with.
    struct Says { const char* args; const char* says; };
    for (const Says& c : {Says{"--frames 3", "--frames, --dt and --input go with --headless or --screenshot, --dump with --headless"},
                          Says{"--input walk.json", "go with --headless or --screenshot"},
                          Says{"--dump state.json", "--dump with --headless"},
                          Says{"--check --screenshot shot.png", "it takes no --frames, --dt, --seed, --input, --dump or --screenshot"}}) {
        Outcome r = warren(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    Outcome r = warren("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--headless --frames N"), std::string::npos);
}

// A level or input script that is missing, a folder, a device or a named pipe
// or too large is refused with the reason before anything is read: a pipe with
// no writer would hang the run and /dev/zero would fill the memory.
TEST_F(WarrenCommand, FilesThatCannotBeReadAreRefusedWithTheReason) {
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.json");
    { std::ofstream(dir / "big.json") << "{}"; }
    fs::resize_file(dir / "big.json", (64u << 20) + 1);  // sparse: nothing is written
    struct Case { const char* file; const char* why; };
    for (const Case& c : {Case{"nope.json", "cannot open: No such file or directory"}, Case{"folder.json", "is a folder, not a file"},
                          Case{"/dev/zero", "is a device, not a file"}, Case{"pipe.json", "is a named pipe, not a file"},
                          Case{"big.json", "is larger than the 64 MiB allowed"}}) {
        SCOPED_TRACE(c.file);
        Outcome r = warren(std::string("--check ") + c.file);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string(c.file) + ": " + c.why + "\n");
        r = warren(std::string("--headless --frames 3 --input ") + c.file);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, std::string("input script ") + c.file + ": " + c.why + "\n");
    }
}

// The window with nothing to show it on stops at once with a message that
// says what to do, instead of playing invisibly at full speed; the timeout
// turns a game that runs anyway into a failure (exit 124).
TEST_F(WarrenCommand, TheWindowWithoutADisplayStopsAndSaysWhatToDo) {
    for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                            "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11",
                            "env SDL_VIDEODRIVER=offscreen", "env SDL_VIDEODRIVER=dummy"}) {
        SCOPED_TRACE(env);
        const Outcome r = warren("", std::string(env) + " SDL_AUDIODRIVER=dummy timeout 60");
        EXPECT_EQ(r.code, 1) << r.err;
        const size_t at = r.err.find("warren: no display: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        for (const char* hint : {"--headless", "--screenshot", "display"}) EXPECT_NE(line.find(hint), std::string::npos) << hint;
        EXPECT_EQ(r.err.find("warren:", at + 1), std::string::npos) << "one message: " << r.err;
    }
    // The offscreen driver is what screenshots draw with, display or none.
    // (The GL driver keeps allocations to the end of the process, which the
    // sanitizer build's leak check would count; see tests/engine/render.)
    const Outcome shot = warren("--screenshot shot.png --frames 1 --width 64 --height 48",
                                "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "
                                "ASAN_OPTIONS=detect_leaks=0 timeout 120");
    EXPECT_EQ(shot.code, 0) << shot.err;
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    // And with no multisampling, which a measure of shading leaves out.
    const Outcome plain = warren("--screenshot plain.png --frames 1 --width 64 --height 48 --msaa 0",
                                 "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "
                                 "ASAN_OPTIONS=detect_leaks=0 timeout 120");
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_TRUE(fs::exists(dir / "plain.png"));
}

TEST_F(WarrenCommand, FeedsAnInputScriptAndTakesItsFrameTime) {
    write("walk.json", "{\"frame_time\": 0.05, \"steps\": [{\"frame\": 0, \"hold\": [\"W\"]}]}");
    Outcome r = warren("--headless --frames 3 --input walk.json --dump state.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NEAR(json::parse(read_file(dir / "state.json"))["time"].get<double>(), 0.1, 1e-6) << "two frames of 0.05 s";
    r = warren("--headless --frames 3 --dt 0.02 --input walk.json --dump state.json");
    EXPECT_NEAR(json::parse(read_file(dir / "state.json"))["time"].get<double>(), 0.04, 1e-6) << "--dt wins";

    write("bad.json", "{\"steps\": [{\"frame\": 0, \"hold\": [\"NoSuchKey\"]}]}");
    r = warren("--headless --frames 3 --input bad.json");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad.json"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;

    // A look held far past any mouse is bounded and said once per axis, not
    // once a frame by everything that turns with it.
    write("huge.json", "{\"steps\": [{\"frame\": 0, \"axis\": {\"Mouse X\": 3e38, \"Mouse Y\": -3e38}}]}");
    r = warren("--headless --frames 10 --input huge.json");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("axis \"Mouse X\" 3e+38 is outside"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("axis \"Mouse Y\" -3e+38 is outside"), std::string::npos) << r.err;
}

// The player's own body is for the third-person view: from the eyes it would
// fill the bottom of the screen. Only the held weapon and its arms show, and
// the body's shadow-only twin, whose shadow lies on the ground in both views.
TEST_F(WarrenCommand, TheDefaultLevelShowsThePlayersBodyOnlyInTheThirdPersonView) {
    struct Part { std::string path; bool shown, shadow_only; };
    // The player's meshes outside the weapon holder.
    auto body_parts = [&](const json& dump) {
        std::vector<Part> parts;
        for (const json& o : dump["objects"]) {
            const std::string path = o["path"];
            if (path.rfind("/Player/", 0) != 0 || path.rfind("/Player/AimPivot", 0) == 0) continue;
            for (const json& c : o["components"])
                if (c["type"] == "MeshRenderer")
                    parts.push_back({path, o["active_in_hierarchy"].get<bool>(), c["fields"]["shadows"] == "shadows_only"});
        }
        return parts;
    };
    write("third.json", "{\"steps\": [{\"frame\": 20, \"press\": [\"Q\"]}]}");
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third ? "third person" : "first person");
        Outcome r = warren(std::string("--headless --frames 30 --dt 0.02 --dump state.json") + (third ? " --input third.json" : ""));
        ASSERT_EQ(r.code, 0) << r.err;
        int seen = 0, shadows = 0;
        for (const Part& p : body_parts(json::parse(read_file(dir / "state.json")))) {
            ++(p.shadow_only ? shadows : seen);
            EXPECT_EQ(p.shown, p.shadow_only || third) << p.path;
        }
        EXPECT_GE(seen, 5) << "torso, head and legs";
        EXPECT_GE(shadows, 4) << "torso, head and legs cast their shadow";
    }
}

// The house's front door has a stone step before it and a wall above it that
// comes within a step of the player's head: the player walks straight in.
TEST_F(WarrenCommand, ThePlayerWalksInThroughTheDefaultLevelsFrontDoor) {
    // From the path, sideways to the door's line (x = -9), then forward.
    write("door.json",
          "{\"frame_time\": 0.02, \"steps\": [\n"
          "  {\"frame\": 0, \"hold\": [\"A\"]},\n"
          "  {\"frame\": 150, \"release\": [\"A\"], \"hold\": [\"W\"]}\n"
          "]}\n");
    Outcome r = warren("--headless --frames 300 --input door.json --dump state.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const json dump = json::parse(read_file(dir / "state.json"));
    bool found = false;
    for (const json& o : dump["objects"]) {
        if (o["path"] != "/Player") continue;
        found = true;
        const json& p = o["position"];
        EXPECT_NEAR(p[0].get<double>(), -9.0, 0.1) << p;
        EXPECT_GT(p[2].get<double>(), 0.5) << "past the front wall: " << p;
        EXPECT_LT(p[2].get<double>(), 5.8) << "inside the house: " << p;
        EXPECT_NEAR(p[1].get<double>(), 0.08, 0.03) << "on the house's floor: " << p;
    }
    EXPECT_TRUE(found);
}

// A held jump rises well over the 3 m yard wall; running at the wall with
// Space held, in each direction, leaves the player inside the yard.
TEST_F(WarrenCommand, AHeldJumpAtTheYardWallStaysInTheYard) {
    for (const char* key : {"S", "A", "D"}) {
        SCOPED_TRACE(key);
        write("jump.json", std::string("{\"steps\": [{\"frame\": 0, \"hold\": [\"") + key + "\", \"Space\"]}]}");
        Outcome r = warren("--headless --frames 500 --input jump.json --dump state.json");
        ASSERT_EQ(r.code, 0) << r.err;
        bool found = false;
        const json dump = json::parse(read_file(dir / "state.json"));
        for (const json& o : dump["objects"]) {
            if (o["path"] != "/Player") continue;
            found = true;
            const json& p = o["position"];
            EXPECT_LT(std::abs(p[0].get<double>()), 19.75) << p;
            EXPECT_LT(std::abs(p[2].get<double>()), 19.75) << p;
            EXPECT_GT(p[1].get<double>(), -0.1) << p;
            EXPECT_LT(std::abs(p[0].get<double>()) + std::abs(p[2].get<double>() + 15), 19.75 + 5) << "it reached a wall";
        }
        EXPECT_TRUE(found);
    }
}

// The crates and barrels are loose bodies of their own mass (shots and
// blasts move them), and they rest where the level puts them.
TEST_F(WarrenCommand, TheDefaultLevelsCratesAndBarrelsAreLooseBodiesAtRest) {
    ASSERT_EQ(warren("--headless --frames 1 --dump start.json").code, 0);
    ASSERT_EQ(warren("--headless --frames 300 --dump later.json").code, 0);
    const json first = json::parse(read_file(dir / "start.json")), later = json::parse(read_file(dir / "later.json"));
    std::map<std::string, json> start;
    for (const json& o : first["objects"]) start[o["path"]] = o["position"];
    int bodies = 0;
    for (const json& o : later["objects"]) {
        const std::string path = o["path"];
        if (path.rfind("/Level/Crates/", 0) != 0) continue;
        SCOPED_TRACE(path);
        // The crates and barrels are copies of breakable props under their
        // places; the pieces they fall apart into wait inactive inside them.
        const json* rb = nullptr;
        for (const json& c : o["components"])
            if (c["type"] == "RigidBody") rb = &c;
        if (!rb || !o["active_in_hierarchy"].get<bool>()) continue;
        ++bodies;
        EXPECT_EQ((*rb)["fields"]["mass"].get<double>(), path.find("Barrel") != std::string::npos ? 30.0 : 20.0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(o["position"][i].get<double>(), start[path][i].get<double>(), 0.01) << "settled";
    }
    EXPECT_EQ(bodies, 15);
}

}  // namespace

namespace {

// The same level, seed and input give the same game, bit for bit: the player
// walks, turns and jumps across the default level, and the whole state dump
// of two runs is identical.
TEST_F(WarrenCommand, TheSameSeedAndInputPlayTheSameGame) {
    write("walk.json",
          "{\"frame_time\": 0.02, \"steps\": [\n"
          "  {\"frame\": 0, \"hold\": [\"W\", \"LeftShift\"]},\n"
          "  {\"frame\": 20, \"axis\": {\"Mouse X\": 3.0}},\n"
          "  {\"frame\": 40, \"axis\": {\"Mouse X\": 0}, \"hold\": [\"Space\"]},\n"
          "  {\"frame\": 60, \"release\": [\"Space\", \"LeftShift\"], \"hold\": [\"A\"]}\n"
          "]}\n");
    const std::string run = "--headless --frames 120 --seed 11 --input walk.json --dump ";
    ASSERT_EQ(warren(run + "a.json").code, 0);
    ASSERT_EQ(warren(run + "b.json").code, 0);
    const std::string a = read_file(dir / "a.json"), b = read_file(dir / "b.json");
    EXPECT_EQ(a, b);
    // And the input did something: the player is no longer where it started.
    const json d = json::parse(a);
    for (const json& o : d["objects"]) {
        if (o["path"] == "/Player") {
            EXPECT_GT(std::abs(o["position"][2].get<double>() + 15.0), 1.0) << o["position"];
        }
    }
}

// Traces: the clock and the chosen objects, one JSON line per traced frame.

// A crate falls onto the ground; `time` is put on a TimeSettings when given.
std::string drop_level(const std::string& time) {
    return "{\"objects\": [\n"
           "  {\"name\": \"Ground\", \"position\": [0, -0.5, 0], \"components\": [{\"type\": \"BoxCollider\", \"size\": [20, 1, 20]}]},\n"
           "  {\"name\": \"Crate\", \"position\": [0, 3, 0], \"components\": [{\"type\": \"RigidBody\", \"mass\": 2}, {\"type\": \"BoxCollider\"}]}" +
           (time.empty() ? "" : ",\n  {\"name\": \"Time\", \"components\": [{\"type\": \"TimeSettings\", " + time + "}]}") + "\n]}\n";
}

std::vector<json> read_lines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

const json* object_in(const json& list, const std::string& path) {
    for (const json& o : list)
        if (o["path"] == path) return &o;
    return nullptr;
}

// The default level's bunnies hunt the player from the start: each has the
// player as its target from the first refresh and closes in on it.
TEST_F(WarrenCommand, TheDefaultLevelsBunniesWalkToThePlayer) {
    const std::string bunnies[] = {"/Bunnies/Bunny 1", "/Bunnies/Bunny 2", "/Bunnies/Bunny 3"};
    Outcome r = warren("--headless --frames 300 --dt 0.02 --trace trace.jsonl --trace-every 10 "
                       "--trace-objects '/Player,/Bunnies/Bunny 1,/Bunnies/Bunny 2,/Bunnies/Bunny 3'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<json> lines = read_lines(read_file(dir / "trace.jsonl"));
    ASSERT_EQ(lines.size(), 30u);
    auto distance = [&](const json& line, const std::string& path) {
        const json& p = (*object_in(line["objects"], "/Player"))["position"];
        const json& b = (*object_in(line["objects"], path))["position"];
        return std::hypot(p[0].get<double>() - b[0].get<double>(), p[2].get<double>() - b[2].get<double>());
    };
    for (const std::string& path : bunnies) {
        SCOPED_TRACE(path);
        ASSERT_NE(object_in(lines[0]["objects"], path), nullptr);
        const json* bunny = nullptr;
        for (const json& c : (*object_in(lines[0]["objects"], path))["components"])
            if (c["type"] == "killer_bunny") bunny = &c;
        ASSERT_NE(bunny, nullptr);
        EXPECT_EQ((*bunny)["fields"]["Target_list"], json::array({"@/Player"})) << "hunted after the first refresh (0.1 s)";
        EXPECT_TRUE((*bunny)["fields"]["in_walk"].get<bool>());
        // Every second it is nearer, by about its walking speed, until it reaches the player.
        double before = distance(lines[0], path);
        for (size_t i = 5; i < lines.size(); i += 5) {
            const double now = distance(lines[i], path);
            if (before > 3.0) { EXPECT_LT(now, before - 1.5) << "frame " << lines[i]["frame"]; }
            before = now;
        }
        EXPECT_LT(distance(lines.back(), path), distance(lines[0], path) - 10.0);
    }
}

TEST_F(WarrenCommand, TracesTheClockAndTheChosenObjectsEveryNthFrame) {
    write("drop.json", drop_level("\"fixed_delta\": 0.01"));
    Outcome r = warren("--headless --frames 7 --dt 0.02 --trace trace.jsonl --trace-every 3 "
                       "--trace-objects /Crate,@/Ground --dump state.json drop.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<json> lines = read_lines(read_file(dir / "trace.jsonl"));
    ASSERT_EQ(lines.size(), 3u) << "frames 3 and 6, and the last";
    const int frames[] = {3, 6, 7};
    double last_y = 3;
    for (size_t i = 0; i < lines.size(); ++i) {
        const json& l = lines[i];
        const int frame = l["frame"];
        EXPECT_EQ(frame, frames[i]);
        EXPECT_NEAR(l["time"].get<double>(), (frame - 1) * 0.02, 1e-6) << "the clock during the frame, as in the dump";
        EXPECT_EQ(l["delta"], 0.02);
        EXPECT_EQ(l["fixed_delta"], 0.01) << "set by the level's TimeSettings";
        EXPECT_EQ(l["time_scale"], 1.0);
        EXPECT_EQ(l["steps"], 2) << "two 0.01 s steps in each 0.02 s frame";
        ASSERT_EQ(l["objects"].size(), 2u);
        EXPECT_EQ(l["objects"][0]["path"], "/Crate");
        EXPECT_EQ(l["objects"][1]["path"], "/Ground") << "in the order named; @ as a level writes it";
        const double y = l["objects"][0]["position"][1];
        EXPECT_LT(y, last_y) << "the crate falls from frame to frame";
        last_y = y;
    }
    // The last line and the dump were written after the same frame by the same code.
    const json dump = json::parse(read_file(dir / "state.json"));
    const json* crate = object_in(dump["objects"], "/Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(lines.back()["objects"][0], *crate);
}

// The level's TimeSettings and --dt together decide how many physics steps a
// frame runs; the trace shows it.
TEST_F(WarrenCommand, TimeSettingsChangeThePhysicsStepsOfAFrame) {
    struct Case {
        const char* time;
        const char* dt;
        double delta, fixed_delta;
        int steps;
    };
    for (const Case& c : {
             Case{"", "0.02", 0.02, 0.02, 1},
             Case{"\"fixed_delta\": 0.01", "0.02", 0.02, 0.01, 2},
             Case{"\"fixed_delta\": 0.005", "0.02", 0.02, 0.005, 4},
             Case{"\"fixed_delta\": 0.01, \"time_scale\": 0.5", "0.02", 0.01, 0.01, 1},
             Case{"\"fixed_delta\": 0.025, \"maximum_frame_time\": 0.05", "0.2", 0.05, 0.025, 2},  // frames cut to 0.05 s
         }) {
        SCOPED_TRACE(std::string(c.time) + " --dt " + c.dt);
        write("drop.json", drop_level(c.time));
        Outcome r = warren(std::string("--headless --frames 4 --dt ") + c.dt + " --trace - --trace-objects /Crate drop.json");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<json> lines = read_lines(r.out);
        ASSERT_EQ(lines.size(), 4u);
        for (const json& l : lines) {
            EXPECT_NEAR(l["delta"].get<double>(), c.delta, 1e-7);
            EXPECT_NEAR(l["fixed_delta"].get<double>(), c.fixed_delta, 1e-7);
            EXPECT_EQ(l["steps"], c.steps) << "frame " << l["frame"];
        }
    }
}

TEST_F(WarrenCommand, TracesEveryObjectUnlessNamedAndNamesAPathItCannotFind) {
    write("drop.json", drop_level(""));
    Outcome r = warren("--headless --frames 2 --trace trace.jsonl --dump state.json drop.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<json> lines = read_lines(read_file(dir / "trace.jsonl"));
    ASSERT_EQ(lines.size(), 2u) << "every frame by default";
    EXPECT_EQ(lines[0]["frame"], 1);
    EXPECT_EQ(lines.back()["objects"], json::parse(read_file(dir / "state.json"))["objects"]);

    // A path the level does not have, or a file that cannot be written: one
    // line naming it, and no frames are run for nothing.
    struct Case {
        const char* args;
        int code;
        const char* message;
    };
    for (const Case& c : {
             Case{"--trace t.jsonl --trace-objects /Crate,/Crat", 2,
                  "warren: drop.json: --trace-objects: no object \"/Crat\" (did you mean \"/Crate\"?)\n"},
             Case{"--trace t.jsonl --trace-objects /Crate/Lid", 2, "warren: drop.json: --trace-objects: no object \"/Crate/Lid\"\n"},
             Case{"--trace no/such/folder/t.jsonl", 1, "warren: cannot write the trace to no/such/folder/t.jsonl: No such file or directory\n"},
         }) {
        r = warren(std::string("--headless --frames 2 --dump state2.json ") + c.args + " drop.json");
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_FALSE(fs::exists(dir / "t.jsonl")) << c.args;
        EXPECT_FALSE(fs::exists(dir / "state2.json")) << c.args;
    }
}

// Bunnies come out of a hutch every 0.2 s, each a copy of the library's
// template at the same path: --trace-objects /KillerBunny follows every copy
// from the line after it appears, and the dump tells them apart by id, the
// same id in every run.
TEST_F(WarrenCommand, CopiesThatShareAPathAreTracedAndToldApartById) {
    write("hutch.json", "{\"include\": [\"" WARREN_LEVELS_DIR "/lib/destruction.json\", \"" WARREN_LEVELS_DIR "/lib/bunny.json\"],\n"
                        " \"objects\": [\n"
                        "  {\"name\": \"Ground\", \"position\": [0, -0.5, 0], \"components\": [{\"type\": \"BoxCollider\", \"size\": [40, 1, 40]}]},\n"
                        "  {\"name\": \"Navigation\", \"components\": [{\"type\": \"NavMeshSurface\"}]},\n"
                        "  {\"name\": \"BunnyTargets\", \"tag\": \"targets\", \"components\": [{\"type\": \"targets_for_bunny\"}]},\n"
                        "  {\"name\": \"props_active\", \"components\": [{\"type\": \"find_destory_able_props\"}]},\n"
                        "  {\"name\": \"Hutch\", \"position\": [0, 0, 5], \"components\": [{\"type\": \"Spawner\", \"templateToSpawn\": \"#KillerBunny\",\n"
                        "    \"spawnFrequency\": 0.2, \"moveAmount\": 0.05, \"turnAmount\": 0}]}]}\n");
    auto bunny_ids = [](const json& objects) {
        std::vector<uint64_t> ids;
        for (const json& o : objects)
            if (o["path"] == "/KillerBunny") ids.push_back(o["id"]);
        return ids;
    };
    std::vector<uint64_t> first_run;
    for (const char* dump : {"a.json", "b.json"}) {
        SCOPED_TRACE(dump);
        Outcome r = warren(std::string("--headless --frames 30 --dt 0.02 --trace trace.jsonl --trace-every 5 "
                                       "--trace-objects /KillerBunny --dump ") + dump + " hutch.json");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<json> lines = read_lines(read_file(dir / "trace.jsonl"));
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0]["objects"], json::array()) << "no bunny yet at frame 5";
        const std::vector<uint64_t> ids = bunny_ids(lines.back()["objects"]);
        ASSERT_EQ(ids.size(), 2u) << lines.back()["objects"].dump().substr(0, 300);
        EXPECT_LT(ids[0], ids[1]) << "two bunnies, in the order they came out";
        EXPECT_EQ(bunny_ids(lines[2]["objects"]), std::vector<uint64_t>{ids[0]}) << "the first one, at frame 15";
        EXPECT_EQ(bunny_ids(json::parse(read_file(dir / dump))["objects"]), ids) << "the dump gives the same ids";
        if (first_run.empty()) first_run = ids;
        else EXPECT_EQ(ids, first_run) << "and so does the next run";
    }
    EXPECT_EQ(read_file(dir / "a.json"), read_file(dir / "b.json"));
    // A path that names no object now and that no template's copy could take
    // stops the run at once.
    Outcome r = warren("--headless --frames 2 --trace - --trace-objects /KillerBunny/Tail hutch.json");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("no object \"/KillerBunny/Tail\""), std::string::npos) << r.err;
}

// The touch kit's level as a player on a phone meets it: the layout editor
// opened by a touch button, a control dragged and Done pressed, all headless;
// the next run finds the control where it was left. A broken layout file is
// one warning and the level's own places.
TEST_F(WarrenCommand, TheLayoutEditorKeepsTheControlsPlacesForTheNextRun) {
    write("edit.json", R"({"steps": [{"frame": 1, "button": {"/UI/Edit": "press"}},
        {"frame": 4, "fingers": [{"id": 1, "phase": "began", "at": [0.14, 0.26]}]},
        {"frame": 5, "fingers": [{"id": 1, "phase": "moved", "at": [0.3, 0.5]}]},
        {"frame": 6, "fingers": [{"id": 1, "phase": "ended"}]},
        {"frame": 8, "fingers": [{"id": 2, "phase": "began", "at": [0.5, 0.9]}]},
        {"frame": 9, "fingers": [{"id": 2, "phase": "ended"}]}]})");
    const std::string player = "WARREN_CONFIG_DIR='" + (dir / "player").string() + "'";
    auto move_pad = [&]() {
        const json state = json::parse(read_file(dir / "state.json"));
        for (const json& o : state["objects"])
            if (o["path"] == "/UI/Move") return o["components"][0]["fields"];
        return json();
    };
    // The density told, so the run has nothing to say (its Done button is sized by it).
    Outcome r = warren("--headless --dpi 160 --frames 12 --input edit.json --dump state.json '" WARREN_KIT_LEVEL "'", player);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(fs::exists(dir / "player" / "button_layout.json"));
    EXPECT_NEAR(move_pad()["center_x"].get<double>(), 0.3, 1e-4);

    r = warren("--headless --frames 2 --dump state.json '" WARREN_KIT_LEVEL "'", player);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NEAR(move_pad()["center_x"].get<double>(), 0.3, 1e-4) << "the next run finds it where it was left";
    EXPECT_NEAR(move_pad()["center_y"].get<double>(), 0.5, 1e-4);

    write("player/button_layout.json", "{\"warren_button_layout\": 1, \"levels\": {\"touch_kit\": {\"/UI/Move\": 7}}}");
    r = warren("--headless --frames 2 --dump state.json '" WARREN_KIT_LEVEL "'", player);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find("player/button_layout.json: levels.touch_kit./UI/Move: must be a place"), std::string::npos) << r.err;
    EXPECT_NEAR(move_pad()["center_x"].get<double>(), 0.14, 1e-6) << "the level's own place";
}

// In the default level's house the player walks up to the table of pickups,
// looks at a scope and presses E, then at the pistol and presses E: the scope
// is on the rifle, the pistol is held and the rifle lies as a pickup of its own.
TEST_F(WarrenCommand, ThePlayerTakesAScopeAndThePistolFromTheTableWithE) {
    write("pickups.json",
          "{\"frame_time\": 0.02, \"steps\": [\n"
          "  {\"frame\": 5, \"axis\": {\"Mouse X\": -1.928}},\n"
          "  {\"frame\": 6, \"axis\": {\"Mouse X\": 0}, \"hold\": [\"W\"]},\n"
          "  {\"frame\": 134, \"release\": [\"W\"]},\n"
          "  {\"frame\": 136, \"axis\": {\"Mouse X\": 1.928}},\n"
          "  {\"frame\": 137, \"axis\": {\"Mouse X\": 0}, \"hold\": [\"W\"]},\n"
          "  {\"frame\": 172, \"release\": [\"W\"]},\n"
          "  {\"frame\": 174, \"axis\": {\"Mouse X\": -5}},\n"
          "  {\"frame\": 175, \"axis\": {\"Mouse X\": 0}, \"hold\": [\"W\"]},\n"
          "  {\"frame\": 185, \"release\": [\"W\"]},\n"
          "  {\"frame\": 187, \"axis\": {\"Mouse X\": 5}},\n"
          "  {\"frame\": 188, \"axis\": {\"Mouse X\": 0}, \"hold\": [\"W\"]},\n"
          "  {\"frame\": 199, \"release\": [\"W\"]},\n"
          "  {\"frame\": 201, \"axis\": {\"Mouse Y\": -2}},\n"
          "  {\"frame\": 202, \"axis\": {\"Mouse Y\": 0}},\n"
          "  {\"frame\": 204, \"axis\": {\"Mouse X\": -2.0, \"Mouse Y\": 0.38}},\n"
          "  {\"frame\": 205, \"axis\": {\"Mouse X\": 0, \"Mouse Y\": 0}},\n"
          "  {\"frame\": 208, \"press\": [\"E\"]},\n"
          "  {\"frame\": 212, \"axis\": {\"Mouse X\": 0.45, \"Mouse Y\": -0.7}},\n"
          "  {\"frame\": 213, \"axis\": {\"Mouse X\": 0, \"Mouse Y\": 0}},\n"
          "  {\"frame\": 216, \"press\": [\"E\"]}\n"
          "]}\n");
    Outcome r = warren("--headless --frames 240 --input pickups.json --dump state.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const json dump = json::parse(read_file(dir / "state.json"));
    std::map<std::string, const json*> by_path;
    for (const json& o : dump["objects"]) by_path[o["path"].get<std::string>()] = &o;
    const auto fields = [&](const std::string& path, const std::string& type) -> json {
        if (!by_path.count(path)) return json();
        for (const json& c : (*by_path[path])["components"])
            if (c["type"] == type) return c["fields"];
        return json();
    };
    EXPECT_FALSE(by_path.count("/Level/House/Pickups/Pickup scope_c")) << "taken from the table";
    EXPECT_FALSE(by_path.count("/Level/House/Pickups/Pickup drop_old_pistol")) << "taken from the table";
    EXPECT_TRUE(by_path.count("/Level/House/Pickups/Pickup scope_b")) << "the others stay";
    const json rifle = fields("/Player/AimPivot/Assault57", "assault57");
    ASSERT_TRUE(rifle.is_object());
    EXPECT_EQ(rifle["scope_c_bool"], true);
    EXPECT_EQ(rifle["Equipment_holder_a_bool"], true);
    EXPECT_EQ((*by_path["/Player/AimPivot/OldPistol"])["active_self"], true) << "the pistol is held";
    EXPECT_EQ((*by_path["/Player/AimPivot/Assault57"])["active_self"], false);
    EXPECT_EQ((*by_path["/Player/AimPivot/View/Hud/IconOldPistol"])["active_self"], true);
    EXPECT_EQ((*by_path["/Player/AimPivot/View/Hud/IconAssault57"])["active_self"], false);
    EXPECT_EQ(fields("/Player/AimPivot/View/Hud/Ammo", "TextMesh")["text"], "8 / 40");
    ASSERT_TRUE(by_path.count("/pickup_drop_assault57")) << "the rifle dropped as a free pickup";
    const json& dropped = *by_path["/pickup_drop_assault57"];
    EXPECT_EQ(dropped["tag"], "eq");
    EXPECT_EQ(fields("/pickup_drop_assault57", "equipment")["ID"], "Assault57") << "and can be picked up again";
}

}  // namespace
