#pragma once
// A lifetime: the object destroys itself, and with `multipy_timer` the
// objects of `to_destory` too, a whole number of seconds after it starts.
// `ticks` is read once, when the object starts (before its first frame), so
// code that makes a copy may set it in between: hundredths of a second, of
// which only whole seconds count (250 lives 2 s, 99 or less ends at the end
// of the frame in which the object starts).

#include <cstdint>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class timer_destroy : public Component {
    WARREN_COMPONENT(timer_destroy)
public:
    int32_t ticks = 0;
    std::vector<Ref<GameObject>> to_destory;
    bool multipy_timer = false;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    // A timer whose object was switched off and on again goes on counting
    // from where it was: the time it set at its start still holds.
    void on_enable() override;

    // Seconds of scaled time the object lives, as `ticks` gives it.
    static int32_t lifetime_seconds(int32_t ticks) { return ticks / 100; }

private:
    Sequence countdown(float seconds);
    void arm(float seconds);
    void expire();

    double expires_at_ = 0;  // scaled clock time
    SequenceHandle countdown_;
    bool armed_ = false;
};

}  // namespace warren
