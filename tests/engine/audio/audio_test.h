/*
 * Lets audio tests run without a sound device and read back what was played. SetUp prepares the
 * backend, a listener and the clips before a test body starts; the test then places sources, runs
 * frames and asks the recorder for events and gains. The scene and clips are shared by the helpers
 * and last for one test.
 */
#pragma once
// A scene on the null backend with a listener at the origin, and clips made
// by the synthesiser.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_components.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace warren::test {

// Uses EXPECT because ASSERT needs a void function; a failed load is reported and an asset holding
// null comes back.
inline Asset<AudioClip> make_clip(const std::string& name, const nlohmann::json& description) {
    std::string error;
    std::shared_ptr<AudioClip> c = load_clip(description, &error);
    EXPECT_TRUE(c) << error;
    return Asset<AudioClip>(name, c);
}

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything asks the scene for its audio service, so that recorder() has a
        // backend to return.
        AudioSystem::force_null_backend(true);
        register_audio_components(ComponentRegistry::instance());
        listener = &scene.create_object("Listener");
        listener->add_component<AudioListener>();
        // Half a second: a 0.1 s frame is a fifth of it.
        shot = make_clip("shot", {{"synth", "pistol_shot"}, {"length", 0.5}});
        steps = make_clip("steps", {{"synth", "footstep_walk"}, {"length", 0.5}});
    }
    AudioSystem& audio() { return scene.service<AudioSystem>(); }
    NullAudioBackend& rec() {
        NullAudioBackend* r = audio().recorder();
        EXPECT_NE(r, nullptr);
        return *r;
    }
    AudioSource& source_at(const Vector3& p, const std::string& name = "Source") {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(p);
        AudioSource& s = o.add_component<AudioSource>();
        s.clip = shot;
        return s;
    }
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) scene.frame(dt);
    }

    Scene scene;
    GameObject* listener = nullptr;
    Asset<AudioClip> shot, steps;
};

}  // namespace warren::test
