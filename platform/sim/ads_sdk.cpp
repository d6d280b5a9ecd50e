// The simulated ads mediation SDK.
//
// [SECTION] Managers and banner views of the simulation
// [SECTION] State, worker thread and event delivery
// [SECTION] Settings resource
// [SECTION] Simulation steps (loads, impressions, full-screen adverts)
// [SECTION] AdView
// [SECTION] Manager
// [SECTION] Building managers
// [SECTION] Provider and installation
// [SECTION] Simulator
// [SECTION] Banner object
// [SECTION] Frame hook

#include "sim/ads_sdk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"

namespace sim::ads {

// ---- [SECTION] Managers and banner views of the simulation --------------------------------

using namespace sdk::ads;

// Simulates an ads mediation SDK driven by the frame clock: nothing is fetched, and loads, adverts
// and initialisation are deadlines compared with the unscaled time. Build creates managers in the
// shared State, and a hook at the start of each frame closes a finished full-screen advert, then
// completes initialisations, loads and banner refreshes. Game calls go through the provider to
// managers and views, whose private steps live in SdkAccess. Outcomes reach the game as events
// queued by Deliver, on the main thread or a worker. A manager must be built and initialised
// before it can load or show anything, and a static reset clears the whole State.
class SimManager;

// A banner view of the simulation (see sdk::ads::AdView).
class SimAdView final : public AdView {
public:
    struct Key {};
    SimAdView(Key, std::weak_ptr<SimManager> manager, AdSize size);

    [[nodiscard]] AdSize size() const override { return size_; }
    [[nodiscard]] AdPosition position() const override { return position_; }
    void SetPosition(AdPosition position) override;
    [[nodiscard]] engine::Rect rectInPixels() const override;
    [[nodiscard]] bool isReady() const override;
    [[nodiscard]] bool isActive() const override { return active_; }
    void SetActive(bool active) override;
    void Load() override;
    [[nodiscard]] Manager* manager() const override;

private:
    friend struct SdkAccess;

    // Weak because the manager owns its views through views_; a strong pointer back would form a
    // cycle and neither would be freed. Code that uses it locks first and handles a manager that
    // is gone.
    std::weak_ptr<SimManager> manager_;
    AdSize size_;
    AdPosition position_ = AdPosition::BottomCenter;
    bool active_ = false;
    // Stays true while a refresh loads, so loaded_ and loading_ can both be set: the old content
    // remains ready until the new content replaces it.
    bool loaded_ = false;
    bool loading_ = false;
    // Deadline of the running load in unscaled seconds, meaningful while loading_ is set. A failed
    // load moves it forward instead of clearing loading_, which is how a retry is scheduled.
    double load_at_ = 0;
    bool impression_pending_ = false;  // loaded content not yet shown
    // Earliest time for the next automatic reload, set by each impression. It is read only for an
    // active view whose content has already been shown, so its initial 0 triggers nothing.
    double refresh_at_ = 0;
    bool object_view_ = false;  // shown by a banner object of the scene
};

// A mediation manager of the simulation (see sdk::ads::Manager).
class SimManager final : public Manager {
public:
    struct Key {};
    SimManager(Key, int index, std::string id);

    [[nodiscard]] int index() const override { return index_; }
    [[nodiscard]] const std::string& managerId() const override { return id_; }
    [[nodiscard]] bool isInitialized() const override { return initialized_; }
    [[nodiscard]] AdFlags enabledFormats() const override { return enabled_; }
    [[nodiscard]] const std::map<std::string, std::string>& mediationExtras() const override {
        return extras_;
    }
    [[nodiscard]] bool IsReadyAd(AdType type) const override;
    [[nodiscard]] bool IsEnabledAd(AdType type) const override;
    void SetEnableAd(AdType type, bool enabled) override;
    void ShowAd(AdType type) override;
    [[nodiscard]] bool IsTestAdMode() const override;
    std::shared_ptr<AdView> GetAdView(AdSize size) override;
    [[nodiscard]] bool IsAppReturnAdsEnabled() const override { return app_return_enabled_; }
    void SetLastPageAdContent(const LastPageAdContent& content) override;
    [[nodiscard]] const std::optional<LastPageAdContent>& lastPageAdContent() const override {
        return last_page_;
    }
    void ShowMediationDebugger() override;
    [[nodiscard]] int mediationDebuggerShownCount() const { return debugger_shown_; }

private:
    friend struct SdkAccess;

    // Load state of one full-screen advert. Neither flag set means idle: disabled, not started, or
    // used up by the advert on screen. Loading and loaded are not set together here, because
    // StartLoad clears loaded and FinishLoad clears loading on success.
    struct Slot {
        bool loaded = false;
        bool loading = false;
        double load_at = 0;
    };
    // Indexes by the enum value without a range check, so a value from outside must be checked
    // before it gets here, as SetEnableAd does.
    Slot& SlotOf(AdType type) { return slots_[static_cast<int>(type)]; }
    [[nodiscard]] const Slot& SlotOf(AdType type) const { return slots_[static_cast<int>(type)]; }

    int index_;
    std::string id_;
    // Formats now switched on. Build limits them to the preset's allowed formats and SetEnableAd
    // applies the same limit when it turns one on. App-return adverts are not in this set;
    // app_return_enabled_ covers them.
    AdFlags enabled_ = AdFlags::None;
    std::map<std::string, std::string> extras_;
    bool initialized_ = false;
    double init_at_ = 0;
    // Callbacks waiting for initialisation. CompleteInit answers and clears them; a listener that
    // arrives after that is answered directly by Build.
    std::vector<InitListener> init_listeners_;
    Slot slots_[kAdTypeCount];  // by AdType; the Banner slot is unused (views load themselves)
    bool app_return_enabled_ = false;
    // Owning list of the views that TickManager advances. It holds both the views handed out by
    // GetAdView and those made for banner objects, so a view left in it keeps ticking.
    std::vector<std::shared_ptr<SimAdView>> views_;
    std::optional<LastPageAdContent> last_page_;
    int debugger_shown_ = 0;
};

// The simulation's own object behind a manager of the interface.
std::shared_ptr<SimManager> Self(SimManager& m) {
    // The cast needs no run-time check because the argument is already a SimManager. The manager
    // must be owned by a shared_ptr, which Build ensures with make_shared.
    return std::static_pointer_cast<SimManager>(m.shared_from_this());
}

// ---- [SECTION] State, worker thread and event delivery ------------------------------------

namespace {

// Times compare with a little slack so that sums of frame steps (0.1 + 0.1 + ...) reach a
// deadline on the frame they should.
constexpr double kEpsilon = 1e-6;
// A start time of minus infinity makes every interval count as passed: minus infinity plus 30 is
// still below the current time. The first interstitial is therefore not held back.
constexpr double kNever = -std::numeric_limits<double>::infinity();

double Now() { return engine::Time::unscaledTimeAsDouble(); }
// Ten steps of 0.1 add up to 0.9999999999999999, just short of a deadline at 1.0. With the slack
// the test succeeds on that frame, not one frame later.
bool Due(double now, double at) { return now + kEpsilon >= at; }

// The SDK's own thread for event delivery when the game has not asked for the main thread.
// One thread, first in first out, so events keep their order.
class Worker {
public:
    ~Worker() { Stop(); }

    // Starts the thread on first use and again after a Stop, since Stop moves thread_ out and
    // leaves it not joinable. The check, the start and the push share one lock, so two callers
    // cannot both start a thread.
    void Enqueue(std::function<void()> call) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { Loop(); });
        }
        queue_.push_back(std::move(call));
        wake_.notify_one();
    }

    // Drops what is queued and joins the thread (reset, exit).
    void Stop() {
        // The thread is moved out under the lock but joined after it is released. Loop needs
        // mutex_ to see stopping_, so joining with the lock held would deadlock.
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
            thread = std::move(thread_);
        }
        wake_.notify_all();
        // A listener can trigger Stop from the worker itself. A thread cannot join itself, so in
        // that case it is detached and leaves the loop once its current call returns.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else if (thread.joinable())
            thread.detach();
    }

    // Blocks while another thread's call holds running_, then returns; it does not wait for the
    // queue to empty. On the worker thread it returns at once, because that thread already holds
    // running_ and locking a std::mutex twice from one thread is undefined.
    void WaitIdle() {
        if (worker_id_.load() == std::this_thread::get_id()) return;
        std::lock_guard running(running_);
    }

