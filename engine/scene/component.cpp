#include "engine/scene/component.h"

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }
Scene& Component::scene() const { return owner_->scene(); }
const Clock& Component::time() const { return owner_->scene().time(); }
Random& Component::random() const { return owner_->scene().random(); }

void Component::warn(std::string_view text) const {
    Log::warning(str(owner_->path(), ": ", type_name(), ": ", text));
}

void Component::set_enabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    Scene& s = scene();
    if (!e && live_) s.component_lost_live(*this);
    else if (e && !live_ && awoken_ && owner_->active_in_hierarchy() && !destroying_) s.component_became_live(*this);
}

SequenceHandle Component::start_sequence(Sequence seq) {
    // An inactive component starts nothing, nor one whose destruction has
    // said its farewells: their sequences would die at once anyway. One
    // destroyed earlier in the frame still runs the first step; what waits
    // past the end of the frame dies with it.
    if (farewelled_ || !owner_->active_in_hierarchy()) return {};
    return scene().sequences().start(*this, std::move(seq));
}

void Component::stop_sequence(SequenceHandle h) { scene().sequences().stop(h); }
void Component::stop_all_sequences() { scene().sequences().stop_all(*this); }
bool Component::is_running(SequenceHandle h) const { return scene().sequences().is_running(h); }

namespace {
Sequence delayed_call(std::function<void()> fn, float seconds) {
    co_await wait_seconds(seconds);
    fn();
}
}  // namespace

SequenceHandle Component::invoke(std::function<void()> fn, float seconds) {
    return start_sequence(delayed_call(std::move(fn), seconds));
}

SequenceHandle Component::invoke(std::string_view operation, float seconds) {
    const Operation* op = find_operation(*this, operation);
    if (!op || !op->args.empty()) {
        warn_once({"no operation to call later", WarnKey(operation).value()}, "no operation ", operation, "() to call later");
        return {};
    }
    if (farewelled_ || !owner_->active_in_hierarchy()) return {};  // like start_sequence
    // The operation belongs to the component's type, so it stays right for as
    // long as the call can be due: the call dies with the component's sequences.
    return scene().sequences().call_later(*this, *op, seconds);
}

}  // namespace warren
