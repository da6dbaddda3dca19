#pragma once
// ParticleSystem: sparks, smoke, blood, dust. It emits particles over time
// and in bursts from a shape on its object, moves them (gravity, drag),
// bounces them off the physics world if asked, and draws them as
// camera-facing or stretched quads.
//
// When it runs: the scene's ParticleWorld (particle_world.h) updates every
// live system once per frame, after late_update and the timed sequences
// (so an emitter moved in update or late_update emits from where it ended
// up), with the frame's scaled delta; frames longer than max_substep are
// cut into equal sub-steps. Then on_particle_collision(other) reaches every
// live component of a system's object once per object its particles hit
// that frame, and the frame's particles go to the renderer.
//
// A pooled effect is played again where it is needed:
//   effect.transform().set_position(hit.point);
//   effect.get_component<ParticleSystem>()->play();   // clock restarts, bursts fire again
// and reads its collisions from a handler on the same object:
//   void on_particle_collision(GameObject& other) override {
//       system->collision_events(other, events_);  // events_ kept: no allocation once warm
//       for (const ParticleCollisionEvent& e : events_) ... e.intersection, e.normal ...
//   }
//
// Drawing: a low render quality draws only part of the particles of a
// system that collides with nothing (DrawQuality::decorative_particles);
// they all live and move the same, so the game plays the same.
// Memory: the particles live in plain arrays (one per attribute) sized to
// max_particles when the system wakes; a frame allocates nothing after that.
// Randomness: each system has its own stream. With `seed` 0 it is seeded
// from the scene's Random when the system wakes and runs on from play to
// play, so a seeded scene plays the same particles every run; any other
// seed starts the stream again at each play(), so every play looks the same.

#include <cstdint>
#include <vector>

#include "engine/core/random.h"
#include "engine/fx/particle_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/billboard.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class RenderSystem;

class ParticleSystem : public Component {
    WARREN_COMPONENT(ParticleSystem)
public:
    // Longest step of one update, seconds: longer frames are cut into equal parts.
    static constexpr float max_substep = 1.0f / 30.0f;
    // Most particles one system may hold.
    static constexpr int32_t max_capacity = 1000000;

    // ---- emission ------------------------------------------------------------------
    float duration = 5;          // seconds of one cycle of the emission clock
    bool looping = true;         // false: emission stops after one cycle
    bool play_on_awake = true;   // plays when it comes alive and each time it is enabled again
    int32_t max_particles = 1000;  // no more live at once; births beyond it are skipped
    float rate_over_time = 10;   // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    int32_t seed = 0;            // of its own random stream, from each play(); 0: drawn once from the scene's Random

    // ---- where and how they are born (object space) ----------------------------------
    ParticleShape shape = ParticleShape::cone;
    float shape_radius = 1;      // metres: sphere, hemisphere, the cone's base
    float cone_angle = 25;       // degrees between the cone's axis (forward) and its side, 0..90
    Vector3 box_size{1, 1, 1};   // metres
    FloatRange start_lifetime{5};  // seconds
    FloatRange start_speed{5};     // m/s along the shape's direction
    FloatRange start_size{1};      // metres across
    FloatRange start_rotation{0};  // degrees about the view axis
    ColorRange start_color;

    // ---- over their lives ----------------------------------------------------------------
    float gravity_modifier = 0;  // times the physics world's gravity (9.81 m/s² down without one)
    float drag = 0;              // per second: speed falls by drag × speed each second
    std::vector<ColorKey> color_over_lifetime;
    std::vector<SizeKey> size_over_lifetime;
    ParticleSpace simulation_space = ParticleSpace::world;

    // ---- collision with the physics world ---------------------------------------------------
    bool collision = false;
    int32_t collision_layers = ~(1 << 2);  // bit per layer; -1 is every layer; the default leaves out 2 (ignore raycast)
    float bounce = 0.5f;          // of the speed into the surface that comes back out, 0..1
    float lifetime_loss = 0;      // fraction of its start lifetime a particle loses at each collision; 1 kills it
    float collision_radius = 0;   // metres; 0 moves points (rays), above 0 spheres (sweeps)