private:
    void Loop() {
        worker_id_.store(std::this_thread::get_id());
        engine::MainThread::SetThreadOrigin(engine::MainThread::kOriginAdsSdk);
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Stopping is tested before the queue is read, so a stop wins over waiting work
                // and the front of an empty queue is never taken.
                if (stopping_) break;
                call = std::move(queue_.front());
                queue_.pop_front();
            }
            // The call runs with mutex_ released, so a listener may cause new events to be
            // enqueued without deadlock. It holds running_ instead, the mutex WaitIdle waits on.
            std::lock_guard running(running_);
            call();
        }
        worker_id_.store(std::thread::id());
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
    bool stopping_ = false;
    std::mutex running_;  // held while a call runs, so Remove can wait for it
    std::atomic<std::thread::id> worker_id_{};
};

// Built on first use; its destructor stops and joins the thread at exit.
Worker& TheWorker() {
    static Worker worker;
    return worker;
}

// The one full-screen advert of the whole simulation, shared by all managers. The two kinds differ
// when an interstitial fills a rewarded request: type is then Rewarded, so the rewarded events
// fire, while content is Interstitial, so that slot is used up and reloaded.
struct Fullscreen {
    bool active = false;
    std::shared_ptr<SimManager> manager;
    AdType type = AdType::Interstitial;     // the kind whose events are raised
    AdType content = AdType::Interstitial;  // the slot whose advert is on screen
    double close_at = 0;
    // The manager's last-page advert stands in for a paid interstitial (no slot is used up).
    bool last_page = false;
};

// A forced load failure for one advert kind. The count is how many more loads will fail with this
// error.
struct LoadFailure {
    AdError error = AdError::NoFill;
    int count = 0;
};

// Everything the simulation remembers between calls. A reset replaces it with a default State,
// which also clears the loaded flag, so the settings resource is read again on the next use.
struct State {
    bool loaded = false;  // settings resource read
    Settings settings;
    StartupPreset preset;
    Simulation simulation;
    // Sized on demand by Build. Building index 2 first gives three entries with null at 0 and 1,
    // so every walk over the list must test for null.
    std::vector<std::shared_ptr<SimManager>> managers;  // by preset index; null where not built
    // Time from which the interstitial interval counts: the end of the last interstitial, or the
    // last explicit restart.
    double interval_start = kNever;
    Fullscreen fullscreen;
    // Counts served impressions and is taken modulo the network count when used. It therefore
    // stays valid when the network list changes length.
    std::size_t network_cursor = 0;
    std::uint64_t impression_serial = 0;
    double lifetime_revenue = 0;
    // Forced show failures by kind, one per kind, each removed when it is used. The stored text is
    // what OnFailedToShow reports.
    std::map<AdType, std::string> fail_show;
    std::map<AdType, LoadFailure> fail_loads;
    // While set, every Build is answered with this error and message, before any other check.
    std::optional<std::pair<BuildError, std::string>> refusal;
};

// Bumped by each reset: events queued on the main thread before a reset are dropped when they
// run, so a test never hears the previous test's adverts.
std::atomic<std::uint64_t> g_generation{0};

// Declared early because S registers it as a frame system, while its body needs SdkAccess, which
// is defined much further down.
void FrameHook();

// The first call also registers the reset handler and the frame hook, once, through the static
// initialiser. Until something touches the state, the simulation therefore costs nothing per
// frame.
State& S() {
    static State state;
    static const bool registered = [] {
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
            // The worker is stopped first, so that thread has ended before the State is replaced.
            // The new generation then makes events already posted to the main thread do nothing
            // when they run.
            TheWorker().Stop();
            g_generation.fetch_add(1);
            S() = State{};
        });
        engine::World::RegisterSystem(engine::FramePhase::BeginFrame, &FrameHook);
        return true;
    }();
    (void)registered;
    return state;
}

bool ApplyJson(std::string_view text, State& s, std::string_view source);

// The state with its settings read (once after each reset).
State& Loaded() {
    State& s = S();
    if (!s.loaded) {
        // Set before the read, so a missing or broken resource is tried once and the defaults stay
        // until the next reset. The result of ApplyJson is ignored here; it has already logged its
        // errors.
        s.loaded = true;
        if (auto text = engine::Resources::LoadText("AdsSettings"))
            ApplyJson(*text, s, "AdsSettings");
    }
    return s;
}

void Trace(const std::string& text) {
    if (Loaded().settings.debug_mode) engine::Log::Info("SimAds: " + text);
}

// Every event leaves the SDK here: later, on the main thread's next frame or on the worker.
void Deliver(std::function<void()> event) {
    // The generation is captured when the event is queued and compared when it runs. Events hold
    // shared pointers to their manager or view, so the sender still exists at delivery even if its
    // owner has dropped it.
    auto call = [generation = g_generation.load(), event = std::move(event)] {
        if (generation == g_generation.load()) event();
    };
    // The route is chosen per event at the time of sending. Changing the setting leaves queued
    // events where they are, and order is not kept between the two routes.
    if (Loaded().settings.deliver_events_on_main_thread) {
        engine::MainThread::Post(std::move(call));
    } else {
        TheWorker().Enqueue(std::move(call));
    }
}

}  // namespace

namespace {
// Lets SdkEvent::Remove wait for an event the worker is delivering.
void WaitForWorker() { TheWorker().WaitIdle(); }

// Names the listener in the log when one throws.
constexpr std::string_view kListener = "a SimAds event listener";
}  // namespace

// ---- [SECTION] Settings resource ----------------------------------------------------------

namespace {

// The SDK's member names of an enumeration, by value.
template <typename E, int N>
std::array<std::string_view, N> NamesOf() {
    std::array<std::string_view, N> names{};
    for (int i = 0; i < N; ++i) names[static_cast<std::size_t>(i)] = NameOf(static_cast<E>(i));
    return names;
}

// Reads the keys of one object, logging what it cannot take; `ok` ends false on any error.
class JsonReader {
public:
    JsonReader(const nlohmann::json& object, std::string where, bool& ok)
        : object_(object), where_(std::move(where)), ok_(ok) {}

    // Runs after all lookups and warns about keys nobody asked for. A key counts as known once
    // Find was called for it, so a function that returns before looking up a key would have it
    // reported as unknown.
    ~JsonReader() {
        for (const auto& [key, value] : object_.items()) {
            if (!seen_.contains(key))
                engine::Log::Warning("SimAds: " + where_ + ": unknown key '" + key + "' ignored");
        }
    }
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Marks the key as known, then treats a null value like a missing one: "loadDelay": null keeps
    // the previous value without an error or a warning. The pointer refers into the parsed
    // document and is valid as long as that document.
    const nlohmann::json* Find(const std::string& key) {
        seen_.insert(key);
        auto it = object_.find(key);
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }

