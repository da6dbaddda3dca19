/*
 * Runs one emitter's particles, held as parallel arrays whose first count_ entries are alive.
 * simulate sizes the arrays, splits the frame into sub-steps and runs step for each: move the
 * living, emit new ones along the emitter's path, sweep them against the physics world if
 * collision is on, then remove the expired. Hits gather in events_ and hit_objects_ over the whole
 * frame and stay until the next simulate, for deliver_collisions and collision_events to read.
 * submit turns the living into billboards. Births read gravity_now_ and the array sizes, so both
 * must be brought up to date first.
 */
#include "engine/fx/particle_system.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/core/log.h"
#include "engine/fx/particle_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

// ---- records -------------------------------------------------------------------------

float FloatRange::sample(Random& rng, float fallback) const {
    // An end that is not finite takes the fallback, and ends in the wrong order are swapped: 3..1
    // samples 1..3. Equal ends return without drawing a random number, so turning a constant into
    // a range shifts every later draw of a seeded system.
    const float lo = std::isfinite(min) ? min : fallback;
    const float hi = std::isfinite(max) ? max : fallback;
    if (lo == hi) return lo;
    return lo < hi ? rng.range(lo, hi) : rng.range(hi, lo);
}

// One t drives colour and alpha together, so each sample lies on the line between the two ends. A
// constant range draws no random number.
Color ColorRange::sample(Random& rng) const {
    const bool constant = min == max && min_alpha == max_alpha;
    const float t = constant ? 0.0f : rng.value();
    const Vector3 c = Vector3::lerp_unclamped(min, max, t);
    return {c.x, c.y, c.z, mathf::lerp_unclamped(min_alpha, max_alpha, t)};
}

namespace {

// Index of the first key after t, for lerping keys[k - 1] .. keys[k]; the
// keys are in time order.
template <class Key>
size_t key_after(const std::vector<Key>& keys, float t) {
    // A key exactly at t counts as passed: with keys at 0, 0.5 and 1, t = 0.5 gives 2, the start
    // of the second span. 0 means t is before the first key, and keys.size() that it is at or past
    // the last.
    size_t k = 0;
    while (k < keys.size() && !(keys[k].time > t)) ++k;
    return k;
}

// A span of no width gives 1, its later key, instead of dividing by zero.
float fraction_between(float a, float b, float t) { return b > a ? (t - a) / (b - a) : 1.0f; }

}  // namespace

// White is the neutral answer for no keys, as submit multiplies the particle's own colour by this.
// Outside the keys the nearest end is held.
Color evaluate(const std::vector<ColorKey>& keys, float t) {
    if (keys.empty()) return Color::white();
    const size_t k = key_after(keys, t);
    auto colour = [&](size_t i) { return Color::rgb(keys[i].color, keys[i].alpha); };
    if (k == 0) return colour(0);
    if (k == keys.size()) return colour(k - 1);
    return Color::lerp(colour(k - 1), colour(k), fraction_between(keys[k - 1].time, keys[k].time, t));
}

// Works like the colour version, with 1 as the neutral factor. Keys of 1 at time 0 and 0 at time 1
// give 0.75 at t = 0.25.
float evaluate(const std::vector<SizeKey>& keys, float t) {
    if (keys.empty()) return 1.0f;
    const size_t k = key_after(keys, t);
    if (k == 0) return keys[0].size;
    if (k == keys.size()) return keys[k - 1].size;
    return mathf::lerp(keys[k - 1].size, keys[k].size, fraction_between(keys[k - 1].time, keys[k].time, t));
}

// ---- fields --------------------------------------------------------------------------

