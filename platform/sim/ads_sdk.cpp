// The simulated ads mediation SDK.
//
// [SECTION] Names
// [SECTION] State, worker thread and event delivery
// [SECTION] Settings resource
// [SECTION] Simulation steps (loads, impressions, full-screen adverts)
// [SECTION] AdView
// [SECTION] Manager
// [SECTION] ManagerBuilder
// [SECTION] Ads
// [SECTION] Simulator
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

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"

namespace sim::ads {

// ---- [SECTION] Names ----------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 4> kTypeNames{"Banner", "Interstitial", "Rewarded",
                                                     "AppReturn"};
constexpr std::array<std::string_view, 6> kSizeNames{
    "None", "Banner", "AdaptiveBanner", "SmartBanner", "Leaderboard", "MediumRectangle"};
constexpr std::array<std::string_view, 6> kPositionNames{
    "TopCenter", "TopLeft", "TopRight", "BottomCenter", "BottomLeft", "BottomRight"};
constexpr std::array<std::string_view, 3> kConsentNames{"Undefined", "Accepted", "Denied"};
constexpr std::array<std::string_view, 3> kAudienceNames{"Mixed", "Children", "NotChildren"};
constexpr std::array<std::string_view, 10> kErrorNames{
    "Internal",          "NotReady",      "NoFill",           "NoConnection",
    "Timeout",           "Configuration", "AlreadyDisplayed", "IntervalNotYetPassed",
    "ManagerIsDisabled", "NotInitialized"};
constexpr std::array<std::string_view, 10> kErrorMessages{
    "Internal error",
    "Ad not ready",
    "No fill",
    "No internet connection",
    "Request timed out",
    "Invalid configuration",
    "Ad already displayed",
    "Interval between impressions has not yet passed",
    "Manager is disabled",
    "Manager is not initialized"};

template <std::size_t N, typename E>
std::string_view Lookup(const std::array<std::string_view, N>& names, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : std::string_view("Unknown");
}

}  // namespace

std::string_view NameOf(AdType value) { return Lookup(kTypeNames, value); }
std::string_view NameOf(AdSize value) { return Lookup(kSizeNames, value); }
std::string_view NameOf(AdPosition value) { return Lookup(kPositionNames, value); }
std::string_view NameOf(ConsentStatus value) { return Lookup(kConsentNames, value); }
std::string_view NameOf(Audience value) { return Lookup(kAudienceNames, value); }
std::string_view NameOf(AdError value) { return Lookup(kErrorNames, value); }
std::string_view ErrorMessage(AdError value) { return Lookup(kErrorMessages, value); }

// ---- [SECTION] State, worker thread and event delivery ------------------------------------

namespace {

// Times compare with a little slack so that sums of frame steps (0.1 + 0.1 + ...) reach a
// deadline on the frame they should.
constexpr double kEpsilon = 1e-6;
constexpr double kNever = -std::numeric_limits<double>::infinity();

double Now() { return engine::Time::unscaledTimeAsDouble(); }
bool Due(double now, double at) { return now + kEpsilon >= at; }

// The SDK's own thread for event delivery when the game has not asked for the main thread.
// One thread, first in first out, so events keep their order.
class Worker {
public:
    ~Worker() { Stop(); }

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
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
            thread = std::move(thread_);
        }
        wake_.notify_all();
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else if (thread.joinable())
            thread.detach();
    }

    void WaitIdle() {
        if (worker_id_.load() == std::this_thread::get_id()) return;
        std::lock_guard running(running_);
    }

private:
    void Loop() {
        worker_id_.store(std::this_thread::get_id());
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) break;
                call = std::move(queue_.front());
                queue_.pop_front();
            }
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

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

struct Fullscreen {
    bool active = false;
    std::shared_ptr<Manager> manager;
    AdType type = AdType::Interstitial;     // the kind whose events are raised
    AdType content = AdType::Interstitial;  // the slot whose advert is on screen
    double close_at = 0;
};

struct LoadFailure {
    AdError error = AdError::NoFill;
    int count = 0;
};