    void Bool(const std::string& key, bool& out) {
        if (const auto* v = Find(key)) {
            if (v->is_boolean())
                out = v->get<bool>();
            else
                Fail(key, "must be true or false", *v);
        }
    }
    // The bounds keep the value well inside a 32-bit int before it is narrowed. A value written as
    // 1.0 is refused, because the parser stores it as a floating-point number.
    void Int(const std::string& key, int& out) {
        if (const auto* v = Find(key)) {
            if (v->is_number_integer() && v->get<std::int64_t>() >= -1'000'000'000 &&
                v->get<std::int64_t>() <= 1'000'000'000)
                out = v->get<int>();
            else
                Fail(key, "must be a whole number", *v);
        }
    }
    // Zero is allowed and makes the step finish at the next tick that looks at it. Negative and
    // non-finite values are refused because the result is added to deadlines.
    void Seconds(const std::string& key, double& out) {
        if (const auto* v = Find(key)) {
            if (v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() >= 0)
                out = v->get<double>();
            else
                Fail(key, "must be a number of seconds, 0 or more", *v);
        }
    }
    // Passes out to NameToEnum just to tell it the enum type; its value is not used there. On an
    // unknown name the error lists every accepted one and out is left unchanged.
    template <std::size_t N, typename E>
    void Name(const std::string& key, const std::array<std::string_view, N>& names, E& out) {
        const auto* v = Find(key);
        if (v == nullptr) return;
        if (auto e = NameToEnum(names, *v, out); e) {
            out = *e;
        } else {
            std::string list;
            for (auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
            Fail(key, "must be one of " + list, *v);
        }
    }
    // Compares exactly, including letter case, and returns the position of the match cast to E. A
    // value that is not a text gives no result, just like an unknown name.
    template <std::size_t N, typename E>
    static std::optional<E> NameToEnum(const std::array<std::string_view, N>& names,
                                       const nlohmann::json& v, E) {
        if (!v.is_string()) return std::nullopt;
        const auto& text = v.get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == text) return static_cast<E>(i);
        return std::nullopt;
    }

    // Logs the rule with the value found and marks the whole text as faulty. It does not touch the
    // target; the callers leave that unchanged by not assigning it.
    void Fail(const std::string& key, const std::string& rule, const nlohmann::json& found) {
        engine::Log::Error("SimAds: " + where_ + ": '" + key + "' " + rule + " (found " +
                           found.dump() + "); keeping " + "its previous value");
        ok_ = false;
    }
    [[nodiscard]] const std::string& where() const { return where_; }

private:
    const nlohmann::json& object_;
    std::string where_;
    bool& ok_;
    std::set<std::string> seen_;
};

void ReadPreset(const nlohmann::json& j, StartupPreset& preset, const std::string& where,
                bool& ok) {
    JsonReader r(j, where, ok);
    if (const auto* v = r.Find("allowedFormats")) {
        // The order matters: the position of a name is the bit number of its flag. ["Banner",
        // "Rewarded"] gives positions 0 and 2, so the flags become 1 | 4 = 5.
        static constexpr std::array<std::string_view, 4> kFormats{"Banner", "Interstitial",
                                                                  "Rewarded", "Native"};
        AdFlags flags = AdFlags::None;
        bool good = v->is_array();
        for (const auto& item : good ? *v : nlohmann::json::array()) {
            auto bit = JsonReader::NameToEnum(kFormats, item, 0u);
            if (!bit)
                good = false;
            else
                flags = flags | static_cast<AdFlags>(1u << *bit);
        }
        // All or nothing: one unknown format leaves the previous set in place. An empty list is
        // accepted and allows no format.
        if (good)
            preset.allowed_formats = flags;
        else
            r.Fail("allowedFormats", "must be a list of Banner, Interstitial, Rewarded, Native",
                   *v);
    }
    // Also taken all or nothing, because an identifier's position is its manager index and
    // dropping one entry would shift those after it. Empty texts pass here; Build refuses them and
    // Validate reports them.
    if (const auto* v = r.Find("managerIds")) {
        bool good = v->is_array();
        std::vector<std::string> ids;
        for (const auto& item : good ? *v : nlohmann::json::array()) {
            if (!item.is_string())
                good = false;
            else
                ids.push_back(item.get<std::string>());
        }
        if (good)
            preset.manager_ids = std::move(ids);
        else
            r.Fail("managerIds", "must be a list of texts", *v);
    }
    r.Name("bannerSize", NamesOf<AdSize, kAdSizeCount>(), preset.banner_size);
}

// Reads the timing and the networks. New values apply to deadlines computed from now on; deadlines
// already set are not recalculated.
void ReadSimulation(const nlohmann::json& j, Simulation& sim, const std::string& where, bool& ok) {
    JsonReader r(j, where, ok);
    r.Seconds("initDelay", sim.init_delay);
    r.Seconds("loadDelay", sim.load_delay);
    r.Seconds("loadRetryDelay", sim.load_retry_delay);
    r.Seconds("fullscreenSeconds", sim.fullscreen_seconds);
    r.Bool("rewardedCompletes", sim.rewarded_completes);
    if (const auto* v = r.Find("networks")) {
        // Returning here skips no lookup, because networks is the last key read. An early return
        // above another Find would produce a false unknown-key warning.
        if (!v->is_array()) {
            r.Fail("networks", "must be a list of networks", *v);
            return;
        }
        std::vector<NetworkEntry> networks;
        bool good = true;
        for (std::size_t i = 0; i < v->size(); ++i) {
            const auto& item = (*v)[i];
            const std::string item_where = where + ".networks[" + std::to_string(i) + "]";
            if (!item.is_object()) {
                r.Fail("networks", "must hold objects", item);
                good = false;
                continue;
            }
            // Keys left out keep the defaults of NetworkEntry. A wrong value clears item_ok, which
            // drops the whole entry instead of using it with a default.
            NetworkEntry entry;
            bool item_ok = true;
            {
                // The reader lives in its own block so its unknown-key warnings appear before the
                // name check below. Those warnings do not clear item_ok, so an entry with an extra
                // key is still used.
                JsonReader n(item, item_where, item_ok);
                if (const auto* name = n.Find("name"); name && name->is_string())
                    entry.name = name->get<std::string>();
                else if (name)
                    n.Fail("name", "must be a text", *name);
                n.Bool("reportsCreatives", entry.reports_creatives);
                if (const auto* cpm = n.Find("cpm")) {
                    if (cpm->is_number() && cpm->get<double>() >= 0)
                        entry.cpm = cpm->get<double>();
                    else
                        n.Fail("cpm", "must be a number, 0 or more", *cpm);
                }
            }
            // Covers a missing, null, empty or mistyped name. A mistyped one logs two errors, one
            // for the value and one for the lack of a name.
            if (entry.name.empty()) {
                engine::Log::Error("SimAds: " + item_where + ": a network needs a name");
                item_ok = false;
            }
            good = good && item_ok;
            if (item_ok) networks.push_back(std::move(entry));
        }
        // A list with a bad entry is taken without it, so one typo does not drop them all.
        ok = ok && good;
        sim.networks = std::move(networks);
    }
}

// Lays a JSON text over the current state: keys that are absent keep their values, so a later text
// changes only what it names. Valid keys are applied even when others fail, and false then means
// "at least one error", not "nothing changed".
bool ApplyJson(std::string_view text, State& s, std::string_view source) {
    const std::string where(source);
    // With exceptions switched off, a syntax error yields a discarded value, which the next test
    // catches together with valid JSON that is not an object, such as a list.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        engine::Log::Error("SimAds: " + where + " is not a JSON object; settings unchanged");
        return false;
    }
    bool ok = true;
    JsonReader r(j, where, ok);
    Settings& st = s.settings;
    r.Bool("debugMode", st.debug_mode);
    r.Name("userConsent", NamesOf<ConsentStatus, kConsentStatusCount>(), st.user_consent);
    r.Int("interstitialInterval", st.interstitial_interval);
    r.Int("bannerRefreshInterval", st.banner_refresh_interval);
    r.Bool("mutedAdSounds", st.muted_ad_sounds);
    r.Bool("deliverEventsOnMainThread", st.deliver_events_on_main_thread);
    r.Bool("allowInterstitialsWhenVideoCheaper", st.allow_interstitials_when_video_cheaper);
    r.Bool("testAdMode", st.test_ad_mode);
    r.Name("audience", NamesOf<Audience, kAudienceCount>(), st.audience);
    if (const auto* v = r.Find("preset")) {
        if (v->is_object())
            ReadPreset(*v, s.preset, where + ".preset", ok);
        else
            r.Fail("preset", "must be an object", *v);
    }
    if (const auto* v = r.Find("simulation")) {
        if (v->is_object())
            ReadSimulation(*v, s.simulation, where + ".simulation", ok);
        else
            r.Fail("simulation", "must be an object", *v);
    }
    return ok;
}

}  // namespace

