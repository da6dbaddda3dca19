#pragma once
// The advertising service: scene.service<AdService>() (AdService::of(scene)).
// It is simulated: no network traffic of any kind. It answers what it is
// asked the way a real one does, asynchronously: every answer arrives on a
// later frame, at the start of the frame (in begin_frame, after the input and
// the menus), once a delay of unscaled seconds has passed since the call that
// asked (so a paused or slowed game still gets its answers). Never inside
// that call. Delays, failures and the ads' lengths come from an
// AdServiceSettings component in the level (ad_service_settings.h), or the
// defaults of AdConfig.
//
// Listeners are components that also implement the listener interfaces
// below; the service keeps a handle to the component, so a listener that is
// destroyed before its answer is simply not called:
//
//   class AdGlue : public Component, public AdInitializationListener,
//                  public AdLoadListener, public AdShowListener { ... };
//   AdService::of(scene()).initialize(game_id, true, true, this);
//   AdService::of(scene()).load("Rewarded_Android", this);   // in on_initialization_complete
//   AdService::of(scene()).show(placement, this);            // in on_ad_loaded
//
// Order of answers:
//   initialize -> on_initialization_complete, or on_initialization_failed.
//   load       -> on_ad_loaded, or on_ad_failed_to_load. A load asked while
//                 initialization is still under way waits for it.
//   show       -> on_show_failure; or on_show_start, any number of
//                 on_show_click, then on_show_complete. The placement must
//                 have loaded; showing uses it up (load again for the next).
//
// A full-screen ad, once started, lasts `seconds` of unscaled time:
//   - a rewarded ad can be closed only when its countdown has run out, and
//     completes with AdCompletion::completed;
//   - an interstitial can be closed after `interstitial_skip_seconds`: before
//     the countdown runs out it completes as skipped, after as completed.
// The window draws it over the game (engine/ui, with a countdown, a close
// button and the ad's body, which counts a click). Where nothing draws it (a
// headless run, a window without menus) the ad completes by itself when its
// countdown runs out, so scripted runs repeat exactly. The game keeps running
// under it; nothing waits for the service.
//
// Banners: set_banner_position, load_banner (loaded and error callbacks),
// show_banner and hide_banner. Showing and hiding take effect at the start
// of the next frame; hiding keeps the banner loaded.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

enum class AdInitError : uint8_t { internal_error, invalid_argument };
enum class AdLoadError : uint8_t { not_initialized, internal_error, invalid_argument, no_fill };
enum class AdShowError : uint8_t { not_initialized, not_ready, already_showing, invalid_argument, internal_error };
// How a shown full-screen ad ended: skipped, completed, or neither.
enum class AdCompletion : uint8_t { skipped, completed, unknown };
enum class AdKind : uint8_t { rewarded, interstitial, banner };
enum class BannerPosition : uint8_t { top_left, top_center, top_right, center, bottom_left, bottom_center, bottom_right };

// Names as logs print them: "NO_FILL", "COMPLETED", "bottom_center".
const char* ad_error_name(AdInitError e);
const char* ad_error_name(AdLoadError e);
const char* ad_error_name(AdShowError e);
const char* ad_completion_name(AdCompletion c);

template <> struct EnumNames<AdKind> {
    static std::vector<std::string> names() { return {"rewarded", "interstitial", "banner"}; }
};
template <> struct EnumNames<BannerPosition> {
    static std::vector<std::string> names() {
        return {"top_left", "top_center", "top_right", "center", "bottom_left", "bottom_center", "bottom_right"};
    }
};

// ---- listeners (implemented by components) --------------------------------------------

class AdInitializationListener {
public:
    virtual ~AdInitializationListener() = default;
    virtual void on_initialization_complete() = 0;
    virtual void on_initialization_failed(AdInitError error, const std::string& message) = 0;
};

class AdLoadListener {
public:
    virtual ~AdLoadListener() = default;
    virtual void on_ad_loaded(const std::string& placement) = 0;
    virtual void on_ad_failed_to_load(const std::string& placement, AdLoadError error, const std::string& message) = 0;
};

class AdShowListener {
public:
    virtual ~AdShowListener() = default;
    virtual void on_show_failure(const std::string& placement, AdShowError error, const std::string& message) = 0;
    virtual void on_show_start(const std::string& placement) = 0;
    virtual void on_show_click(const std::string& placement) = 0;
    virtual void on_show_complete(const std::string& placement, AdCompletion state) = 0;
};

// ---- configuration (AdServiceSettings writes it) ----------------------------------------------

// A placement the service serves, and what kind of ad it is.
struct AdPlacement {
    static constexpr const char* type_label = "ad placement";
    std::string id;
    AdKind kind = AdKind::interstitial;
    void reflect(Reflector& r);
};

