#pragma once
// The small records a ParticleSystem's fields are made of, and the record of
// one particle collision. In a level each record is an object of its fields:
//
//   "start_speed": {"min": 2, "max": 6}        a closed random range; min == max is a constant
//   "start_color": {"min": [1, 0.8, 0.2], "max": [1, 0.4, 0.1], "min_alpha": 1, "max_alpha": 1}
//   "bursts": [{"time": 0, "count": 30}]
//   "color_over_lifetime": [{"time": 0, "color": [1, 1, 1], "alpha": 1}, {"time": 1, "alpha": 0}]
//   "size_over_lifetime": [{"time": 0, "size": 1}, {"time": 1, "size": 0.2}]

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/render/color.h"
#include "engine/scene/reflect.h"

namespace warren {

class GameObject;
class Collider;

// A value drawn uniformly from [min, max] for each particle.
struct FloatRange {
    static constexpr const char* type_label = "range {min, max}";
    float min = 0, max = 0;

    constexpr FloatRange() = default;
    constexpr FloatRange(float v) : min(v), max(v) {}
    constexpr FloatRange(float lo, float hi) : min(lo), max(hi) {}
    void reflect(Reflector& r) {
        r.field("min", min);
        r.field("max", max);
    }
    bool operator==(const FloatRange&) const = default;
    // A range written upside down is read the right way round; a value that
    // is not finite counts as `fallback`. A constant draws no random number.
    float sample(Random& rng, float fallback = 0) const;
};

// A colour for each particle, between two colours by one random amount.
struct ColorRange {
    static constexpr const char* type_label = "colour range {min, max, min_alpha, max_alpha}";
    Vector3 min{1, 1, 1}, max{1, 1, 1};  // sRGB, 0..1
    float min_alpha = 1, max_alpha = 1;

    void reflect(Reflector& r) {
        r.field("min", min);
        r.field("max", max);
        r.field("min_alpha", min_alpha);
        r.field("max_alpha", max_alpha);
    }
    Color sample(Random& rng) const;
};

// `count` particles at once when the emission clock passes `time` seconds
// (in every cycle of a looping system).
struct ParticleBurst {
    static constexpr const char* type_label = "burst {time, count}";
    float time = 0;
    int32_t count = 10;

    void reflect(Reflector& r) {
        r.field("time", time);
        r.field("count", count).at_least(0);
    }
};

// A key of a colour curve over a particle's life: `time` is the fraction of
// its start lifetime, 0..1. The curve multiplies the start colour.
struct ColorKey {
    static constexpr const char* type_label = "colour key {time, color, alpha}";
    float time = 0;
    Vector3 color{1, 1, 1};
    float alpha = 1;

    void reflect(Reflector& r) {
        r.field("time", time).range(0, 1).why("a key's time is a fraction of the life");
        r.field("color", color);
        r.field("alpha", alpha);
    }
};

// A key of a size curve over a particle's life; the curve multiplies the start size.
struct SizeKey {
    static constexpr const char* type_label = "size key {time, size}";
    float time = 0;
    float size = 1;

    void reflect(Reflector& r) {
        r.field("time", time).range(0, 1).why("a key's time is a fraction of the life");
        r.field("size", size).range(0, 1e6);
    }
};

// The curves at `t` (0..1 of the life), lerped between the keys, which are
// in time order; none: 1. Past the ends the end keys hold.
Color evaluate(const std::vector<ColorKey>& keys, float t);
float evaluate(const std::vector<SizeKey>& keys, float t);

// One particle meeting a collider. The refs keep the frame's record safe to
// read even if what was hit is destroyed.
struct ParticleCollisionEvent {
    Vector3 intersection;  // world point on the surface, metres
    Vector3 normal;        // the surface's normal there, unit, facing the particle
    Vector3 velocity;      // the particle's world velocity as it arrived, m/s
    Ref<GameObject> other; // the object of the collider hit
    Ref<Collider> collider;
};

enum class ParticleShape : uint8_t {
    point,       // from the object's origin, in every direction
    sphere,      // from inside a sphere of shape_radius, outwards
    hemisphere,  // the same, the half towards the object's forward (+Z)
    cone,        // from a disc of shape_radius, within cone_angle of forward
    box,         // from inside a box of box_size, along forward
};
enum class ParticleSpace : uint8_t {
    world,  // particles stay where they were born when the object moves
    local,  // particles move and turn with the object
};
enum class ParticleRenderMode : uint8_t {
    billboard,  // quads facing the camera
    stretched,  // quads along the velocity (sparks, streaks)
};

template <> struct EnumNames<ParticleShape> {
    static std::vector<std::string> names() { return {"point", "sphere", "hemisphere", "cone", "box"}; }
};
template <> struct EnumNames<ParticleSpace> {
    static std::vector<std::string> names() { return {"world", "local"}; }
};
template <> struct EnumNames<ParticleRenderMode> {
    static std::vector<std::string> names() { return {"billboard", "stretched"}; }
};

}  // namespace warren
