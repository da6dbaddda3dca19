#pragma once
// The attachment parts a firearm can carry, one value per part, in catalogue
// order. Each firearm keeps a part object and a fitted flag per part it
// carries (the rifle all of them, the pistol some), the player's pickup
// catalogue a pickup template for each; the part names are written once,
// here. Each firearm fits parts by its own table of attachment rows.
//
// In level files the parts stay flat fields of their owner, named after the
// part with the owner's suffix ("scope_b_bool"); the second suppressor goes
// by the owner's own name ("suppressor_mac10" on the rifle,
// "suppressor_clustersub" among the pickups).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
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

// The catalogue index of a part by its name, at compile time: a name that is
// no part reaches the call below, which no constant evaluation may make, and
// the build stops there.
inline void no_such_attachment_part() {}
consteval size_t attachment_part(std::string_view name) {
    for (size_t i = 0; i < k_attachment_count; ++i)
        if (name == k_attachment_names[i]) return i;
    no_such_attachment_part();
    return k_attachment_count;
}
// The same at run time: none for a name that is no part.
constexpr std::optional<size_t> find_attachment_part(std::string_view name) {
    for (size_t i = 0; i < k_attachment_count; ++i)
        if (name == k_attachment_names[i]) return i;
    return std::nullopt;
}

// The parts a weapon took off while fitting another, in the order it took
// them off, for the bearer to lay down as pickups. Room for every part, so
// nothing is allocated.
class dropped_parts {
public:
    void push(size_t part) {
        if (count_ < parts_.size()) parts_[count_++] = part;
    }
    std::span<const size_t> parts() const { return {parts_.data(), count_}; }

private:
    std::array<size_t, k_attachment_count> parts_{};
    size_t count_ = 0;
};

// One row of a weapon's attachment table. A part picked that is one of
// `picks` is fitted; the row drops and clears each part of `drops` that is
// fitted, in that order, and sets the picked part's flag, before that
// exchange when `fitted_first` (so a part already fitted is used up, not
// dropped, when `drops` holds it) or after it otherwise; then it raises the
// weapon's `mount` flag, if the row has one.
template <class W>
struct attachment_row {
    std::span<const size_t> picks;
    std::span<const size_t> drops;
    bool fitted_first = false;
    bool W::*mount = nullptr;
};

// Fits `part` on `weapon` by the first of `rows` that picks it, then lets the
// weapon show what is fitted (change_equipment). False, and nothing changed,
// when no row picks it.
template <class W>
bool fit_by_rows(W& weapon, std::span<const attachment_row<W>> rows, std::string_view part, dropped_parts& dropped) {
    const std::optional<size_t> picked = find_attachment_part(part);
    if (!picked) return false;
    const auto flags = attachment_set<bool>::members();
    for (const attachment_row<W>& row : rows) {
        bool takes = false;
        for (size_t p : row.picks) takes = takes || p == *picked;
        if (!takes) continue;
        bool& fitted = weapon.fitted.*flags[*picked];
        if (row.fitted_first) fitted = true;
        for (size_t d : row.drops) {
            bool& on = weapon.fitted.*flags[d];
            if (!on) continue;
            dropped.push(d);
            on = false;
        }
        fitted = true;
        if (row.mount) weapon.*row.mount = true;
        weapon.change_equipment();
        return true;
    }
    return false;
}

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
// The same for an owner that carries only some parts, in the order given.
template <class T>
void reflect_attachment_parts(Reflector& r, attachment_set<T>& set, const attachment_keys& keys,
                              std::span<const size_t> parts) {
    const auto members = attachment_set<T>::members();
    for (size_t i : parts) r.field(keys[i], set.*members[i]);
}

}  // namespace warren
