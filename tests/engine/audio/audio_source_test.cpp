/*
 * Drives audio sources through a scene and checks what reaches the recording backend, so that
 * playback can be tested without hearing anything. A test places a source, sets its fields, calls
 * play() or stop(), and reads back the event that call recorded: kind, frame, gain and positions.
 * What changes between events, such as a moved object, a new listener or a clip running out, shows
 * only after frames() has run, so these tests step frames before asserting. A frame lasts 0.1 s
 * and the "shot" clip 0.5 s, which makes five frames one full playback. The later tests work on
 * the event log, on a bare backend and on the choice of backend.
 */
#include "audio_test.h"

using namespace warren;
using namespace warren::test;
using Kind = AudioEvent::Kind;

namespace {

class Audio : public AudioFixture {};

// A 3-4-5 triangle puts the source exactly 5 m from the listener at the origin. With a range of 1
// to 10 m the fade is (5 - 1) / (10 - 1) = 4/9 of the way down, so the expected gain is 0.8 * 5/9,
// about 0.444. The event carries the volume and the resulting gain separately.
TEST_F(Audio, PlayAndStopAreRecordedWithTheSourceSettings) {
    AudioSource& s = source_at({3, 0, 4});  // 5 m from the listener
    s.volume = 0.8f;
    s.min_distance = 1;
    s.max_distance = 10;
    s.play();
    ASSERT_EQ(rec().events().size(), 1u) << rec().describe();
    const AudioEvent& e = rec().events()[0];
    EXPECT_EQ(e.kind, Kind::play);
    EXPECT_EQ(e.clip, "shot");
    EXPECT_EQ(e.voice, s.voice());
    EXPECT_EQ(e.position, Vector3(3, 0, 4));
    EXPECT_FLOAT_EQ(e.volume, 0.8f);
    EXPECT_FLOAT_EQ(e.max_distance, 10.0f);
    EXPECT_NEAR(e.gain, 0.8f * (1.0f - 4.0f / 9.0f), 1e-5f) << "linear from full at 1 m to silent at 10 m";
    EXPECT_TRUE(s.is_playing());

    // One frame moves the frame counter from 0 to 1 and gives the clip some elapsed time, so both
    // the stop event's frame and the rewind to 0 are real checks.
    frames(1);
    s.stop();
    EXPECT_FALSE(s.is_playing());
    EXPECT_FLOAT_EQ(s.time(), 0.0f) << "stop rewinds";
    ASSERT_EQ(rec().count(Kind::stop, "shot"), 1u) << rec().describe();
    EXPECT_EQ(rec().events().back().frame, 1u);
    s.stop();
    EXPECT_EQ(rec().count(Kind::stop), 1u) << "stopping a stopped source records nothing";
}

// What the listener hears of a source at a distance: full within the minimum
// distance, a straight fade, and silence from the maximum distance on.
TEST_F(Audio, GainFallsToSilenceAtTheMaximumDistance) {
    // Each row is one source placed on the z axis. At 5.5 m in a range of 1 to 10 the fade is 4.5
    // / 9, giving 0.5. At 9.99 m it leaves 0.01 / 9, about 0.0011, which is more than ten times
    // the tolerance below, so a fade that hit zero too early would fail.
    struct Case {
        float distance, volume, min_distance, max_distance;
        bool spatial;
        float gain;
    };
    const Case cases[] = {
        {0.5f, 1, 1, 10, true, 1.0f},
        {5.5f, 1, 1, 10, true, 0.5f},
        {9.99f, 1, 1, 10, true, 0.001f / 0.9f},
        {10.0f, 1, 1, 10, true, 0.0f},
        {40.0f, 1, 1, 10, true, 0.0f},
        {40.0f, 0.7f, 1, 10, false, 0.7f},  // not spatial: heard everywhere
        {0.5f, 30, 1, 100, true, 1.0f},     // full scale is 1, however loud the ask
        {3.0f, 1, 1, 0, true, 0.0f},        // no range at all
        {3.0f, 1, 20, 10, true, 1.0f},      // minimum beyond maximum: full up to the edge...
        {10.5f, 1, 20, 10, true, 0.0f},     // ...and silent past it
    };
    for (const Case& c : cases) {
        AudioSource& s = source_at({0, 0, c.distance});
        s.volume = c.volume;
        s.min_distance = c.min_distance;
        s.max_distance = c.max_distance;
        s.spatial = c.spatial;
        s.play();
        const std::string what = str("at ", c.distance, " m, volume ", c.volume, ", range ", c.min_distance, "..",
                                     c.max_distance, c.spatial ? "" : ", not spatial");
        // No frame runs in this loop, so the last event is the play just made, even though sources
        // from earlier rows are still playing. The gain is checked twice: as stored in the event,
        // and as the backend works it out for the voice now.
        EXPECT_NEAR(rec().events().back().gain, c.gain, 1e-4f) << what;
        EXPECT_NEAR(rec().audible_gain(s.voice()), c.gain, 1e-4f) << what;
    }
}

TEST_F(Audio, APlayingSourceFollowsItsObjectOutOfRange) {
    GameObject& carrier = scene.create_object("Carrier");
    AudioSource& s = source_at({0, 0, 2});
    // The source keeps its own offset of 2 m from the carrier, so moving the carrier to z = 20
    // puts it at z = 22 without its own transform being touched.
    s.game_object().transform().set_parent(&carrier.transform());
    s.loop = true;
    s.max_distance = 15;
    s.play();
    // With the default minimum distance of 1 m, 2 m away in a range up to 15 gives 1 - 1/14, about
    // 0.93.
    EXPECT_GT(rec().audible_gain(s.voice()), 0.9f);
    carrier.transform().set_position({0, 0, 20});  // the parent carries it 22 m away
    frames(1);
    EXPECT_EQ(rec().audible_gain(s.voice()), 0.0f);
    EXPECT_TRUE(s.is_playing()) << "out of range is silent, not stopped";
    listener->transform().set_position({0, 0, 21});  // the listener walks up to it
    frames(1);
    // The listener at z = 21 is 1 m from the source, which is the minimum distance, so the gain is
    // full again without another play().
    EXPECT_NEAR(rec().audible_gain(s.voice()), 1.0f, 1e-5f);
}

TEST_F(Audio, PlaybackTimeAdvancesInRealTimeAndAClipEnds) {
    AudioSource& once = source_at({0, 0, 1}, "Once");
    AudioSource& looped = source_at({0, 0, 1}, "Looped");
    looped.loop = true;
    // If playback followed scaled time, three frames would bring it to only 0.075 s instead of 0.3
    // s.
    scene.time().set_scale(0.25f);  // slow motion does not slow the sound
    once.play();
    looped.play();
    frames(3);  // 0.3 s of 0.5
    EXPECT_NEAR(once.time(), 0.3f, 1e-4f);
    EXPECT_TRUE(once.is_playing());
    frames(2);  // 0.5 s: the end
    EXPECT_FALSE(once.is_playing());
    EXPECT_FLOAT_EQ(once.time(), 0.0f);
    frames(2);  // 0.7 s
    EXPECT_TRUE(looped.is_playing());
    // 0.7 s played minus one full length of 0.5 s leaves 0.2 s. The wrap records no event, which
    // is why the single end below belongs to the other source.
    EXPECT_NEAR(looped.time(), 0.2f, 1e-4f) << "a loop wraps round";
    auto ends = rec().events(Kind::end);
    ASSERT_EQ(ends.size(), 1u) << rec().describe();
    EXPECT_EQ(ends[0].voice, once.voice());
    EXPECT_EQ(ends[0].frame, 5u);
    EXPECT_EQ(rec().count(Kind::stop), 0u) << "running out is an end, not a stop";
    // Played into the recording backend, the synthesised clip kept its
    // length and was never made.
    EXPECT_TRUE(shot->pending());
}

// The footstep pattern: take a clip, rewind, play; seek; restart.
TEST_F(Audio, TimeClipAndRestartRules) {
    AudioSource& s = source_at({0, 0, 1});
    s.set_time(0.2f);  // while stopped: where the next play starts
    EXPECT_FLOAT_EQ(s.time(), 0.2f);
    s.play();
    frames(1);
    EXPECT_NEAR(s.time(), 0.3f, 1e-4f);
    s.set_time(0.05f);  // while playing: a seek
    EXPECT_NEAR(s.time(), 0.05f, 1e-4f);
    // A seek past the end is clamped, not refused, and the next play() still starts from 0 because
    // the source is playing at that moment.
    s.set_time(99.0f);
    EXPECT_LE(s.time(), shot->length()) << "kept within the clip";
    s.play();  // playing already: starts again from 0
    EXPECT_FLOAT_EQ(s.time(), 0.0f);
    EXPECT_EQ(rec().count(Kind::play), 2u);

    s.set_clip(steps);  // a new clip stops the old one
    EXPECT_FALSE(s.is_playing());
    // The clip was started twice but stopped once: restarting a playing source records a second
    // play with no stop between them.
    EXPECT_EQ(rec().count(Kind::stop, "shot"), 1u) << rec().describe();
    s.loop = true;
    s.set_time(0);
    s.play();
    EXPECT_EQ(rec().events().back().clip, "steps");
    EXPECT_TRUE(rec().events().back().loop);

    // A direct write does not go through set_clip(), so nothing happens until the next frame
    // compares the field with what is playing.
    s.clip = shot;  // written straight into the field while playing
    frames(1);
    EXPECT_FALSE(s.is_playing()) << "the frame's sync takes the new clip and stops the old";
    EXPECT_EQ(rec().count(Kind::stop, "steps"), 1u) << rec().describe();
}

TEST_F(Audio, OneShotAtAPointPlaysOnceAndFreesItself) {
    AudioSource::play_clip_at_point(scene, shot, {0, 0, 50}, 0.6f);
    AudioSource::play_clip_at_point(scene, Asset<AudioClip>{}, {0, 0, 1});  // no clip: ignored
    ASSERT_EQ(rec().events().size(), 1u) << rec().describe();
    const AudioEvent& e = rec().events()[0];
    EXPECT_EQ(e.kind, Kind::one_shot);
    EXPECT_EQ(e.clip, "shot");
    EXPECT_EQ(e.position, Vector3(0, 0, 50));
    EXPECT_FLOAT_EQ(e.max_distance, AudioSystem::k_one_shot_max_distance);
    // The 49/99 comes from a range of 1 to 100 m: at 50 m the sound is 49 m into a fade 99 m long,
    // for a gain of about 0.30.
    EXPECT_NEAR(e.gain, 0.6f * (1.0f - 49.0f / 99.0f), 1e-5f);
    EXPECT_EQ(audio().one_shots_playing(), 1u);
    // After four frames 0.4 s have passed and the voice is still held; the fifth reaches the
    // clip's length, and the voice is released in that same frame.
    frames(4);
    EXPECT_EQ(audio().one_shots_playing(), 1u);
    frames(1);  // 0.5 s: done
    EXPECT_EQ(audio().one_shots_playing(), 0u);
    EXPECT_EQ(rec().voice_count(), 0u);
    EXPECT_EQ(rec().count(Kind::end), 1u);
}

TEST_F(Audio, DisablingOrDestroyingStopsAndInactiveSourcesStaySilent) {
    AudioSource& a = source_at({0, 0, 1}, "A");
    AudioSource& b = source_at({0, 0, 1}, "B");
    a.loop = b.loop = true;
    a.play();
    b.play();
    // Deactivating stops the sound at once, with no frame needed, unlike destroying, which waits
    // for the end of the frame.
    a.game_object().set_active(false);
    EXPECT_EQ(rec().count(Kind::stop), 1u);
    {
        LogCapture log;
        a.play();
        a.play();
        // Two refused calls give one line, so a script that calls play() every frame on an
        // inactive object does not flood the log.
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_TRUE(log.contains("/A")) << log.text();
    }
    EXPECT_EQ(rec().count(Kind::play), 2u) << "an inactive source does not play";
    scene.destroy(b.game_object());
    EXPECT_EQ(rec().count(Kind::stop), 1u) << "the object is still there until the end of the frame";
    frames(1);
    EXPECT_EQ(rec().count(Kind::stop), 2u) << rec().describe();
    EXPECT_EQ(rec().voice_count(), 1u) << "B's voice is freed, A keeps its own";
}

TEST_F(Audio, CopiesOfATemplatePlayWithItsSettings) {
    GameObject& carrier = scene.create_template("Clip_on_point");
    AudioSource& t = carrier.add_component<AudioSource>();
    t.clip = shot;
    t.volume = 0.5f;
    t.max_distance = 15;
    t.play_on_awake = true;
    GameObject& copy = scene.instantiate(carrier, {0, 0, 4}, Quaternion::identity());
    ASSERT_EQ(rec().events().size(), 1u) << "the copy plays on awake, the template never";
    const AudioEvent& e = rec().events()[0];
    EXPECT_EQ(e.voice, copy.get_component<AudioSource>()->voice());
    // The position passed to instantiate() is already in the play event, so it has to be applied
    // before the copy wakes and plays.
    EXPECT_EQ(e.position, Vector3(0, 0, 4));
    EXPECT_FLOAT_EQ(e.max_distance, 15.0f);
    EXPECT_NEAR(e.gain, 0.5f * (1.0f - 3.0f / 14.0f), 1e-5f);
}

TEST_F(Audio, TheListenerIsTheLatestListenerElseTheMainCamera) {
    AudioSource& s = source_at({100, 0, 0});
    s.max_distance = 10;
    s.loop = true;
    GameObject& ears = scene.create_object("Ears");
    ears.transform().set_position({99, 0, 0});
    ears.add_component<AudioListener>();  // the newest one wins
    s.play();
    // No frame has run yet, so play() has to find the current listener itself.
    EXPECT_EQ(rec().events().back().listener, Vector3(99, 0, 0));
    EXPECT_NEAR(rec().events().back().gain, 1.0f, 1e-5f);

    ears.set_active(false);  // back to the first listener, at the origin
    frames(1);
    EXPECT_EQ(rec().audible_gain(s.voice()), 0.0f);

    listener->set_active(false);  // no listener left: the camera's ears
    GameObject& cam = scene.create_object("Camera");
    cam.set_tag("MainCamera");
    cam.transform().set_position({95, 0, 0});
    frames(1);
    EXPECT_EQ(rec().listener_position(), Vector3(95, 0, 0));
    // The camera at x = 95 is 5 m from the source at x = 100, in the default minimum of 1 m and a
    // maximum of 10.
    EXPECT_NEAR(rec().audible_gain(s.voice()), 1.0f - 4.0f / 9.0f, 1e-5f);
}

TEST_F(Audio, BadNumbersGiveOneMessageAndSilence) {
    AudioSource& s = source_at({0, 0, 1}, "Broken");
    s.volume = std::nanf("");
    LogCapture log;
    s.play();
    // The bad volume is met by play() and again by both frames, yet one message comes out. The
    // source counts as playing throughout, and three frames in all stay within the 0.5 s clip, so
    // it can be heard once the volume is valid.
    frames(2);
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("/Broken")) << log.text();
    EXPECT_TRUE(log.contains("volume nan")) << log.text();
    EXPECT_EQ(rec().audible_gain(s.voice()), 0.0f);
    s.volume = 1;
    frames(1);
    EXPECT_GT(rec().audible_gain(s.voice()), 0.9f) << "fixed, it is heard again";