// ---- [SECTION] Simulation steps -----------------------------------------------------------

// The steps that touch the private state of managers and views.
struct SdkAccess {
    using Slot = SimManager::Slot;

    // The slots that load on the manager's schedule. Banner is absent because each banner view
    // carries its own load state.
    static constexpr std::array<AdType, 3> kFullscreenSlots{AdType::Interstitial, AdType::Rewarded,
                                                            AdType::AppReturn};

    // An interval of 0 or less switches the limit off. With an interval of 30 and a start at 100,
    // interstitials are allowed again from 130.
    static bool IntervalPassed(const State& s, double now) {
        const int interval = s.settings.interstitial_interval;
        return interval <= 0 || Due(now, s.interval_start + interval);
    }

    // Whether a load that ends now fails, and how; a failure of the offline device does not use
    // up a forced failure.
    static std::optional<AdError> TakeLoadFailure(State& s, AdType type) {
        if (engine::Application::internetReachability() ==
            engine::NetworkReachability::NotReachable)
            return AdError::NoConnection;
        auto it = s.fail_loads.find(type);
        if (it == s.fail_loads.end() || it->second.count <= 0) return std::nullopt;
        const AdError error = it->second.error;
        if (--it->second.count == 0) s.fail_loads.erase(it);
        return error;
    }

    // Builds the data of one impression and advances the shared counters, so it must be called
    // exactly once per advert shown. Networks take turns: with three of them the order is 0, 1, 2,
    // 0.
    static AdMetaData NextImpression(State& s, AdType type, const SimManager& m) {
        AdMetaData meta;
        meta.type = type;
        meta.manager_id = m.id_;
        const auto& networks = s.simulation.networks;
        // Leaves before the counters move, so an impression without networks has no revenue and
        // does not count towards the depth. It also keeps the modulo below from dividing by zero.
        if (networks.empty()) {
            meta.network = "Direct";
            return meta;
        }
        const NetworkEntry& net = networks[s.network_cursor++ % networks.size()];
        ++s.impression_serial;
        meta.network = net.name;
        if (net.reports_creatives)
            meta.creative_identifier = net.name + "-" + std::string(NameOf(type)) + "-" +
                                       std::to_string(s.impression_serial);
        // The cpm is a price per thousand impressions, so a cpm of 5 earns 0.005 here. The sum in
        // lifetime_revenue runs across all managers and kinds until the reset.
        meta.revenue = net.cpm / 1000.0;
        s.lifetime_revenue += meta.revenue;
        meta.impression_depth = static_cast<std::int64_t>(s.impression_serial);
        meta.lifetime_revenue = s.lifetime_revenue;
        return meta;
    }

    // -- Full-screen slots

    static bool SlotEnabled(const SimManager& m, AdType type) {
        if (type == AdType::AppReturn) return m.app_return_enabled_;
        return HasAll(m.enabled_, FlagOf(type));
    }

    // The caller passes the moment the load logically began, which may lie slightly before this
    // frame. An advert due to close at 12.0 with a load delay of 1.5 is ready at 13.5, however
    // late the frame came. Any loaded advert is discarded.
    static void StartLoad(SimManager& m, AdType type, double at) {
        Slot& slot = m.SlotOf(type);
        slot.loaded = false;
        slot.loading = true;
        slot.load_at = at + Loaded().simulation.load_delay;
    }

    // Ends a load that is due. With allow_failure false, as MakeReadyNow uses it, neither the
    // offline state nor a forced failure is looked at, so forced failures remain for later loads.
    static void FinishLoad(State& s, SimManager& m, AdType type, bool allow_failure) {
        Slot& slot = m.SlotOf(type);
        auto self = m.shared_from_this();
        if (allow_failure) {
            if (auto error = TakeLoadFailure(s, type)) {
                // Loading stays set, so moving the deadline is all a retry needs. A load due at 10
                // with a retry delay of 5 tries again at 15, and goes on like this until it
                // succeeds or the slot is reset.
                slot.load_at += s.simulation.load_retry_delay;
                Trace(std::string(NameOf(type)) +
                      " failed to load: " + std::string(ErrorMessage(*error)) + " (" + m.id_ + ")");
                Deliver([self, type, e = *error] {
                    self->OnFailedToLoadAd.InvokeFrom(kListener, type, e);
                });
                return;
            }
        }
        slot.loading = false;
        slot.loaded = true;
        Trace(std::string(NameOf(type)) + " loaded (" + m.id_ + ")");
        Deliver([self, type] { self->OnLoadedAd.InvokeFrom(kListener, type); });
    }

    // -- Banner views

    static void StartViewLoad(SimAdView& v, double at) {
        v.loading_ = true;
        v.load_at_ = at + Loaded().simulation.load_delay;
    }

    // Records that the loaded content was seen and sets the next refresh from that moment. Without
    // a manager there is no identifier to report, so it returns and changes nothing.
    static void ViewImpression(State& s, SimAdView& v, double at) {
        auto m = v.manager_.lock();
        if (!m) return;
        v.impression_pending_ = false;
        v.refresh_at_ = at + s.settings.banner_refresh_interval;
        auto self = v.shared_from_this();
        // NextImpression runs while the lambda is created, not at delivery. Serial numbers and
        // revenue therefore follow the order in which adverts were shown, even if the events
        // arrive later.
        Deliver([self, meta = NextImpression(s, AdType::Banner, *m)] {
            self->OnImpression.InvokeFrom(kListener, *self, meta);
        });
    }

    // On failure the view stays in the loading state and tries again after the retry delay. On
    // success OnLoaded is queued before the impression, so listeners hear them in that order.
    static void FinishViewLoad(State& s, SimAdView& v, bool allow_failure, double now) {
        auto self = v.shared_from_this();
        if (allow_failure) {
            if (auto error = TakeLoadFailure(s, AdType::Banner)) {
                v.load_at_ += s.simulation.load_retry_delay;
                Trace("Banner failed to load: " + std::string(ErrorMessage(*error)));
                Deliver([self, e = *error] { self->OnFailed.InvokeFrom(kListener, *self, e); });
                return;
            }
        }
        v.loading_ = false;
        v.loaded_ = true;
        v.impression_pending_ = true;
        Trace("Banner loaded");
        Deliver([self] { self->OnLoaded.InvokeFrom(kListener, *self); });
        // Content that arrives in a hidden view earns no impression yet; impression_pending_ stays
        // set until SetActive shows it.
        if (v.active_) ViewImpression(s, v, now);
    }

    // Forgets the content and any running load but keeps active_ and the position. A banner that
    // was on screen returns to its place once its format is enabled again and a load finishes.
    static void ResetView(SimAdView& v) {
        v.loaded_ = false;
        v.loading_ = false;
        v.impression_pending_ = false;
    }

    static void TickView(State& s, SimManager& m, SimAdView& v, double now) {
        // A disabled banner format freezes its views: no load ends and no refresh starts.
        if (!HasAll(m.enabled_, AdFlags::Banner)) return;
        if (v.loading_ && Due(now, v.load_at_)) FinishViewLoad(s, v, true, now);
        const int refresh = s.settings.banner_refresh_interval;
        // Refreshing needs content that is visible and already counted, and no load in progress.
        // With an interval of 30 and an impression at 12, the reload starts on the first frame
        // from 42. A hidden view waits, and reloads on its first tick after being shown if the
        // time has passed.
        if (v.active_ && v.loaded_ && !v.loading_ && !v.impression_pending_ && refresh > 0 &&
            Due(now, v.refresh_at_)) {
            Trace("Banner refreshes its content");
            StartViewLoad(v, now);
        }
    }

    // -- Managers

