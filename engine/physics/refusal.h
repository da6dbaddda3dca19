#pragma once
// A physics component turning down a value it was handed (a NaN, a size out of
// range) logs one error naming the object and the component,
//   "<path>: <Type> refused <what...>",
// and keeps the value it had. The message is only built when it is needed:
//
//   if (refuse(*this, r >= 0, "radius ", r)) return;

#include <string>

#include "engine/core/log.h"
#include "engine/scene/component.h"

namespace warren {

void report_refusal(const Component& c, const std::string& what);

// True (and the error logged) when !ok.
template <class... A>
bool refuse(const Component& c, bool ok, const A&... what) {
    if (ok) return false;
    report_refusal(c, str(what...));
    return true;
}

}  // namespace warren
