/*
 * Poses bones each frame from an Animator's parameters. Capturing resolves the rules into index
 * arrays: which bone each one moves and which parameter slots it reads. A late update then fills
 * the slots, turns each rule into a weight, sums the weighted offsets per bone and writes rest
 * pose plus sum. The index arrays run parallel to the rules, so they have to be rebuilt before a
 * frame that sees a different rule count.
 */
#include "engine/anim/pose_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"

namespace warren {

void PoseRule::reflect(Reflector& r) {
    r.field("bone", bone);
    r.field("mode", mode);
    r.field("parameter", parameter);
    r.field("values", values);
    r.field("low", low);
    r.field("high", high);
    r.field("position", position);
    r.field("rotation", rotation);
    r.field("frequency", frequency);
    r.field("speed_parameter", speed_parameter);
    r.state("weight", weight);
    r.state("phase", phase);
}

void PoseDriver::reflect(Reflector& r) {
    r.field("animator", animator);
    r.field("blend_time", blend_time);
    r.field("rules", rules);
    r.operation("restart", this, &PoseDriver::restart);
}

void PoseDriver::configuration_warnings(std::vector<std::string>& out) const {
    if (!animator && !get_component<Animator>())
        out.push_back("PoseDriver: no animator set and no Animator on this object; the poses stay at rest");
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i].bone) out.push_back(str("PoseDriver.rules[", i, "]: no bone set; the rule moves nothing"));
        if (rules[i].parameter.empty())
            out.push_back(str("PoseDriver.rules[", i, "]: no parameter named; the rule never applies"));
    }
}

void PoseDriver::start() {
    // An animator that is already set wins; the one on this object is only the fallback.
    if (!animator) animator = Ref<Animator>(get_component<Animator>());
    capture_rest();
}

void PoseDriver::on_enable() { snap_next_ = true; }

// Bones go back to rest here because late_update writes them as rest plus offsets and would
// otherwise leave the last pose standing. Bones that no longer exist are skipped.
void PoseDriver::on_disable() {
    for (auto& b : bones_)
        if (GameObject* o = b.bone.get()) {
            o->transform().set_local_position(b.rest_position);
            o->transform().set_local_rotation(b.rest_rotation);
        }
}

// Weights are not cleared here: the snap flag makes the next late_update set them straight to
// their targets instead of easing from the old ones.
void PoseDriver::restart() {
    for (auto& rule : rules) rule.phase = 0;
    on_disable();
    snap_next_ = true;
}

void PoseDriver::capture_rest() {
    bones_.clear();
    rule_bone_.assign(rules.size(), -1);
    for (size_t i = 0; i < rules.size(); ++i) {
        GameObject* o = rules[i].bone.get();
        if (!o) continue;
        // Rules that share a bone share one entry, so its rest pose is taken once and their
        // offsets add up. Two rules on the same bone, the first captured, both get index 0.
        auto it = std::find_if(bones_.begin(), bones_.end(), [&](const BonePose& b) { return b.bone.get() == o; });
        if (it == bones_.end()) {
            bones_.push_back({Ref<GameObject>(o), o->transform().local_position(), o->transform().local_rotation(), {}, {}});
            it = bones_.end() - 1;
        }
        // Stored as an index, not a pointer, since a later push_back may move the entries.
        rule_bone_[i] = static_cast<int32_t>(it - bones_.begin());
    }
    slots_.clear();
    rule_slot_.assign(rules.size(), -1);
    rule_speed_slot_.assign(rules.size(), -1);
    for (size_t i = 0; i < rules.size(); ++i) {
        const PoseRule& rule = rules[i];
        // Only range reads its parameter as a float; match and swing read an integer code. The
        // speed parameter below is a float in any case.
        rule_slot_[i] = slot_of(rule.parameter, rule.mode == PoseMode::range);
        if (rule.mode == PoseMode::swing && !rule.speed_parameter.empty()) rule_speed_slot_[i] = slot_of(rule.speed_parameter, true);
    }
    captured_ = true;
}

// The type is part of the key because an integer and a float of the same name are separate
// parameters. Adding a slot can move the others, so callers keep the returned index.
int32_t PoseDriver::slot_of(const std::string& name, bool is_float) {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].is_float == is_float && slots_[i].name == name) return static_cast<int32_t>(i);
    slots_.push_back({name, is_float, 0, 0, 0});
    return static_cast<int32_t>(slots_.size() - 1);
}

namespace {
// Where `name` is in an Animator's list: at `hint` still (the lists only grow
// as parameters are first set), else found again; the list's size if absent.
template <class P>
size_t find_at(const std::vector<P>& list, const std::string& name, size_t hint) {
    if (hint < list.size() && list[hint].name == name) return hint;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return list.size();
}
}  // namespace

