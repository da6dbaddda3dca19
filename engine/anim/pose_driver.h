#pragma once
// Procedural poses: turns an Animator's parameters into local offsets of
// named objects (bones), eased over time. Each rule moves one bone:
//
//   match  while the integer `parameter` holds one of `values` (any value
//          when the list is empty), the bone moves by `position` / `rotation`;
//          the weight eases in and out over the driver's `blend_time`
//   swing  the same gate, but the offset swings as sin(2π·phase): the phase
//          advances by `frequency` × the float `speed_parameter` per second,
//          so a negative speed plays the cycle backwards (walking back)
//   range  the float `parameter` mapped from [low, high] to weight [0, 1],
//          applied at once (a bolt that follows its parameter)
//
// A bone's pose is its rest pose (taken when the driver starts) plus the sum
// of its rules' weighted offsets: positions add in the parent's space, Euler
// offsets add and turn the bone after its rest rotation. Runs in late_update,
// after the frame's updates and sequences have set the parameters. Once its
// Animator is destroyed the driver stops moving the bones and leaves them
// where they are (to physics, say).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class GameObject;

enum class PoseMode : uint8_t { match, swing, range };
template <>
struct EnumNames<PoseMode> {
    static std::vector<std::string> names() { return {"match", "swing", "range"}; }
};

struct PoseRule {
    static constexpr const char* type_label = "pose rule";
    Ref<GameObject> bone;
    PoseMode mode = PoseMode::match;
    std::string parameter;        // match, swing: an integer; range: a float
    std::vector<int32_t> values;  // match, swing: codes that turn the rule on; empty: always on
    float low = -1, high = 1;     // range: parameter values for weight 0 and 1
    Vector3 position;             // metres, at full weight
    Vector3 rotation;             // Euler degrees, at full weight
    float frequency = 1;          // swing: cycles per second at speed 1
    std::string speed_parameter;  // swing: float parameter scaling the frequency; "" = 1
    float weight = 0;             // state: current blend weight
    float phase = 0;              // state: swing cycle position, in cycles [0, 1)

    void reflect(Reflector& r);
};

class PoseDriver : public Component {
    WARREN_COMPONENT(PoseDriver)
public:
    Ref<Animator> animator;       // none: the Animator on this object
    float blend_time = 0.12f;     // seconds for a match or swing rule to ease fully in or out
    std::vector<PoseRule> rules;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void on_enable() override;
    void on_disable() override;
    void late_update() override;

    // Puts every bone back at its rest pose and starts every cycle over.
    void restart();

private:
    struct BonePose {
        Ref<GameObject> bone;
        Vector3 rest_position;
        Quaternion rest_rotation;
        Vector3 position_sum;
        Vector3 rotation_sum;
    };
    // The parameters the rules read, each once: a rule names its parameter
    // and speed by slot, and a frame reads each slot from the Animator once
    // (a bunny's two dozen rules read four parameters).
    struct Slot {
        std::string name;
        bool is_float = false;
        size_t index = 0;    // where the Animator last had it (checked by name)
        int32_t code = 0;    // this frame's value
        float value = 0;
    };
    void capture_rest();
    int32_t slot_of(const std::string& name, bool is_float);
    void read_slots(const Animator& ani);
    void apply(float dt, bool snap);
    float target_weight(const PoseRule& rule, const Slot& slot) const;

    std::vector<BonePose> bones_;
    std::vector<int32_t> rule_bone_;  // index into bones_ per rule, -1 for none
    std::vector<Slot> slots_;
    std::vector<int32_t> rule_slot_, rule_speed_slot_;  // per rule; -1: none (a speed of 1)
    uint32_t seen_restarts_ = 0;
    bool captured_ = false;
    bool snap_next_ = true;
};

}  // namespace warren