    std::vector<std::string> warnings;
    s.max_distance = 0;
    s.play_on_awake = true;
    s.clip = {};
    s.configuration_warnings(warnings);
    EXPECT_EQ(warnings.size(), 2u) << "no range, and nothing to play on awake";
}

TEST_F(Audio, TheRecordKeepsTheLatestEventsAndCountsTheOnesItLetGo) {
    AudioSource& s = source_at({0, 0, 1});
    const size_t limit = AudioEventLog::k_default_limit;
    for (size_t i = 0; i < limit + 10; ++i) s.play();  // each a restart
    EXPECT_EQ(rec().events().size(), limit);
    EXPECT_EQ(rec().dropped_events(), 10u);

    rec().set_event_limit(3);
    EXPECT_EQ(rec().events().size(), 3u);
    // The 10 already dropped plus the limit - 3 cut away by shrinking make limit + 7.
    EXPECT_EQ(rec().dropped_events(), limit + 7);
    rec().clear_events();
    // Clearing resets the dropped count but leaves the limit at 3, as the next five plays show:
    // they fall in frames 0 to 4, and frames 0 and 1 are let go.
    EXPECT_EQ(rec().dropped_events(), 0u);
    for (int i = 0; i < 5; ++i) {
        s.play();
        frames(1);
    }
    ASSERT_EQ(rec().events().size(), 3u);
    EXPECT_EQ(rec().dropped_events(), 2u);
    std::vector<uint64_t> kept;
    for (const AudioEvent& e : rec().events()) kept.push_back(e.frame);
    EXPECT_EQ(kept, (std::vector<uint64_t>{2, 3, 4})) << "oldest first";
    // Counting looks only at events still kept, so the two dropped plays are not included.
    EXPECT_EQ(rec().count(Kind::play), 3u);
    EXPECT_NE(rec().describe().find("2 earlier events dropped"), std::string::npos) << rec().describe();

    // Raising the limit again keeps what is there and grows from it.
    rec().set_event_limit(4);
    s.play();
    s.play();
    kept.clear();
    for (const AudioEvent& e : rec().events()) kept.push_back(e.frame);
    // The log held frames 2, 3 and 4. The first play in frame 5 fills the fourth place and the
    // second pushes out frame 2.
    EXPECT_EQ(kept, (std::vector<uint64_t>{3, 4, 5, 5}));
}

