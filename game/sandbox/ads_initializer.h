#pragma once
// The glue to the advertising service (engine/services/ad_service.h). It
// starts the service once, then loads and shows an interstitial and a
// banner; InventoryManager asks it for rewarded ads. Every ad is shown as
// soon as it has loaded; there is no queue. The banner is hidden while a
// full-screen ad shows and shown again after each one, when the time scale
// is also set back to 1. Every answer of the service is logged (at info
// level, errors too: they are the service's news, not faults of the level);
// errors are otherwise ignored, and nothing is retried. The game never waits
// for the service.

#include <string>

#include "engine/scene/component.h"
#include "engine/services/ad_service.h"

namespace warren {

class AdsInitializer : public Component,
                       public AdInitializationListener,
                       public AdLoadListener,
                       public AdShowListener {
    WARREN_COMPONENT(AdsInitializer)
public:
    std::string _androidGameId;  // the service's game identifier for the Android build
    std::string _iOSGameId;      // and for the iOS build

    static constexpr const char* rewarded_placement = "Rewarded_Android";
    static constexpr const char* interstitial_placement = "Interstitial_Android";
    static constexpr const char* banner_placement = "Banner_Android";

    void InitializeAds();
    void LoadRewardedAd();
    void LoadInerstitialAd();
    void LoadBannerAd();
    void OnBannerLoaded();
    void OnBannerError(const std::string& message);

    // ---- the service's answers ---------------------------------------------------------
    void on_initialization_complete() override;
    void on_initialization_failed(AdInitError error, const std::string& message) override;
    void on_ad_loaded(const std::string& placement) override;
    void on_ad_failed_to_load(const std::string& placement, AdLoadError error, const std::string& message) override;
    void on_show_failure(const std::string& placement, AdShowError error, const std::string& message) override;
    void on_show_start(const std::string& placement) override;
    void on_show_click(const std::string& placement) override;
    void on_show_complete(const std::string& placement, AdCompletion state) override;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    // In start rather than awake, so that the level's AdServiceSettings have
    // reached the service before it is asked anything.
    void start() override;

private:
    std::string _gameId;     // the identifier in use, chosen at initialization
    bool _testMode = true;   // ask for test ads
    bool banner_loaded_ = false;  // the banner is shown again after an ad only once it has loaded
    AdService& service() const { return AdService::of(scene()); }
};

}  // namespace warren