void ParticleSystem::reflect(Reflector& r) {
    r.field("duration", duration).range(0.01, 1e6).unit("s");
    r.field("looping", looping);
    r.field("play_on_awake", play_on_awake);
    r.field("max_particles", max_particles).clamp_max(max_capacity).at_least(1).why("the system never shows a particle");
    r.field("rate_over_time", rate_over_time).range(0, 1e7).unit("particles per second");
    r.field("bursts", bursts);
    r.field("seed", seed);
    r.field("shape", shape);
    r.field("shape_radius", shape_radius).range(0, 1e6).unit("m");
    r.field("cone_angle", cone_angle).range(0, 90).unit("degrees");
    r.field("box_size", box_size).range(0, 1e6).unit("m");
    r.field("start_lifetime", start_lifetime);
    r.field("start_speed", start_speed);
    r.field("start_size", start_size);
    r.field("start_rotation", start_rotation);
    r.field("start_color", start_color);
    r.field("gravity_modifier", gravity_modifier).range(-1e6, 1e6);
    r.field("drag", drag).range(0, 1e6).unit("per second");
    r.field("color_over_lifetime", color_over_lifetime);
    r.field("size_over_lifetime", size_over_lifetime);
    r.field("simulation_space", simulation_space);
    r.field("collision", collision);
    r.field("collision_layers", collision_layers);
    r.field("bounce", bounce);
    r.field("lifetime_loss", lifetime_loss);
    r.field("collision_radius", collision_radius);
    r.field("material", material);
    r.field("render_mode", render_mode);
    r.field("length_scale", length_scale).range(0, 1e6);
    r.field("speed_scale", speed_scale).range(0, 1e6).unit("s");
    r.state("emitting", emitting_);
    r.state("time", time_);
    r.state("particle_count", count_);
    r.operation("play", this, &ParticleSystem::play);
    r.operation("stop", this, &ParticleSystem::stop);
    r.operation("clear", this, &ParticleSystem::clear);
    r.operation("emit", this, &ParticleSystem::emit);
}

void ParticleSystem::configuration_warnings(std::vector<std::string>& out) const {
    // Written as a negated test so that NaN, which fails both comparisons, is reported too.
    auto number = [&](const std::string& name, float v, float lo, float hi, const char* why) {
        if (!(v >= lo && v <= hi)) out.push_back(str(name, " is ", v, "; ", why));
    };
    // The faults are tried in order, so one range gives at most one message: not finite, then
    // reversed, then outside its limits.
    auto range = [&](const char* name, const FloatRange& r, float lo, float hi, const char* why) {
        if (!std::isfinite(r.min) || !std::isfinite(r.max)) out.push_back(str(name, " is not finite"));
        else if (r.min > r.max) out.push_back(str(name, " runs from ", r.min, " down to ", r.max, ": min is above max"));
        else if (r.min < lo || r.max > hi) out.push_back(str(name, " is ", r.min, "..", r.max, "; ", why));
    };
    // The end of the cycle is left out because emit_interval takes bursts in [t0, t1): with
    // duration 5, a burst at 5 is never reached.
    for (size_t i = 0; i < bursts.size(); ++i) {
        const ParticleBurst& b = bursts[i];
        const std::string at = str("bursts[", i, "]");
        if (!(b.time >= 0 && b.time < duration))
            out.push_back(str(at, ".time is ", b.time, "; it fires only within the cycle, 0 up to duration ", duration));
    }
    range("start_lifetime", start_lifetime, 0, 1e6f, "a lifetime is 0 or more seconds");
    if (start_lifetime.max <= 0) out.push_back("start_lifetime is 0: every particle dies as it is born");
    range("start_speed", start_speed, -1e6f, 1e6f, "");
    range("start_size", start_size, 0, 1e6f, "a size is 0 or more metres");
    range("start_rotation", start_rotation, -1e6f, 1e6f, "");
    // key_after stops at the first key later than t, so a key out of order is passed over: with
    // times 0, 0.8, 0.5, a t of 0.6 blends the first two and ignores the third.
    for (size_t i = 0; i < color_over_lifetime.size(); ++i) {
        const ColorKey& k = color_over_lifetime[i];
        if (i > 0 && k.time < color_over_lifetime[i - 1].time)
            out.push_back(str("color_over_lifetime[", i, "] comes before the key above it: keys go in time order"));
    }
    for (size_t i = 0; i < size_over_lifetime.size(); ++i) {
        const SizeKey& k = size_over_lifetime[i];
        if (i > 0 && k.time < size_over_lifetime[i - 1].time)
            out.push_back(str("size_over_lifetime[", i, "] comes before the key above it: keys go in time order"));
    }
    // These fields have no effect while collision is off, so they are only checked when it is on.
    if (collision) {
        if (collision_layers == 0) out.push_back("collision_layers is 0: the particles collide with nothing");
        number("bounce", bounce, 0, 1, "it must be 0..1");
        number("lifetime_loss", lifetime_loss, 0, 1, "it must be 0..1");
        number("collision_radius", collision_radius, 0, 100, "it must be 0..100 metres");
    }
}

// ---- lifecycle -------------------------------------------------------------------------

void ParticleSystem::awake() {
    // Seed 0 takes a number from the scene's generator, so the particles repeat whenever that
    // generator does. Only a fixed seed is set again by play.
    rng_.set_seed(seed != 0 ? static_cast<uint32_t>(seed) : scene().random().next_u32());
    ensure_capacity();
}

