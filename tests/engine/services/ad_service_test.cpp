// The simulated advertising service driven through its listeners, frame by
// frame: when answers come, which ones, and that a listener gone before its
// answer is left alone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/field_list.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/services/ad_service.h"
#include "engine/services/ad_service_settings.h"

using namespace warren;

namespace {

// At this step the delays below come out as whole frames: 0.1 s is 5 frames, 0.2 s is 10, 0.06 s
// is 3 and 1 s is 50. Changing it shifts the frame counts the tests state as plain numbers.
constexpr float k_dt = 0.02f;

// What every listener heard, with the frame it heard it in. Shared, so that
// a listener destroyed early shows by saying nothing more.
struct Heard {
    // The frame count of the listener's own scene, so two entries can be compared only when they
    // come from the same scene.
    uint64_t frame;
    std::string what;
};
// One list for the whole program, which outlives each test and each Scene. It has to be cleared
// before a step whose answers are counted or compared, or earlier entries would be taken for new
// ones.
std::vector<Heard> g_heard;

// Turns each callback into one line of text in g_heard: the outcome, then the placement, then the
// error or completion name where there is one. The tests compare these lines word for word, so a
// change of wording here means changing the expected lists too.
class Listener : public Component, public AdInitializationListener, public AdLoadListener, public AdShowListener {
    WARREN_COMPONENT(Listener)
public:
    void say(const std::string& s) { g_heard.push_back({scene().frame_count(), s}); }
    void on_initialization_complete() override { say("init complete"); }
    void on_initialization_failed(AdInitError e, const std::string&) override { say(str("init failed ", ad_error_name(e))); }
    void on_ad_loaded(const std::string& p) override { say("loaded " + p); }
    void on_ad_failed_to_load(const std::string& p, AdLoadError e, const std::string& message) override {
        // The message itself is not recorded, only checked to be there, so the expected lists
        // depend on the error's name and not on its wording.
        EXPECT_FALSE(message.empty());
        say(str("load failed ", p, " ", ad_error_name(e)));
    }
    void on_show_failure(const std::string& p, AdShowError e, const std::string& message) override {
        EXPECT_FALSE(message.empty());
        say(str("show failed ", p, " ", ad_error_name(e)));
    }
    void on_show_start(const std::string& p) override { say("start " + p); }
    void on_show_click(const std::string& p) override { say("click " + p); }
    void on_show_complete(const std::string& p, AdCompletion c) override { say(str("complete ", p, " ", ad_completion_name(c))); }
};

// The game's glue in miniature: initialize, then load, then show what loaded.
class Chain : public Listener {
    // Each override records first and asks second, so the order in g_heard is the order of the
    // callbacks. The asking is done while the service is still inside its call to the listener,
    // which is the case this class exists to exercise.
    WARREN_COMPONENT(Chain)
public:
    void on_initialization_complete() override {
        Listener::on_initialization_complete();
        AdService::of(scene()).load("Rewarded_Android", this);
    }
    void on_ad_loaded(const std::string& p) override {
        Listener::on_ad_loaded(p);
        AdService::of(scene()).show(p, this);
    }
};

// Drops the frame numbers, for tests that care what was heard and in which order but not when.
std::vector<std::string> said() {
    std::vector<std::string> out;
    for (const Heard& h : g_heard) out.push_back(h.what);
    return out;
}

// Members are built in the order written: the scene first, since the service, the object and the
// listener are all taken from it. Tests that need a fresh service make a second Scene of their
// own, and several copy this fixture's settings into it.
struct AdFixture : ::testing::Test {
    Scene scene;
    AdService& ads = AdService::of(scene);
    GameObject& object = scene.create_object("Ads");
    Listener& listener = object.add_component<Listener>();

