#pragma once
// The level's settings of the simulated advertising service (ad_service.h):
// put one on any object. When it wakes (and each time it is enabled) it
// hands its values to the scene's AdService, which reseeds its delays; a test
// or a level makes the service fail with the fail_* switches. Without one the
// service keeps AdConfig's defaults. Values out of range are named by the
// load's configuration warnings and taken as 0 (delays, lengths).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/services/ad_service.h"

namespace warren {

class AdServiceSettings : public Component, public AdInitializationListener, public AdLoadListener {
    WARREN_COMPONENT(AdServiceSettings)
public:
    // Unscaled seconds from a call to its answer, plus a seeded draw from
    // 0..delay_jitter.
    float initialize_delay = 0.5f;
    float load_delay = 1.0f;
    float show_delay = 0.25f;
    float delay_jitter = 0.25f;
    int32_t seed = 1;
    bool fail_initialize = false;
    bool fail_load = false;
    bool fail_show = false;
    bool fail_banner_load = false;
    float rewarded_seconds = 5;
    float interstitial_seconds = 5;
    float interstitial_skip_seconds = 2;
    std::vector<AdPlacement> placements = AdConfig{}.placements;

    AdConfig config() const;
    // Hands the values to the service now (they are handed on wake and enable).
    void apply();

    // Tries a placement from the level (a button's binding): initializes
    // the service in test mode when nobody has, loads the placement and shows
    // it once it loads, a banner at its position. What it hears is logged.
    void preview_ad(const std::string& placement);

    void on_initialization_complete() override;
    void on_initialization_failed(AdInitError error, const std::string& message) override;
    void on_ad_loaded(const std::string& placement) override;
    void on_ad_failed_to_load(const std::string& placement, AdLoadError error, const std::string& message) override;

    void awake() override { apply(); }
    void on_enable() override { apply(); }
    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

private:
    void load_preview(const std::string& placement);
    std::vector<std::string> previews_;  // waiting for the service to initialize
};

}  // namespace warren