void ParticleSystem::on_enable() {
    ParticleWorld::of(scene()).add(*this);
    // The object may have moved while this was disabled. Forgetting the old pose keeps the first
    // births from being strewn along that move.
    has_last_pose_ = false;
    if (play_on_awake) play();
}

void ParticleSystem::on_disable() {
    if (auto* w = scene().find_service<ParticleWorld>()) w->remove(*this);
    // The particles are dropped here, so enabling again starts empty. The clock and the carried
    // fraction are left for play to reset.
    emitting_ = false;
    count_ = 0;
    events_.clear();
    hit_objects_.clear();
}

// Runs before births in both emit and simulate, so a change to max_particles or collision while
// playing takes effect there. A negative maximum counts as 0. When nothing has changed it
// allocates nothing.
void ParticleSystem::ensure_capacity() {
    int want = max_particles > 0 ? max_particles : 0;
    if (want > max_capacity) {
        warn_once("max_particles", "max_particles is ", max_particles, "; keeping ", max_capacity);
        want = max_capacity;
    }
    const size_t n = static_cast<size_t>(want);
    if (want != capacity_) {
        for (auto* v : {&px_, &py_, &pz_, &vx_, &vy_, &vz_, &age_, &life_, &size_, &rot_}) {
            v->resize(n);
            v->shrink_to_fit();
        }
        color_.resize(n);
        color_.shrink_to_fit();
        serial_.resize(n);
        serial_.shrink_to_fit();
        capacity_ = want;
        // Shrinking keeps the particles at the front and drops the rest: 70 alive with a new
        // capacity of 40 leaves the first 40.
        count_ = std::min(count_, capacity_);
        // Once made, the collision arrays follow the capacity even with collision off, since birth
        // and remove write to them whenever ox_ is not empty.
        if (!ox_.empty()) {
            for (auto* v : {&ox_, &oy_, &oz_}) v->resize(n);
            sweep_from_.resize(n);
            sweep_to_.resize(n);
            sweep_hits_.resize(n);
        }
    }
    // Reached when collision is first turned on, so a system that never collides does not pay for
    // these six arrays.
    if (collision && ox_.size() != n) {
        for (auto* v : {&ox_, &oy_, &oz_}) v->resize(n);
        sweep_from_.resize(n);
        sweep_to_.resize(n);
        sweep_hits_.resize(n);
    }
    // collide adds events only up to this capacity and counts the rest as dropped. One particle
    // may hit in several sub-steps, so 100 particles over 4 steps can make up to 400 hits for a
    // reserve of 100.
    if (collision && events_.capacity() < n) events_.reserve(n);
    if (collision && hit_objects_.capacity() < 16) hit_objects_.reserve(16);
}

// ---- operations -------------------------------------------------------------------------

void ParticleSystem::play() {
    if (seed != 0) rng_.set_seed(static_cast<uint32_t>(seed));  // a fixed seed plays the same particles each time
    emitting_ = true;
    // Tells the next simulate to treat the emitter as having stood still, so births do not trail
    // back along a move made before play. Particles already alive are kept.
    restarted_ = true;
    time_ = 0;
    rate_carry_ = 0;
}

// Only births stop; the living go on moving and age out in later steps.
void ParticleSystem::stop() { emitting_ = false; }

// Collisions already gathered are left alone, so a handler that calls this can still read the
// frame's events.
void ParticleSystem::clear() {
    emitting_ = false;
    count_ = 0;
}

// Works whether or not the emission clock is running. Births beyond the capacity are dropped: with
// 95 of 100 alive, a count of 10 adds 5.
void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    ensure_capacity();
    const Pose now = pose();
    gravity_now_ = gravity();
    for (int i = 0; i < count && count_ < capacity_; ++i) birth(0, now);
}

// ---- where things are --------------------------------------------------------------------

ParticleSystem::Pose ParticleSystem::pose() const { return {transform().position(), transform().rotation()}; }

// Without a physics world an ordinary downward pull stands in, so particles still fall. A modifier
// that is not finite means no gravity, which keeps NaN out of the velocities.
Vector3 ParticleSystem::gravity() const {
    const PhysicsWorld* w = scene().find_service<PhysicsWorld>();
    const Vector3 g = w ? w->gravity() : Vector3(0, -9.81f, 0);
    return std::isfinite(gravity_modifier) ? g * gravity_modifier : Vector3::zero();
}

