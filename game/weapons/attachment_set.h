#pragma once
// The attachment parts a rifle can carry, one value per part, in catalogue
// order. The rifle keeps a part object and a fitted flag for each, the
// player's pickup catalogue a pickup template for each; the part names are
// written once, here.
//
// In level files the parts stay flat fields of their owner, named after the
// part with the owner's suffix ("scope_b_bool"); the second suppressor goes
// by the owner's own name ("suppressor_mac10" on the rifle,
// "suppressor_clustersub" among the pickups).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/scene/reflect.h"

namespace warren {

#define WARREN_ATTACHMENT_PARTS(X)                                             \
    X(lamp_a) X(lamp_laser_a) X(lamp_laser_b) X(laser_a)                       \
    X(red_dot_a) X(red_dot_b) X(red_dot_c) X(red_dot_d) X(red_dot_e)           \
    X(scope_a) X(scope_b) X(scope_c)                                           \
    X(suppressor_a) X(suppressor_b) X(suppressor_c) X(suppressor_d)

#define WARREN_ATTACHMENT_COUNT(name) +1
inline constexpr size_t k_attachment_count = 0 WARREN_ATTACHMENT_PARTS(WARREN_ATTACHMENT_COUNT);
#undef WARREN_ATTACHMENT_COUNT

// The catalogue names of the parts, in order: what a pickup's ID and a drop name.
#define WARREN_ATTACHMENT_NAME(name) #name,
inline constexpr std::array<const char*, k_attachment_count> k_attachment_names = {
    WARREN_ATTACHMENT_PARTS(WARREN_ATTACHMENT_NAME)};
#undef WARREN_ATTACHMENT_NAME

template <class T>
struct attachment_set {
#define WARREN_ATTACHMENT_MEMBER(name) T name{};
    WARREN_ATTACHMENT_PARTS(WARREN_ATTACHMENT_MEMBER)
#undef WARREN_ATTACHMENT_MEMBER

    // Every part in catalogue order, beside k_attachment_names.
    static constexpr std::array<T attachment_set::*, k_attachment_count> members() {
#define WARREN_ATTACHMENT_POINTER(name) &attachment_set::name,
        return {WARREN_ATTACHMENT_PARTS(WARREN_ATTACHMENT_POINTER)};
#undef WARREN_ATTACHMENT_POINTER
    }
};

// The level keys of one owner's set: every part's name followed by `suffix`,
// the second suppressor under `second_suppressor` followed by the same.
// Keep one for the program's life (a static): reflection hands the names on.
class attachment_keys {
public:
    attachment_keys(std::string_view suffix, std::string_view second_suppressor);
    const char* operator[](size_t i) const { return keys_[i].c_str(); }

private:
    std::array<std::string, k_attachment_count> keys_;
};

// Declares the set as flat designer fields of its owner, in catalogue order.
template <class T>
void reflect_attachment_set(Reflector& r, attachment_set<T>& set, const attachment_keys& keys) {
    const auto members = attachment_set<T>::members();
    for (size_t i = 0; i < members.size(); ++i) r.field(keys[i], set.*members[i]);
}

}  // namespace warren