struct AdConfig {
    // Each answer comes this many unscaled seconds after it was asked, plus
    // a draw from 0..delay_jitter of the service's random numbers (seeded).
    float initialize_delay = 0.5f;
    float load_delay = 1.0f;
    float show_delay = 0.25f;
    float delay_jitter = 0.25f;
    uint32_t seed = 1;
    // Switches that make an operation fail, for tests and levels that try
    // the game's handling of a service that misbehaves.
    bool fail_initialize = false;
    bool fail_load = false;        // full-screen ads
    bool fail_show = false;
    bool fail_banner_load = false;
    // Full-screen ads' lengths, unscaled seconds.
    float rewarded_seconds = 5;
    float interstitial_seconds = 5;
    float interstitial_skip_seconds = 2;  // when an interstitial's close button comes
    std::vector<AdPlacement> placements = {{"Rewarded_Android", AdKind::rewarded},
                                           {"Interstitial_Android", AdKind::interstitial},
                                           {"Banner_Android", AdKind::banner}};
};

// ---- the service ---------------------------------------------------------------------------

class AdService : public SceneSystem {
public:
    explicit AdService(Scene& scene);
    ~AdService() override;
    static AdService& of(Scene& scene) { return scene.service<AdService>(); }

    int order() const override { return -800; }  // after the input (-1000) and the menus (-900)
    void begin_frame(Scene&) override;

    // Replaces the configuration and reseeds the delays' random numbers.
    void configure(const AdConfig& config);
    const AdConfig& config() const { return config_; }

    // ---- initialization ------------------------------------------------------------------------
    // An empty game id fails (invalid_argument). With load_per_placement
    // false the service loads every full-screen placement by itself once
    // initialized, so show works without load. Asking again once
    // initialized answers complete again.
    void initialize(const std::string& game_id, bool test_mode, bool load_per_placement,
                    AdInitializationListener* listener);
    bool is_initialized() const { return initialized_; }
    bool is_initializing() const { return initializing_; }
    bool test_mode() const { return test_mode_; }
    bool load_per_placement() const { return load_per_placement_; }
    const std::string& game_id() const { return game_id_; }

    // ---- full-screen ads ---------------------------------------------------------------------
    void load(const std::string& placement, AdLoadListener* listener);
    void show(const std::string& placement, AdShowListener* listener);
    bool is_loaded(std::string_view placement) const;

    // The full-screen ad on the screen now, if any.
    struct Showing {
        std::string placement;
        AdKind kind = AdKind::interstitial;
        double started = 0;       // unscaled seconds (the clock's unscaled time)
        float seconds = 0;        // its countdown
        float closable_after = 0; // seconds after the start when it may be closed
        bool drawn = false;       // a window has drawn it
    };
    const Showing* showing() const { return showing_active_ ? &showing_ : nullptr; }
    // Seconds left of the countdown, and whether it may be closed, now.
    float remaining_seconds() const;
    bool countdown_over() const;
    bool can_close() const;
    // The overlay's presses, carried out at the start of the next frame:
    // a click on the ad's body, and its close button (refused while the ad
    // may not be closed yet).
    void click_ad();
    void close_ad();
    // The window drew the ad this frame (so it waits for its close button).
    void note_drawn() { if (showing_active_) showing_.drawn = true; }

    // ---- banners --------------------------------------------------------------------------------
    void set_banner_position(BannerPosition p) { banner_position_ = p; }
    BannerPosition banner_position() const { return banner_position_; }
    // The callbacks are called only while `owner` lives.
    void load_banner(const std::string& placement, Component& owner, std::function<void()> on_loaded,
                     std::function<void(const std::string& message)> on_error);
    void show_banner(const std::string& placement);
    void hide_banner();
    bool banner_loaded() const { return !banner_loaded_.empty(); }
    const std::string& banner_placement() const { return banner_loaded_; }
    bool banner_shown() const { return banner_shown_; }

    // Answers not yet given.
    size_t pending_answers() const { return pending_.size(); }

private:
    enum class Op : uint8_t { initialize, load, show, banner_load, banner_show, banner_hide };
    struct Pending {
        Op op = Op::initialize;
        std::string placement;
        Ref<Component> listener;
        std::function<void()> on_loaded;                  // banner_load
        std::function<void(const std::string&)> on_error; // banner_load
        uint64_t asked_frame = 0;
        double due = 0;  // unscaled seconds
        bool internal = false;  // a load the service made itself
    };
    double now() const;
    double due_after(float base);
    Ref<Component> listener_ref(void* listener, Component* as_component, const char* what) const;
    const AdPlacement* placement(std::string_view id) const;
    void ask(Op op, std::string placement, Ref<Component> listener, float delay);
    // One answer; false when it must wait (a load during initialization).
    bool answer(Pending& p);
    void answer_initialize(Pending& p);
    void answer_load(Pending& p);
    void answer_show(Pending& p);
    void answer_banner_load(Pending& p);
    void finish_ad(AdCompletion state);

    Scene& scene_;
    AdConfig config_;
    Random random_;
    std::vector<Pending> pending_, answering_;
    bool initialized_ = false, initializing_ = false, test_mode_ = false, load_per_placement_ = true;
    std::string game_id_;
    std::vector<std::string> loaded_;  // full-screen placements ready to show
    Showing showing_;
    bool showing_active_ = false;
    Ref<Component> show_listener_;
    bool click_queued_ = false, close_queued_ = false;
    BannerPosition banner_position_ = BannerPosition::bottom_center;
    std::string banner_loaded_;
    bool banner_shown_ = false;
};

}  // namespace warren
