#include "game/destruction/destory_simple.h"

#include <algorithm>
#include <limits>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

// Health stays a 32-bit count however far damage pushes it.
int32_t lowered(int32_t health, int64_t by) {
    const int64_t v = static_cast<int64_t>(health) - by;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void destory_simple::reflect(Reflector& r) {
    r.field("To_delte", To_delte);
    r.field("To_drop", To_drop);
    r.field("active_skins", active_skins);
    r.field("destroy_colliders", destroy_colliders);
    r.field("break_sound", break_sound);
    r.field("Burned", Burned);
    r.field("health", health);
    r.field("current_health", current_health);
    r.state("already_fire", already_fire);
    r.field("fire_on_object", fire_on_object);
    r.operation("Destroyy", this, &destory_simple::Destroyy);
}

void destory_simple::configuration_warnings(std::vector<std::string>& out) const {
    auto each = [&](const char* list, const std::vector<Ref<GameObject>>& v, auto has, const char* needs, const char* so) {
        for (size_t i = 0; i < v.size(); ++i)
            if (const GameObject* o = v[i].get(); o && !has(*o))
                out.push_back(str(list, "[", i, "] (", o->path(), ") has no ", needs, "; ", so));
    };
    each("To_delte", To_delte, [](const GameObject& o) { return o.get_component<MeshRenderer>() != nullptr; }, "MeshRenderer",
         "it stays visible when the prop breaks");
    each("active_skins", active_skins, [](const GameObject& o) { return o.get_component<MeshRenderer>() != nullptr; },
         "MeshRenderer", "it never looks burnt");
    each("destroy_colliders", destroy_colliders, [](const GameObject& o) { return o.get_component<Collider>() != nullptr; },
         "collider", "nothing is removed from it");
    for (size_t i = 0; i < To_drop.size(); ++i)
        if (const GameObject* o = To_drop[i].get(); o && !o->is_template() && o->active_self())
            out.push_back(str("To_drop[", i, "] (", o->path(), ") is active; pieces are placed inactive and shown when the prop breaks"));
    if (!Burned && !active_skins.empty()) out.push_back("Burned is empty; the skins keep their texture while the prop burns");
    if (GameObject* f = fire_on_object.get(); f && f->active_self() && !f->is_template())
        out.push_back(str("fire_on_object (", f->path(), ") is active; it is shown only while the prop burns"));
}

void destory_simple::start() { health = current_health; }

void destory_simple::Receive_DMG(int32_t dmg, bool fire) {
    current_health = lowered(current_health, dmg);
    if (current_health < 0) Destroyy();
    if (fire && !already_fire) {
        already_fire = true;
        start_sequence(firee());
    }
}

// The burnt texture on the first two materials of `o`'s renderer (its own copies).
void destory_simple::burn_skin(GameObject& o) const {
    if (!Burned) return;
    MeshRenderer* r = o.get_component<MeshRenderer>();
    if (!r) return;
    const size_t n = std::min<size_t>(2, r->material_count());
    for (size_t i = 0; i < n; ++i)
        if (Material* m = r->material(i)) m->set_main_texture(Burned);
}

// One cycle: a frame, 100 health and the fire shown, a second, then the next
// cycle or the break. The burn breaks at zero, where damage needs below zero.
Sequence destory_simple::firee() {
    co_await wait_seconds(0);
    if (GameObject* f = fire_on_object.get()) f->set_active(true);
    current_health = lowered(current_health, 100);
    if (current_health < health / 2)
        for (const Ref<GameObject>& s : active_skins)
            if (GameObject* o = s.get()) burn_skin(*o);
    co_await wait_seconds(1);
    if (current_health <= 0) {
        Destroyy();
        co_return;
    }
    start_sequence(firee());
}

void destory_simple::Destroyy() {
    // A prop that has broken goes at the end of the frame; a second fireball
    // or blow in that frame finds nothing more to break.
    if (game_object().is_destroying()) return;
    Scene& s = scene();
    AudioSource::play_clip_at_point(s, break_sound, transform().position());
    for (const Ref<GameObject>& r : To_delte)
        if (GameObject* o = r.get())
            if (MeshRenderer* mr = o->get_component<MeshRenderer>()) s.destroy(*mr);
    for (const Ref<GameObject>& r : To_drop)
        if (GameObject* o = r.get()) o->set_active(true);
    // Freed pieces keep their world pose and stay when the prop goes.
    for (const Ref<GameObject>& r : To_drop)
        if (GameObject* o = r.get()) {
            if (already_fire) burn_skin(*o);
            o->transform().set_parent(nullptr, true);
        }
    for (const Ref<GameObject>& r : destroy_colliders)
        if (GameObject* o = r.get())
            if (Collider* c = o->get_component<Collider>()) s.destroy(*c);
    s.destroy(game_object());
}

}  // namespace warren
