/*
 * Keeps named parameters in three flat lists, one per type, and finds them by comparing names in
 * order. The setters share one update-or-append helper; the getters and the has-checks share the
 * lookup, so a missing name yields a default instead of a new entry. Separately, each enabling
 * raises a counter that readers compare with the value they last saw.
 */
#include "engine/anim/animator.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"

namespace warren {

namespace {

// Parameter lists are short (a handful per controller): a linear walk over
// contiguous names beats a map and allocates nothing once a name exists.
template <class P>
P* find_in(std::vector<P>& list, std::string_view name) {
    for (auto& p : list)
        if (p.name == name) return &p;
    return nullptr;
}
template <class P>
const P* find_in(const std::vector<P>& list, std::string_view name) {
    for (const auto& p : list)
        if (p.name == name) return &p;
    return nullptr;
}
// Entries are overwritten in place or appended, so an existing parameter keeps its index. The name
// is copied into the entry because a string_view does not own its text.
template <class P, class V>
void set_in(std::vector<P>& list, std::string_view name, V value) {
    if (P* p = find_in(list, name)) {
        p->value = value;
        return;
    }
    P made;
    made.name = std::string(name);
    made.value = value;
    list.push_back(std::move(made));
}

}  // namespace

void Animator::reflect(Reflector& r) {
    r.field("speed", speed);
    r.state("integers", integers_);
    r.state("floats", floats_);
    r.state("bools", bools_);
}

void Animator::on_enable() { ++restarts_; }

void Animator::set_integer(std::string_view name, int32_t value) { set_in(integers_, name, value); }

void Animator::set_float(std::string_view name, float value) {
    // Refused before the lookup, so a bad first value creates no entry and has_float stays false.
    if (!std::isfinite(value)) {
        warn_once("non-finite float", "float parameter \"", name, "\" was given a value that is not a number; kept the old value");
        return;
    }
    set_in(floats_, name, value);
}

void Animator::set_bool(std::string_view name, bool value) { set_in(bools_, name, value); }

int32_t Animator::get_integer(std::string_view name) const {
    const auto* p = find_in(integers_, name);
    return p ? p->value : 0;
}
float Animator::get_float(std::string_view name) const {
    const auto* p = find_in(floats_, name);
    return p ? p->value : 0.0f;
}
bool Animator::get_bool(std::string_view name) const {
    const auto* p = find_in(bools_, name);
    return p ? p->value : false;
}
// Tells a parameter set to 0 from one never set, which get_integer reports alike.
bool Animator::has_integer(std::string_view name) const { return find_in(integers_, name) != nullptr; }
bool Animator::has_float(std::string_view name) const { return find_in(floats_, name) != nullptr; }
bool Animator::has_bool(std::string_view name) const { return find_in(bools_, name) != nullptr; }

}  // namespace warren