    // ---- drawing --------------------------------------------------------------------------
    Asset<Material> material;     // none: a soft round sprite, alpha blended
    ParticleRenderMode render_mode = ParticleRenderMode::billboard;
    float length_scale = 1;       // stretched: length = size × length_scale + speed × speed_scale
    float speed_scale = 0;        // seconds

    // ---- operations ------------------------------------------------------------------------
    // Starts emitting. On a system already playing it starts again: the clock
    // goes back to 0 and the bursts fire again, from wherever the object is
    // now; living particles carry on where they are.
    void play();
    // Stops emitting; the living particles finish their lives.
    void stop();
    // Stops emitting and removes every particle.
    void clear();
    // `count` particles now, from the shape where the object is.
    void emit(int count);

    bool is_playing() const { return emitting_ || count_ > 0; }  // emitting, or particles alive
    bool is_emitting() const { return emitting_; }
    int particle_count() const { return count_; }
    float time() const { return time_; }  // seconds into the current cycle

    // The particles in world space, for tests and tools (the i-th live one, i < particle_count()).
    Vector3 particle_position(int i) const;
    Vector3 particle_velocity(int i) const;
    float particle_age(int i) const;      // seconds
    float particle_lifetime(int i) const; // its start lifetime, seconds

    // This frame's collisions with `other` into `out` (cleared first; its
    // storage is kept). Returns how many. Valid from this system's update
    // until its next one; call it from on_particle_collision.
    int collision_events(GameObject& other, std::vector<ParticleCollisionEvent>& out) const;
    // Every collision of this frame.
    const std::vector<ParticleCollisionEvent>& collision_events() const { return events_; }
    // Collisions this frame that found no room in the record (it holds
    // max_particles); their particles bounced all the same.
    int dropped_collision_events() const { return dropped_events_; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void on_enable() override;
    void on_disable() override;

    // ---- for ParticleWorld --------------------------------------------------------------------
    // One frame of `seconds` (scaled): moves, bounces, emits and ages.
    void simulate(float seconds);
    // Whether objects were hit in the last simulate.
    bool has_hits() const { return !hit_objects_.empty(); }
    // on_particle_collision, once per object hit, to the live components of this object.
    void deliver_collisions();
    // Hands the live particles to the renderer as billboards.
    void submit(RenderSystem& render);

    // The material drawn when `material` is none.
    static const Material& default_material();

private:
    struct Pose {
        Vector3 position;
        Quaternion rotation;
    };
    void ensure_capacity();
    void step(float dt, const Pose& from, const Pose& to);
    void emit_interval(float t0, float t1, float frame_dt, float frame_start, const Pose& from, const Pose& to);
    void birth(float age, const Pose& pose);
    void collide(const Pose& from, const Pose& to);
    // Particle i's position and velocity, in the simulation space.
    void set_motion(int i, const Vector3& p, const Vector3& v);
    void kill_expired();
    void remove(int i);
    Vector3 gravity() const;
    Pose pose() const;

    // Particles, one array per attribute; all sized to capacity_.
    std::vector<float> px_, py_, pz_, vx_, vy_, vz_, age_, life_, size_, rot_;
    std::vector<Color> color_;
    std::vector<uint32_t> serial_;  // birth order: which are drawn when the quality thins them
    std::vector<float> ox_, oy_, oz_;  // where each was before this step (collisions)
    int count_ = 0;
    int capacity_ = 0;
    uint32_t next_serial_ = 0;

    Random rng_;
    bool emitting_ = false;
    bool restarted_ = false;  // emit from the pose of now, not from last frame's
    float time_ = 0;          // seconds into the cycle
    float rate_carry_ = 0;    // fraction of a particle owed by the rate
    Pose last_pose_;
    Vector3 gravity_now_;     // world m/s² of this update
    bool has_last_pose_ = false;

    std::vector<ParticleCollisionEvent> events_;
    std::vector<Ref<GameObject>> hit_objects_;  // distinct, in the order first hit
    int dropped_events_ = 0;

    // Scratch of the collision pass and the drawing.
    std::vector<Vector3> sweep_from_, sweep_to_;
    std::vector<SweepHit> sweep_hits_;
    std::vector<Billboard> billboards_;
};

}  // namespace warren
