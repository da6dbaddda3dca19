/*
 * Simulates an advertising service by queueing each request and answering it from begin_frame on a
 * later frame. The asking methods go through ask(), which stamps the request with its frame and
 * due time and puts it in pending_; begin_frame hands due requests to answer(), which picks the
 * method that checks them and calls the listener. One full-screen ad can show at a time:
 * answer_show fills showing_, and finish_ad ends it on a close press or, when nothing draws it, at
 * the end of its countdown. The failure switches and placements are read from config_ when a
 * request is answered, not when it is made.
 */
#include "engine/services/ad_service.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace warren {

const char* ad_error_name(AdInitError e) {
    switch (e) {
        case AdInitError::internal_error: return "INTERNAL_ERROR";
        case AdInitError::invalid_argument: return "INVALID_ARGUMENT";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "UNKNOWN";
}

const char* ad_error_name(AdLoadError e) {
    switch (e) {
        case AdLoadError::not_initialized: return "NOT_INITIALIZED";
        case AdLoadError::internal_error: return "INTERNAL_ERROR";
        case AdLoadError::invalid_argument: return "INVALID_ARGUMENT";
        case AdLoadError::no_fill: return "NO_FILL";
    }
    return "UNKNOWN";
}

const char* ad_error_name(AdShowError e) {
    switch (e) {
        case AdShowError::not_initialized: return "NOT_INITIALIZED";
        case AdShowError::not_ready: return "NOT_READY";
        case AdShowError::already_showing: return "ALREADY_SHOWING";
        case AdShowError::invalid_argument: return "INVALID_ARGUMENT";
        case AdShowError::internal_error: return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}

const char* ad_completion_name(AdCompletion c) {
    switch (c) {
        case AdCompletion::skipped: return "SKIPPED";
        case AdCompletion::completed: return "COMPLETED";
        // The same text as the fallback below, so a log can't tell this enumerator from an
        // out-of-range value.
        case AdCompletion::unknown: return "UNKNOWN";
    }
    return "UNKNOWN";
}

void AdPlacement::reflect(Reflector& r) {
    r.field("id", id);
    r.field("kind", kind);
}

namespace {

// Negative, NaN and infinite settings all count as 0, so a bad delay can't leave a request waiting
// forever.
float seconds_or_zero(float s) { return std::isfinite(s) && s > 0 ? s : 0.0f; }

// Frame times add up in floats: 50 frames of 0.02 s fall a hair short of 1 s.
// Anything this close to due is due.
constexpr double k_slack_seconds = 1e-5;

}  // namespace

// Seeds from the default configuration, so delays are repeatable even if configure is never
// called.
AdService::AdService(Scene& scene) : scene_(scene) { random_.set_seed(config_.seed); }
AdService::~AdService() = default;

// Requests already queued keep the due time they were given, and an ad already showing keeps its
// length. Their outcome still follows the new failure switches and placements.
void AdService::configure(const AdConfig& config) {
    config_ = config;
    random_.set_seed(config_.seed);
}

// Unscaled seconds at the end of the current frame: an answer asked for now
// with no delay comes at the next frame.
double AdService::now() const { return scene_.time().unscaled_time() + scene_.time().unscaled_delta(); }

double AdService::due_after(float base) {
    const float jitter = seconds_or_zero(config_.delay_jitter);
    // Asked at 10 s with a base of 1 s and a jitter of 0.25 s, the answer falls due between 11 and
    // 11.25 s. A jitter of 0 draws nothing, leaving the random sequence where it was.
    return now() + seconds_or_zero(base) + (jitter > 0 ? random_.range(0.0f, jitter) : 0.0f);
}

// A listener is kept as a handle to the component behind it; anything else
// could be gone by the time the answer comes.
Ref<Component> AdService::listener_ref(void* listener, Component* as_component, const char* what) const {
    // A null listener is a normal case and isn't logged. In both empty cases the request still
    // runs; only its callbacks have nowhere to go.
    if (!listener) return {};
    if (!as_component) {
        Log::error(str("ads: the ", what, " listener is not a component; its answers are dropped"));
        return {};
    }
    return Ref<Component>(as_component);
}

const AdPlacement* AdService::placement(std::string_view id) const {
    // The first placement with the id wins. The pointer leads into config_.placements, so it must
    // not be kept across a call to configure.
    for (const AdPlacement& p : config_.placements)
        if (p.id == id) return &p;
    return nullptr;
}

void AdService::ask(Op op, std::string placement, Ref<Component> listener, float delay) {
    Pending p;
    p.op = op;
    p.placement = std::move(placement);
    p.listener = listener;
    // Lets begin_frame hold back a request made earlier in the same frame, even when its delay is
    // 0.
    p.asked_frame = scene_.frame_count();
    p.due = due_after(delay);
    // The new request has to go at the back, because load_banner and answer_initialize fill in
    // further fields through pending_.back().
    pending_.push_back(std::move(p));
}

// ---- asking ----------------------------------------------------------------------------------

void AdService::initialize(const std::string& game_id, bool test_mode, bool load_per_placement,
                           AdInitializationListener* listener) {
    game_id_ = game_id;
    test_mode_ = test_mode;
    load_per_placement_ = load_per_placement;
    // Set at once rather than with the answer, so loads asked right after this call wait for the
    // outcome. A repeated call on a running service leaves it alone.
    if (!initialized_) initializing_ = true;
    // The listener interface doesn't derive from Component, so the cast goes across to the other
    // base of the same object and gives null if there is none.
    ask(Op::initialize, "", listener_ref(listener, dynamic_cast<Component*>(listener), "initialization"),
        config_.initialize_delay);
}

void AdService::load(const std::string& placement, AdLoadListener* listener) {
    ask(Op::load, placement, listener_ref(listener, dynamic_cast<Component*>(listener), "load"), config_.load_delay);
}

void AdService::show(const std::string& placement, AdShowListener* listener) {
    ask(Op::show, placement, listener_ref(listener, dynamic_cast<Component*>(listener), "show"), config_.show_delay);
}

bool AdService::is_loaded(std::string_view placement) const {
    return std::find(loaded_.begin(), loaded_.end(), placement) != loaded_.end();
}

void AdService::load_banner(const std::string& placement, Component& owner, std::function<void()> on_loaded,
                            std::function<void(const std::string&)> on_error) {
    // The owner takes the listener's place: its handle is what later decides whether the callbacks
    // may run.
    ask(Op::banner_load, placement, Ref<Component>(owner), config_.load_delay);
    pending_.back().on_loaded = std::move(on_loaded);
    pending_.back().on_error = std::move(on_error);
}

// No listener is kept for this, so asking for a banner that hasn't loaded shows up only as a
// warning in the log.
void AdService::show_banner(const std::string& placement) { ask(Op::banner_show, placement, {}, 0); }
void AdService::hide_banner() { ask(Op::banner_hide, "", {}, 0); }

float AdService::remaining_seconds() const {
    // Testing countdown_over first makes the result exactly 0 within the slack, in step with
    // can_close for a rewarded ad.
    if (!showing_active_ || countdown_over()) return 0;
    // With a 5 s ad started at 10 s, a clock of 12 s leaves 3 s.
    return std::max(0.0f, showing_.seconds - static_cast<float>(now() - showing_.started));
}

bool AdService::can_close() const {
    // The slack forgives float rounding: with closable_after at 2 s, 1.999995 s elapsed already
    // counts.
    return showing_active_ && now() - showing_.started + k_slack_seconds >= showing_.closable_after;
}

bool AdService::countdown_over() const {
    return showing_active_ && now() - showing_.started + k_slack_seconds >= showing_.seconds;
}

// Presses are flags, not counts: several clicks in one frame reach the listener as one, and a
// press while no ad is showing is dropped.
void AdService::click_ad() { click_queued_ = showing_active_; }
void AdService::close_ad() { close_queued_ = showing_active_; }

// ---- answering -------------------------------------------------------------------------------

void AdService::begin_frame(Scene&) {
    // The overlay's presses of the last frame.
    const bool click = click_queued_, close = close_queued_;
    // Cleared before any listener runs, so a press made from inside a callback is kept for the
    // next frame.
    click_queued_ = close_queued_ = false;
    // The click goes out before the close is handled, so when both come in one frame on_show_click
    // precedes on_show_complete.
    if (showing_active_ && click)
        if (auto* l = dynamic_cast<AdShowListener*>(show_listener_.get())) l->on_show_click(showing_.placement);
    // A close press that comes too early is dropped, not remembered. For a 5 s interstitial
    // closable after 2 s, a press at 1 s does nothing, at 3 s it ends as skipped and at 6 s as
    // completed.
    if (showing_active_ && close && can_close())
        finish_ad(countdown_over() ? AdCompletion::completed : AdCompletion::skipped);
    // Nothing draws it: it ends by itself when its countdown runs out. An ad
    // that starts below is drawn (or not) before this check sees it.
    if (showing_active_ && !showing_.drawn && countdown_over()) finish_ad(AdCompletion::completed);

    // Answers due, in the order they were asked. A listener that asks again
    // is answered on a later frame: the new ones wait in pending_.
    const uint64_t frame = scene_.frame_count();
    const double t = now() + k_slack_seconds;
    answering_.clear();
    // Swapping first means listeners that ask again append to pending_ while this loop walks
    // answering_, so p is never moved by a growing vector.
    answering_.swap(pending_);
    for (size_t i = 0; i < answering_.size(); ++i) {
        Pending& p = answering_[i];
        // The order of the tests matters: answer() has side effects and must run only for a
        // request that is due. One that returns false goes back to the queue untouched and is
        // tried again next frame.
        if (p.asked_frame >= frame || p.due > t || !answer(p)) pending_.push_back(std::move(p));
    }
    answering_.clear();
}

// True means the request is finished, whether it succeeded or failed.
bool AdService::answer(Pending& p) {
    switch (p.op) {
        case Op::initialize: answer_initialize(p); return true;
        case Op::load:
            // If initialization fails, initializing_ goes false as well, so the waiting load is
            // let through and answered with not_initialized. A show doesn't wait and fails
            // straight away.
            if (initializing_ && !initialized_) return false;  // answered once initialization is
            answer_load(p);
            return true;
        case Op::show: answer_show(p); return true;
        case Op::banner_load:
            if (initializing_ && !initialized_) return false;
            answer_banner_load(p);
            return true;
        case Op::banner_show:
            // Only one banner is held, so the name must match the last one loaded; an earlier
            // banner replaced by a newer load is no longer available.
            if (banner_loaded_ == p.placement) {
                banner_shown_ = true;
            } else {
                Log::warning(str("ads: show_banner(\"", p.placement, "\"): ",
                                 banner_loaded_.empty() ? std::string("no banner has loaded")
                                                        : "the banner loaded is \"" + banner_loaded_ + "\"",
                                 "; nothing is shown"));
            }
            return true;
        // banner_loaded_ is kept, so a later show_banner works without another load.
        case Op::banner_hide: banner_shown_ = false; return true;
    }
    return true;
}

void AdService::answer_initialize(Pending& p) {
    auto* l = dynamic_cast<AdInitializationListener*>(p.listener.get());
    // Only a service that isn't running yet can fail; once initialized, a repeated request
    // completes even with fail_initialize set. When both causes apply, the switch is the one
    // reported.
    if (!initialized_ && (config_.fail_initialize || game_id_.empty())) {
        initializing_ = false;
        if (!l) return;
        if (config_.fail_initialize)
            l->on_initialization_failed(AdInitError::internal_error,
                                        "the service could not start (the level's AdServiceSettings.fail_initialize is set)");
        else
            l->on_initialization_failed(AdInitError::invalid_argument, "the game id is empty");
        return;
    }
    // Read before the flag is set below, so the automatic loads are queued once and not again on a
    // repeated initialize.
    const bool first = !initialized_;
    initialized_ = true;
    initializing_ = false;
    if (first && !load_per_placement_)
        for (const AdPlacement& pl : config_.placements)
            if (pl.kind != AdKind::banner) {
                ask(Op::load, pl.id, {}, config_.load_delay);
                // These loads have no listener, so the mark makes answer_load log their failures,
                // which would otherwise go unnoticed.
                pending_.back().internal = true;
            }
    // Called last, so the listener already sees is_initialized() as true.
    if (l) l->on_initialization_complete();
}

void AdService::answer_load(Pending& p) {
    auto* l = dynamic_cast<AdLoadListener*>(p.listener.get());
    // Returns void, which lets each check below report and leave in a single return statement. The
    // first failing check decides the error.
    auto fail = [&](AdLoadError e, const std::string& message) {
        if (p.internal) Log::warning(str("ads: loading \"", p.placement, "\" failed: ", ad_error_name(e), " - ", message));
        if (l) l->on_ad_failed_to_load(p.placement, e, message);
    };
    const AdPlacement* pl = placement(p.placement);
    if (!initialized_) return fail(AdLoadError::not_initialized, "the service is not initialized");
    if (!pl) return fail(AdLoadError::invalid_argument, "the service has no placement \"" + p.placement + "\"");
    if (pl->kind == AdKind::banner)
        return fail(AdLoadError::invalid_argument, "\"" + p.placement + "\" is a banner: load it with load_banner");
    if (config_.fail_load)
        return fail(AdLoadError::no_fill, "no ad to fill it (the level's AdServiceSettings.fail_load is set)");
    // Each id is kept once, because answer_show erases a single entry: two loads followed by one
    // show must leave nothing loaded. The repeated load still gets on_ad_loaded.
    if (!is_loaded(p.placement)) loaded_.push_back(p.placement);
    if (l) l->on_ad_loaded(p.placement);
}

void AdService::answer_show(Pending& p) {
    auto* l = dynamic_cast<AdShowListener*>(p.listener.get());
    auto fail = [&](AdShowError e, const std::string& message) {
        if (l) l->on_show_failure(p.placement, e, message);
    };
    const AdPlacement* pl = placement(p.placement);
    if (!initialized_) return fail(AdShowError::not_initialized, "the service is not initialized");
    if (!pl) return fail(AdShowError::invalid_argument, "the service has no placement \"" + p.placement + "\"");
    if (pl->kind == AdKind::banner)
        return fail(AdShowError::invalid_argument, "\"" + p.placement + "\" is a banner: show it with show_banner");
    // Tested before the load state, so asking for an unloaded ad while another is up reports
    // already_showing rather than not_ready.
    if (showing_active_) return fail(AdShowError::already_showing, "\"" + showing_.placement + "\" is showing");
    if (!is_loaded(p.placement)) return fail(AdShowError::not_ready, "\"" + p.placement + "\" has not loaded");
    // Comes before the erase below, so a show that fails here doesn't use up the loaded ad.
    if (config_.fail_show)
        return fail(AdShowError::internal_error, "the ad could not play (the level's AdServiceSettings.fail_show is set)");
    // The is_loaded check above guarantees a match; erasing end() would be undefined behaviour.
    loaded_.erase(std::find(loaded_.begin(), loaded_.end(), p.placement));
    const bool rewarded = pl->kind == AdKind::rewarded;
    // A full reset also clears drawn; left over from the previous ad, it would stop an undrawn one
    // from ending by itself.
    showing_ = {};
    showing_.placement = p.placement;
    showing_.kind = pl->kind;
    showing_.started = now();
    showing_.seconds = seconds_or_zero(rewarded ? config_.rewarded_seconds : config_.interstitial_seconds);
    // A rewarded ad of 5 s can be closed at 5 s. An interstitial of 5 s with a skip time of 2 s
    // can be closed at 2 s, and one of only 1 s at 1 s, since the smaller value is taken.
    showing_.closable_after = rewarded ? showing_.seconds : std::min(showing_.seconds, seconds_or_zero(config_.interstitial_skip_seconds));
    showing_active_ = true;
    // Kept for the later click and completion calls. The ad starts even when the listener is gone;
    // its callbacks are then left out.
    show_listener_ = p.listener;
    if (l) l->on_show_start(p.placement);
}

void AdService::answer_banner_load(Pending& p) {
    // The owner is gone: nobody to tell, and nothing to show.
    const bool owner_alive = static_cast<bool>(p.listener);
    auto fail = [&](const std::string& message) {
        if (owner_alive && p.on_error) p.on_error(message);
    };
    const AdPlacement* pl = placement(p.placement);
    if (!initialized_) return fail("the service is not initialized");
    if (!pl) return fail("the service has no placement \"" + p.placement + "\"");
    if (pl->kind != AdKind::banner) return fail("\"" + p.placement + "\" is not a banner placement");
    if (config_.fail_banner_load) return fail("no banner to fill it (the level's AdServiceSettings.fail_banner_load is set)");
    // Replaces whichever banner was loaded before, and is set ahead of the callback so that
    // banner_loaded() is already true there. banner_shown_ isn't touched.
    banner_loaded_ = p.placement;
    if (owner_alive && p.on_loaded) p.on_loaded();
}

void AdService::finish_ad(AdCompletion state) {
    // The ad is marked as over before the listener runs, so showing() is null inside
    // on_show_complete.
    showing_active_ = false;
    const std::string placement = showing_.placement;
    // The handle is copied because the member is reset before the call; without the copy there
    // would be no one left to tell.
    const Ref<Component> listener = show_listener_;
    show_listener_.reset();
    if (auto* l = dynamic_cast<AdShowListener*>(listener.get())) l->on_show_complete(placement, state);
}

}  // namespace warren