void PoseDriver::read_slots(const Animator& ani) {
    // A parameter never set reads 0, as Animator::get_integer / get_float say.
    for (Slot& s : slots_) {
        if (s.is_float) {
            const auto& list = ani.floats();
            // The index found is the next frame's hint. For an absent name it is the list's size,
            // say 3, which is just where the parameter will sit if it is the next one added.
            s.index = find_at(list, s.name, s.index);
            s.value = s.index < list.size() ? list[s.index].value : 0.0f;
        } else {
            const auto& list = ani.integers();
            s.index = find_at(list, s.name, s.index);
            s.code = s.index < list.size() ? list[s.index].value : 0;
        }
    }
}

float PoseDriver::target_weight(const PoseRule& rule, const Slot& slot) const {
    if (rule.mode == PoseMode::range) {
        const float v = slot.value;
        // Equal ends would divide by zero, so the range becomes a step: weight 1 from that value
        // up, else 0.
        if (rule.high == rule.low) return v >= rule.high ? 1.0f : 0.0f;
        // With low -1 and high 1, a value of 0.5 gives 1.5 / 2 = 0.75. Low may exceed high to
        // reverse the mapping: from 1 down to 0, a value of 0.25 gives -0.75 / -1 = 0.75.
        return mathf::clamp01((v - rule.low) / (rule.high - rule.low));
    }
    if (rule.values.empty()) return 1.0f;
    return std::find(rule.values.begin(), rule.values.end(), slot.code) != rule.values.end() ? 1.0f : 0.0f;
}

void PoseDriver::late_update() {
    const Animator* ani = animator.get();
    if (!ani) {
        // One that was there and has been destroyed (a ragdoll's death takes
        // its controller away) leaves the bones where they are, quietly.
        if (animator.index() != 0) return;
        warn_once("no animator", "no Animator to read; the poses stay at rest");
        return;
    }
    // Must come before read_slots, which fills the slots built here, and before apply, which
    // indexes the arrays by rule.
    if (!captured_ || rule_bone_.size() != rules.size()) capture_rest();
    read_slots(*ani);
    bool snap = snap_next_;
    if (ani->restart_count() != seen_restarts_) {
        // The controller was switched off and on again: its motions start over.
        seen_restarts_ = ani->restart_count();
        for (auto& rule : rules) rule.phase = 0;
        snap = true;
    }
    // Cleared only once an Animator has been read, so a snap asked for while there is none stays
    // pending.
    snap_next_ = false;
    // The Animator's speed scales the time step itself, so it changes the easing of weights as
    // well as the swing cycles.
    apply(time().delta() * ani->speed, snap);
}

void PoseDriver::apply(float dt, bool snap) {
    // The share of a full blend covered this frame: with blend_time 0.12 and dt 0.03 it is 0.25,
    // so a weight goes from 0 to 1 in four frames. A blend_time of 0 or less gives 1, a full
    // change at once.
    const float blend_step = blend_time > 0 ? dt / blend_time : 1.0f;
    for (auto& b : bones_) b.position_sum = b.rotation_sum = Vector3::zero();

    for (size_t i = 0; i < rules.size(); ++i) {
        PoseRule& rule = rules[i];
        const float target = target_weight(rule, slots_[static_cast<size_t>(rule_slot_[i])]);
        if (rule.mode == PoseMode::range || snap)
            rule.weight = target;
        else
            rule.weight = mathf::move_towards(rule.weight, target, std::fabs(blend_step));
        float amount = rule.weight;
        if (rule.mode == PoseMode::swing) {
            const int32_t speed = rule_speed_slot_[i];
            const float rate = speed < 0 ? 1.0f : slots_[static_cast<size_t>(speed)].value;
            // Negative rates wrap as well: from phase 0, frequency 2, rate -1 and dt 0.1 give
            // -0.2, and subtracting the floor of -1 leaves 0.8.
            rule.phase += rule.frequency * rate * dt;
            rule.phase -= std::floor(rule.phase);  // keep it in [0, 1) so it never loses precision
            // An infinite phase turns into NaN when its floor is subtracted, so this test after
            // the wrap catches both and keeps them out of the bone's transform.
            if (!std::isfinite(rule.phase)) rule.phase = 0;
            amount *= std::sin(2.0f * k_pi * rule.phase);
        }
        const int32_t bi = rule_bone_[i];
        // Skipping adds nothing to the sums, but the bone is still written below, which is how it
        // returns to rest once its rules fade out.
        if (bi < 0 || amount == 0.0f) continue;
        bones_[static_cast<size_t>(bi)].position_sum += rule.position * amount;
        bones_[static_cast<size_t>(bi)].rotation_sum += rule.rotation * amount;
    }

    for (auto& b : bones_) {
        GameObject* o = b.bone.get();
        if (!o) continue;
        // Built from the stored rest pose, not the current transform, so offsets do not pile up
        // from frame to frame.
        o->transform().set_local_pose(b.rest_position + b.position_sum, b.rest_rotation * Quaternion::euler(b.rotation_sum));
    }
}

}  // namespace warren