TEST_F(Audio, AFreedVoiceIdIsHandedOutAgainWithFreshSettings) {
    NullAudioBackend b;
    const auto clip = AudioSystem::clip_of(shot);
    const VoiceId first = b.create_voice(), second = b.create_voice();
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    b.set_clip(second, clip);
    // Volume and looping are set away from their defaults so that anything left over when the id
    // is reused would show in the last play event.
    b.set_volume(second, 0.25f);
    b.set_looping(second, true);
    b.play(second);
    b.destroy_voice(second);
    b.destroy_voice(second);  // gone already
    // Zero is never given to a voice here and 77 was never handed out; both calls must leave the
    // first voice alone.
    b.destroy_voice(0);
    b.destroy_voice(77);
    EXPECT_EQ(b.voice_count(), 1u);
    EXPECT_EQ(b.count(Kind::stop), 1u) << "destroying a playing voice stops it, once";
    b.play(second);
    EXPECT_FALSE(b.is_playing(second)) << "a freed id plays nothing";

    const VoiceId again = b.create_voice();
    EXPECT_EQ(again, second);
    EXPECT_FALSE(b.is_playing(again));
    b.set_clip(again, clip);
    b.play(again);
    EXPECT_FLOAT_EQ(b.events().back().volume, 1.0f);
    EXPECT_FALSE(b.events().back().loop);
    EXPECT_EQ(b.voice_count(), 2u);
}

TEST_F(Audio, ForcedNullBackendAndTheDeviceFallbackBothRecord) {
    // No sound card here or on CI: without the force a scene tries the device,
    // says so once, and still records.
    AudioSystem::force_null_backend(false);
    Scene a, b;
    LogCapture log;
    AudioSystem& audio_a = a.service<AudioSystem>();
    AudioSystem& audio_b = b.service<AudioSystem>();
    // The force is a static setting that outlasts this test, so it is put back before GTEST_SKIP
    // can return early. Both services are fetched before that, while the force is still off.
    AudioSystem::force_null_backend(true);
    if (!audio_a.recorder()) GTEST_SKIP() << "a sound device opened: " << audio_a.backend().name();
    EXPECT_NE(audio_b.recorder(), nullptr);
    EXPECT_LE(log.lines.size(), 1u) << "one line for the missing device, not one per scene: " << log.text();
}

}  // namespace
