/*
 * Turns a JSON description of a synthesized sound into a clip, and writes a clip's samples out as
 * a WAV file. Loading checks in stages: the shape of the description, its kind, its parameter
 * names, then their values. The first failure ends it with a message and the place at fault.
 * Values that pass are gathered in one parameter struct and handed to the new clip.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/audio/clip_synth.h"
#include "engine/core/log.h"

namespace warren {

namespace {

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    // The opening quote comes with the separator, so two names a and b give "a", "b" and an empty
    // list gives an empty string.
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + names[i] + "\"";
    return out;
}

// A value as written, cut short when it is long.
std::string brief(const nlohmann::json& j) {
    std::string s = j.dump();
    // 57 characters plus the three dots make 60, the longest text returned.
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Reads one parameter; false (with the message) when it is there but wrong.
class ParamReader {
public:
    // Keeps a reference to the description, which must outlive the reader. Either output pointer
    // may be null; fail then skips it.
    ParamReader(const nlohmann::json& j, std::string* error, std::string* at) : j_(j), error_(error), at_(at) {}

    // A missing key succeeds and leaves `out` alone, so the caller's default stands. With lo_open
    // the lower bound itself is refused: a length in (0, 30] may be 30 but not 0. The check is
    // made on the double, before narrowing to float.
    bool number(const char* key, float lo, float hi, bool lo_open, float& out, const char* what) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        const bool num = it->is_number();
        const double v = num ? it->get<double>() : 0.0;
        if (!num || !std::isfinite(v) || v > hi || (lo_open ? v <= lo : v < lo)) {
            return fail(str("\"", key, "\": expected ", what, " in ", lo_open ? "(" : "[", lo, ", ", hi, "], got ", brief(*it)), key);
        }
        out = static_cast<float>(v);
        return true;
    }
    bool integer(const char* key, int64_t lo, int64_t hi, int64_t& out) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        // A number written with a fraction is refused even when it is whole, such as 3.0.
        if (!it->is_number_integer()) return fail(str("\"", key, "\": expected an integer, got ", brief(*it)), key);
        int64_t v = 0;
        if (it->is_number_unsigned()) {
            const uint64_t u = it->get<uint64_t>();  // may not fit an int64: anything past hi is out of range
            // Too large a value becomes hi + 1, which the range test below rejects; a plain cast
            // could wrap to a negative number. This needs hi to be non-negative and below the
            // int64 maximum. For a seed, 4294967296 or more becomes 4294967296 and fails.
            v = u > static_cast<uint64_t>(hi) ? hi + 1 : static_cast<int64_t>(u);
        } else {
            v = it->get<int64_t>();
        }
        if (v < lo || v > hi) return fail(str("\"", key, "\": expected an integer from ", lo, " to ", hi, ", got ", brief(*it)), key);
        out = v;
        return true;
    }
    bool boolean(const char* key, bool& out) {
        auto it = j_.find(key);
        if (it == j_.end()) return true;
        if (!it->is_boolean()) return fail(str("\"", key, "\": expected true or false, got ", brief(*it)), key);
        out = it->get<bool>();
        return true;
    }
    // `key` is the parameter at fault ("" for the whole description).
    bool fail(std::string msg, const std::string& key = "") {
        if (error_) *error_ = "clip: " + std::move(msg);
        // The place is a path into the description, such as "/volume"; an empty one means the
        // description as a whole.
        if (at_) *at_ = key.empty() ? "" : "/" + key;
        // The constant false lets a reader method report and return in one statement.
        return false;
    }

private:
    const nlohmann::json& j_;
    std::string* error_;
    std::string* at_;
};

}  // namespace

std::shared_ptr<AudioClip> load_clip(const nlohmann::json& d, std::string* error, std::string* at) {
    ParamReader read(d, error, at);
    if (!d.is_object()) {
        read.fail(str("expected an object such as {\"synth\": \"rifle_shot\", \"seed\": 1}, got ", brief(d)));
        return nullptr;
    }
    const auto& kinds = synth_kind_names();
    auto synth = d.find("synth");
    if (synth == d.end()) {
        read.fail("missing \"synth\": the kind of sound, one of " + quoted_list(kinds));  // the whole description is at fault
        return nullptr;
    }
    // A value that is not a string is treated like an unknown name, so get is called only on
    // strings and both cases share one message.
    auto kind_it = synth->is_string() ? std::find(kinds.begin(), kinds.end(), synth->get<std::string>()) : kinds.end();
    if (kind_it == kinds.end()) {
        read.fail(str("\"synth\": expected one of ", quoted_list(kinds), ", got ", brief(*synth)), "synth");
        return nullptr;
    }
    ClipSynthParams p;
    // The position in the name list becomes the enum value, so synth_kind_names and SynthKind must
    // keep the same order.
    p.kind = static_cast<SynthKind>(kind_it - kinds.begin());

    // Which parameters this kind takes; anything else is most likely a typo.
    std::vector<std::string> known = {"synth", "seed", "length", "volume", "pitch", "sample_rate"};
    if (synth_kind_is_footstep(p.kind)) known.push_back("steps");
    if (p.kind == SynthKind::fire_crackle) known.push_back("pops");
    if (p.kind == SynthKind::bunny_call) known.push_back("calls");
    if (p.kind == SynthKind::reload) known.push_back("empty");
    // This runs before the values are read, which is why the reads below need no test of the kind:
    // "steps" on a kind that does not take it has already been refused, so reading it finds
    // nothing and keeps the default.
    for (auto it = d.begin(); it != d.end(); ++it)
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            read.fail(str("\"", it.key(), "\" is not a parameter of a ", *kind_it, " clip (it takes ", quoted_list(known), ")"), it.key());
            return nullptr;
        }

    // Wide copies, because the integer reader writes an int64. They start from the struct's
    // defaults, which survive when a key is missing.
    int64_t seed = p.seed, rate = p.sample_rate, steps = p.steps, calls = p.calls;
    // The chain stops at the first bad value, so its message is not overwritten by a later one.
    if (!read.integer("seed", 0, std::numeric_limits<uint32_t>::max(), seed) ||
        !read.number("length", 0.0f, 30.0f, true, p.length, "a length in seconds") ||
        !read.number("volume", 0.0f, 1.0f, true, p.volume, "a peak level") ||
        !read.number("pitch", 0.25f, 4.0f, false, p.pitch, "a pitch multiplier") ||
        !read.integer("sample_rate", 8000, 96000, rate) || !read.integer("steps", 1, 16, steps) ||
        !read.integer("calls", 1, 8, calls) || !read.boolean("empty", p.empty) ||
        !read.number("pops", 0.0f, 200.0f, true, p.pops, "pops a second"))
        return nullptr;
    // The ranges checked above fit the narrower types, so these casts lose nothing.
    p.seed = static_cast<uint32_t>(seed);
    p.sample_rate = static_cast<int32_t>(rate);
    p.steps = static_cast<int32_t>(steps);
    p.calls = static_cast<int32_t>(calls);

    auto clip = std::make_shared<AudioClip>();
    clip->defer(p);
    return clip;
}

bool write_wav(const AudioClip& clip, const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    // WAV numbers are little-endian; writing them byte by byte gives the same file whatever the
    // machine's byte order.
    auto u32 = [&](uint32_t v) { const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(b, 1, 4, f); };
    auto u16 = [&](uint16_t v) { const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(b, 1, 2, f); };
    // The data size in bytes, at two bytes a sample.
    const uint32_t data = static_cast<uint32_t>(clip.samples().size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The size of what follows this field: 4 bytes for "WAVE", 8 + 16 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(clip.sample_rate));
    // Bytes a second: one channel of two bytes, so 44100 samples a second give 88200.
    u32(static_cast<uint32_t>(clip.sample_rate) * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data);
    // Clamping first keeps a loud sample from wrapping round in 16 bits. 1 becomes 32767, -1
    // becomes -32767 and 0.5 rounds to 16384.
    for (float s : clip.samples()) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    // Closing flushes what is still buffered, so a write error such as a full disk may only show
    // up here.
    const bool ok = std::fclose(f) == 0;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}

}  // namespace warren
