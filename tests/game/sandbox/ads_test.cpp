// The advertising glue driven by the simulated service's answers (which come
// on later frames): every log line, the banner rules, the time scale after a
// full-screen ad, and a service that fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/services/ad_service.h"
#include "game/sandbox/ads_initializer.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// Answers after a fixed 0.1 s, ads of 1 s, an interstitial closable after 0.5 s.
AdConfig quick() {
    AdConfig c;
    // Initializing, loading and showing take 0.1 s each and the ad 1 s, so the opening
    // interstitial is over after about 1.3 s. Tests that wait 2 s start from a quiet service with
    // the banner up.
    c.initialize_delay = c.load_delay = 0.1f;
    c.show_delay = 0.1f;
    // Without jitter the answers arrive at predictable frames, which the exact waits and log
    // comparisons below depend on.
    c.delay_jitter = 0;
    c.rewarded_seconds = c.interstitial_seconds = 1;
    c.interstitial_skip_seconds = 0.5f;
    return c;
}

struct AdsWorld {
    // The scene has to be declared before the service reference, because members are initialized
    // in that order and the service is looked up from the scene.
    Scene scene;
    AdService& service;
    LogCapture log;
    AdsInitializer* glue = nullptr;
    explicit AdsWorld(const AdConfig& config = quick()) : service(AdService::of(scene)) {
        // The configuration goes in before the glue exists, since the glue starts the service on
        // the first frame.
        service.configure(config);
        glue = &scene.create_object("Ads").add_component<AdsInitializer>();
        glue->_androidGameId = "1234567";
        glue->_iOSGameId = "7654321";
    }
    void seconds(float s) {
        // Adding 0.5 rounds to the nearest whole frame; plain truncation could lose one when the
        // division lands just below an integer. For 0.5 s this runs 25 frames.
        for (int i = 0, n = static_cast<int>(s / 0.02f + 0.5f); i < n; ++i) scene.frame(0.02f);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const LogCapture::Line& l : log.lines) out.push_back(l.text);
        return out;
    }
};

TEST(AdsGlue, StartsTheServiceThenShowsTheInterstitialAndTheBannerWhichHidesDuringTheAd) {
    AdsWorld w;
    w.scene.frame(0.02f);
    // One frame is enough for the request to go out but far short of the 0.1 s answer, so this
    // sees the service between the two.
    ASSERT_TRUE(w.service.is_initializing());
    EXPECT_EQ(w.service.game_id(), "1234567") << "the Android identifier off iOS";
    EXPECT_TRUE(w.service.test_mode());
    EXPECT_TRUE(w.service.load_per_placement());
    EXPECT_TRUE(w.log.lines.empty()) << "nothing is said before the service answers";

    w.seconds(0.5f);  // initialized, both loaded, the interstitial on the screen
    ASSERT_TRUE(w.service.is_initialized());
    EXPECT_EQ(w.service.banner_position(), BannerPosition::bottom_center);
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"Advertisement initialization complete.", "Ad Loaded: Interstitial_Android",
                                                   "Ad show started: Interstitial_Android"}))
        << w.log.text();
    ASSERT_NE(w.service.showing(), nullptr);
    EXPECT_TRUE(w.service.banner_loaded());
    EXPECT_FALSE(w.service.banner_shown()) << "hidden while the full-screen ad shows";

    // A slowed game must not slow the ad: at scale 0.4 the next 1.2 s are only 0.48 s of game
    // time, less than the ad has left, so it ends in time only if it ignores the scale.
    w.scene.time().set_scale(0.4f);
    w.seconds(1.2f);  // the ad has run its course
    EXPECT_EQ(w.service.showing(), nullptr);
    EXPECT_TRUE(w.log.contains("Ad show completed: Interstitial_Android: COMPLETED"));
    EXPECT_FALSE(w.log.contains("rewared Player")) << "only a rewarded ad rewards";
    EXPECT_FLOAT_EQ(w.scene.time().scale(), 1) << "the time scale is set back after a full-screen ad";
    w.seconds(0.04f);
    EXPECT_TRUE(w.service.banner_shown()) << "and the banner comes back";
}

TEST(AdsGlue, ARewardedAdIsShownAsSoonAsItLoadsAndRewardsOnceCompleted) {
    AdsWorld w;
    w.seconds(2);  // the start's interstitial has come and gone
    w.log.lines.clear();
    w.glue->LoadRewardedAd();
    // Loading and showing take 0.2 s together, so the ad is on the screen with most of its 1 s
    // still to run when it is clicked.
    w.seconds(0.3f);
    EXPECT_EQ(w.service.showing() ? w.service.showing()->placement : "", "Rewarded_Android");
    w.service.click_ad();
    w.seconds(1.2f);
    EXPECT_EQ(w.lines(), (std::vector<std::string>{"Ad Loaded: Rewarded_Android", "Ad show started: Rewarded_Android",
                                                   "Ad clicked: Rewarded_Android",
                                                   "Ad show completed: Rewarded_Android: COMPLETED", "rewared Player"}))
        << w.log.text();
}

