/*
 * Plays the shell's sound on hard contacts, up to a limit.
 */
#include "game/weapons/shell_clatter.h"

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/physics_types.h"

namespace warren {

void shell_clatter::reflect(Reflector& r) {
    r.field("min_speed", min_speed);
    r.field("max_clatters", max_clatters);
    r.state("clatters", clatters_);
}

void shell_clatter::configuration_warnings(std::vector<std::string>& out) const {
    if (!get_component<AudioSource>()) out.push_back("shell_clatter: there is no AudioSource on this object; the shell is silent");
}

void shell_clatter::on_collision_enter(const Collision& c) {
    // Only contacts that play are counted. With the defaults, impacts at 2.0, 0.5, 1.1, 0.8 and
    // 0.7 m/s sound at the first, third and fourth; the last is over the limit.
    if (clatters_ >= max_clatters || c.relative_velocity.magnitude() < min_speed) return;
    AudioSource* source = get_component<AudioSource>();
    if (!source) return;
    ++clatters_;
    source->play();
}

}  // namespace warren