struct State {
    bool loaded = false;  // settings resource read
    Settings settings;
    StartupPreset preset;
    Simulation simulation;
    std::vector<std::shared_ptr<Manager>> managers;  // by preset index; null where not built
    double interval_start = kNever;
    Fullscreen fullscreen;
    std::size_t network_cursor = 0;
    std::uint64_t impression_serial = 0;
    std::map<AdType, std::string> fail_show;
    std::map<AdType, LoadFailure> fail_loads;
    std::optional<std::pair<BuildError, std::string>> refusal;
};

// Bumped by each reset: events queued on the main thread before a reset are dropped when they
// run, so a test never hears the previous test's adverts.
std::atomic<std::uint64_t> g_generation{0};

void FrameHook();

State& S() {
    static State state;
    static const bool registered = [] {
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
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
    auto call = [generation = g_generation.load(), event = std::move(event)] {
        if (generation == g_generation.load()) event();
    };
    if (Loaded().settings.deliver_events_on_main_thread) {
        engine::MainThread::Post(std::move(call));
    } else {
        TheWorker().Enqueue(std::move(call));
    }
}

}  // namespace

namespace detail {
void WaitForWorkerDelivery() { TheWorker().WaitIdle(); }
void LogListenerFailure(const char* what) {
    engine::Log::Error(std::string("SimAds: an event listener failed: ") + what);
}
}  // namespace detail

// ---- [SECTION] Settings resource ----------------------------------------------------------

namespace {

// Reads the keys of one object, logging what it cannot take; `ok` ends false on any error.
class JsonReader {
public:
    JsonReader(const nlohmann::json& object, std::string where, bool& ok)
        : object_(object), where_(std::move(where)), ok_(ok) {}

    ~JsonReader() {
        for (const auto& [key, value] : object_.items()) {
            if (!seen_.contains(key))
                engine::Log::Warning("SimAds: " + where_ + ": unknown key '" + key + "' ignored");
        }
    }
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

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
    void Int(const std::string& key, int& out) {
        if (const auto* v = Find(key)) {
            if (v->is_number_integer() && v->get<std::int64_t>() >= -1'000'000'000 &&
                v->get<std::int64_t>() <= 1'000'000'000)
                out = v->get<int>();
            else
                Fail(key, "must be a whole number", *v);
        }
    }
    void Seconds(const std::string& key, double& out) {
        if (const auto* v = Find(key)) {
            if (v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() >= 0)
                out = v->get<double>();
            else
                Fail(key, "must be a number of seconds, 0 or more", *v);
        }
    }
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
    template <std::size_t N, typename E>
    static std::optional<E> NameToEnum(const std::array<std::string_view, N>& names,
                                       const nlohmann::json& v, E) {
        if (!v.is_string()) return std::nullopt;
        const auto& text = v.get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == text) return static_cast<E>(i);
        return std::nullopt;
    }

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
        if (good)
            preset.allowed_formats = flags;
        else
            r.Fail("allowedFormats", "must be a list of Banner, Interstitial, Rewarded, Native",
                   *v);
    }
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
    r.Name("bannerSize", kSizeNames, preset.banner_size);
}

