/*
 * Writes the pointer's lock mode and visibility into the scene's shared InputState. Enabling
 * applies the two fields; the operations change that state but not the fields, so enabling again
 * brings the fields' values back.
 */
#include "engine/ui/ui_cursor.h"

#include "engine/input/input_system.h"
#include "engine/scene/reflect.h"

namespace warren {

void UICursor::lock() {
    InputState& in = Input::of(*this);
    in.set_cursor_lock(CursorLock::locked);
    in.set_cursor_visible(false);
}

// Visibility is left as it was: after lock() the pointer stays hidden until show() or release().
void UICursor::confine() { Input::of(*this).set_cursor_lock(CursorLock::confined); }

void UICursor::release() {
    InputState& in = Input::of(*this);
    in.set_cursor_lock(CursorLock::none);
    in.set_cursor_visible(true);
}

void UICursor::hide() { Input::of(*this).set_cursor_visible(false); }
void UICursor::show() { Input::of(*this).set_cursor_visible(true); }

void UICursor::on_enable() {
    InputState& in = Input::of(*this);
    in.set_cursor_lock(lock_mode);
    in.set_cursor_visible(visible);
}

void UICursor::reflect(Reflector& r) {
    r.field("visible", visible);
    r.field("lock", lock_mode);
    r.operation("lock", this, &UICursor::lock);
    r.operation("confine", this, &UICursor::confine);
    r.operation("release", this, &UICursor::release);
    r.operation("hide", this, &UICursor::hide);
    r.operation("show", this, &UICursor::show);
}

}  // namespace warren