    // Zero jitter makes every delay exact, so a test can name the frame of an answer. The skip
    // time of 0.4 s is shorter than the 1 s interstitial, which leaves room to close one early.
    AdFixture() {
        g_heard.clear();
        AdConfig c;
        c.initialize_delay = 0.1f;
        c.load_delay = 0.2f;
        c.show_delay = 0.06f;
        c.delay_jitter = 0;
        c.rewarded_seconds = 1;
        c.interstitial_seconds = 1;
        c.interstitial_skip_seconds = 0.4f;
        ads.configure(c);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_dt);
    }
    // Frames until something is heard (at most `limit`); the frame count.
    uint64_t until_heard(size_t count, int limit = 400) {
        // Stops at the frame that brings entry number `count`, counted from the last clearing of
        // g_heard. If the limit runs out first the result is 0, which the callers' comparison with
        // the current frame count then turns into a failure.
        for (int i = 0; i < limit && g_heard.size() < count; ++i) scene.frame(k_dt);
        return g_heard.size() >= count ? g_heard[count - 1].frame : 0;
    }
    // Starts from the settings in force, so what the change does not touch is kept. A plain
    // function pointer takes only lambdas that capture nothing.
    void configure(void (*change)(AdConfig&)) {
        AdConfig c = ads.config();
        change(c);
        ads.configure(c);
    }
    // Brings the fixture's service to its initialized state and forgets the answer, so a test
    // starts with an empty g_heard. A failed ASSERT returns from this helper only; the calling
    // test runs on.
    void initialized() {
        ads.initialize("1234567", true, true, &listener);
        const uint64_t heard_at = until_heard(1);
        ASSERT_EQ(heard_at, scene.frame_count());
        ASSERT_TRUE(ads.is_initialized());
        g_heard.clear();
    }
};

