/*
 * Chains the advertising calls so that each answer of the service triggers the next step. start()
 * either initialises the service, whose success callback loads the interstitial and the banner,
 * or, if the service is already running, loads a rewarded ad instead. Full-screen ads pass through
 * on_ad_loaded, which shows them at once, and then through the show callbacks, while the banner
 * has its own pair of callbacks. The two paths meet in banner_loaded_, which tells
 * on_show_complete whether there is a banner to bring back.
 */
#include "game/sandbox/ads_initializer.h"

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace warren {

namespace {
// Apple defines TARGET_OS_IOS as 0 when building for macOS, hence the test of its value as well as
// its presence. Every platform other than iOS, desktop included, gets false and so uses the
// Android identifier.
constexpr bool running_on_ios() {
#if defined(__APPLE__) && defined(TARGET_OS_IOS) && TARGET_OS_IOS
    return true;
#else
    return false;
#endif
}
}  // namespace

void AdsInitializer::reflect(Reflector& r) {
    r.field("_androidGameId", _androidGameId);
    r.field("_iOSGameId", _iOSGameId);
    r.state("_gameId", _gameId);
    r.state("_testMode", _testMode);
    r.state("banner_loaded", banner_loaded_);
    r.operation("InitializeAds", this, &AdsInitializer::InitializeAds);
    r.operation("LoadRewardedAd", this, &AdsInitializer::LoadRewardedAd);
    r.operation("LoadInerstitialAd", this, &AdsInitializer::LoadInerstitialAd);
    r.operation("LoadBannerAd", this, &AdsInitializer::LoadBannerAd);
    r.operation("OnBannerLoaded", this, &AdsInitializer::OnBannerLoaded);
    r.operation("OnBannerError", this, &AdsInitializer::OnBannerError);
}

void AdsInitializer::configuration_warnings(std::vector<std::string>& out) const {
    // Only the identifier this build will use is checked; the other may stay empty without a
    // warning.
    const char* field = running_on_ios() ? "_iOSGameId" : "_androidGameId";
    if ((running_on_ios() ? _iOSGameId : _androidGameId).empty())
        out.push_back(str(field, " is empty: the advertising service refuses to start and no ads are shown"));
}

void AdsInitializer::start() {
    if (service().is_initialized()) {
        Log::info("Advertisement is Initialized");
        LoadRewardedAd();
    } else {
        InitializeAds();
    }
}

void AdsInitializer::InitializeAds() {
    // Chosen on each call, so a change to the identifier fields takes effect at the next
    // initialisation. Passing `this` as the listener is what leads on to
    // on_initialization_complete or on_initialization_failed.
    _gameId = running_on_ios() ? _iOSGameId : _androidGameId;
    service().initialize(_gameId, _testMode, /*load_per_placement=*/true, this);
}

void AdsInitializer::LoadRewardedAd() { service().load(rewarded_placement, this); }
void AdsInitializer::LoadInerstitialAd() { service().load(interstitial_placement, this); }

void AdsInitializer::LoadBannerAd() {
    AdService& ads = service();
    // Set before the load, so the position is settled by the time OnBannerLoaded shows the banner.
    ads.set_banner_position(BannerPosition::bottom_center);
    ads.load_banner(banner_placement, *this, [this] { OnBannerLoaded(); },
                    [this](const std::string& message) { OnBannerError(message); });
}

void AdsInitializer::OnBannerLoaded() {
    // Set before showing, and never cleared here: from now on each completed full-screen ad brings
    // the banner back.
    banner_loaded_ = true;
    service().show_banner(banner_placement);
}

// Does nothing, so banner_loaded_ keeps its value: if no banner has loaded yet it stays false and
// on_show_complete shows none.
void AdsInitializer::OnBannerError(const std::string&) {}

void AdsInitializer::on_initialization_complete() {
    Log::info("Advertisement initialization complete.");
    LoadInerstitialAd();
    LoadBannerAd();
}

void AdsInitializer::on_initialization_failed(AdInitError error, const std::string& message) {
    Log::info(str("Advertisement initialization failed: ", ad_error_name(error), " - ", message));
}

void AdsInitializer::on_ad_loaded(const std::string& placement) {
    Log::info(str("Ad Loaded: ", placement));
    // Serves interstitial and rewarded ads alike; the placement name handed back by the service
    // selects the one to show.
    service().show(placement, this);
}

void AdsInitializer::on_ad_failed_to_load(const std::string& placement, AdLoadError error, const std::string& message) {
    Log::info(str("Error showing Ad Unit ", placement, ": ", ad_error_name(error), " - ", message));
}

void AdsInitializer::on_show_failure(const std::string& placement, AdShowError error, const std::string& message) {
    Log::info(str("Ad show failed for ", placement, ": ", ad_error_name(error), " - ", message));
}

void AdsInitializer::on_show_start(const std::string& placement) {
    Log::info(str("Ad show started: ", placement));
    // Undone in on_show_complete.
    service().hide_banner();
}

void AdsInitializer::on_show_click(const std::string& placement) { Log::info(str("Ad clicked: ", placement)); }

void AdsInitializer::on_show_complete(const std::string& placement, AdCompletion state) {
    Log::info(str("Ad show completed: ", placement, ": ", ad_completion_name(state)));
    // Both conditions matter: a finished interstitial earns nothing, nor does a rewarded ad that
    // ended in another state. The reward itself is just this log line.
    if (placement == rewarded_placement && state == AdCompletion::completed) Log::info("rewared Player");
    // Runs whichever placement ended and however it ended, so a game slowed or paused around the
    // ad resumes at normal speed.
    scene().time().set_scale(1);
    if (banner_loaded_) service().show_banner(banner_placement);
}

}  // namespace warren