// The answer is in world space for either simulation space, and zero for an index out of range. An
// index names the same particle only until the next removal, because remove moves the last one
// into the gap.
Vector3 ParticleSystem::particle_position(int i) const {
    if (i < 0 || i >= count_) return Vector3::zero();
    const Vector3 p(px_[i], py_[i], pz_[i]);
    if (simulation_space == ParticleSpace::world) return p;
    return transform().position() + transform().rotation() * p;
}

Vector3 ParticleSystem::particle_velocity(int i) const {
    if (i < 0 || i >= count_) return Vector3::zero();
    const Vector3 v(vx_[i], vy_[i], vz_[i]);
    return simulation_space == ParticleSpace::world ? v : transform().rotation() * v;
}

float ParticleSystem::particle_age(int i) const { return i >= 0 && i < count_ ? age_[i] : 0.0f; }
float ParticleSystem::particle_lifetime(int i) const { return i >= 0 && i < count_ ? life_[i] : 0.0f; }

// ---- the frame ----------------------------------------------------------------------------

void ParticleSystem::simulate(float seconds) {
    // Cleared ahead of the early return below, so a frame in which no time passes does not deliver
    // the last frame's hits again.
    events_.clear();
    hit_objects_.clear();
    dropped_events_ = 0;
    ensure_capacity();
    const Pose now = pose();
    // The negated test also stops NaN. Leaving here keeps last_pose_ as it was, so the next frame
    // that advances spreads its births over the emitter's whole move since then.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    const Pose before = has_last_pose_ && !restarted_ ? last_pose_ : now;
    restarted_ = false;
    gravity_now_ = gravity();
    // Clamped while still a float: a long frame at a high time scale asks for
    // more sub-steps than an int holds.
    const int steps = static_cast<int>(std::clamp(std::ceil(seconds / max_substep - 1e-4f), 1.0f, 64.0f));
    // At the limit of 64 steps dt grows past max_substep, so no time is lost. The small amount
    // taken off before rounding up keeps a frame of an exact number of sub-steps from gaining one
    // more.
    const float dt = seconds / static_cast<float>(steps);
    for (int k = 0; k < steps; ++k) {
        // Each sub-step gets its own slice of the emitter's path: with 4 steps, k = 1 runs from
        // 0.25 to 0.5 of the way.
        const float a = static_cast<float>(k) / steps, b = static_cast<float>(k + 1) / steps;
        const Pose from{Vector3::lerp(before.position, now.position, a), Quaternion::slerp(before.rotation, now.rotation, a)};
        const Pose to{Vector3::lerp(before.position, now.position, b), Quaternion::slerp(before.rotation, now.rotation, b)};
        step(dt, from, to);
    }
    last_pose_ = now;
    has_last_pose_ = true;
}

void ParticleSystem::step(float dt, const Pose& from, const Pose& to) {
    // Taken before any birth: a particle born in this step is advanced by birth itself and must
    // not be moved again by the loop below.
    const int old_count = count_;
    const bool colliding = collision && !ox_.empty();
    if (colliding) {
        // The positions before the move are where collide starts its sweeps; birth fills in the
        // same arrays for new particles.
        std::copy_n(px_.data(), old_count, ox_.data());
        std::copy_n(py_.data(), old_count, oy_.data());
        std::copy_n(pz_.data(), old_count, oz_.data());
    }
    // Gravity in the space the particles live in.
    Vector3 g = gravity_now_;
    // Turned into object space, so that particles of a tilted emitter still fall along the world's
    // gravity.
    if (simulation_space == ParticleSpace::local) g = to.rotation.inverse() * g;
    // Drag 2 over 0.02 s keeps 0.96 of the velocity. The floor at 0 matters for strong drag: 30
    // over 0.05 s would give -0.5 and throw particles backwards.
    const float damp = std::isfinite(drag) && drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
    const float gx = g.x * dt, gy = g.y * dt, gz = g.z * dt;
    // Each array is a separate vector, so the promise made by __restrict holds and the compiler
    // may vectorise the loop.
    float* __restrict px = px_.data();
    float* __restrict py = py_.data();
    float* __restrict pz = pz_.data();
    float* __restrict vx = vx_.data();
    float* __restrict vy = vy_.data();
    float* __restrict vz = vz_.data();
    float* __restrict age = age_.data();
    for (int i = 0; i < old_count; ++i) {
        age[i] += dt;
        // Velocity is updated before position, so the move uses the new velocity; birth follows
        // the same order.
        vx[i] = (vx[i] + gx) * damp;
        vy[i] = (vy[i] + gy) * damp;
        vz[i] = (vz[i] + gz) * damp;
        px[i] += vx[i] * dt;
        py[i] += vy[i] * dt;
        pz[i] += vz[i] * dt;
    }

    // The emission clock runs over this step; a looping cycle may wrap in it.
    const float cycle = std::isfinite(duration) && duration > 0.01f ? duration : 0.01f;
    float elapsed = 0;
    // (A sliver left by rounding, under a microsecond, is not a new interval.)
    for (int guard = 0; emitting_ && dt - elapsed > 1e-6f && guard < 1000; ++guard) {
        // The interval is cut at the end of the cycle. With a cycle of 1 s, time_ at 0.98 and dt
        // 0.05, a looping system runs 0.02 s to the end, then 0.03 s from 0, where a burst at 0
        // fires again.
        const float span = std::min(dt - elapsed, cycle - time_);
        emit_interval(time_, time_ + span, dt, elapsed, from, to);
        time_ += span;
        elapsed += span;
        // The tolerance ends a cycle that rounding left a hair short, which would otherwise cost a
        // tiny extra interval.
        if (time_ >= cycle - 1e-6f) {
            time_ = 0;
            if (!looping) {
                emitting_ = false;
                // A finished cycle that does not loop rests at its full length, not at 0.
                time_ = cycle;
            }
        }
    }

    // Collisions come after the births so that new particles are swept too, and before the removal
    // because a hit adds to a particle's age.
    if (colliding) collide(from, to);
    kill_expired();
}