    static void CompleteInit(State& s, SimManager& m, double at) {
        m.initialized_ = true;
        auto self = Self(m);
        Trace("Manager " + m.id_ + " initialised");
        // Each listener is moved into a queued event and none runs during this loop, so a listener
        // cannot change the list while it is walked. Clearing afterwards removes the moved-from
        // entries.
        for (auto& listener : m.init_listeners_) AnswerInit(self, std::move(listener));
        m.init_listeners_.clear();
        for (AdType type : kFullscreenSlots)
            if (SlotEnabled(m, type)) StartLoad(m, type, at);
        if (HasAll(m.enabled_, AdFlags::Banner))
            for (auto& v : m.views_) StartViewLoad(*v, at);
        (void)s;
    }

    // Queues the answer for one listener. The consent flag is taken now, while the result is built
    // at delivery; the captured shared pointer keeps the raw manager pointer inside it valid for
    // the call.
    static void AnswerInit(const std::shared_ptr<SimManager>& m, InitListener listener) {
        Deliver(
            [m, listener = std::move(listener), required = Loaded().simulation.consent_required] {
                const InitResult result{m.get(), m->id_, true, {}, required};
                engine::Guarded(kListener, [&] { listener(result); });
            });
    }

    static void TickManager(State& s, SimManager& m, double now) {
        if (!m.initialized_) {
            if (!Due(now, m.init_at_)) return;
            // Execution continues after initialisation, so with a load delay of 0 the first
            // adverts become ready in this same tick.
            CompleteInit(s, m, m.init_at_);
        }
        for (AdType type : kFullscreenSlots) {
            Slot& slot = m.SlotOf(type);
            if (slot.loading && Due(now, slot.load_at)) FinishLoad(s, m, type, true);
        }
        for (auto& v : m.views_) TickView(s, m, *v, now);
    }

    // -- Full-screen adverts

    static void Open(State& s, SimManager& m, AdType type, AdType content, double now) {
        m.SlotOf(content).loaded = false;
        auto self = Self(m);
        s.fullscreen = Fullscreen{true, self, type, content, now + s.simulation.fullscreen_seconds};
        Trace(std::string(NameOf(type)) + " shown (" + m.id_ + ")");
        // Points into the manager, so the events below must also capture self to keep that memory
        // alive until they run.
        FullscreenEvents* events = m.EventsOf(type);
        Deliver([self, events] { events->OnShown.InvokeFrom(kListener); });
        Deliver([self, events, meta = NextImpression(s, type, m)] {
            events->OnImpression.InvokeFrom(kListener, meta);
        });
    }

    // Content without a destination address counts as no content, so it neither makes an
    // interstitial ready nor gets shown.
    static bool HasLastPage(const SimManager& m) {
        return m.last_page_ && !m.last_page_->destinationURL.empty();
    }

    // The maker's own advert: no network serves it and it earns nothing.
    static void OpenLastPage(State& s, SimManager& m, double now) {
        auto self = Self(m);
        s.fullscreen = Fullscreen{true,
                                  self,
                                  AdType::Interstitial,
                                  AdType::Interstitial,
                                  now + s.simulation.fullscreen_seconds,
                                  true};
        Trace("Last page advert shown: " + m.last_page_->headline + " (" + m.id_ + ")");
        AdMetaData meta;
        meta.type = AdType::Interstitial;
        meta.network = "LastPageAd";
        meta.manager_id = m.id_;
        meta.impression_depth = static_cast<std::int64_t>(++s.impression_serial);
        meta.lifetime_revenue = s.lifetime_revenue;
        FullscreenEvents* events = &m.interstitial;
        Deliver([self, events] { events->OnShown.InvokeFrom(kListener); });
        Deliver([self, events, meta] { events->OnImpression.InvokeFrom(kListener, meta); });
    }

    // Ends the advert at the given time. The state is moved out and cleared first, so the
    // simulation already counts as free when the events are queued. A completed reward is reported
    // before the closing, and other kinds report no completion.
    static void Close(State& s, double at, bool completed) {
        Fullscreen fs = std::move(s.fullscreen);
        s.fullscreen = Fullscreen{};
        if (!fs.active || !fs.manager) return;
        SimManager& m = *fs.manager;
        FullscreenEvents* events = m.EventsOf(fs.type);
        if (fs.type == AdType::Rewarded && completed) {
            Trace("Rewarded completed (" + m.id_ + ")");
            Deliver([self = fs.manager, events] { events->OnCompleted.InvokeFrom(kListener); });
        }
        Trace(std::string(NameOf(fs.type)) + " closed (" + m.id_ + ")");
        Deliver([self = fs.manager, events] { events->OnClosed.InvokeFrom(kListener); });
        // Real mediation counts the interval from the end of the last interstitial.
        if (fs.type == AdType::Interstitial) s.interval_start = at;
        // A paid slot that stood by (loading or retrying) keeps its own schedule.
        if (!fs.last_page && SlotEnabled(m, fs.content) && m.initialized_)
            StartLoad(m, fs.content, at);
    }

    // A failed show is reported through the kind's OnFailedToShow event and not to the caller, who
    // gets no return value from ShowAd.
    static void FailShow(SimManager& m, AdType type, std::string text) {
        Trace(std::string(NameOf(type)) + " failed to show: " + text + " (" + m.id_ + ")");
        FullscreenEvents* events = m.EventsOf(type);
        Deliver([self = m.shared_from_this(), events, text = std::move(text)] {
            events->OnFailedToShow.InvokeFrom(kListener, text);
        });
    }

    // The first check that fails decides the reported error: disabled, not initialised, already
    // displayed, interval, not ready. Each failure raises one event and leaves the advert on
    // screen and the slots as they are, except for a forced failure, which uses up the advert.
    static void Show(State& s, SimManager& m, AdType type) {
        const double now = Now();
        if (!SlotEnabled(m, type))
            return FailShow(m, type, std::string(ErrorMessage(AdError::ManagerIsDisabled)));
        if (!m.initialized_)
            return FailShow(m, type, std::string(ErrorMessage(AdError::NotInitialized)));
        if (s.fullscreen.active)
            return FailShow(m, type, std::string(ErrorMessage(AdError::AlreadyDisplayed)));
        if (type == AdType::Interstitial && !IntervalPassed(s, now))
            return FailShow(m, type, std::string(ErrorMessage(AdError::IntervalNotYetPassed)));
        // The requested slot comes first. A rewarded request may fall back to a loaded
        // interstitial if the setting allows it and that format is enabled; the interstitial
        // interval does not apply to this. The last-page advert is considered just for
        // interstitials with no paid advert loaded.
        std::optional<AdType> content;
        if (m.SlotOf(type).loaded)
            content = type;
        else if (type == AdType::Rewarded && s.settings.allow_interstitials_when_video_cheaper &&
                 SlotEnabled(m, AdType::Interstitial) && m.SlotOf(AdType::Interstitial).loaded)
            content = AdType::Interstitial;
        const bool last_page = !content && type == AdType::Interstitial && HasLastPage(m);
        if (!content && !last_page)
            return FailShow(m, type, std::string(ErrorMessage(AdError::NotReady)));
        // Reached only when the show would otherwise succeed, so a forced failure is not spent on
        // a request that fails for another reason, such as an advert that is not loaded.
        if (auto it = s.fail_show.find(type); it != s.fail_show.end()) {
            std::string text = std::move(it->second);
            s.fail_show.erase(it);
            // A paid advert is used up by the failed show, so a new one loads.
            if (content) StartLoad(m, *content, now);
            return FailShow(m, type, std::move(text));
        }
        if (last_page) return OpenLastPage(s, m, now);
        Open(s, m, type, *content, now);
    }

    // The frame step. It uses S and not Loaded, so the frame itself does not trigger reading the
    // settings; without managers there is nothing to do.
    static void Tick() {
        State& s = S();
        if (s.managers.empty()) return;
        const double now = Now();
        // Closing comes before the managers tick, so the reload it starts can already end in this
        // frame when its delay has passed. The scheduled closing time is handed on, which keeps
        // frame jitter out of the interval and the reload.
        if (s.fullscreen.active && Due(now, s.fullscreen.close_at))
            Close(s, s.fullscreen.close_at, s.simulation.rewarded_completes);
        // By index, without a copy (this runs every frame): no listener runs here, so nothing
        // can add a manager during the walk.
        for (std::size_t i = 0; i < s.managers.size(); ++i)
            if (SimManager* m = s.managers[i].get()) TickManager(s, *m, now);
    }