TEST_F(AdFixture, InitializationIsAnsweredOnALaterFrameOnceItsDelayHasPassed) {
    struct Case {
        const char* what;
        float delay;
        bool fail;
        const char* game_id;
        const char* heard;
        bool initialized;
    };
    // The two failures carry a delay as well: a refusal, even of an empty game id, is expected
    // through the listener after 0.1 s and not at once.
    const Case cases[] = {
        {"no delay: the next frame", 0, false, "1234567", "init complete", true},
        {"0.1 s: five frames of 0.02 s", 0.1f, false, "1234567", "init complete", true},
        {"failure switched on", 0.1f, true, "1234567", "init failed INTERNAL_ERROR", false},
        {"an empty game id", 0.1f, false, "", "init failed INVALID_ARGUMENT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        AdService& service = AdService::of(s);
        AdConfig config = service.config();
        config.initialize_delay = c.delay;
        config.delay_jitter = 0;
        config.fail_initialize = c.fail;
        service.configure(config);
        Listener& l = s.create_object("L").add_component<Listener>();
        s.frame(k_dt);
        g_heard.clear();
        const uint64_t asked = s.frame_count();
        service.initialize(c.game_id, true, true, &l);
        EXPECT_TRUE(g_heard.empty()) << "answered inside the call";
        EXPECT_TRUE(service.is_initializing());
        // Rounding absorbs the float error of the division: 0.1 / 0.02 gives 5. No delay gives 0,
        // raised to 1 because the earliest answer is on the next frame.
        const int expected_frames = std::max(1, static_cast<int>(std::lround(c.delay / k_dt)));
        // Runs all but the last frame of the delay, four of five for 0.1 s, so that the single
        // frame after it must be the one that brings the answer. With no delay this loop does not
        // run.
        for (int i = 0; i < expected_frames - 1; ++i) s.frame(k_dt);
        EXPECT_TRUE(g_heard.empty()) << "answered before its delay";
        s.frame(k_dt);
        ASSERT_EQ(said(), std::vector<std::string>{c.heard});
        EXPECT_EQ(g_heard[0].frame, asked + static_cast<uint64_t>(expected_frames));
        EXPECT_EQ(service.is_initialized(), c.initialized);
        EXPECT_FALSE(service.is_initializing());
        // One more frame shows that the answer was removed once given.
        s.frame(k_dt);
        EXPECT_EQ(g_heard.size(), 1u) << "answered twice";
        g_heard.clear();
    }
}

// Each case runs initialize, load and show on a service of its own, with enough frames between the
// steps for each to be answered. After a failed load the show is still asked, so such a case
// expects two failures.
TEST_F(AdFixture, LoadAndShowAnswerEachOutcome) {
    struct Case {
        const char* what;
        bool initialize = true;
        bool fail_load = false, fail_show = false;
        const char* load = "Rewarded_Android";  // nullptr: no load before the show
        const char* show = "Rewarded_Android";
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"a rewarded ad plays to the end", true, false, false, "Rewarded_Android", "Rewarded_Android",
         {"loaded Rewarded_Android", "start Rewarded_Android", "complete Rewarded_Android COMPLETED"}},
        {"an interstitial plays to the end", true, false, false, "Interstitial_Android", "Interstitial_Android",
         {"loaded Interstitial_Android", "start Interstitial_Android", "complete Interstitial_Android COMPLETED"}},
        {"no fill", true, true, false, "Rewarded_Android", "Rewarded_Android",
         {"load failed Rewarded_Android NO_FILL", "show failed Rewarded_Android NOT_READY"}},
        {"the show fails", true, false, true, "Rewarded_Android", "Rewarded_Android",
         {"loaded Rewarded_Android", "show failed Rewarded_Android INTERNAL_ERROR"}},
        {"an unknown placement", true, false, false, "Nowhere", "Nowhere",
         {"load failed Nowhere INVALID_ARGUMENT", "show failed Nowhere INVALID_ARGUMENT"}},
        {"a banner placement is no full-screen ad", true, false, false, "Banner_Android", "Banner_Android",
         {"load failed Banner_Android INVALID_ARGUMENT", "show failed Banner_Android INVALID_ARGUMENT"}},
        {"shown without loading", true, false, false, nullptr, "Rewarded_Android", {"show failed Rewarded_Android NOT_READY"}},
        {"never initialized", false, false, false, "Rewarded_Android", "Rewarded_Android",
         {"load failed Rewarded_Android NOT_INITIALIZED", "show failed Rewarded_Android NOT_INITIALIZED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        AdService& service = AdService::of(s);
        // Takes the fixture's short delays and 1 s ads; only the two failure switches differ from
        // case to case.
        AdConfig config = ads.config();
        config.fail_load = c.fail_load;
        config.fail_show = c.fail_show;
        service.configure(config);
        Listener& l = s.create_object("L").add_component<Listener>();
        if (c.initialize) {
            service.initialize("1234567", true, true, &l);
            // 0.4 s, well past the 0.1 s that initialization takes.
            for (int i = 0; i < 20; ++i) s.frame(k_dt);
        }
        g_heard.clear();
        if (c.load) {
            service.load(c.load, &l);
            for (int i = 0; i < 20; ++i) s.frame(k_dt);  // 0.4 s: the load's 0.2 s are over
        }
        service.show(c.show, &l);
        for (int i = 0; i < 100; ++i) s.frame(k_dt);  // no window draws it: a 1 s ad ends by itself
        EXPECT_EQ(said(), c.heard);
        EXPECT_EQ(service.showing(), nullptr);
        // A shown ad is used up; one that failed to show is still there to show.
        const bool started = c.heard.size() > 1 && c.heard[1].rfind("start", 0) == 0;
        // True only for the case with fail_show set: its second line is "show failed", so
        // `started` is false and the loaded ad must remain. After a played ad, a failed load or no
        // load at all, nothing may be loaded.
        EXPECT_EQ(service.is_loaded(c.show), c.fail_show && !started);
    }
}

TEST_F(AdFixture, AnswersComeInOrderEachOnAFrameAfterTheCallThatAsked) {
    // Every ask from inside a callback: answers follow one another a frame or more apart.
    Chain& chain = object.add_component<Chain>();
    // The first flag is the test mode, read back at the end of the test. The chain is the listener
    // given here, so the fixture's own listener on the same object hears nothing.
    ads.initialize("1234567", false, true, &chain);
    // The whole chain takes 5 + 10 + 3 + 50 = 68 frames; the rest would bring out a late or
    // repeated answer.
    frames(200);
    ASSERT_EQ(said(), (std::vector<std::string>{"init complete", "loaded Rewarded_Android", "start Rewarded_Android",
                                                "complete Rewarded_Android COMPLETED"}));
    // 0.1 s, 0.2 s, 0.06 s and the 1 s ad: 5, 10, 3 and 50 frames.
    EXPECT_EQ(g_heard[1].frame - g_heard[0].frame, 10u);
    EXPECT_EQ(g_heard[2].frame - g_heard[1].frame, 3u);
    EXPECT_EQ(g_heard[3].frame - g_heard[2].frame, 50u);
    EXPECT_FALSE(ads.test_mode());
}

TEST_F(AdFixture, DelaysRunOnUnscaledTimeAndTheirJitterIsSeeded) {
    scene.time().set_scale(0);  // a paused game still hears from the service
    auto answer_frames = [&](uint32_t seed) {
        Scene s;
        // With the scale at 0 scaled time stands still, so any answer at all shows that the delays
        // run on unscaled time.
        s.time().set_scale(0);
        AdService& service = AdService::of(s);
        AdConfig c = ads.config();
        c.seed = seed;
        c.delay_jitter = 0.5f;
        service.configure(c);
        Listener& l = s.create_object("L").add_component<Listener>();
        std::vector<uint64_t> out;
        g_heard.clear();
        service.initialize("1234567", true, true, &l);
        // 1.2 s, enough for the initialization even at its longest: 0.1 s and the whole 0.5 s of
        // jitter.
        for (int i = 0; i < 60; ++i) s.frame(k_dt);
        // Four loads in a row give four delays from one seeded sequence, so comparing two runs
        // checks the sequence and not just its first value. From the second round on the placement
        // is already loaded, and the load must still be answered.
        for (int k = 0; k < 4; ++k) {
            const uint64_t asked = s.frame_count();
            g_heard.clear();
            service.load("Rewarded_Android", &l);
            for (int i = 0; i < 60 && g_heard.empty(); ++i) s.frame(k_dt);
            EXPECT_EQ(said(), std::vector<std::string>{"loaded Rewarded_Android"});
            // A load that was never answered counts as 0, which fails the lower bound below
            // instead of reading from an empty list.
            out.push_back(g_heard.empty() ? 0 : g_heard[0].frame - asked);
        }
        return out;
    };
    const std::vector<uint64_t> first = answer_frames(7);
    EXPECT_EQ(answer_frames(7), first) << "the same seed, the same frames";
    for (uint64_t f : first) {
        // The bounds in frames: 0.2 / 0.02 = 10, and (0.2 + 0.5) / 0.02 = 35.
        EXPECT_GE(f, 10u) << "never before the 0.2 s delay";
        EXPECT_LE(f, 35u) << "never after the delay and the whole 0.5 s jitter";
    }
}

// Plays the part of the window that draws the ad: it reports the drawing, clicks once, then asks
// to close at a chosen time. The times lie on both sides of the 1 s countdown and the 0.4 s skip
// time. All cases share one service, so each must leave no ad showing.
TEST_F(AdFixture, TheOverlayClicksClosesAndCountsDown) {
    initialized();
    struct Case {
        const char* what;
        const char* placement;
        float close_at;  // seconds after the start; below 0: never closed
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"a rewarded ad refuses to close before its countdown", "Rewarded_Android", 0.5f,
         {"start Rewarded_Android", "click Rewarded_Android"}},
        {"a rewarded ad closed once its countdown is over", "Rewarded_Android", 1.1f,
         {"start Rewarded_Android", "click Rewarded_Android", "complete Rewarded_Android COMPLETED"}},
        {"an interstitial skipped after its skip time", "Interstitial_Android", 0.5f,
         {"start Interstitial_Android", "click Interstitial_Android", "complete Interstitial_Android SKIPPED"}},
        {"an interstitial too early to skip", "Interstitial_Android", 0.2f,
         {"start Interstitial_Android", "click Interstitial_Android"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        ads.load(c.placement, &listener);
        frames(15);
        g_heard.clear();
        ads.show(c.placement, &listener);
        // Returns on the very frame the ad starts, so the close times below are counted from the
        // start.
        const uint64_t started_at = until_heard(1);
        ASSERT_EQ(started_at, scene.frame_count());
        ASSERT_NE(ads.showing(), nullptr);
        EXPECT_EQ(ads.showing()->kind, std::string(c.placement) == "Rewarded_Android" ? AdKind::rewarded : AdKind::interstitial);
        // Without this the ad would end by itself after 1 s, as in the tests that draw nothing,
        // and the refused closings could not be told from accepted ones.
        ads.note_drawn();  // as a window does: now it waits for its close button
        ads.click_ad();
        EXPECT_EQ(g_heard.size(), 1u) << "a click is carried out at the next frame";
        scene.frame(k_dt);
        const int close_frame = static_cast<int>(std::lround(c.close_at / k_dt));
        // The click has already used one frame. For 0.5 s, 25 frames, 24 more are run here; the
        // closing is then asked and takes effect on the frame after.
        frames(close_frame - 1);
        ads.close_ad();
        frames(1);
        EXPECT_EQ(said(), c.heard);
        // Two more seconds also show that a refused closing is dropped, not kept until the
        // countdown is over.
        frames(100);  // drawn, it never ends by itself
        EXPECT_EQ(said(), c.heard);
        // Only the cases with a refused closing get here. Their countdown has run out by now, so
        // this closing is accepted; the line it adds to g_heard is cleared by the next case.
        if (ads.showing()) {  // let it go for the next case
            frames(50);
            ads.close_ad();
            frames(1);
        }
        ASSERT_EQ(ads.showing(), nullptr);
    }
}

// Destroys a listener at different points of a request and checks that nothing more is said, that
// no ad stays on screen and that no answer stays queued.
TEST_F(AdFixture, AListenerDestroyedBeforeItsAnswerIsNotCalled) {
    initialized();
    struct Case {
        const char* what;
        void (*ask)(AdService&, Listener&);
        int frames_before_destroy;
    };
    const Case cases[] = {
        {"initialization", [](AdService& a, Listener& l) { a.initialize("1", true, true, &l); }, 0},
        {"a load", [](AdService& a, Listener& l) { a.load("Rewarded_Android", &l); }, 3},
        {"a show, before it starts", [](AdService& a, Listener& l) { a.show("Interstitial_Android", &l); }, 0},
        {"a show, while the ad plays", [](AdService& a, Listener& l) { a.show("Interstitial_Android", &l); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded for the fixture's listener in every case, since the two show cases need an ad
        // that is ready. Its answer is heard and cleared before the doomed listener asks.
        ads.load("Interstitial_Android", &listener);
        frames(15);
        GameObject& doomed = scene.create_object("Doomed");
        Listener& l = doomed.add_component<Listener>();
        g_heard.clear();
        c.ask(ads, l);
        // The load is cut off at 3 of its 10 frames. The last show starts after 3 frames, so 10
        // put the destruction about 7 frames into the ad.
        frames(c.frames_before_destroy);
        // Taken as a number because the last case has rightly heard its "start" by now, while the
        // others have heard nothing.
        const size_t before = g_heard.size();
        scene.destroy(doomed);
        frames(150);  // every answer due, and any ad ended by itself
        EXPECT_EQ(g_heard.size(), before) << "the destroyed listener was called";
        EXPECT_EQ(ads.showing(), nullptr);
        // An answer whose listener is gone must be dropped from the queue, not merely left
        // uncalled.
        EXPECT_EQ(ads.pending_answers(), 0u);
    }
    // The service goes on serving the listeners that are left.
    g_heard.clear();
    ads.load("Rewarded_Android", &listener);
    frames(15);
    EXPECT_EQ(said(), std::vector<std::string>{"loaded Rewarded_Android"});
}

TEST_F(AdFixture, LoadsAskedDuringInitializationWaitForIt) {
    ads.initialize("1234567", true, true, &listener);
    // Asked before a single frame has run. The load must be held until the initialization is done,
    // where a service that was never asked to initialize answers NOT_INITIALIZED. Both take 5 + 10
    // frames, within the 30 run here.
    ads.load("Rewarded_Android", &listener);
    frames(30);
    EXPECT_EQ(said(), (std::vector<std::string>{"init complete", "loaded Rewarded_Android"}));
    // Without per-placement loading, every full-screen placement loads by itself.
    Scene s;
    AdService& service = AdService::of(s);
    service.configure(ads.config());
    // The second flag turns per-placement loading off. No listener is given, so the result can be
    // seen only through is_loaded.
    service.initialize("1234567", true, false, nullptr);
    for (int i = 0; i < 30; ++i) s.frame(k_dt);
    EXPECT_TRUE(service.is_loaded("Rewarded_Android"));
    EXPECT_TRUE(service.is_loaded("Interstitial_Android"));
    EXPECT_FALSE(service.is_loaded("Banner_Android"));
}

// Showing and hiding are requests carried out on the next frame, so each is checked twice:
// unchanged right after the call, changed one frame later. Loading, showing and hiding are
// separate: a hidden banner can be shown again without a new load.
TEST_F(AdFixture, TheBannerLoadsShowsAndHides) {
    initialized();
    std::vector<std::string> banner;
    auto loaded = [&] { banner.push_back("loaded"); };
    auto error = [&](const std::string& m) { banner.push_back("error: " + m); };

    EXPECT_EQ(ads.banner_position(), BannerPosition::bottom_center);
    ads.set_banner_position(BannerPosition::top_left);
    EXPECT_EQ(ads.banner_position(), BannerPosition::top_left);
    {
        LogCapture log;
        ads.show_banner("Banner_Android");  // nothing loaded yet
        frames(1);
        EXPECT_FALSE(ads.banner_shown());
        EXPECT_TRUE(log.contains("show_banner(\"Banner_Android\"): no banner has loaded"));
    }
    // The answers go to plain functions, so the listener is passed as their owner: once it is
    // destroyed, neither function is called.
    ads.load_banner("Banner_Android", listener, loaded, error);
    EXPECT_TRUE(banner.empty());
    frames(15);
    EXPECT_EQ(banner, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(ads.banner_loaded());
    EXPECT_FALSE(ads.banner_shown()) << "loading does not show it";
    ads.show_banner("Banner_Android");
    EXPECT_FALSE(ads.banner_shown()) << "shown inside the call";
    frames(1);
    EXPECT_TRUE(ads.banner_shown());
    ads.hide_banner();
    EXPECT_TRUE(ads.banner_shown());
    frames(1);
    EXPECT_FALSE(ads.banner_shown());
    EXPECT_TRUE(ads.banner_loaded()) << "hiding keeps it loaded";
    ads.show_banner("Banner_Android");
    frames(1);
    EXPECT_TRUE(ads.banner_shown());

    // Errors: the switch, a full-screen placement; and an owner gone before the answer.
    configure([](AdConfig& c) { c.fail_banner_load = true; });
    banner.clear();
    ads.load_banner("Banner_Android", listener, loaded, error);
    // fail_banner_load is still on, yet this answer must name the wrong kind of placement, so the
    // placement's fault is the one reported.
    ads.load_banner("Rewarded_Android", listener, loaded, error);
    GameObject& doomed = scene.create_object("Doomed");
    Listener& gone = doomed.add_component<Listener>();
    ads.load_banner("Banner_Android", gone, loaded, error);
    // Destroyed before a frame has run. Three loads were asked, so the two answers expected below
    // are those whose owner is still there.
    scene.destroy(doomed);
    frames(15);
    ASSERT_EQ(banner.size(), 2u);
    EXPECT_NE(banner[0].find("fail_banner_load"), std::string::npos) << banner[0];
    EXPECT_NE(banner[1].find("not a banner"), std::string::npos) << banner[1];
}

TEST_F(AdFixture, TheLevelsSettingsReachTheService) {
    Scene s;
    GameObject& o = s.create_object("Settings");
    {
        // Holds back the component's waking until the block ends, so it wakes with these fields
        // set and not with its defaults.
        Scene::BuildScope build(s);
        AdServiceSettings& settings = o.add_component<AdServiceSettings>();
        settings.fail_load = true;
        settings.load_delay = 0.04f;
        settings.delay_jitter = 0;
        settings.rewarded_seconds = 3;
        // Replaces the default list, it does not add to it: the service must end up with this one
        // placement.
        settings.placements = {{"Video", AdKind::rewarded}};
    }
    const AdConfig& c = AdService::of(s).config();
    EXPECT_TRUE(c.fail_load);
    EXPECT_FLOAT_EQ(c.load_delay, 0.04f);
    EXPECT_FLOAT_EQ(c.rewarded_seconds, 3);
    ASSERT_EQ(c.placements.size(), 1u);
    EXPECT_EQ(c.placements[0].id, "Video");

    // Never put on an object: both checks read only the component's own fields, so no scene is
    // needed.
    AdServiceSettings bad;
    bad.show_delay = -1;
    bad.rewarded_seconds = std::nanf("");
    // The two entries named "A" differ in kind, so the id alone makes a duplicate.
    bad.placements = {{"A", AdKind::rewarded}, {"A", AdKind::banner}, {"", AdKind::banner}};
    std::vector<std::string> warnings;
    // Both calls add to the same list, so their order fixes the order of the four warnings
    // compared below.
    field_rule_warnings(bad, warnings);
    bad.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0], "AdServiceSettings.show_delay: is -1 s; expected at least 0 s (taken as 0)");
    EXPECT_EQ(warnings[1], "AdServiceSettings.rewarded_seconds: expected a number, got nan");
    EXPECT_NE(warnings[2].find("listed twice"), std::string::npos) << warnings[2];
    EXPECT_NE(warnings[3].find("empty id"), std::string::npos) << warnings[3];
}

TEST_F(AdFixture, APreviewFromTheLevelInitializesLoadsAndShows) {
    Scene s;
    AdServiceSettings* settings = nullptr;
    {
        Scene::BuildScope build(s);
        // The pointer is kept outside the block because the previews are asked only after the
        // component has woken.
        settings = &s.create_object("Ads").add_component<AdServiceSettings>();
        settings->delay_jitter = 0;
        settings->rewarded_seconds = 1;
    }
    AdService& service = AdService::of(s);
    // Two previews asked back to back on a service nobody has initialized. Each must bring about
    // whatever is still missing, and the second must not push out the first: both the banner and
    // the rewarded ad are expected.
    settings->preview_ad("Banner_Android");
    settings->preview_ad("Rewarded_Android");
    // The load and show delays are the defaults here, not the fixture's, so this waits for the ad,
    // up to 3 s, instead of counting frames.
    for (int i = 0; i < 150 && !service.showing(); ++i) s.frame(k_dt);
    EXPECT_TRUE(service.is_initialized());
    EXPECT_TRUE(service.test_mode());
    ASSERT_NE(service.showing(), nullptr);
    EXPECT_EQ(service.showing()->placement, "Rewarded_Android");
    s.frame(k_dt);
    EXPECT_TRUE(service.banner_shown());
    for (int i = 0; i < 60; ++i) s.frame(k_dt);
    EXPECT_EQ(service.showing(), nullptr) << "undrawn, it ends by itself";
    // Bound by name, as a level's button calls it.
    const Operation* op = find_operation(*settings, "preview_ad");
    ASSERT_NE(op, nullptr);
    // A single text argument, the placement's id. Changing preview_ad's parameters would break the
    // buttons that call it by name.
    EXPECT_EQ(op->args, std::vector<ArgKind>{ArgKind::text});
}

}  // namespace