// Births of the clock's interval [t0, t1), which starts `start` seconds into
// a step of `dt`: each is born where the emitter was at its moment and has
// lived the rest of the step by the end of it.
void ParticleSystem::emit_interval(float t0, float t1, float dt, float start, const Pose& from, const Pose& to) {
    // In a step of 0.02 s, a birth due at 0.005 s takes the pose a quarter of the way along and
    // starts with an age of 0.015 s.
    auto born_at = [&](float into_interval) {
        const float moment = mathf::clamp(start + into_interval, 0.0f, dt);
        const float f = dt > 0 ? moment / dt : 1.0f;
        const Pose p{Vector3::lerp(from.position, to.position, f), Quaternion::slerp(from.rotation, to.rotation, f)};
        birth(dt - moment, p);
    };
    for (const ParticleBurst& b : bursts) {
        // The interval is half open, so a burst on the boundary between two steps fires once. What
        // does not fit in the capacity is lost, not held back for later.
        if (!(b.time >= t0 && b.time < t1) || b.count <= 0) continue;
        for (int32_t k = 0; k < b.count && count_ < capacity_; ++k) born_at(b.time - t0);
    }
    const float rate = std::isfinite(rate_over_time) && rate_over_time > 0 ? rate_over_time : 0.0f;
    if (rate <= 0) return;
    // The fraction of a particle left over is carried between intervals. At 30 a second over 0.02
    // s, 0.6 is owed and none is born; the next interval owes 1.2, so one is born (1 - 0.6) / 30 =
    // 0.0133 s in and 0.2 is carried.
    const double owed = static_cast<double>(rate_carry_) + static_cast<double>(rate) * (t1 - t0);
    const double whole = std::floor(owed + 1e-5);  // 50 a second for 0.02 s is one, whatever the rounding
    // The k-th owed particle is due when the running count reaches k.
    for (double k = 1; k <= whole; k += 1) {
        if (count_ >= capacity_) break;
        born_at(static_cast<float>((k - rate_carry_) / rate));
    }
    // Births refused for want of room are taken off as well, so a full system builds up no backlog
    // to pour out when places come free.
    rate_carry_ = static_cast<float>(owed - whole);
}

