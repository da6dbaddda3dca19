/*
 * Turns keys into text and back through one table expanded from WARREN_KEYS, in which a key's
 * number is its index.
 */
#include "engine/input/keys.h"

#include <cctype>

namespace warren {

namespace {

constexpr const char* k_names[] = {
#define WARREN_KEY_NAME(e, n) n,
    WARREN_KEYS(WARREN_KEY_NAME)
#undef WARREN_KEY_NAME
};
static_assert(sizeof(k_names) / sizeof(k_names[0]) == k_key_count);

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

Key key_from_name(std::string_view name) {
    // Key::none is not a name a script may use.
    for (int i = 1; i < k_key_count; ++i)
        if (name == k_names[i]) return static_cast<Key>(i);
    return Key::none;
}

const char* key_name(Key k) {
    const int i = static_cast<int>(k);
    return i >= 0 && i < k_key_count ? k_names[i] : k_names[0];
}

// Relies on mouse0 to mouse4 being neighbours in WARREN_KEYS: button 2 gives mouse0 + 2, which is
// mouse2.
Key mouse_button_key(int button) {
    if (button < 0 || button >= k_mouse_button_count) return Key::none;
    return static_cast<Key>(static_cast<int>(Key::mouse0) + button);
}

std::string key_name_hint(std::string_view name) {
    for (int i = 1; i < k_key_count; ++i)
        if (same_ignoring_case(name, k_names[i])) return std::string(" (did you mean \"") + k_names[i] + "\"?)";
    // A bare digit matches no key name in any case, so "5" is answered with Alpha5.
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
        return std::string(" (did you mean \"Alpha") + name[0] + "\"?)";
    return {};
}

// The list starts with "None", which key_from_name skips, so a name's position here equals its
// enum value.
std::vector<std::string> EnumNames<Key>::names() { return {std::begin(k_names), std::end(k_names)}; }

}  // namespace warren