TEST(AdsGlue, EveryCompletionSetsTimeScaleOneAndShowsTheBannerOnlyACompletedRewardedAdRewards) {
    struct Case { const char* placement; AdCompletion state; bool reward; };
    const Case cases[] = {
        {"Rewarded_Android", AdCompletion::completed, true},
        {"Rewarded_Android", AdCompletion::skipped, false},
        {"Rewarded_Android", AdCompletion::unknown, false},
        {"Interstitial_Android", AdCompletion::completed, false},
        {"Interstitial_Android", AdCompletion::skipped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.placement << " " << ad_completion_name(c.state));
        AdsWorld w;
        w.seconds(2);
        ASSERT_TRUE(w.service.banner_shown());
        // The banner is hidden and the time slowed on purpose, so that finding both put right
        // afterwards can only be the work of the completion call.
        w.service.hide_banner();
        w.scene.time().set_scale(0.25f);
        w.seconds(0.04f);
        w.log.lines.clear();
        // The completion is handed to the glue directly, with no ad on the screen. That reaches
        // states such as unknown and skipped without having to stage them in the service.
        w.glue->on_show_complete(c.placement, c.state);
        std::vector<std::string> said = {std::string("Ad show completed: ") + c.placement + ": " + ad_completion_name(c.state)};
        if (c.reward) said.push_back("rewared Player");
        EXPECT_EQ(w.lines(), said);
        EXPECT_FLOAT_EQ(w.scene.time().scale(), 1);
        w.seconds(0.04f);
        EXPECT_TRUE(w.service.banner_shown());
    }
}

TEST(AdsGlue, AFailedInitializationIsLoggedAndNothingElseHappens) {
    AdConfig c = quick();
    c.fail_initialize = true;
    AdsWorld w(c);
    w.seconds(3);
    ASSERT_EQ(w.log.lines.size(), 1u) << w.log.text();
    // Searching backwards from position 0 matches only at the very start, so this is a prefix
    // test; the service's wording after the dash is left open.
    EXPECT_EQ(w.log.lines[0].text.rfind("Advertisement initialization failed: INTERNAL_ERROR - ", 0), 0u) << w.log.text();
    EXPECT_FALSE(w.service.is_initialized());
    EXPECT_EQ(w.service.pending_answers(), 0u) << "no retry, no loads";
    EXPECT_FALSE(w.service.banner_loaded());

    AdsWorld empty;  // a level without a game identifier: refused by the service, said by the glue
    // The identifier has to be cleared before the first frame, when the glue passes it to the
    // service.
    empty.glue->_androidGameId.clear();
    std::vector<std::string> warnings;
    empty.glue->configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("_androidGameId is empty"), std::string::npos);
    empty.seconds(1);
    EXPECT_EQ(empty.lines(),
              (std::vector<std::string>{"Advertisement initialization failed: INVALID_ARGUMENT - the game id is empty"}));
}

TEST(AdsGlue, AFailedLoadIsLoggedWithPlacementErrorAndMessageAndNotRetried) {
    AdConfig c = quick();
    c.fail_load = true;
    c.fail_banner_load = true;
    AdsWorld w(c);
    w.seconds(1);
    const std::vector<std::string> said = w.lines();
    // Both loads fail but only two lines appear, the initialization and the interstitial: the
    // failed banner load is not logged.
    ASSERT_EQ(said.size(), 2u) << w.log.text();
    EXPECT_EQ(said[0], "Advertisement initialization complete.");
    EXPECT_EQ(said[1].rfind("Error showing Ad Unit Interstitial_Android: ", 0), 0u) << said[1];
    EXPECT_NE(said[1].find(" - "), std::string::npos) << "the error, then the message";
    EXPECT_FALSE(w.service.banner_loaded());
    w.seconds(3);
    EXPECT_EQ(w.log.lines.size(), 2u) << "no retry: " << w.log.text();
    EXPECT_EQ(w.service.pending_answers(), 0u);

    // A completion after a failed banner does not ask to show a banner that never loaded.
    w.glue->on_show_complete("Interstitial_Android", AdCompletion::completed);
    w.seconds(0.1f);
    EXPECT_FALSE(w.service.banner_shown());
    // The completion adds its own line and nothing more, so no attempt to show the missing banner
    // was logged either.
    EXPECT_EQ(w.log.lines.size(), 3u) << w.log.text();
}

TEST(AdsGlue, AShowFailureIsLoggedAndTheBannerStays) {
    AdConfig c = quick();
    // Initialization and loading still succeed, so the failure comes at the last stage, after the
    // banner has loaded.
    c.fail_show = true;
    AdsWorld w(c);
    w.seconds(1);
    EXPECT_TRUE(w.log.contains("Ad show failed for Interstitial_Android: INTERNAL_ERROR - ")) << w.log.text();
    EXPECT_FALSE(w.log.contains("Ad show started"));
    // The ad never took the screen, so the banner must not be left hidden for it.
    EXPECT_TRUE(w.service.banner_shown());
}

TEST(AdsGlue, ACopyMadeOnceTheServiceRunsSaysSoAndLoadsTheRewardedAd) {
    AdsWorld w;
    w.seconds(2);
    w.log.lines.clear();
    // Created after the service is up, this component finds it already initialized on its first
    // frame and takes the other path: a message and a rewarded ad instead of a new initialization.
    AdsInitializer& second = w.scene.create_object("More Ads").add_component<AdsInitializer>();
    second._androidGameId = "1234567";
    w.seconds(0.2f);
    const std::vector<std::string> said = w.lines();
    // The 0.2 s wait covers the load, but the show may just have begun as well, so more lines are
    // allowed and only the first two are compared.
    ASSERT_GE(said.size(), 2u) << w.log.text();
    EXPECT_EQ(said[0], "Advertisement is Initialized");
    EXPECT_EQ(said[1], "Ad Loaded: Rewarded_Android");
}

}  // namespace
