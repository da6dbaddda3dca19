#pragma once
// An animation controller: named integer, float and bool parameters that
// game code sets and pose drivers (pose_driver.h) read. Parameters are made
// on first set; reading one that was never set gives 0 (or false). Each kind
// has its own names, so an int "legs" and a float "legs" are two parameters.
//
//   ani->set_integer("legs", 3);
//   ani->set_float("legs_speed", -1.0f);
//
// The values are reflected as state, so dumps and tests read them back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

struct AnimatorInteger {
    static constexpr const char* type_label = "integer parameter";
    std::string name;
    int32_t value = 0;
    void reflect(Reflector& r) { r.field("name", name); r.field("value", value); }
};
struct AnimatorFloat {
    static constexpr const char* type_label = "float parameter";
    std::string name;
    float value = 0;
    void reflect(Reflector& r) { r.field("name", name); r.field("value", value); }
};
struct AnimatorBool {
    static constexpr const char* type_label = "bool parameter";
    std::string name;
    bool value = false;
    void reflect(Reflector& r) { r.field("name", name); r.field("value", value); }
};

class Animator : public Component {
    WARREN_COMPONENT(Animator)
public:
    static constexpr bool unique_per_object = true;  // the object's one set of parameters
    // Playback speed of every pose driven from this controller (1 = normal).
    float speed = 1.0f;

    void reflect(Reflector& r) override;
    void on_enable() override;

    void set_integer(std::string_view name, int32_t value);
    void set_float(std::string_view name, float value);  // a NaN or infinity is refused with a message
    void set_bool(std::string_view name, bool value);
    int32_t get_integer(std::string_view name) const;
    float get_float(std::string_view name) const;
    bool get_bool(std::string_view name) const;
    bool has_integer(std::string_view name) const;
    bool has_float(std::string_view name) const;
    bool has_bool(std::string_view name) const;

    const std::vector<AnimatorInteger>& integers() const { return integers_; }
    const std::vector<AnimatorFloat>& floats() const { return floats_; }
    const std::vector<AnimatorBool>& bools() const { return bools_; }

    // Counts the times the controller became active. Deactivating and
    // reactivating its object restarts the motions: pose drivers compare this
    // with what they saw and start their cycles over.
    uint32_t restart_count() const { return restarts_; }

private:
    std::vector<AnimatorInteger> integers_;
    std::vector<AnimatorFloat> floats_;
    std::vector<AnimatorBool> bools_;
    uint32_t restarts_ = 0;
};

}  // namespace warren