void ParticleSystem::birth(float age, const Pose& pose) {
    if (count_ >= capacity_) return;
    // Where on the shape, and which way, in object space.
    Vector3 lp, dir;
    // An even z with an even angle covers the sphere evenly; two even angles would crowd the
    // poles. The max keeps rounding from handing sqrt a negative number.
    auto any_direction = [&] {
        const float z = rng_.range(-1.0f, 1.0f), phi = rng_.range(0.0f, 2 * k_pi);
        const float r = std::sqrt(std::max(0.0f, 1 - z * z));
        return Vector3(r * std::cos(phi), r * std::sin(phi), z);
    };
    const float radius = std::isfinite(shape_radius) ? std::max(shape_radius, 0.0f) : 0.0f;
    switch (shape) {
        case ParticleShape::point:
            dir = any_direction();
            break;
        case ParticleShape::sphere:
        case ParticleShape::hemisphere:
            dir = any_direction();
            // Folding the lower half over onto +z keeps the spread even.
            if (shape == ParticleShape::hemisphere) dir.z = std::fabs(dir.z);
            // Volume grows with the cube of the radius, so the cube root fills the ball evenly: a
            // draw of 0.125 lands at half the radius. Using dir for the place too makes particles
            // fly straight out from the centre.
            lp = dir * (radius * std::cbrt(rng_.value()));
            break;
        case ParticleShape::cone: {
            // Uniform over the cap within the angle, from a point uniform on the base disc.
            const float angle = mathf::clamp(std::isfinite(cone_angle) ? cone_angle : 0.0f, 0.0f, 90.0f) * k_deg2rad;
            // The cosine is drawn evenly, not the angle, which would crowd the axis. For 60
            // degrees it runs from 1 to 0.5, and a draw of 0.5 gives 0.75.
            const float cz = mathf::lerp_unclamped(1.0f, std::cos(angle), rng_.value());
            const float phi = rng_.range(0.0f, 2 * k_pi);
            const float sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
            dir = {sz * std::cos(phi), sz * std::sin(phi), cz};
            if (radius > 0) {
                // Area grows with the square of the radius, so the root spreads points evenly over
                // the disc: a draw of 0.25 lands at half the radius.
                const float r = radius * std::sqrt(rng_.value()), a = rng_.range(0.0f, 2 * k_pi);
                lp = {r * std::cos(a), r * std::sin(a), 0};
            }
            break;
        }
        case ParticleShape::box: {
            const Vector3 s = box_size.is_finite() ? box_size : Vector3::zero();
            // Centred on the emitter: a side of 4 m gives offsets from -2 to 2.
            lp = {(rng_.value() - 0.5f) * s.x, (rng_.value() - 0.5f) * s.y, (rng_.value() - 0.5f) * s.z};
            dir = Vector3::forward();
            break;
        }
    }
    // These samples share one generator, so changing their order, or adding one between, changes
    // how every seeded system looks.
    const float speed = start_speed.sample(rng_);
    const float life = std::max(start_lifetime.sample(rng_), 0.0f);
    const float size = std::max(start_size.sample(rng_), 0.0f);
    const float rotation = start_rotation.sample(rng_);
    Color colour = start_color.sample(rng_);
    if (!colour.is_finite()) colour = Color::white();

    Vector3 p = lp, v = dir * speed;
    Vector3 g = gravity_now_;
    // A world particle takes the emitter's pose once, here, and is then free of it. A local one
    // stays in object space, so gravity is turned into that space instead.
    if (simulation_space == ParticleSpace::world) {
        p = pose.position + pose.rotation * lp;
        v = pose.rotation * v;
    } else {
        g = pose.rotation.inverse() * g;
    }
    const int i = count_++;
    // The serial travels with the particle when remove moves it, unlike its index, and submit
    // relies on that.
    serial_[i] = next_serial_++;
    // The start of the sweep is the birth point itself, set before the move below, so a surface
    // close to the emitter is not skipped.
    if (!ox_.empty()) {
        ox_[i] = p.x;
        oy_[i] = p.y;
        oz_[i] = p.z;
    }
    // The part of the step it has lived already.
    const float damp = std::isfinite(drag) && drag > 0 ? std::max(0.0f, 1.0f - drag * age) : 1.0f;
    // The same order as in step, over the part of the step already lived. emit passes age 0, which
    // leaves the particle on the shape at its full starting speed.
    v = (v + g * age) * damp;
    p += v * age;
    set_motion(i, p, v);
    age_[i] = age;
    life_[i] = life;
    size_[i] = size;
    rot_[i] = rotation;
    color_[i] = colour;
}

void ParticleSystem::set_motion(int i, const Vector3& p, const Vector3& v) {
    px_[i] = p.x;
    py_[i] = p.y;
    pz_[i] = p.z;
    vx_[i] = v.x;
    vy_[i] = v.y;
    vz_[i] = v.z;
}

