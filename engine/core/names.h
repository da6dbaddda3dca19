#pragma once
// Near-miss names for messages: "unknown component Rigidbody (did you mean
// "RigidBody"?)". Case is ignored when comparing.

#include <string>
#include <string_view>
#include <vector>

namespace warren {

// Levenshtein distance, ignoring case.
size_t edit_distance(std::string_view a, std::string_view b);
// The candidate nearest to `name` if it is near enough to be a slip, else "".
std::string closest_name(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace warren
