#pragma once
// A scene for the effect pools: the real physics world, the null audio
// backend (which records every play) and particle systems that emit a short
// burst when played. Each pool element's sound has a clip named after the
// element, so the recorded plays tell which elements a request used, in order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_components.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/clip_synth.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/engine_components.h"
#include "engine/fx/particle_system.h"
#include "engine/level/asset_kinds.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"
#include "game/hits/recyle_inst.h"

namespace warren::test {

inline constexpr float k_dt = 0.02f;

inline Asset<AudioClip> named_clip(const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples().assign(4410, 0.1f);
    return Asset<AudioClip>(name, c);
}

inline void expect_near(const Vector3& a, const Vector3& b, float tol, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, tol) << what << " (x of " << a << " against " << b << ")";
    EXPECT_NEAR(a.y, b.y, tol) << what << " (y of " << a << " against " << b << ")";
    EXPECT_NEAR(a.z, b.z, tol) << what << " (z of " << a << " against " << b << ")";
}

// Every component type and asset kind, and sound without a device.
class HitsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
    }
};

// A scene of its own for each case.
struct EffectScene {
    EffectScene() { scene.time().set_fixed_delta(k_dt); }

    // The object tagged "rycle" with its pools; none filled.
    recyle_inst& pools() {
        if (!pools_) {
            GameObject& o = scene.create_object("Effects");
            o.set_tag(k_effect_pools_tag);
            pools_ = &o.add_component<recyle_inst>();
        }
        return *pools_;
    }

    // A pool element: a burst of 5 still particles living 1 s and a sound
    // whose clip is named `name`.
    GameObject& effect(const std::string& name) {
        Scene::BuildScope building(scene);  // wakes with its fields set: not playing
        GameObject& o = scene.create_object(name, &pools().game_object());
        o.transform().set_position({0, -50, 0});
        auto& ps = o.add_component<ParticleSystem>();
        ps.play_on_awake = false;
        ps.looping = false;
        ps.duration = 1;
        ps.rate_over_time = 0;
        ps.bursts = {{0, 5}};
        ps.shape = ParticleShape::point;
        ps.start_speed = 0;
        ps.start_lifetime = 1;
        o.add_component<AudioSource>().clip = named_clip(name);
        return o;
    }
    // A decal element: a plain object.
    GameObject& decal(const std::string& name) {
        GameObject& o = scene.create_object(name, &pools().game_object());
        o.transform().set_position({0, -50, 0});
        return o;
    }
    std::vector<Ref<GameObject>> effects(const std::string& prefix, int n) {
        std::vector<Ref<GameObject>> out;
        for (int i = 0; i < n; ++i) out.emplace_back(&effect(prefix + std::to_string(i)));
        return out;
    }
    // Every surface's particle pool with one element, one played at a time.
    recyle_inst& every_particle_pool() {
        recyle_inst& p = pools();
        p.stone_particles = effects("stone", 1);
        p.dirt_particles = effects("dirt", 1);
        p.wood_particles = effects("wood", 1);
        p.metall_particles = effects("metall", 1);
        p.glass_particles = effects("glass", 1);
        p.blood_particle = effects("blood", 1);
        p.stone_particles_count = p.dirt_particles_count = p.wood_particles_count = p.metall_particles_count =
            p.glass_particles_count = p.blood__particle_count = 1;
        return p;
    }
    std::vector<Ref<GameObject>> decals(int n) {
        std::vector<Ref<GameObject>> out;
        for (int i = 0; i < n; ++i) out.emplace_back(&decal("Decal " + std::to_string(i)));
        return out;
    }

    GameObject& static_box(const std::string& name, const Vector3& at, const Vector3& size, const std::string& tag = {}) {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(at);
        o.set_tag(tag);
        o.add_component<BoxCollider>().set_size(size);
        return o;
    }

    NullAudioBackend& audio() { return *scene.service<AudioSystem>().recorder(); }
    // The clips of the sounds started since the last call, in order.
    std::vector<std::string> plays() {
        std::vector<std::string> out;
        for (const AudioEvent& e : audio().events(AudioEvent::Kind::play)) out.push_back(e.clip);
        audio().clear_events();
        return out;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_dt);
    }

    Scene scene;
    recyle_inst* pools_ = nullptr;
};

}  // namespace warren::test
