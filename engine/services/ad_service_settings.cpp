/*
 * Hands this component's values to the scene's AdService and runs ad previews through it. A
 * preview loads at once when the service is initialized; otherwise its placement waits in
 * previews_ until one of the initialization callbacks empties that queue, loading the placements
 * on success and dropping them on failure. Loading then splits by kind: a banner is shown from a
 * callback given with the load, while other ads report to this object as load listener and are
 * shown from on_ad_loaded.
 */
#include "engine/services/ad_service_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

AdConfig AdServiceSettings::config() const {
    AdConfig c;
    c.initialize_delay = initialize_delay;
    c.load_delay = load_delay;
    c.show_delay = show_delay;
    c.delay_jitter = delay_jitter;
    // The cast wraps a negative seed instead of refusing it: -1 becomes 4294967295.
    c.seed = static_cast<uint32_t>(seed);
    c.fail_initialize = fail_initialize;
    c.fail_load = fail_load;
    c.fail_show = fail_show;
    c.fail_banner_load = fail_banner_load;
    c.rewarded_seconds = rewarded_seconds;
    c.interstitial_seconds = interstitial_seconds;
    c.interstitial_skip_seconds = interstitial_skip_seconds;
    c.placements = placements;
    return c;
}

void AdServiceSettings::apply() { AdService::of(scene()).configure(config()); }

// The first waiting placement is the one that asks for initialization; later ones join the queue
// behind it, and a single answer then serves them together.
void AdServiceSettings::preview_ad(const std::string& placement) {
    AdService& ads = AdService::of(scene());
    if (ads.is_initialized()) return load_preview(placement);
    // One more ask of an initialization under way keeps its game id and mode.
    if (previews_.empty()) {
        if (ads.is_initializing()) ads.initialize(ads.game_id(), ads.test_mode(), ads.load_per_placement(), this);
        else ads.initialize("preview", true, true, this);
    }
    previews_.push_back(placement);
}

void AdServiceSettings::load_preview(const std::string& placement) {
    AdService& ads = AdService::of(scene());
    // The kind comes from this component's own list, not from the service. An id that is not
    // listed here as a banner, an unknown one included, takes the ordinary load path.
    const bool banner = std::any_of(placements.begin(), placements.end(),
                                    [&](const AdPlacement& p) { return p.id == placement && p.kind == AdKind::banner; });
    if (!banner) return ads.load(placement, this);
    // The answer can come after this component is gone, so the callback holds a Ref and tests it
    // before use. The placement is captured by value for the same reason: the caller's string may
    // not live that long.
    const Ref<AdServiceSettings> self(*this);
    ads.load_banner(
        placement, *this, [self, placement] { if (self) AdService::of(self->scene()).show_banner(placement); },
        [placement](const std::string& message) { Log::info(str("ads preview: banner \"", placement, "\" failed to load: ", message)); });
}

void AdServiceSettings::on_initialization_complete() {
    std::vector<std::string> waiting;
    // Swapping first leaves previews_ empty during the loop, so a preview requested from inside a
    // load cannot change the vector being walked.
    waiting.swap(previews_);
    for (const std::string& p : waiting) load_preview(p);
}

void AdServiceSettings::on_initialization_failed(AdInitError error, const std::string& message) {
    Log::info(str("ads preview: initialization failed: ", ad_error_name(error), " - ", message));
    // An empty queue is also what lets the next preview_ad ask for initialization again.
    previews_.clear();
}

void AdServiceSettings::on_ad_loaded(const std::string& placement) { AdService::of(scene()).show(placement, nullptr); }

void AdServiceSettings::on_ad_failed_to_load(const std::string& placement, AdLoadError error, const std::string& message) {
    Log::info(str("ads preview: \"", placement, "\" failed to load: ", ad_error_name(error), " - ", message));
}

void AdServiceSettings::reflect(Reflector& r) {
    r.field("initialize_delay", initialize_delay).at_least(0).unit("s").why("taken as 0");
    r.field("load_delay", load_delay).at_least(0).unit("s").why("taken as 0");
    r.field("show_delay", show_delay).at_least(0).unit("s").why("taken as 0");
    r.field("delay_jitter", delay_jitter).at_least(0).unit("s").why("taken as 0");
    r.field("seed", seed).at_least(0);
    r.field("fail_initialize", fail_initialize);
    r.field("fail_load", fail_load);
    r.field("fail_show", fail_show);
    r.field("fail_banner_load", fail_banner_load);
    r.field("rewarded_seconds", rewarded_seconds).at_least(0).unit("s").why("taken as 0");
    r.field("interstitial_seconds", interstitial_seconds).at_least(0).unit("s").why("taken as 0");
    r.field("interstitial_skip_seconds", interstitial_skip_seconds).at_least(0).unit("s").why("taken as 0");
    r.field("placements", placements);
    r.operation("preview_ad", this, &AdServiceSettings::preview_ad);
}

void AdServiceSettings::configuration_warnings(std::vector<std::string>& out) const {
    for (size_t i = 0; i < placements.size(); ++i) {
        if (placements[i].id.empty()) out.push_back(str("AdServiceSettings: placements[", i, "] has an empty id"));
        // Comparing with earlier entries alone reports a pair once and never an entry against
        // itself. Blank ids are left out of the comparison: two of them give two "empty id"
        // warnings and no duplicate.
        for (size_t k = 0; k < i; ++k)
            if (!placements[i].id.empty() && placements[k].id == placements[i].id)
                out.push_back(str("AdServiceSettings: placements[", i, "] \"", placements[i].id, "\" is listed twice (the first, placements[",
                                  k, "], is the one used)"));
    }
}

}  // namespace warren
