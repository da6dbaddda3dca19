#pragma once
// Keys by name. The window maps its device's key codes to these; scripts,
// level data and bindings name them as text ("W", "LeftShift", "Mouse0").
// Mouse buttons are keys too (Mouse0 left, Mouse1 right, Mouse2 middle,
// Mouse3 and Mouse4 the side buttons), so they share one held/down/up table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/reflect.h"

namespace warren {

// X(enumerator, name in scripts and level data)
#define WARREN_KEYS(X)                                                                          \
    X(none, "None")                                                                             \
    X(a, "A") X(b, "B") X(c, "C") X(d, "D") X(e, "E") X(f, "F") X(g, "G") X(h, "H") X(i, "I")   \
    X(j, "J") X(k, "K") X(l, "L") X(m, "M") X(n, "N") X(o, "O") X(p, "P") X(q, "Q") X(r, "R")   \
    X(s, "S") X(t, "T") X(u, "U") X(v, "V") X(w, "W") X(x, "X") X(y, "Y") X(z, "Z")             \
    X(alpha0, "Alpha0") X(alpha1, "Alpha1") X(alpha2, "Alpha2") X(alpha3, "Alpha3")             \
    X(alpha4, "Alpha4") X(alpha5, "Alpha5") X(alpha6, "Alpha6") X(alpha7, "Alpha7")             \
    X(alpha8, "Alpha8") X(alpha9, "Alpha9")                                                     \
    X(f1, "F1") X(f2, "F2") X(f3, "F3") X(f4, "F4") X(f5, "F5") X(f6, "F6")                     \
    X(f7, "F7") X(f8, "F8") X(f9, "F9") X(f10, "F10") X(f11, "F11") X(f12, "F12")               \
    X(space, "Space") X(return_key, "Return") X(escape, "Escape") X(tab, "Tab")                 \
    X(backspace, "Backspace") X(delete_key, "Delete") X(insert, "Insert") X(home, "Home")       \
    X(end, "End") X(page_up, "PageUp") X(page_down, "PageDown")                                 \
    X(up_arrow, "UpArrow") X(down_arrow, "DownArrow") X(left_arrow, "LeftArrow")                \
    X(right_arrow, "RightArrow")                                                                \
    X(left_shift, "LeftShift") X(right_shift, "RightShift") X(left_control, "LeftControl")      \
    X(right_control, "RightControl") X(left_alt, "LeftAlt") X(right_alt, "RightAlt")            \
    X(caps_lock, "CapsLock")                                                                    \
    X(minus, "Minus") X(equals, "Equals") X(left_bracket, "LeftBracket")                        \
    X(right_bracket, "RightBracket") X(semicolon, "Semicolon") X(quote, "Quote")                \
    X(comma, "Comma") X(period, "Period") X(slash, "Slash") X(backslash, "Backslash")           \
    X(back_quote, "BackQuote")                                                                  \
    X(keypad0, "Keypad0") X(keypad1, "Keypad1") X(keypad2, "Keypad2") X(keypad3, "Keypad3")    \
    X(keypad4, "Keypad4") X(keypad5, "Keypad5") X(keypad6, "Keypad6") X(keypad7, "Keypad7")    \
    X(keypad8, "Keypad8") X(keypad9, "Keypad9") X(keypad_enter, "KeypadEnter")                 \
    X(keypad_plus, "KeypadPlus") X(keypad_minus, "KeypadMinus")                                 \
    X(keypad_multiply, "KeypadMultiply") X(keypad_divide, "KeypadDivide")                       \
    X(keypad_period, "KeypadPeriod")                                                            \
    X(mouse0, "Mouse0") X(mouse1, "Mouse1") X(mouse2, "Mouse2") X(mouse3, "Mouse3")             \
    X(mouse4, "Mouse4")

enum class Key : uint8_t {
#define WARREN_KEY_ENUM(e, n) e,
    WARREN_KEYS(WARREN_KEY_ENUM)
#undef WARREN_KEY_ENUM
    count
};

inline constexpr int k_key_count = static_cast<int>(Key::count);
inline constexpr int k_mouse_button_count = 5;

// "LeftShift" -> Key::left_shift; Key::none for a name that is not a key.
// Names are compared exactly ("W", not "w").
Key key_from_name(std::string_view name);
// The name scripts use; "None" for Key::none or a value out of range.
const char* key_name(Key k);
// Mouse button 0..4 as a key; Key::none for other numbers.
Key mouse_button_key(int button);
// For a message about a misspelt name: ` (did you mean "LeftShift"?)`, or "".
std::string key_name_hint(std::string_view name);

// Keys as level-data fields: {"jump_key": "Space"}.
template <>
struct EnumNames<Key> {
    static std::vector<std::string> names();
};

}  // namespace warren