void ReadSimulation(const nlohmann::json& j, Simulation& sim, const std::string& where, bool& ok) {
    JsonReader r(j, where, ok);
    r.Seconds("initDelay", sim.init_delay);
    r.Seconds("loadDelay", sim.load_delay);
    r.Seconds("loadRetryDelay", sim.load_retry_delay);
    r.Seconds("fullscreenSeconds", sim.fullscreen_seconds);
    r.Bool("rewardedCompletes", sim.rewarded_completes);
    if (const auto* v = r.Find("networks")) {
        if (!v->is_array()) {
            r.Fail("networks", "must be a list of networks", *v);
            return;
        }
        std::vector<NetworkSpec> networks;
        bool good = true;
        for (std::size_t i = 0; i < v->size(); ++i) {
            const auto& item = (*v)[i];
            const std::string item_where = where + ".networks[" + std::to_string(i) + "]";
            if (!item.is_object()) {
                r.Fail("networks", "must hold objects", item);
                good = false;
                continue;
            }
            NetworkSpec entry;
            bool item_ok = true;
            {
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

bool ApplyJson(std::string_view text, State& s, std::string_view source) {
    const std::string where(source);
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        engine::Log::Error("SimAds: " + where + " is not a JSON object; settings unchanged");
        return false;
    }
    bool ok = true;
    JsonReader r(j, where, ok);
    Settings& st = s.settings;
    r.Bool("debugMode", st.debug_mode);
    r.Name("userConsent", kConsentNames, st.user_consent);
    r.Int("interstitialInterval", st.interstitial_interval);
    r.Int("bannerRefreshInterval", st.banner_refresh_interval);
    r.Bool("mutedAdSounds", st.muted_ad_sounds);
    r.Bool("deliverEventsOnMainThread", st.deliver_events_on_main_thread);
    r.Bool("allowInterstitialsWhenVideoCheaper", st.allow_interstitials_when_video_cheaper);
    r.Bool("testAdMode", st.test_ad_mode);
    r.Name("audience", kAudienceNames, st.audience);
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
    using Slot = Manager::Slot;

    static constexpr std::array<AdType, 3> kFullscreenSlots{AdType::Interstitial, AdType::Rewarded,
                                                            AdType::AppReturn};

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

    static AdMetaData NextImpression(State& s, AdType type, const Manager& m) {
        AdMetaData meta;
        meta.type = type;
        meta.manager_id = m.id_;
        const auto& networks = s.simulation.networks;
        if (networks.empty()) {
            meta.network = "Direct";
            return meta;
        }
        const NetworkSpec& net = networks[s.network_cursor++ % networks.size()];
        ++s.impression_serial;
        meta.network = net.name;
        if (net.reports_creatives)
            meta.creative_identifier = net.name + "-" + std::string(NameOf(type)) + "-" +
                                       std::to_string(s.impression_serial);
        meta.revenue = net.cpm / 1000.0;
        return meta;
    }

    // -- Full-screen slots

    static bool SlotEnabled(const Manager& m, AdType type) {
        if (type == AdType::AppReturn) return m.app_return_enabled_;
        return HasAll(m.enabled_, FlagOf(type));
    }

    static void StartLoad(Manager& m, AdType type, double at) {
        Slot& slot = m.SlotOf(type);
        slot.loaded = false;
        slot.loading = true;
        slot.load_at = at + Loaded().simulation.load_delay;
    }

    static void FinishLoad(State& s, Manager& m, AdType type, bool allow_failure) {
        Slot& slot = m.SlotOf(type);
        auto self = m.shared_from_this();
        if (allow_failure) {
            if (auto error = TakeLoadFailure(s, type)) {
                slot.load_at += s.simulation.load_retry_delay;
                Trace(std::string(NameOf(type)) +
                      " failed to load: " + std::string(ErrorMessage(*error)) + " (" + m.id_ + ")");
                Deliver([self, type, e = *error] { self->OnFailedToLoadAd.Invoke(type, e); });
                return;
            }
        }
        slot.loading = false;
        slot.loaded = true;
        Trace(std::string(NameOf(type)) + " loaded (" + m.id_ + ")");
        Deliver([self, type] { self->OnLoadedAd.Invoke(type); });
    }

    // -- Banner views

    static void StartViewLoad(AdView& v, double at) {
        v.loading_ = true;
        v.load_at_ = at + Loaded().simulation.load_delay;
    }

    static void ViewImpression(State& s, AdView& v, double at) {
        auto m = v.manager_.lock();
        if (!m) return;
        v.impression_pending_ = false;
        v.refresh_at_ = at + s.settings.banner_refresh_interval;
        auto self = v.shared_from_this();
        Deliver([self, meta = NextImpression(s, AdType::Banner, *m)] {
            self->OnImpression.Invoke(*self, meta);
        });
    }

    static void FinishViewLoad(State& s, AdView& v, bool allow_failure, double now) {
        auto self = v.shared_from_this();
        if (allow_failure) {
            if (auto error = TakeLoadFailure(s, AdType::Banner)) {
                v.load_at_ += s.simulation.load_retry_delay;
                Trace("Banner failed to load: " + std::string(ErrorMessage(*error)));
                Deliver([self, e = *error] { self->OnFailed.Invoke(*self, e); });
                return;
            }
        }
        v.loading_ = false;
        v.loaded_ = true;
        v.impression_pending_ = true;
        Trace("Banner loaded");
        Deliver([self] { self->OnLoaded.Invoke(*self); });
        if (v.active_) ViewImpression(s, v, now);
    }

    static void ResetView(AdView& v) {
        v.loaded_ = false;
        v.loading_ = false;
        v.impression_pending_ = false;
    }

    static void TickView(State& s, Manager& m, AdView& v, double now) {
        if (!HasAll(m.enabled_, AdFlags::Banner)) return;
        if (v.loading_ && Due(now, v.load_at_)) FinishViewLoad(s, v, true, now);
        const int refresh = s.settings.banner_refresh_interval;
        if (v.active_ && v.loaded_ && !v.loading_ && !v.impression_pending_ && refresh > 0 &&
            Due(now, v.refresh_at_)) {
            Trace("Banner refreshes its content");
            StartViewLoad(v, now);
        }
    }

    // -- Managers

    static void CompleteInit(State& s, Manager& m, double at) {
        m.initialized_ = true;
        auto self = m.shared_from_this();
        Trace("Manager " + m.id_ + " initialised");
        for (auto& listener : m.init_listeners_) AnswerInit(self, std::move(listener));
        m.init_listeners_.clear();
        for (AdType type : kFullscreenSlots)
            if (SlotEnabled(m, type)) StartLoad(m, type, at);
        if (HasAll(m.enabled_, AdFlags::Banner))
            for (auto& v : m.views_) StartViewLoad(*v, at);
        (void)s;
    }

    static void AnswerInit(const std::shared_ptr<Manager>& m, InitListener listener) {
        Deliver([m, listener = std::move(listener)] {
            InitResult result{m.get(), m->id_, true, {}};
            try {
                listener(result);
            } catch (const std::exception& e) {
                detail::LogListenerFailure(e.what());
            } catch (...) {
                detail::LogListenerFailure("unknown error");
            }
        });
    }

    static void TickManager(State& s, Manager& m, double now) {
        if (!m.initialized_) {
            if (!Due(now, m.init_at_)) return;
            CompleteInit(s, m, m.init_at_);
        }
        for (AdType type : kFullscreenSlots) {
            Slot& slot = m.SlotOf(type);
            if (slot.loading && Due(now, slot.load_at)) FinishLoad(s, m, type, true);
        }
        for (auto& v : m.views_) TickView(s, m, *v, now);
    }

    // -- Full-screen adverts

    static void Open(State& s, Manager& m, AdType type, AdType content, double now) {
        m.SlotOf(content).loaded = false;
        auto self = m.shared_from_this();
        s.fullscreen = Fullscreen{true, self, type, content, now + s.simulation.fullscreen_seconds};
        Trace(std::string(NameOf(type)) + " shown (" + m.id_ + ")");
        FullscreenEvents* events = m.EventsOf(type);
        Deliver([self, events] { events->OnShown.Invoke(); });
        Deliver([self, events, meta = NextImpression(s, type, m)] {
            events->OnImpression.Invoke(meta);
        });
    }

    static void Close(State& s, double at, bool completed) {
        Fullscreen fs = std::move(s.fullscreen);
        s.fullscreen = Fullscreen{};
        if (!fs.active || !fs.manager) return;
        Manager& m = *fs.manager;
        FullscreenEvents* events = m.EventsOf(fs.type);
        if (fs.type == AdType::Rewarded && completed) {
            Trace("Rewarded completed (" + m.id_ + ")");
            Deliver([self = fs.manager, events] { events->OnCompleted.Invoke(); });
        }
        Trace(std::string(NameOf(fs.type)) + " closed (" + m.id_ + ")");
        Deliver([self = fs.manager, events] { events->OnClosed.Invoke(); });
        // Real mediation counts the interval from the end of the last interstitial.
        if (fs.type == AdType::Interstitial) s.interval_start = at;
        if (SlotEnabled(m, fs.content) && m.initialized_) StartLoad(m, fs.content, at);
    }

    static void FailShow(Manager& m, AdType type, std::string text) {
        Trace(std::string(NameOf(type)) + " failed to show: " + text + " (" + m.id_ + ")");
        FullscreenEvents* events = m.EventsOf(type);
        Deliver([self = m.shared_from_this(), events, text = std::move(text)] {
            events->OnFailedToShow.Invoke(text);
        });
    }

    static void Show(State& s, Manager& m, AdType type) {
        const double now = Now();
        if (!SlotEnabled(m, type))
            return FailShow(m, type, std::string(ErrorMessage(AdError::ManagerIsDisabled)));
        if (!m.initialized_)
            return FailShow(m, type, std::string(ErrorMessage(AdError::NotInitialized)));
        if (s.fullscreen.active)
            return FailShow(m, type, std::string(ErrorMessage(AdError::AlreadyDisplayed)));
        if (type == AdType::Interstitial && !IntervalPassed(s, now))
            return FailShow(m, type, std::string(ErrorMessage(AdError::IntervalNotYetPassed)));
        std::optional<AdType> content;
        if (m.SlotOf(type).loaded)
            content = type;
        else if (type == AdType::Rewarded && s.settings.allow_interstitials_when_video_cheaper &&
                 SlotEnabled(m, AdType::Interstitial) && m.SlotOf(AdType::Interstitial).loaded)
            content = AdType::Interstitial;
        if (!content) return FailShow(m, type, std::string(ErrorMessage(AdError::NotReady)));
        if (auto it = s.fail_show.find(type); it != s.fail_show.end()) {
            std::string text = std::move(it->second);
            s.fail_show.erase(it);
            // The advert is used up by the failed show, so a new one loads.
            StartLoad(m, *content, now);
            return FailShow(m, type, std::move(text));
        }
        Open(s, m, type, *content, now);
    }

    static void Tick() {
        State& s = S();
        if (s.managers.empty()) return;
        const double now = Now();
        if (s.fullscreen.active && Due(now, s.fullscreen.close_at))
            Close(s, s.fullscreen.close_at, s.simulation.rewarded_completes);
        // Copy: a listener never runs here, but keep the walk independent of the vector anyway.
        const auto managers = s.managers;
        for (const auto& m : managers)
            if (m) TickManager(s, *m, now);
    }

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

    static std::shared_ptr<AdView> NewView(Manager& m, AdSize size) {
        return std::make_shared<AdView>(AdView::Key{}, m.weak_from_this(), size);
    }
};

// ---- [SECTION] AdView ---------------------------------------------------------------------

AdView::AdView(Key, std::weak_ptr<Manager> manager, AdSize size)
    : manager_(std::move(manager)), size_(size) {}

Manager* AdView::manager() const { return manager_.lock().get(); }

void AdView::SetPosition(AdPosition position) {
    if (static_cast<unsigned>(position) > static_cast<unsigned>(AdPosition::BottomRight)) {
        engine::Log::Error("SimAds: banner position " + std::to_string(static_cast<int>(position)) +
                           " is not a position; the banner stays at " +
                           std::string(NameOf(position_)));
        return;
    }
    position_ = position;
}

engine::Rect AdView::rectInPixels() const {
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
            w_dp = safe_w_dp;
            // Height follows the width, kept between 50 dp and 90 dp and under 15 % of the screen.
            h_dp = std::clamp(std::round(w_dp * 50.0f / 320.0f), 50.0f,
                              std::max(50.0f, std::min(90.0f, std::floor(screen_h_dp * 0.15f))));
            break;
        case AdSize::SmartBanner:
            w_dp = safe_w_dp;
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
    const int column = p % 3;  // 0 centre, 1 left, 2 right
    const bool top = p < 3;
    float x = safe.x + std::floor((safe.width - w) / 2);
    if (column == 1) x = safe.x;
    if (column == 2) x = safe.xMax() - w;
    const float y = top ? safe.yMax() - h : safe.y;
    return {x, y, w, h};
}

bool AdView::isReady() const {
    auto m = manager_.lock();
    return loaded_ && m && m->isInitialized() && HasAll(m->enabledFormats(), AdFlags::Banner);
}

void AdView::SetActive(bool active) {
    active_ = active;
    if (active && impression_pending_ && isReady())
        SdkAccess::ViewImpression(Loaded(), *this, Now());
}

void AdView::Load() {
    auto m = manager_.lock();
    std::optional<AdError> refusal;
    if (!m || !HasAll(m->enabledFormats(), AdFlags::Banner))
        refusal = AdError::ManagerIsDisabled;
    else if (!m->isInitialized())
        refusal = AdError::NotInitialized;
    if (refusal) {
        Deliver([self = shared_from_this(), e = *refusal] { self->OnFailed.Invoke(*self, e); });
        return;
    }
    SdkAccess::StartViewLoad(*this, Now());
}

// ---- [SECTION] Manager --------------------------------------------------------------------

Manager::Manager(Key, int index, std::string id) : index_(index), id_(std::move(id)) {}

bool Manager::IsEnabledAd(AdType type) const { return SdkAccess::SlotEnabled(*this, type); }

bool Manager::IsReadyAd(AdType type) const {
    const State& s = Loaded();
    switch (type) {
        case AdType::Banner:
            return std::any_of(views_.begin(), views_.end(),
                               [](const auto& v) { return v->isReady(); });
        case AdType::Interstitial:
            return initialized_ && IsEnabledAd(type) && SlotOf(type).loaded &&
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

void Manager::SetEnableAd(AdType type, bool enabled) {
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
    slot = Slot{};
    if (enabled && initialized_) SdkAccess::StartLoad(*this, type, Now());
}

void Manager::ShowAd(AdType type) {
    if (type != AdType::Interstitial && type != AdType::Rewarded) {
        engine::Log::Error("SimAds: ShowAd(" + std::string(NameOf(type)) +
                           ") is not a full-screen request; nothing shown");
        return;
    }
    SdkAccess::Show(Loaded(), *this, type);
}

bool Manager::IsTestAdMode() const { return Loaded().settings.test_ad_mode; }

std::shared_ptr<AdView> Manager::GetAdView(AdSize size) {
    if (size == AdSize::None ||
        static_cast<unsigned>(size) > static_cast<unsigned>(AdSize::MediumRectangle)) {
        engine::Log::Error("SimAds: no banner view of size " +
                           std::to_string(static_cast<int>(size)));
        return nullptr;
    }
    for (auto& v : views_)
        if (v->size() == size) return v;
    auto view = SdkAccess::NewView(*this, size);
    views_.push_back(view);
    if (initialized_ && HasAll(enabled_, AdFlags::Banner)) SdkAccess::StartViewLoad(*view, Now());
    return view;
}

void Manager::SetLastPageAdContent(const LastPageAdContent& content) {
    last_page_ = content;
    Trace("Last page advert content set: " + content.headline);
}

void Manager::ShowMediationDebugger() {
    ++debugger_shown_;
    engine::Log::Info("SimAds: mediation debugger opened for " + id_);
}

FullscreenEvents* Manager::EventsOf(AdType type) {
    switch (type) {
        case AdType::Interstitial:
            return &interstitial;
        case AdType::Rewarded:
            return &rewarded;
        case AdType::AppReturn:
            return &app_return;
        default:
            return nullptr;
    }
}

// ---- [SECTION] ManagerBuilder -------------------------------------------------------------

ManagerBuilder& ManagerBuilder::WithEnabledFormats(AdFlags formats) {
    formats_ = formats;
    return *this;
}

ManagerBuilder& ManagerBuilder::WithMediationExtras(std::string key, std::string value) {
    extras_[std::move(key)] = std::move(value);
    return *this;
}

ManagerBuilder& ManagerBuilder::ClearMediationExtras() {
    extras_.clear();
    return *this;
}

ManagerBuilder& ManagerBuilder::WithManagerIndex(int index) {
    index_ = index;
    return *this;
}

ManagerBuilder& ManagerBuilder::WithCompletionListener(InitListener listener) {
    if (listener) listeners_.push_back(std::move(listener));
    return *this;
}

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

BuildResult ManagerBuilder::Initialize() {
    State& s = Loaded();
    if (s.refusal) return {nullptr, s.refusal->first, s.refusal->second};
    if (!engine::Application::isMobilePlatform()) {
        return {nullptr, BuildError::NotSupported,
                "SimAds is not supported on " +
                    std::string(PlatformName(engine::Application::platform()))};
    }
    const int count = s.preset.managersCount();
    if (index_ < 0 || index_ >= count) {
        return {nullptr, BuildError::Other,
                "Manager index " + std::to_string(index_) + " is outside the preset (" +
                    std::to_string(count) + " managers)"};
    }
    const std::string& id = s.preset.manager_ids[static_cast<std::size_t>(index_)];
    if (id.empty()) {
        return {nullptr, BuildError::Other,
                "The preset's manager identifier at index " + std::to_string(index_) + " is empty"};
    }
    if (static_cast<int>(s.managers.size()) <= index_) s.managers.resize(index_ + 1);
    if (auto existing = s.managers[static_cast<std::size_t>(index_)]) {
        Trace("Manager " + id + " already exists; its formats and extras stay");
        for (auto& listener : listeners_) {
            if (existing->initialized_)
                SdkAccess::AnswerInit(existing, std::move(listener));
            else
                existing->init_listeners_.push_back(std::move(listener));
        }
        listeners_.clear();
        return {existing, BuildError::None, {}};
    }
    auto m = std::make_shared<Manager>(Manager::Key{}, index_, id);
    m->enabled_ = formats_.value_or(s.preset.allowed_formats) & s.preset.allowed_formats &
                  AdFlags::Everything;
    m->extras_ = extras_;
    m->init_at_ = Now() + s.simulation.init_delay;
    m->init_listeners_ = std::move(listeners_);
    listeners_.clear();
    s.managers[static_cast<std::size_t>(index_)] = m;
    if (s.preset.banner_size != AdSize::None) {
        if (auto view = m->GetAdView(s.preset.banner_size)) view->SetActive(true);
    }
    Trace("Manager " + id + " initialising with formats " +
          std::to_string(static_cast<unsigned>(m->enabled_)));
    return {m, BuildError::None, {}};
}

// ---- [SECTION] Ads ------------------------------------------------------------------------

Settings& Ads::settings() { return Loaded().settings; }
StartupPreset& Ads::preset() { return Loaded().preset; }
Simulation& Ads::simulation() { return Loaded().simulation; }

bool Ads::ApplySettingsJson(std::string_view text) {
    return ApplyJson(text, Loaded(), "settings text");
}

void Ads::RestartInterstitialInterval() {
    Loaded().interval_start = Now();
    Trace("Interstitial interval restarted");
}

double Ads::InterstitialIntervalLeft() {
    const State& s = Loaded();
    const int interval = s.settings.interstitial_interval;
    if (interval <= 0) return 0;
    return std::max(0.0, s.interval_start + interval - Now());
}

std::shared_ptr<Manager> Ads::GetManager(int index) {
    const State& s = Loaded();
    if (index < 0 || index >= static_cast<int>(s.managers.size())) return nullptr;
    return s.managers[static_cast<std::size_t>(index)];
}

bool Ads::IsFullscreenAdVisible() { return S().fullscreen.active; }

std::vector<std::string> Ads::ValidateIntegration() {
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

// ---- [SECTION] Simulator ------------------------------------------------------------------

void Simulator::FailNextShow(AdType type, std::string error) {
    Loaded().fail_show[type] = std::move(error);
}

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
    if (s.fullscreen.active) SdkAccess::Close(s, Now(), false);
}

bool Simulator::ClickFullscreen() {
    State& s = Loaded();
    if (!s.fullscreen.active) return false;
    FullscreenEvents* events = s.fullscreen.manager->EventsOf(s.fullscreen.type);
    Deliver([self = s.fullscreen.manager, events] { events->OnClicked.Invoke(); });
    return true;
}

bool Simulator::ClickBanner(AdView& view) {
    if (!view.isActive() || !view.isReady()) return false;
    Deliver([self = view.shared_from_this()] { self->OnClicked.Invoke(*self); });
    return true;
}

bool Simulator::ReturnToApp() { return SdkAccess::ReturnToApp(); }

void Simulator::RefuseBuilds(BuildError error, std::string message) {
    if (error == BuildError::None) {
        Loaded().refusal.reset();
        return;
    }
    Loaded().refusal = std::make_pair(error, std::move(message));
}

// ---- [SECTION] Frame hook -----------------------------------------------------------------

namespace {
void FrameHook() { SdkAccess::Tick(); }
}  // namespace

}  // namespace sim::ads