    // Skips all waiting: initialises pending managers, then ends every running load successfully.
    // Only slots that are loading are filled, so a disabled slot, or the one whose advert is on
    // screen, stays empty. The events still arrive later through Deliver.
    static void MakeReadyNow() {
        State& s = Loaded();
        const double now = Now();
        for (const auto& m : std::vector(s.managers)) {
            if (!m) continue;
            if (!m->initialized_) CompleteInit(s, *m, now);
            for (AdType type : kFullscreenSlots)
                if (m->SlotOf(type).loading) FinishLoad(s, *m, type, false);
            if (!HasAll(m->enabled_, AdFlags::Banner)) continue;
            for (auto& v : m->views_)
                if (v->loading_) FinishViewLoad(s, *v, false, now);
        }
    }

    // Opens the app-return advert of the first manager, by index, that has one ready. The result
    // tells whether one opened; a visible full-screen advert blocks it, and the interstitial
    // interval plays no part.
    static bool ReturnToApp() {
        State& s = Loaded();
        if (s.fullscreen.active) return false;
        for (const auto& m : s.managers) {
            if (m && m->initialized_ && m->app_return_enabled_ &&
                m->SlotOf(AdType::AppReturn).loaded) {
                Open(s, *m, AdType::AppReturn, AdType::AppReturn, Now());
                return true;
            }
        }
        return false;
    }

    // A manager of the preset, built or found (see sdk::ads::ManagerBuilder).
    static BuildResult Build(ManagerBuilder& request);

    // Creates a view without adding it to views_. The caller must do that, or the manager will
    // neither tick it nor keep it alive.
    static std::shared_ptr<SimAdView> NewView(SimManager& m, AdSize size) {
        return std::make_shared<SimAdView>(SimAdView::Key{}, std::weak_ptr<SimManager>(Self(m)),
                                           size);
    }

    // A view for a banner object: the manager ticks it like its own, GetAdView never hands it out.
    static std::shared_ptr<SimAdView> NewObjectView(SimManager& m, AdSize size) {
        auto view = NewView(m, size);
        view->object_view_ = true;
        m.views_.push_back(view);
        if (m.initialized_ && HasAll(m.enabled_, AdFlags::Banner)) StartViewLoad(*view, Now());
        return view;
    }

    static bool IsObjectView(const SimAdView& view) { return view.object_view_; }

    // Removes the view from its manager, which ends its ticking. Nothing happens for a foreign
    // view or when the manager is gone; events already queued hold the view until they have run.
    static void DropView(const std::shared_ptr<AdView>& view) {
        auto* sim_view = dynamic_cast<SimAdView*>(view.get());
        if (sim_view == nullptr) return;
        if (auto m = sim_view->manager_.lock()) std::erase(m->views_, view);
    }
};

// ---- [SECTION] AdView ---------------------------------------------------------------------

SimAdView::SimAdView(Key, std::weak_ptr<SimManager> manager, AdSize size)
    : manager_(std::move(manager)), size_(size) {}

// Null once the manager is gone. The raw pointer does not keep the manager alive, so it should be
// used at once and not stored.
Manager* SimAdView::manager() const { return manager_.lock().get(); }

void SimAdView::SetPosition(AdPosition position) {
    // The cast to unsigned turns negative values into very large ones, so one comparison rejects
    // both ends of the range.
    if (static_cast<unsigned>(position) > static_cast<unsigned>(AdPosition::BottomRight)) {
        engine::Log::Error("SimAds: banner position " + std::to_string(static_cast<int>(position)) +
                           " is not a position; the banner stays at " +
                           std::string(NameOf(position_)));
        return;
    }
    position_ = position;
}

// Works in density-independent units and converts at the end, with 160 dpi as density 1. At 320
// dpi the 320 by 50 banner measures 640 by 100 pixels. An unknown dpi of 0 falls back to density
// 1.
engine::Rect SimAdView::rectInPixels() const {
    const engine::Rect safe = engine::Screen::safeArea();
    const float dpi = engine::Screen::dpi();
    const float density = dpi > 0 ? dpi / 160.0f : 1.0f;
    const float safe_w_dp = safe.width / density;
    const float screen_h_dp = static_cast<float>(engine::Screen::height()) / density;
    float w_dp = 320, h_dp = 50;
    switch (size_) {
        case AdSize::Banner:
            break;
        case AdSize::AdaptiveBanner:
            // A width of 411 gives 411 * 50 / 320 = 64.2, rounded to 64. On a screen 400 high the
            // 15 % limit is 60, so 60 is used. The outer max keeps the upper bound at 50 or more,
            // since std::clamp is undefined when the bounds cross.
            w_dp = safe_w_dp;
            // Height follows the width, kept between 50 dp and 90 dp and under 15 % of the screen.
            h_dp = std::clamp(std::round(w_dp * 50.0f / 320.0f), 50.0f,
                              std::max(50.0f, std::min(90.0f, std::floor(screen_h_dp * 0.15f))));
            break;
        case AdSize::SmartBanner:
            w_dp = safe_w_dp;
            // Steps by the height of the whole screen, not of the safe area, and the limits belong
            // to the lower step: exactly 400 gives 32 and exactly 720 gives 50.
            h_dp = screen_h_dp <= 400 ? 32.0f : (screen_h_dp <= 720 ? 50.0f : 90.0f);
            break;
        case AdSize::Leaderboard:
            w_dp = 728, h_dp = 90;
            break;
        case AdSize::MediumRectangle:
            w_dp = 300, h_dp = 250;
            break;
        case AdSize::None:
            return {};
    }
    const float w = std::round(w_dp * density);
    const float h = std::round(h_dp * density);
    const auto p = static_cast<int>(position_);
    // The enum value encodes a grid of two rows with three columns. Position 4 gives column 1 and
    // is not below 3, so it is the left end of the bottom row.
    const int column = p % 3;  // 0 centre, 1 left, 2 right
    const bool top = p < 3;
    float x = safe.x + std::floor((safe.width - w) / 2);
    if (column == 1) x = safe.x;
    if (column == 2) x = safe.xMax() - w;
    // The y axis grows upwards: a top banner hangs from yMax and a bottom one sits on the lower
    // edge of the safe area.
    const float y = top ? safe.yMax() - h : safe.y;
    return {x, y, w, h};
}

// Ready does not mean visible: active_ is not looked at. It remains true during a refresh, and
// turns false with a gone manager or a disabled banner format.
bool SimAdView::isReady() const {
    auto m = manager_.lock();
    return loaded_ && m && m->isInitialized() && HasAll(m->enabledFormats(), AdFlags::Banner);
}

// Counts the impression of content that finished loading while the view was hidden. Hiding and
// showing the same content again adds no second impression, because the first one cleared the
// pending flag.
void SimAdView::SetActive(bool active) {
    active_ = active;
    if (active && impression_pending_ && isReady())
        SdkAccess::ViewImpression(Loaded(), *this, Now());
}

// Asks for new content now, whatever the refresh timer says. A refusal arrives as an OnFailed
// event, and a manager that is gone is reported like a disabled one.
void SimAdView::Load() {
    auto m = manager_.lock();
    std::optional<AdError> refusal;
    if (!m || !HasAll(m->enabledFormats(), AdFlags::Banner))
        refusal = AdError::ManagerIsDisabled;
    else if (!m->isInitialized())
        refusal = AdError::NotInitialized;
    if (refusal) {
        Deliver([self = shared_from_this(), e = *refusal] {
            self->OnFailed.InvokeFrom(kListener, *self, e);
        });
        return;
    }
    SdkAccess::StartViewLoad(*this, Now());
}

// ---- [SECTION] Manager --------------------------------------------------------------------

SimManager::SimManager(Key, int index, std::string id) : index_(index), id_(std::move(id)) {}

bool SimManager::IsEnabledAd(AdType type) const { return SdkAccess::SlotEnabled(*this, type); }

