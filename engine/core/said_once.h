#pragma once
// What has been said already. A fault met every frame (a missing camera, a
// value out of range) is said the first time only; each message is known by
// a key, a name and, where one kind of message comes for several things, a
// number (an axis, a pool, a part). Keys are hashed, so asking builds no
// string, and once the set holds a key asking again allocates nothing.
//
//   if (said_.first({"no camera"})) Log::warning(...);
//   said_.warn({"axis", axis}, "input: axis ", name, " is held at ", v);
//
// Components say theirs through Component::warn_once, which names the
// object and the component. A system keeps a SaidOnce of its own and says
// through warn, its own name first ("audio: ", "input: ").

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/ref.h"

namespace warren {

class WarnKey {
public:
    constexpr WarnKey(const char* name) : value_(hash(name, 0)) {}
    constexpr WarnKey(std::string_view name) : value_(hash(name, 0)) {}
    // The number may be any integer or enumerator (an axis, a pool, a part).
    template <class I>
        requires std::is_integral_v<I> || std::is_enum_v<I>
    constexpr WarnKey(std::string_view name, I index) : value_(hash(name, static_cast<uint64_t>(index))) {}
    // For one object or component (a hit object, a pickup): its handle, which
    // no later one shares.
    WarnKey(std::string_view name, const Handled& thing)
        : WarnKey(name, uint64_t{thing.handle_generation()} << 32 | thing.handle_index()) {}
    constexpr uint64_t value() const { return value_; }
    friend constexpr bool operator==(WarnKey, WarnKey) = default;

private:
    // FNV-1a over the name, then the number's bytes.
    static constexpr uint64_t hash(std::string_view name, uint64_t index) {
        uint64_t h = 14695981039346656037ull;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        for (int i = 0; i < 8; ++i) h = (h ^ ((index >> (8 * i)) & 0xff)) * 1099511628211ull;
        return h;
    }
    uint64_t value_;
};

class SaidOnce {
public:
    // True the first time `key` is asked about, which marks it said.
    bool first(WarnKey key) {
        if (said(key)) return false;
        mark(key);
        return true;
    }
    bool said(WarnKey key) const;
    // Said without a message here: the load's warnings said it where the file is named.
    void mark(WarnKey key);
    // May be said again: the fault went away and can come back.
    void forget(WarnKey key);

    // The text as a warning, the first time `key` comes; it is only formed then.
    template <class... A>
    void warn(WarnKey key, const A&... text) {
        if (first(key)) Log::warning(str(text...));
    }

private:
    // Made with the first key, so a thing that never complains carries one pointer.
    std::unique_ptr<std::vector<uint64_t>> keys_;
};

}  // namespace warren
