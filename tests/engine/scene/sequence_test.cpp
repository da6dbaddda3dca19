/*
 * Checks on which frames a component's sequences resume and what ends them. Stepper's coroutines
 * append the scene's frame count to a list at each step, and the tests push the scene on in 0.02 s
 * frames and compare that list with the frames expected. A table covers wait lengths, time scale
 * and the ways a running sequence is cut short. The tests after it cover a sequence that stops
 * itself, end-of-frame waits, calls delayed by name or lambda, and a start on an inactive object.
 */
#include <gtest/gtest.h>

#include "test_components.h"

using namespace warren;
using namespace warren::test;

namespace {

// A component whose sequences note the frame at each step.
class Stepper : public Component {
    WARREN_COMPONENT(Stepper)
public:
    std::vector<uint64_t> steps;  // frame counts at which a step ran
    // Set by the test once start_sequence returns, so the first step runs before it holds
    // anything; waits() reads it only after a wait.
    SequenceHandle handle;
    bool stop_self_after_first = false;

    void mark() { steps.push_back(scene().frame_count()); }
    // Leaves repeats + 1 marks when nothing stops it: one at the start and one after each wait.
    Sequence waits(float seconds, int repeats) {
        mark();
        for (int i = 0; i < repeats; ++i) {
            co_await wait_seconds(seconds);
            mark();
            if (stop_self_after_first) {
                stop_sequence(handle);
                mark();  // still runs: it ends at the next suspension
            }
        }
    }
    Sequence end_of_frame_twice() {
        co_await wait_end_of_frame();
        mark();
        co_await wait_end_of_frame();
        mark();
    }
    void ping() { mark(); }
    // Registering ping under its name is what lets invoke("ping", ...) find it.
    void reflect(Reflector& r) override { r.operation("ping", this, &Stepper::ping); }
};

struct SeqCase {
    const char* name;
    // Waits count scaled time: at 0.25 a 0.02 s frame adds 0.005 s, so a 0.02 s wait takes four
    // frames, giving 1, 5, 9.
    float scale;
    float wait;
    int repeats;
    // Null where the case changes nothing. With 0.04 s waits the steps fall on frames 1, 3, 5, so
    // a stop made here must leave 1, 3.
    std::function<void(Scene&, Stepper&)> at_frame_5;  // applied before frame 5
    std::vector<uint64_t> expected;                      // frames at which steps ran
};

TEST(Sequences, TimingTable) {
    // Frames are 0.02 s. The sequence starts in frame 1 (inside update).
    const SeqCase cases[] = {
        {"zero waits resume on later frames", 1.0f, 0.0f, 3, nullptr, {1, 2, 3, 4}},
        {"0.1 s is five frames", 1.0f, 0.1f, 2, nullptr, {1, 6, 11}},
        {"time scale 0.25 stretches waits fourfold", 0.25f, 0.02f, 2, nullptr, {1, 5, 9}},
        {"stop by handle", 1.0f, 0.04f, 5, [](Scene&, Stepper& s) { s.stop_sequence(s.handle); }, {1, 3}},
        {"stop all", 1.0f, 0.04f, 5, [](Scene&, Stepper& s) { s.stop_all_sequences(); }, {1, 3}},
        {"deactivation kills it for good", 1.0f, 0.04f, 5,
         [](Scene&, Stepper& s) { s.game_object().set_active(false); s.game_object().set_active(true); }, {1, 3}},
        {"destruction kills it", 1.0f, 0.04f, 5, [](Scene& sc, Stepper& s) { sc.destroy(s.game_object()); }, {1, 3}},
        {"disabling the component does not", 1.0f, 0.04f, 3, [](Scene&, Stepper& s) { s.set_enabled(false); }, {1, 3, 5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.time().set_scale(c.scale);
        GameObject& o = scene.create_object("o");
        Stepper& s = o.add_component<Stepper>();
        std::vector<uint64_t>* steps = &s.steps;
        std::vector<uint64_t> copy;
        scene.frame(0.02f);  // frame 1
        s.handle = s.start_sequence(s.waits(c.wait, c.repeats));
        EXPECT_EQ(s.steps.size(), 1u) << "the first step runs before start_sequence returns";
        // Thirty frames outlast the longest case, so a step that should not have run would show up
        // in the list.
        for (uint64_t f = 2; f <= 30; ++f) {
            if (f == 5 && c.at_frame_5) {
                c.at_frame_5(scene, s);
                copy = *steps;  // the component may be gone after this frame
            }
            scene.frame(0.02f);
            // Once the object is gone, its steps vector is gone too, so the comparison below must
            // read the copy.
            if (f == 5 && c.at_frame_5 && !scene.find_by_path("/o")) steps = &copy;
        }
        EXPECT_EQ(*steps, c.expected);
    }
}

TEST(Sequences, SelfStopEndsAtTheNextSuspension) {
    Scene scene;
    Stepper& s = scene.create_object("o").add_component<Stepper>();
    s.stop_self_after_first = true;
    s.handle = s.start_sequence(s.waits(0.0f, 5));
    scene.frame(0.02f);
    // One mark at the start, then two in frame 1: after the wait and after the stop.
    EXPECT_EQ(s.steps.size(), 3u) << "the step that stopped itself runs to its end";
    EXPECT_FALSE(s.is_running(s.handle));
    scene.frame(0.02f);
    EXPECT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(scene.sequences().running_count(), 0u);
}

TEST(Sequences, EndOfFrameAndDelayedCalls) {
    Scene scene;
    Stepper& s = scene.create_object("o").add_component<Stepper>();
    s.start_sequence(s.end_of_frame_twice());
    scene.frame(0.02f);
    EXPECT_EQ(s.steps, (std::vector<uint64_t>{1}));
    scene.frame(0.02f);
    EXPECT_EQ(s.steps, (std::vector<uint64_t>{1, 2})) << "a second end-of-frame wait resumes a frame later";
    s.steps.clear();
    // A delayed call of one of the component's own operations, by name.
    s.invoke("ping", 0.06f);
    int lambda_calls = 0;
    s.invoke([&] { ++lambda_calls; }, 0.0f);
    EXPECT_EQ(lambda_calls, 0) << "even a 0 s delay waits for a later frame";
    for (int i = 0; i < 5; ++i) scene.frame(0.02f);
    // The wait spans frames 3, 4 and 5; the loop runs on to frame 7, so a repeated call would be
    // seen.
    EXPECT_EQ(s.steps, (std::vector<uint64_t>{5})) << "0.06 s after frame 2";
    EXPECT_EQ(lambda_calls, 1);
    LogCapture log;
    EXPECT_FALSE(s.invoke("no_such_operation", 1.0f));
    EXPECT_TRUE(log.contains("no operation no_such_operation"));
}

TEST(Sequences, InactiveComponentsStartNothing) {
    Scene scene;
    GameObject& o = scene.create_object("o");
    Stepper& s = o.add_component<Stepper>();
    o.set_active(false);
    // The argument creates the coroutine before start_sequence can refuse it; the empty steps show
    // that its body never began.
    EXPECT_FALSE(s.start_sequence(s.waits(0.0f, 1)));
    EXPECT_TRUE(s.steps.empty());
}

}  // namespace
