#include "game/destruction/timer_destroy.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace warren {

void timer_destroy::reflect(Reflector& r) {
    r.field("ticks", ticks).at_least(0).why("the object goes at the end of the frame it starts in");
    r.field("to_destory", to_destory);
    r.field("multipy_timer", multipy_timer);
}

void timer_destroy::configuration_warnings(std::vector<std::string>& out) const {
    if (!multipy_timer) return;
    for (size_t i = 0; i < to_destory.size(); ++i)
        if (!to_destory[i]) out.push_back(str("to_destory[", i, "] is empty; there is nothing there to destroy"));
}

void timer_destroy::start() {
    armed_ = true;
    const int32_t seconds = lifetime_seconds(ticks);
    expires_at_ = time().time() + (seconds > 0 ? seconds : 0);
    arm(static_cast<float>(seconds));
}

void timer_destroy::on_enable() {
    if (!armed_) return;  // the first activation: start() sets the time
    arm(static_cast<float>(expires_at_ - time().time()));
}

void timer_destroy::arm(float seconds) {
    // Destruction takes effect at the end of the frame, so a lifetime of 0
    // ends in the frame the object starts in; a wait would end a frame later.
    if (seconds <= 0) {
        expire();
        return;
    }
    stop_sequence(countdown_);  // a component switched off and on keeps its sequence
    countdown_ = start_sequence(countdown(seconds));
}

Sequence timer_destroy::countdown(float seconds) {
    co_await wait_seconds(seconds);
    expire();
}

void timer_destroy::expire() {
    scene().destroy(game_object());
    if (!multipy_timer) return;
    for (const Ref<GameObject>& r : to_destory)
        if (GameObject* o = r.get()) scene().destroy(*o);
}

}  // namespace warren