// Every particle's move of this step against the world at once; those that
// met a surface are put back on its near side, bounced, and aged.
void ParticleSystem::collide(const Pose& from, const Pose& to) {
    PhysicsWorld* world = scene().find_service<PhysicsWorld>();
    const int n = count_;
    // With no physics world the particles pass through everything.
    if (!world || n == 0) return;
    const bool local = simulation_space == ParticleSpace::local;
    for (int i = 0; i < n; ++i) {
        const Vector3 a(ox_[i], oy_[i], oz_[i]), b(px_[i], py_[i], pz_[i]);
        // Start and end use the poses of their own moments, so a local particle that is carried
        // into a wall by its emitter is caught even when it is at rest in object space.
        sweep_from_[i] = local ? from.position + from.rotation * a : a;
        sweep_to_[i] = local ? to.position + to.rotation * b : b;
    }
    const float radius = std::isfinite(collision_radius) ? std::clamp(collision_radius, 0.0f, 100.0f) : 0.0f;
    const size_t un = static_cast<size_t>(n);
    const int hit_count = world->sweep_batch(std::span<const Vector3>(sweep_from_.data(), un),
                                             std::span<const Vector3>(sweep_to_.data(), un), radius,
                                             std::span<SweepHit>(sweep_hits_.data(), un), static_cast<uint32_t>(collision_layers));
    if (hit_count == 0) return;
    const float restitution = std::isfinite(bounce) ? std::max(bounce, 0.0f) : 0.0f;
    const float loss = std::isfinite(lifetime_loss) ? std::max(lifetime_loss, 0.0f) : 0.0f;
    constexpr float k_skin = 1e-3f;  // metres off the surface, so the next move starts outside it
    const Quaternion to_local = to.rotation.inverse();
    for (int i = 0; i < n; ++i) {
        const SweepHit& h = sweep_hits_[i];
        if (!h.collider) continue;
        Vector3 v(vx_[i], vy_[i], vz_[i]);
        if (local) v = to.rotation * v;
        // Kept before the bounce, since the event reports the velocity of arrival, in world space.
        const Vector3 incident = v;
        const float into = Vector3::dot(v, h.normal);
        // Only the part along the normal changes. With bounce 0.5 and 4 m/s into the surface, -4
        // becomes -4 + 1.5 * 4 = 2 outward. A particle already moving away is left alone, or it
        // would be turned back in.
        if (into < 0) v -= h.normal * ((1 + restitution) * into);
        // A particle with a radius stops where its centre was at the hit, not at the contact
        // point. The rest of this step's move is given up.
        const Vector3 centre = radius > 0 ? Vector3::lerp_unclamped(sweep_from_[i], sweep_to_[i], h.fraction) : h.point;
        Vector3 p = centre + h.normal * k_skin;
        // Back into object space by the end pose, the one the stored positions belong to after
        // this step.
        if (local) {
            p = to_local * (p - to.position);
            v = to_local * v;
        }
        set_motion(i, p, v);
        // The loss is a share of the whole lifetime: 0.25 of a 2 s life adds 0.5 s of age. A loss
        // of 1 ends the particle in the kill_expired that follows.
        age_[i] += loss * life_[i];
        const Ref<GameObject> other(&h.collider->game_object());
        if (events_.size() < events_.capacity())
            events_.push_back({h.point, h.normal, incident, other, Ref<Collider>(h.collider)});
        else
            ++dropped_events_;
        // Each object is listed once a frame however many particles strike it, so handlers are
        // called once per object. The search starts from the newest entry.
        bool seen = false;
        for (size_t k = hit_objects_.size(); k-- > 0 && !seen;) seen = hit_objects_[k].index() == other.index();
        if (!seen) hit_objects_.push_back(other);
    }
}

void ParticleSystem::kill_expired() {
    for (int i = 0; i < count_;) {
        // i stays put after a removal, because the particle moved into its place has not been
        // checked yet.
        if (age_[i] >= life_[i]) remove(i);
        else ++i;
    }
}

// The last particle takes the place of the i-th.
void ParticleSystem::remove(int i) {
    // Each array that describes a particle must be copied below; one left out would give the moved
    // particle part of the dead one's state.
    const int last = --count_;
    if (i == last) return;
    px_[i] = px_[last];
    py_[i] = py_[last];
    pz_[i] = pz_[last];
    vx_[i] = vx_[last];
    vy_[i] = vy_[last];
    vz_[i] = vz_[last];
    age_[i] = age_[last];
    life_[i] = life_[last];
    size_[i] = size_[last];
    rot_[i] = rot_[last];
    color_[i] = color_[last];
    serial_[i] = serial_[last];
    if (!ox_.empty()) {
        ox_[i] = ox_[last];
        oy_[i] = oy_[last];
        oz_[i] = oz_[last];
    }
}

