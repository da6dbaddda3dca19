/*
 * Lays bullet holes on surfaces from a ring of copies built at start, and ages, moves and hides
 * them each frame. mark fills the next slot and ties it to the object hit; late_update then works
 * through the slots in use until a hole's time is up or its surface goes. A slot whose `on` is
 * empty is idle, and both sides rely on that. With no usable template or a pool of 0 the ring
 * stays empty and mark does nothing.
 */
#include "game/hits/bullet_holes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The hole's turn about its normal: the golden angle per slot, so holes side
// by side never look stamped.
constexpr float k_spin_per_slot = 137.5f;

// A Decal on the object itself wins over one below it; null when there is neither. start searches
// the template and its copies the same way.
Decal* decal_of(const GameObject& o) {
    if (Decal* d = o.get_component<Decal>()) return d;
    return o.get_component_in_children<Decal>(true);
}

}  // namespace

void bullet_holes::reflect(Reflector& r) {
    r.field("hole", hole);
    r.field("pool_size", pool_size).range(0, 256).why("it is held there");
    r.field("fade_after", fade_after).at_least(0).unit("s").why("the holes fade at once");
    r.field("fade_time", fade_time).at_least(0).unit("s").why("the holes go without fading");
    r.state("next_hole", next_hole);
}

void bullet_holes::configuration_warnings(std::vector<std::string>& out) const {
    const GameObject* h = hole.get();
    if (!h) {
        out.push_back("hole is empty; shots leave no holes");
        return;
    }
    if (!decal_of(*h)) out.push_back(str("hole (", h->path(), ") has no Decal on it or below it; shots leave no holes"));
    if (pool_size <= 0) out.push_back("pool_size is 0; shots leave no holes");
}

const Material* bullet_holes::fade_material(int step) const {
    return step >= 0 && step < k_fade_steps ? fades_[static_cast<size_t>(step)].get() : nullptr;
}

void bullet_holes::start() {
    const GameObject* h = hole.get();
    const Decal* model = h ? decal_of(*h) : nullptr;
    const int n = std::clamp(pool_size, 0, 256);
    if (!model || n == 0) return;
    // The fade steps: the hole's material with less and less alpha.
    const Material base = model->material ? *model->material : Material{};
    for (int k = 0; k < k_fade_steps; ++k) {
        auto m = std::make_shared<Material>(base);
        // An opaque or cutout material would not thin out with its alpha, so the steps need a
        // blending mode.
        if (m->blend == BlendMode::opaque || m->blend == BlendMode::cutout) m->blend = BlendMode::transparent;
        // Step 0 keeps the full alpha and step 7 still has 1/8 of it; the last bit goes when the
        // hole is put away.
        m->color.a = base.color.a * (1.0f - static_cast<float>(k) / k_fade_steps);
        fades_[static_cast<size_t>(k)] = Asset<Material>(model->material.name, std::move(m));
    }
    slots_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        GameObject& o = scene().instantiate(*h, &game_object());
        o.set_name(str(h->name(), " ", i + 1));
        Slot& s = slots_[static_cast<size_t>(i)];
        s.object = Ref<GameObject>(o);
        s.decal = Ref<Decal>(decal_of(o));
    }
    // Every hole shown once while the level starts and put away again: the
    // renderer's list of decals has grown to hold them all, so a hole made in
    // play asks the heap for nothing.
    for (Slot& s : slots_)
        if (GameObject* o = s.object.get()) o->set_active(false);
    next_hole = 0;
}

void bullet_holes::mark(GameObject& on, const Vector3& point, const Vector3& normal) {
    // A zero normal gives no direction to face, and a non-finite value would be stored in the slot
    // and spoil its placement in later frames.
    if (slots_.empty() || !finite(point) || !finite(normal) || normal.sqr_magnitude() == 0) return;
    // next_hole is also exposed through reflect, so it is brought back into range before it is
    // used as an index.
    if (next_hole < 0 || next_hole >= static_cast<int32_t>(slots_.size())) next_hole = 0;
    Slot& s = slots_[static_cast<size_t>(next_hole)];
    // The angle depends on the slot alone: slot 1 turns 137.5 degrees, slot 2 275, slot 3 412.5,
    // which is 52.5 past a full turn.
    const float spin = k_spin_per_slot * static_cast<float>(next_hole);
    // The ring moves on before the copy is checked, so a lost copy costs its own turn and does not
    // block later shots.
    next_hole = (next_hole + 1) % static_cast<int32_t>(slots_.size());
    GameObject* o = s.object.get();
    Decal* d = s.decal.get();
    if (!o || !d) return;
    // The spin is applied first, about the hole's own forward axis, and the result is then turned
    // to face along the normal.
    const Quaternion world = Quaternion::look_rotation(normal.normalized()) * Quaternion::angle_axis(spin, Vector3::forward());
    const Transform& t = on.transform();
    s.on = Ref<GameObject>(on);
    s.local_position = t.inverse_transform_point(point);
    s.local_rotation = t.rotation().inverse() * world;
    s.age = 0;
    s.fade_step = 0;
    // Must go with fade_step = 0: late_update changes the material only when the step changes, so
    // a slot reused in mid-fade would otherwise stay faint.
    d->material = fades_[0];
    o->transform().set_position_and_rotation(point, world);
    o->set_active(true);
}

void bullet_holes::put_away(Slot& s) {
    s.on = nullptr;
    if (GameObject* o = s.object.get()) o->set_active(false);
}

// Undoes the conversion made in mark: the stored place and turn are taken back to world space
// through the surface's present transform.
void bullet_holes::follow(Slot& s) {
    GameObject* o = s.object.get();
    const GameObject* on = s.on.get();
    if (!o || !on) return;
    const Transform& t = on->transform();
    o->transform().set_position_and_rotation(t.transform_point(s.local_position), t.rotation() * s.local_rotation);
}

void bullet_holes::late_update() {
    const float dt = time().delta();
    const float fade = std::max(fade_time, 0.0f), after = std::max(fade_after, 0.0f);
    for (Slot& s : slots_) {
        if (!s.on) continue;
        const GameObject* on = s.on.get();
        // Gone with what it lay on: destroyed, broken off or switched off.
        if (!on || on->is_destroying() || !on->active_in_hierarchy()) {
            put_away(s);
            continue;
        }
        s.age += dt;
        if (!(s.age < after + fade)) {
            put_away(s);
            continue;
        }
        // With 8 s shown and 2 s of fading, age 9 gives 0.5, step 4 and half the alpha. A fade of
        // 0 skips the division, and the hole goes at full strength.
        const float faded = fade > 0 && s.age > after ? (s.age - after) / fade : 0.0f;
        const int step = std::clamp(static_cast<int>(faded * k_fade_steps), 0, k_fade_steps - 1);
        if (step != s.fade_step)
            if (Decal* d = s.decal.get()) {
                d->material = fades_[static_cast<size_t>(step)];
                s.fade_step = step;
            }
        follow(s);
    }
}

}  // namespace warren
