#pragma once
// A physics component turning down a value it was handed (a NaN, a size out of
// range) logs one error naming the object and the component,
//   "<path>: <Type> refused <what...>",
// and keeps the value it had. The message is only built when it is needed:
//
//   if (refuse(*this, r >= 0, "radius ", r)) return;

#include <string>

#include "engine/core/field_rule.h"
#include "engine/core/log.h"
#include "engine/scene/component.h"

namespace warren {

void report_refusal(const Component& c, const std::string& what);
// "<path>: <Type>.<name> is <was>; using <now>"
void report_held(const Component& c, const char* name, const std::string& was, const std::string& now);

// True (and the error logged) when !ok.
template <class... A>
bool refuse(const Component& c, bool ok, const A&... what) {
    if (ok) return false;
    report_refusal(c, str(what...));
    return true;
}

// A setter's value under its field's rule (the one its reflect declares):
// true, and the error logged, when the rule would not keep it as given.
//
//   if (refuse(*this, k_skin_width_rule, "skin_width", m)) return;
template <class T>
bool refuse(const Component& c, const FieldRule& rule, const char* name, T v) {
    if (rule.takes(static_cast<double>(v))) return false;
    report_refusal(c, str(name, " ", v, " (", rule.describe_taken(), ")"));
    return true;
}

// A field that did not come through its setter (code writing it through
// reflection) put under its rule once, when the component is enabled: a
// value the rule refuses becomes `fallback`, one it clamps its bound, each
// with the one error "<path>: <Type>.<name> is <v>; using <taken>".
template <class T>
void hold_to_rule(const Component& c, const FieldRule& rule, T& v, T fallback, const char* name) {
    const T taken = rule.apply(v, fallback);
    if (taken == v) return;
    report_held(c, name, str(v), str(taken));
    v = taken;
}

}  // namespace warren