bool SimManager::IsReadyAd(AdType type) const {
    const State& s = Loaded();
    switch (type) {
        case AdType::Banner:
            return std::any_of(views_.begin(), views_.end(),
                               [](const auto& v) { return v->isReady(); });
        case AdType::Interstitial:
            return initialized_ && IsEnabledAd(type) &&
                   (SlotOf(type).loaded || SdkAccess::HasLastPage(*this)) &&
                   SdkAccess::IntervalPassed(s, Now());
        case AdType::Rewarded:
            if (!initialized_ || !IsEnabledAd(type)) return false;
            return SlotOf(type).loaded ||
                   (s.settings.allow_interstitials_when_video_cheaper &&
                    IsEnabledAd(AdType::Interstitial) && SlotOf(AdType::Interstitial).loaded);
        case AdType::AppReturn:
            return initialized_ && app_return_enabled_ && SlotOf(type).loaded;
    }
    return false;
}

// Switches one advert kind at run time. Asking for the present state does nothing, so a loaded
// advert survives a repeated enable. Turning a kind on needs the preset's permission, except for
// app-return adverts, which have no preset format; turning one off is not restricted.
void SimManager::SetEnableAd(AdType type, bool enabled) {
    State& s = Loaded();
    if (static_cast<unsigned>(type) > static_cast<unsigned>(AdType::AppReturn)) {
        engine::Log::Error("SimAds: SetEnableAd: unknown advert kind " +
                           std::to_string(static_cast<int>(type)));
        return;
    }
    if (enabled == IsEnabledAd(type)) return;
    if (enabled && type != AdType::AppReturn && !HasAll(s.preset.allowed_formats, FlagOf(type))) {
        engine::Log::Warning("SimAds: " + std::string(NameOf(type)) +
                             " is not an allowed format of the preset; it stays disabled");
        return;
    }
    if (type == AdType::AppReturn)
        app_return_enabled_ = enabled;
    else
        enabled_ = enabled ? (enabled_ | FlagOf(type)) : (enabled_ & ~FlagOf(type));
    Trace(std::string(NameOf(type)) + (enabled ? " enabled" : " disabled") + " (" + id_ + ")");

    if (type == AdType::Banner) {
        for (auto& v : views_) {
            SdkAccess::ResetView(*v);
            if (enabled && initialized_) SdkAccess::StartViewLoad(*v, Now());
        }
        return;
    }
    Slot& slot = SlotOf(type);
    // Drops a loaded advert and any running load, so a disabled kind cannot finish loading and an
    // enabled one starts fresh. Before initialisation no load starts; CompleteInit does that for
    // the kinds enabled by then.
    slot = Slot{};
    if (enabled && initialized_) SdkAccess::StartLoad(*this, type, Now());
}

// Accepts the two kinds a game may request. Others are logged without raising an event; an
// app-return advert opens through ReturnToApp.
void SimManager::ShowAd(AdType type) {
    if (type != AdType::Interstitial && type != AdType::Rewarded) {
        engine::Log::Error("SimAds: ShowAd(" + std::string(NameOf(type)) +
                           ") is not a full-screen request; nothing shown");
        return;
    }
    SdkAccess::Show(Loaded(), *this, type);
}

bool SimManager::IsTestAdMode() const { return Loaded().settings.test_ad_mode; }

// Returns the same view for each request of one size, so callers share its position and
// visibility. Views of banner objects are passed over. An invalid size gives null. A new view
// starts hidden, and its first load begins here or at initialisation.
std::shared_ptr<AdView> SimManager::GetAdView(AdSize size) {
    if (size == AdSize::None ||
        static_cast<unsigned>(size) > static_cast<unsigned>(AdSize::MediumRectangle)) {
        engine::Log::Error("SimAds: no banner view of size " +
                           std::to_string(static_cast<int>(size)));
        return nullptr;
    }
    for (auto& v : views_)
        if (v->size() == size && !SdkAccess::IsObjectView(*v)) return v;
    auto view = SdkAccess::NewView(*this, size);
    views_.push_back(view);
    if (initialized_ && HasAll(enabled_, AdFlags::Banner)) SdkAccess::StartViewLoad(*view, Now());
    return view;
}

// Replaces the content as a whole. It takes effect at once, even for a last-page advert already on
// screen, because a click reads the manager's current content.
void SimManager::SetLastPageAdContent(const LastPageAdContent& content) {
    last_page_ = content;
    Trace("Last page advert content set: " + content.headline);
}

void SimManager::ShowMediationDebugger() {
    ++debugger_shown_;
    engine::Log::Info("SimAds: mediation debugger opened for " + id_);
}

// ---- [SECTION] Building managers --------------------------------------------------------

namespace {
std::string_view PlatformName(engine::RuntimePlatform p) {
    switch (p) {
        case engine::RuntimePlatform::Android:
            return "Android";
        case engine::RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case engine::RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case engine::RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case engine::RuntimePlatform::OSXPlayer:
            return "OSXPlayer";
    }
    return "Unknown";
}
}  // namespace

// Creates the manager at the requested index, or returns the one already there. A forced refusal
// is tested before the platform, so it works everywhere. A failure returns a null manager with an
// error and a message, and leaves the request's listeners untaken.
BuildResult SdkAccess::Build(ManagerBuilder& request) {
    State& s = Loaded();
    if (s.refusal) return {nullptr, s.refusal->first, s.refusal->second};
    if (!engine::Application::isMobilePlatform()) {
        return {nullptr, BuildError::NotSupported,
                "SimAds is not supported on " +
                    std::string(PlatformName(engine::Application::platform()))};
    }
    const int index = request.managerIndex();
    const int count = s.preset.managersCount();
    if (index < 0 || index >= count) {
        return {nullptr, BuildError::Other,
                "Manager index " + std::to_string(index) + " is outside the preset (" +
                    std::to_string(count) + " managers)"};
    }
    const auto slot = static_cast<std::size_t>(index);
    const std::string& id = s.preset.manager_ids[slot];
    if (id.empty()) {
        return {nullptr, BuildError::Other,
                "The preset's manager identifier at index " + std::to_string(index) + " is empty"};
    }
    if (s.managers.size() <= slot) s.managers.resize(slot + 1);
    if (auto existing = s.managers[slot]) {
        Trace("Manager " + id + " already exists; its formats and extras stay");
        // A second build of the same index contributes just its listeners. They are answered
        // directly if initialisation is over and otherwise join the waiting list, so none is lost.
        for (auto& listener : request.TakeCompletionListeners()) {
            if (existing->initialized_)
                SdkAccess::AnswerInit(existing, std::move(listener));
            else
                existing->init_listeners_.push_back(std::move(listener));
        }
        return {existing, BuildError::None, {}};
    }
    auto m = std::make_shared<SimManager>(SimManager::Key{}, index, id);
    // Takes the requested formats, or all allowed ones if none were given, and cuts them to the
    // preset. Asking for Banner and Rewarded where Banner and Interstitial are allowed leaves
    // Banner.
    m->enabled_ = request.enabledFormats().value_or(s.preset.allowed_formats) &
                  s.preset.allowed_formats & AdFlags::Everything;
    m->extras_ = request.mediationExtras();
    // Initialisation is left to a later tick even with a delay of 0, so the caller holds the
    // result before the manager becomes ready.
    m->init_at_ = Now() + s.simulation.init_delay;
    m->init_listeners_ = request.TakeCompletionListeners();
    s.managers[slot] = m;
    // The preset's banner is activated before it has content; FinishViewLoad then reports its
    // impression as soon as the first load ends.
    if (s.preset.banner_size != AdSize::None) {
        if (auto view = m->GetAdView(s.preset.banner_size)) view->SetActive(true);
    }
    Trace("Manager " + id + " initialising with formats " +
          std::to_string(static_cast<unsigned>(m->enabled_)));
    return {m, BuildError::None, {}};
}

// ---- [SECTION] Provider and installation -------------------------------------------------