// ---- collisions for handlers ------------------------------------------------------------------

int ParticleSystem::collision_events(GameObject& other, std::vector<ParticleCollisionEvent>& out) const {
    out.clear();
    // Index and generation must both match, so an event for a freed object is not handed to a
    // later one in the same slot.
    const Ref<GameObject> want(&other);
    for (const ParticleCollisionEvent& e : events_)
        if (e.other.index() == want.index() && e.other.generation() == want.generation()) out.push_back(e);
    return static_cast<int>(out.size());
}

void ParticleSystem::deliver_collisions() {
    // Scene::deliver checks each component as it is reached, so a handler may
    // add, disable or destroy components as it likes.
    for (size_t h = 0; h < hit_objects_.size(); ++h) {
        // Looked up at its turn, because a handler called for an earlier object may have destroyed
        // this one.
        GameObject* other = hit_objects_[h].get();
        if (!other) continue;
        // The components told are those on the particle system's own object; the object hit is
        // passed to them as the argument.
        Scene::deliver(game_object(), [other](Component& c) { c.on_particle_collision(*other); });
    }
}

// ---- drawing ------------------------------------------------------------------------------------

const Material& ParticleSystem::default_material() {
    // Built at the first call and then shared by the systems drawn without a material of their
    // own.
    static const Material m = [] {
        Material d;
        d.name = "default particle";
        d.lit = false;
        d.blend = BlendMode::transparent;
        d.double_sided = true;
        Texture::Procedure soft;
        soft.kind = "soft_circle";
        soft.size = 64;
        soft.color_a = Color::white();
        d.main_texture = Asset<Texture>("soft_circle", Texture::procedural(soft));
        return d;
    }();
    return m;
}

void ParticleSystem::submit(RenderSystem& render) {
    if (count_ == 0) return;
    // Room for the full capacity at once, so drawing allocates nothing while the count rises and
    // falls.
    if (billboards_.size() < static_cast<size_t>(capacity_)) billboards_.resize(static_cast<size_t>(capacity_));
    const bool local = simulation_space == ParticleSpace::local;
    const bool stretched = render_mode == ParticleRenderMode::stretched;
    const Pose now = pose();
    const float along = std::isfinite(length_scale) ? length_scale : 1.0f;
    const float per_speed = std::isfinite(speed_scale) ? speed_scale : 0.0f;
    // Particles that collide may set off something where they land, so all
    // of them are drawn; of the rest, the quality may draw a fraction, picked
    // by their birth order so that a particle stays drawn or hidden all its life.
    const float asked = render.quality().decorative_particles;
    // The negated test makes NaN draw everything, and a negative fraction draws nothing.
    const double keep = collision || !(asked < 1) ? 1.0 : std::max(0.0, static_cast<double>(asked));
    int drawn = 0;
    for (int i = 0; i < count_; ++i) {
        if (keep < 1) {
            const double n = static_cast<double>(serial_[i]);
            // Drawn only when the running total n * keep passes a whole number: with 0.25, serials
            // 3, 7 and 11 are drawn, exactly one in four.
            if (std::floor((n + 1) * keep) == std::floor(n * keep)) continue;
        }
        Billboard& b = billboards_[static_cast<size_t>(drawn++)];
        // A particle with no lifetime is taken to be at its end, which avoids dividing by zero.
        const float t = life_[i] > 0 ? age_[i] / life_[i] : 1.0f;
        const float s = size_[i] * evaluate(size_over_lifetime, t);
        Vector3 p(px_[i], py_[i], pz_[i]);
        if (local) p = now.position + now.rotation * p;
        b.position = p;
        b.size = {s, s};
        b.rotation = rot_[i];
        b.color = color_[i] * evaluate(color_over_lifetime, t);
        // The billboards are reused from frame to frame, so an axis left from a stretched frame
        // has to be cleared.
        b.axis = Vector3::zero();
        if (stretched) {
            Vector3 v(vx_[i], vy_[i], vz_[i]);
            if (local) v = now.rotation * v;
            b.axis = v;
            // Only the length stretches: a size of 0.2 with length_scale 2, at 5 m/s with
            // speed_scale 0.1, gives 0.4 + 0.5 = 0.9 long and still 0.2 wide.
            b.size.y = s * along + v.magnitude() * per_speed;
        }
    }
    const Material* m = material.get();
    render.draw_billboards(m ? *m : default_material(), billboards_.data(), static_cast<size_t>(drawn));
}

}  // namespace warren