namespace {

// Checks the configuration without changing it. Every finding is logged as a warning and returned,
// so an empty list means the check passed.
std::vector<std::string> Validate() {
    const State& s = Loaded();
    std::vector<std::string> findings;
    if (s.preset.manager_ids.empty()) findings.emplace_back("The preset has no managers");
    std::set<std::string> ids;
    for (const auto& id : s.preset.manager_ids) {
        if (id.empty())
            findings.emplace_back("A manager identifier of the preset is empty");
        else if (!ids.insert(id).second)
            findings.push_back("Manager identifier " + id + " is used twice");
    }
    if (s.preset.allowed_formats == AdFlags::None)
        findings.emplace_back("The preset allows no advert format");
    if (s.simulation.networks.empty()) findings.emplace_back("No ad network is configured");
    if (s.settings.test_ad_mode && !engine::Application::isDevelopmentBuild())
        findings.emplace_back("Test ad mode is on in a release build");
    for (const auto& f : findings) engine::Log::Warning("SimAds: integration check: " + f);
    if (findings.empty()) engine::Log::Info("SimAds: integration check passed");
    return findings;
}

// The simulation behind sdk::ads::Ads. Holds no state of its own: everything lives in State.
class SimProvider final : public Provider {
public:
    [[nodiscard]] std::string_view ShortName() const override { return "SimAds"; }
    [[nodiscard]] std::string_view Version() const override { return "1.4.0"; }
    // Hands out the live settings, so an edit takes effect the next time a step reads the value. A
    // reset assigns into the same static State, so the reference stays valid but then shows the
    // new values.
    Settings& settings() override { return Loaded().settings; }
    StartupPreset& preset() override { return Loaded().preset; }
    bool ApplySettingsJson(std::string_view text) override {
        return ApplyJson(text, Loaded(), "settings text");
    }
    void RestartInterstitialInterval() override {
        Loaded().interval_start = Now();
        Trace("Interstitial interval restarted");
    }
    // With a start at 100, an interval of 30 and the time at 110, 20 seconds are left. Before the
    // first interstitial the start is minus infinity, and the max turns the result into 0.
    double InterstitialIntervalLeft() override {
        const State& s = Loaded();
        const int interval = s.settings.interstitial_interval;
        if (interval <= 0) return 0;
        return std::max(0.0, s.interval_start + interval - Now());
    }
    BuildResult Build(ManagerBuilder& request) override { return SdkAccess::Build(request); }
    // Null for an index outside the list and for one inside it whose manager was not built.
    std::shared_ptr<Manager> GetManager(int index) override {
        const State& s = Loaded();
        if (index < 0 || index >= static_cast<int>(s.managers.size())) return nullptr;
        return s.managers[static_cast<std::size_t>(index)];
    }
    bool IsFullscreenAdVisible() override { return S().fullscreen.active; }
    std::vector<std::string> ValidateIntegration() override { return Validate(); }
};

}  // namespace

Simulation& Ads::simulation() { return Loaded().simulation; }

void Install() {
    // One provider serves repeated calls. The fence below is registered as well, so that removing
    // a listener can wait for an event the worker is delivering.
    static const auto provider = std::make_shared<SimProvider>();
    sdk::RegisterDeliveryFence(&WaitForWorker);
    sdk::ads::Ads::SetDefault(provider);
    sdk::ads::Ads::Install(provider);
}

// ---- [SECTION] Simulator ------------------------------------------------------------------

void Simulator::FailNextShow(AdType type, std::string error) {
    Loaded().fail_show[type] = std::move(error);
}

// Replaces an earlier order for the same kind instead of adding to it. A count of 0 or less
// cancels it.
void Simulator::FailNextLoads(AdType type, AdError error, int count) {
    if (count <= 0) {
        Loaded().fail_loads.erase(type);
        return;
    }
    Loaded().fail_loads[type] = LoadFailure{error, count};
}

void Simulator::MakeReadyNow() { SdkAccess::MakeReadyNow(); }

void Simulator::CloseFullscreen() {
    State& s = Loaded();
    // Passes false for completion, so a rewarded advert closed this way grants nothing, whatever
    // the rewardedCompletes setting says. The interval and the reload count from this moment, not
    // from the planned closing time.
    if (s.fullscreen.active) SdkAccess::Close(s, Now(), false);
}

// Reports the click under the requested kind and leaves the advert open. The event is queued,
// while the destination of a last-page advert is opened immediately.
bool Simulator::ClickFullscreen() {
    State& s = Loaded();
    if (!s.fullscreen.active) return false;
    FullscreenEvents* events = s.fullscreen.manager->EventsOf(s.fullscreen.type);
    Deliver([self = s.fullscreen.manager, events] { events->OnClicked.InvokeFrom(kListener); });
    if (s.fullscreen.last_page) {
        if (const auto& content = s.fullscreen.manager->lastPageAdContent())
            engine::Application::OpenURL(content->destinationURL);
    }
    return true;
}

std::optional<LastPageAdContent> Simulator::LastPageAdOnScreen() {
    const State& s = Loaded();
    if (!s.fullscreen.active || !s.fullscreen.last_page || !s.fullscreen.manager) return {};
    return s.fullscreen.manager->lastPageAdContent();
}

// A click needs a banner that is both active and ready, as a player could not hit any other. Views
// of another provider are refused.
bool Simulator::ClickBanner(AdView& view) {
    if (dynamic_cast<SimAdView*>(&view) == nullptr) return false;
    if (!view.isActive() || !view.isReady()) return false;
    Deliver([self = view.shared_from_this()] { self->OnClicked.InvokeFrom(kListener, *self); });
    return true;
}

bool Simulator::ReturnToApp() { return SdkAccess::ReturnToApp(); }

// The refusal holds for every build until BuildError::None or a reset lifts it. It also covers
// indexes whose manager exists, because Build tests it first.
void Simulator::RefuseBuilds(BuildError error, std::string message) {
    if (error == BuildError::None) {
        Loaded().refusal.reset();
        return;
    }
    Loaded().refusal = std::make_pair(error, std::move(message));
}

int Simulator::MediationDebuggerShownCount(const Manager& manager) {
    const auto* m = dynamic_cast<const SimManager*>(&manager);
    return m != nullptr ? m->mediationDebuggerShownCount() : 0;
}

// ---- [SECTION] Banner object --------------------------------------------------------------

void BannerAdObject::Attach() {
    if (view_) return;
    auto manager = std::dynamic_pointer_cast<SimManager>(sdk::ads::Ads::GetManager(managerIndex));
    if (!manager) return;
    if (adSize == AdSize::None ||
        static_cast<unsigned>(adSize) > static_cast<unsigned>(AdSize::MediumRectangle)) {
        engine::Log::Error("SimAds: a banner object of size " +
                           std::to_string(static_cast<int>(adSize)) + " shows nothing");
        // GetManager returns null for -1, so later attempts from Update end before the size check
        // and do not log the error every frame.
        managerIndex = -1;  // one report is enough
        return;
    }
    view_ = SdkAccess::NewObjectView(*manager, adSize);
    view_->SetPosition(adPosition);
}

void BannerAdObject::OnEnable() {
    Attach();
    if (view_) view_->SetActive(true);
}

// Polls each frame until the manager exists, then attaches and shows the banner. Once a view is
// held, it returns at once.
void BannerAdObject::Update() {
    if (view_) return;
    Attach();
    if (view_) view_->SetActive(true);
}

// Hides the banner but keeps its view and content, so enabling the object again shows it without a
// new load.
void BannerAdObject::OnDisable() {
    if (view_) view_->SetActive(false);
}

// The manager's list also owns the view, so releasing view_ alone would leave it loading with no
// object to show it. DropView removes that second owner.
void BannerAdObject::OnDestroy() {
    if (!view_) return;
    view_->SetActive(false);
    SdkAccess::DropView(view_);
    view_.reset();
}

// ---- [SECTION] Frame hook -----------------------------------------------------------------

namespace {
void FrameHook() { SdkAccess::Tick(); }
}  // namespace

}  // namespace sim::ads
