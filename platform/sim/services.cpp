/*
 * Stands in for a set of service SDKs inside the process: calls are recorded or answered from the
 * settings, and delayed answers come from a job queue. Work that has to wait goes through Schedule
 * into State::jobs, and FrameHook runs whatever is due at the end of a frame, on the main thread
 * or on a short-lived SDK thread. Records and active config values live in Shared under one mutex,
 * while the rest sits in State. Install registers the simulations with their SDKs, and Simulator
 * gives tests and tools the settings, the records and a few triggers. A static reset empties both
 * stores, after which Loaded reads the settings resource again on first use.
 */
#include "sim/services.h"

// [SECTION] State, scheduler and SDK thread
// [SECTION] Settings resource
// [SECTION] Analytics and engine services
// [SECTION] Remote configuration
// [SECTION] Attribution
// [SECTION] Plug-ins
// [SECTION] Controls and installation

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/resources.h"

namespace sim::services {

// ---- [SECTION] State, scheduler and SDK thread ---------------------------------------------

namespace {

// Slack in seconds for comparing the clock with a job's time, so that a rounding error does not
// push a job into the next frame: a job at 1.0 also runs when the clock reads 0.9999995.
constexpr double kEpsilon = 1e-6;

enum class Where : std::uint8_t { SdkThread, MainThread };

// One piece of delayed work. The field at holds an absolute time on the unscaled clock in seconds,
// not a delay, so nothing has to be counted down from frame to frame.
struct Job {
    double at = 0;
    Where where = Where::SdkThread;
    std::function<void()> run;
};

// State without a lock of its own. A callback that FrameHook runs on the SDK thread can reach it
// too, because the main thread is then blocked in join() and does not touch it.
struct State {
    // Becomes true once the resource has been looked for, even if there was none, so the lookup
    // happens once per reset.
    bool loaded = false;
    Simulation simulation;
    std::vector<Job> jobs;
    // Remote config: the active values and defaults.
    std::map<std::string, std::string> defaults;
    // After changing this map call PublishActive: GetValue reads the copy in Shared, not this one.
    std::map<std::string, std::string> active;
    std::vector<std::string> remote_config_steps;
    bool remote_settings_scheduled = false;
    // Empty means that no failure is armed, so an armed failure needs a text that is not empty.
    std::string fail_next_event;
    bool limit_user_tracking = false;
    bool device_stats = true;
    int review_launches = 0;
    int update_checks = 0;
};

// What the SDK thread and the main thread both touch.
struct Shared {
    // Guards the four containers below and also SimRemoteConfig::defaults_.
    std::mutex mutex;
    std::vector<AnalyticsEvent> analytics;
    std::vector<EngineEvent> engine;
    std::vector<AttributionCall> attribution;
    std::map<std::string, std::string> active;  // copy of State::active for reads off the main
};

Shared& Sh() {
    static Shared shared;
    return shared;
}

// Declared ahead because S() registers the hook and the hook itself calls S().
void FrameHook();

// The static flag makes both registrations happen once per process, on the first call, however
// often the state is reset afterwards. Code that needs the settings calls Loaded instead.
State& S() {
    static State state;
    static const bool registered = [] {
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
            // Assigning a fresh State also drops the jobs still queued and clears loaded, so
            // waiting callbacks do not carry over into the next run and the settings are read
            // again.
            S() = State{};
            // Shared holds a mutex and so cannot be assigned like State. Its containers are
            // emptied one by one, and a container added to Shared needs its own line here.
            std::lock_guard lock(Sh().mutex);
            Sh().analytics.clear();
            Sh().engine.clear();
            Sh().attribution.clear();
            Sh().active.clear();
        });
        engine::World::RegisterSystem(engine::FramePhase::EndOfFrame, &FrameHook);
        return true;
    }();
    (void)registered;
    return state;
}

bool ApplyJson(std::string_view text, Simulation& sim, std::string_view where);

// Gives the state with its settings in place. A missing resource leaves the defaults written in
// the structs, and FrameHook uses plain S() so that an idle frame does not trigger the load.
State& Loaded() {
    State& s = S();
    if (!s.loaded) {
        s.loaded = true;
        if (auto text = engine::Resources::LoadText("ServicesSettings"))
            ApplyJson(*text, s.simulation, "ServicesSettings");
    }
    return s;
}

// Queues work for the end of a frame. With the clock at 12.0 a delay of 0.5 gives the time 12.5; a
// negative delay counts as zero. Nothing runs inside this call, not even with a delay of zero.
void Schedule(double delay, Where where, std::function<void()> run) {
    Loaded().jobs.push_back(
        Job{engine::Time::unscaledTimeAsDouble() + std::max(delay, 0.0), where, std::move(run)});
}

// Runs due work; SDK-thread work runs on a thread of its own, and the frame waits for it.
void FrameHook() {
    State& s = S();
    if (s.jobs.empty()) return;
    const double now = engine::Time::unscaledTimeAsDouble();
    // Due jobs leave the queue before the first one runs, because a job may call Schedule, and
    // growing the vector would invalidate the iterator. What a job adds therefore waits for a
    // later frame.
    std::vector<Job> due;
    for (auto it = s.jobs.begin(); it != s.jobs.end();) {
        if (now + kEpsilon >= it->at) {
            // Keeps queue order, not time order: after a long frame a job queued first for 2.0
            // runs before one queued second for 1.5. Remote config relies on this to change its
            // values before its continuation runs.
            due.push_back(std::move(*it));
            it = s.jobs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& job : due) {
        if (job.where == Where::MainThread) {
            job.run();
        } else {
            std::thread sdk_thread([run = std::move(job.run)] {
                engine::MainThread::SetThreadOrigin(engine::MainThread::kOriginServicesSdk);
                // An exception that leaves a thread function ends the process through
                // std::terminate, so a failing callback is logged here and the jobs after it still
                // run.
                try {
                    run();
                } catch (const std::exception& e) {
                    engine::Log::Error(std::string("SimServices: a callback failed: ") + e.what());
                }
            });
            // Joining inside the loop keeps one SDK thread at a time and the jobs in order. A
            // callback must not wait for work on the main thread, which stands here until the
            // callback returns.
            sdk_thread.join();
        }
    }
}

// Replaces the shared copy as a whole. It takes the mutex itself, so call it without holding that
// mutex.
void PublishActive(const State& s) {
    std::lock_guard lock(Sh().mutex);
    Sh().active = s.active;
}

// ---- [SECTION] Settings resource -----------------------------------------------------------

template <typename T>
void Read(const nlohmann::json& object, const char* key, T& out) {
    // A missing key leaves out as it was, which is how defaults and earlier settings survive a
    // partial text. For a wrong type get throws before the assignment, so the old value stays then
    // as well.
    const auto it = object.find(key);
    if (it == object.end()) return;
    try {
        out = it->get<T>();
    } catch (const nlohmann::json::exception&) {
        engine::Log::Error(std::string("SimServices: \"") + key + "\" has the wrong type; ignored");
    }
}

// Merges into out: keys named in the text are overwritten and others stay. Strings are taken as
// they are and other values as their JSON text, so 5 becomes "5" and true becomes "true".
void ReadTexts(const nlohmann::json& object, const char* key,
               std::map<std::string, std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return;
    for (const auto& [name, value] : it->items())
        out[name] = value.is_string() ? value.get<std::string>() : value.dump();
}

// Applies the sections that are present and leaves the rest of sim alone. The result tells only
// whether the text was a JSON object; a single value of the wrong type is logged by Read and the
// result is still true.
bool ApplyJson(std::string_view text, Simulation& sim, std::string_view where) {
    // With exceptions switched off a syntax error gives a discarded value, which is not an object,
    // so the check below covers bad syntax and a wrong root type alike.
    const auto root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) {
        engine::Log::Error("SimServices: " + std::string(where) +
                           " is not a JSON object; settings unchanged");
        return false;
    }
    if (const auto it = root.find("remote_config"); it != root.end() && it->is_object()) {
        auto& rc = sim.remote_config;
        Read(*it, "activate_delay", rc.activate_delay);
        Read(*it, "fetch_delay", rc.fetch_delay);
        Read(*it, "fetch_fails", rc.fetch_fails);
        ReadTexts(*it, "stored", rc.stored);
        ReadTexts(*it, "remote", rc.remote);
    }
    if (const auto it = root.find("remote_settings"); it != root.end() && it->is_object()) {
        Read(*it, "update_delay", sim.remote_settings.update_delay);
        // Replaces the whole map, unlike the merging ReadTexts. One value that is not a number
        // rejects the new map and keeps the old one.
        Read(*it, "values", sim.remote_settings.values);
    }
    if (const auto it = root.find("attribution"); it != root.end() && it->is_object()) {
        Read(*it, "info_delay", sim.attribution.info_delay);
        // A given info takes the place of the built-in entries. Without the clear,
        // "advertising_id" and "campaign_name" would stay beside the new keys.
        if (it->contains("info")) {
            sim.attribution.info.clear();
            ReadTexts(*it, "info", sim.attribution.info);
        }
    }
    if (const auto it = root.find("plugins"); it != root.end() && it->is_object()) {
        auto& p = sim.plugins;
        Read(*it, "review_installed", p.review_installed);
        // Stays empty when the key is missing. An empty or unknown text matches neither
        // comparison, so the outcome set before is kept.
        std::string outcome;
        Read(*it, "review_outcome", outcome);
        if (outcome == "failed") p.review_outcome = ReviewOutcome::Failed;
        if (outcome == "completed") p.review_outcome = ReviewOutcome::Completed;
        Read(*it, "review_delay", p.review_delay);
        Read(*it, "update_installed", p.update_installed);
        // Read does not touch its target when the key is missing, so the review text would
        // otherwise still be here.
        outcome.clear();
        Read(*it, "update_outcome", outcome);
        if (outcome == "skipped") p.update_outcome = UpdateOutcome::Skipped;
        if (outcome == "download") p.update_outcome = UpdateOutcome::Download;
        Read(*it, "update_delay", p.update_delay);
        Read(*it, "update_total_bytes", p.update_total_bytes);
        Read(*it, "update_progress_steps", p.update_progress_steps);
    }
    return true;
}

// ---- [SECTION] Analytics and engine services -----------------------------------------------

class SimAnalytics final : public sdk::analytics::AnalyticsImplementation {
public:
    // An armed failure is thrown before anything is recorded, so the failed event does not show up
    // in analyticsEvents.
    void LogEvent(const std::string& name,
                  const std::vector<sdk::analytics::Parameter>& parameters) override {
        State& s = Loaded();
        if (!s.fail_next_event.empty()) {
            const std::string error = std::move(s.fail_next_event);
            // A moved-from string has an unspecified content, so only the explicit clear makes
            // sure that the failure strikes once.
            s.fail_next_event.clear();
            throw std::runtime_error(error);
        }
        std::lock_guard lock(Sh().mutex);
        Sh().analytics.push_back({name, parameters});
    }
};

class SimEngineAnalytics final : public sdk::engine_services::EngineAnalyticsImplementation {
public:
    void CustomEvent(const std::string& name) override { CustomEvent(name, {}); }
    void CustomEvent(const std::string& name,
                     const sdk::engine_services::EventData& data) override {
        std::lock_guard lock(Sh().mutex);
        Sh().engine.push_back({name, data});
    }
    // The two switches are just remembered for Simulator to report. CustomEvent records its events
    // whatever they are set to.
    void SetLimitUserTracking(bool limit) override { Loaded().limit_user_tracking = limit; }
    void SetDeviceStats(bool enabled) override { Loaded().device_stats = enabled; }
};

class SimRemoteSettings final : public sdk::engine_services::RemoteSettingsImplementation {
public:
    // Answers at once from the settings, even before the update has been reported; the delayed job
    // raises the Updated event and changes no values. A key without a value gives default_value.
    int GetInt(const std::string& key, int default_value) override {
        State& s = Loaded();
        // The service fetches once per run, some time after it is first used.
        if (!s.remote_settings_scheduled) {
            s.remote_settings_scheduled = true;
            Schedule(s.simulation.remote_settings.update_delay, Where::MainThread,
                     [] { sdk::engine_services::RemoteSettings::Updated().Invoke(); });
        }
        const auto& values = s.simulation.remote_settings.values;
        const auto it = values.find(key);
        return it != values.end() ? it->second : default_value;
    }
};

// ---- [SECTION] Remote configuration --------------------------------------------------------

class SimRemoteConfig final : public sdk::remote_config::RemoteConfigImplementation {
public:
    void SetDefaults(std::map<std::string, std::string> defaults) override {
        State& s = Loaded();
        s.defaults = std::move(defaults);
        std::lock_guard lock(Sh().mutex);
        // Merges into what GetValue reads: a default from an earlier call stays if this call does
        // not name its key. The lock is needed because GetValue may run on another thread.
        for (const auto& [key, value] : s.defaults) defaults_[key] = value;
    }

    void ActivateAsync(sdk::remote_config::Continuation done) override {
        State& s = Loaded();
        s.remote_config_steps.push_back("activate");
        // The result is settled at the call and says whether there was anything to activate. With
        // stored holding "a" = "1", the active "a" becomes "1" after activate_delay and done gets
        // true; with stored empty, done gets false.
        const bool any = !s.simulation.remote_config.stored.empty();
        Schedule(s.simulation.remote_config.activate_delay, Where::MainThread, [] {
            State& st = S();
            for (const auto& [key, value] : st.simulation.remote_config.stored)
                st.active[key] = value;
            PublishActive(st);
        });
        Continue(s.simulation.remote_config.activate_delay, std::move(done), any);
    }

    void FetchAndActivateAsync(sdk::remote_config::Continuation done) override {
        State& s = Loaded();
        s.remote_config_steps.push_back("fetch");
        const auto& rc = s.simulation.remote_config;
        // Success is decided at the call, but the remote values are read when the delay ends, so
        // values changed in between still count. A failed fetch takes just as long, changes
        // nothing and passes false to done.
        const bool ok = !rc.fetch_fails;
        // The values change when the step ends, as on a device.
        Schedule(rc.fetch_delay, Where::MainThread, [ok] {
            State& st = S();
            if (!ok) return;
            for (const auto& [key, value] : st.simulation.remote_config.remote)
                st.active[key] = value;
            PublishActive(st);
        });
        Continue(rc.fetch_delay, std::move(done), ok);
    }

    // Active values win over defaults, and a key found in neither gives an empty ConfigValue. Both
    // maps are read under one lock, so a call from the SDK thread sees a consistent pair.
    sdk::remote_config::ConfigValue GetValue(const std::string& key) override {
        std::lock_guard lock(Sh().mutex);
        if (const auto it = Sh().active.find(key); it != Sh().active.end())
            return {it->second, sdk::remote_config::ValueSource::Remote};
        if (const auto it = defaults_.find(key); it != defaults_.end())
            return {it->second, sdk::remote_config::ValueSource::Default};
        return {};
    }

private:
    // An empty continuation queues nothing. The value change is a job of its own and takes place
    // all the same.
    static void Continue(double delay, sdk::remote_config::Continuation done, bool ok) {
        if (!done) return;
        Schedule(delay, Where::SdkThread, [done = std::move(done), ok] { done(ok); });
    }

    std::map<std::string, std::string> defaults_;  // guarded by Sh().mutex
};

// ---- [SECTION] Attribution -----------------------------------------------------------------

void Record(const std::string& key, std::string call, std::vector<std::string> args = {}) {
    std::lock_guard lock(Sh().mutex);
    Sh().attribution.push_back({key, std::move(call), std::move(args)});
}

class SimAttributionInstance final : public sdk::attribution::Instance {
public:
    explicit SimAttributionInstance(std::string key) : key_(std::move(key)) {}

    void SetAppStoreType(sdk::attribution::AppStoreType type) override {
        Record(key_, "SetAppStoreType", {std::to_string(static_cast<int>(type))});
    }
    void OptIn() override { Record(key_, "OptIn"); }
    void OptOut() override { Record(key_, "OptOut"); }
    void OptInParams(const std::vector<std::string>& params) override {
        Record(key_, "OptInParams", params);
    }
    void OptOutParams(const std::vector<std::string>& params) override {
        Record(key_, "OptOutParams", params);
    }
    void Connect() override { Record(key_, "Connect"); }
    // The request is recorded even without a callback. The info is copied at the call, so settings
    // changed during the delay do not alter this answer.
    void GetAttributionInfo(sdk::attribution::AttributionCallback callback) override {
        Record(key_, "GetAttributionInfo");
        if (!callback) return;
        State& s = Loaded();
        Schedule(s.simulation.attribution.info_delay, Where::SdkThread,
                 [callback = std::move(callback), info = s.simulation.attribution.info] {
                     callback(info);
                 });
    }
    void SendEvent(const std::string& name) override { Record(key_, "SendEvent", {name}); }
    void SendEvent(const std::string& name, const std::string& value) override {
        Record(key_, "SendEvent", {name, value});
    }
    // The arguments are stored as seven texts in parameter order. std::to_string writes the price
    // with six decimals, so 0.99 is recorded as "0.990000".
    void Transaction(const std::string& sku, const std::string& currency, int quantity,
                     double price, const std::string& transaction_id, const std::string& receipt,
                     const std::string& signature) override {
        Record(key_, "Transaction",
               {sku, currency, std::to_string(quantity), std::to_string(price), transaction_id,
                receipt, signature});
    }

private:
    std::string key_;
};

// Hands out one instance per API key, made on first request and shared afterwards. The instances
// outlive a static reset, but they hold nothing but their key; the recorded calls are in Shared
// and are cleared.
class SimAttribution final : public sdk::attribution::AttributionImplementation {
public:
    std::shared_ptr<sdk::attribution::Instance> GetInstance(const std::string& api_key) override {
        auto& instance = instances_[api_key];
        if (!instance) instance = std::make_shared<SimAttributionInstance>(api_key);
        return instance;
    }

private:
    std::map<std::string, std::shared_ptr<sdk::attribution::Instance>> instances_;
};

// ---- [SECTION] Plug-ins --------------------------------------------------------------------

class SimPlugins final : public sdk::plugins::PluginsImplementation {
public:
    // A plug-in that is not installed throws before the launch is counted. The outcome is fixed at
    // the launch, and the job's copy of the pointer keeps the listener alive until it has been
    // answered; a null listener is counted but gets no answer.
    void LaunchReview(std::shared_ptr<sdk::plugins::AppReviewListener> listener) override {
        State& s = Loaded();
        const auto& p = s.simulation.plugins;
        if (!p.review_installed)
            throw sdk::plugins::PluginError(std::string("ClassNotFoundException: ") +
                                            sdk::plugins::kReviewBridge);
        ++s.review_launches;
        if (!listener) return;
        const bool completed = p.review_outcome == ReviewOutcome::Completed;
        Schedule(p.review_delay, Where::SdkThread, [listener, completed] {
            if (completed)
                listener->onComplete();
            else
                listener->onFailed();
        });
    }

    // Follows the pattern of LaunchReview: throw, count, then answer. A skipped update gives a
    // single callback, a download one begin callback and a row of progress reports.
    void CheckUpdate(std::shared_ptr<sdk::plugins::AppUpdateListener> listener) override {
        State& s = Loaded();
        const auto& p = s.simulation.plugins;
        if (!p.update_installed)
            throw sdk::plugins::PluginError(std::string("ClassNotFoundException: ") +
                                            sdk::plugins::kUpdateBridge);
        ++s.update_checks;
        if (!listener) return;
        if (p.update_outcome == UpdateOutcome::Skipped) {
            Schedule(p.update_delay, Where::SdkThread,
                     [listener] { listener->onSkippedAppUpdate(); });
            return;
        }
        // A download: begin, then progress reports, and the store keeps the app waiting (a real
        // update restarts the app when it is installed).
        const std::int64_t total = p.update_total_bytes;
        Schedule(p.update_delay, Where::SdkThread,
                 [listener, total] { listener->onBeginLoadAppUpdate(total); });
        // A negative count becomes zero. The loop then does not run, which also keeps the division
        // by steps away from zero.
        const int steps = std::max(p.update_progress_steps, 0);
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing makes the last report exactly the total. For 1000 bytes,
            // 4 steps and a delay of 0.5, the begin callback comes at 0.5 s and 250, 500, 750 and
            // 1000 bytes follow at 1.0, 1.5, 2.0 and 2.5 s.
            const std::int64_t loaded = total * i / steps;
            Schedule(p.update_delay * (i + 1), Where::SdkThread,
                     [listener, loaded] { listener->onLoadProgressAppUpdated(loaded); });
        }
    }
};

}  // namespace

// ---- [SECTION] Controls and installation ---------------------------------------------------

Simulation& Simulator::simulation() { return Loaded().simulation; }

// Loaded reads the resource first, so the text lands on top of it and is not overwritten by a
// later first use.
bool Simulator::ApplySettingsJson(std::string_view text) {
    return ApplyJson(text, Loaded().simulation, "settings text");
}

// The record getters return copies made under the lock, so a caller can walk through the list
// while further events arrive.
std::vector<AnalyticsEvent> Simulator::analyticsEvents() {
    std::lock_guard lock(Sh().mutex);
    return Sh().analytics;
}

std::vector<EngineEvent> Simulator::engineEvents() {
    std::lock_guard lock(Sh().mutex);
    return Sh().engine;
}

std::vector<AttributionCall> Simulator::attributionCalls() {
    std::lock_guard lock(Sh().mutex);
    return Sh().attribution;
}

bool Simulator::engineLimitUserTracking() { return Loaded().limit_user_tracking; }
bool Simulator::engineDeviceStats() { return Loaded().device_stats; }

// An empty error gets a stand-by text, as an empty string would mean that nothing is armed. A
// second call before the next event replaces the first.
void Simulator::FailNextAnalyticsEvent(std::string error) {
    Loaded().fail_next_event = error.empty() ? std::string("analytics SDK failure") : error;
}

// Raises the event directly on the calling thread, without the job queue. The one update that the
// first GetInt schedules is separate and still comes.
void Simulator::UpdateRemoteSettings(const std::map<std::string, int>& values) {
    for (const auto& [key, value] : values) Loaded().simulation.remote_settings.values[key] = value;
    sdk::engine_services::RemoteSettings::Updated().Invoke();
}

std::vector<std::string> Simulator::remoteConfigSteps() { return Loaded().remote_config_steps; }
int Simulator::reviewLaunches() { return Loaded().review_launches; }
int Simulator::updateChecks() { return Loaded().update_checks; }

// The shared instances are static, so calling this again registers the same objects. Touching S()
// first registers the reset and the frame hook before any SDK call arrives.
void Install() {
    (void)S();
    static const auto analytics = std::make_shared<SimAnalytics>();
    static const auto engine_analytics = std::make_shared<SimEngineAnalytics>();
    static const auto remote_settings = std::make_shared<SimRemoteSettings>();
    static const auto attribution = std::make_shared<SimAttribution>();
    static const auto plugins = std::make_shared<SimPlugins>();
    sdk::analytics::Analytics::SetDefault(analytics);
    sdk::analytics::Analytics::Install(analytics);
    sdk::engine_services::EngineAnalytics::SetDefault(engine_analytics);
    sdk::engine_services::EngineAnalytics::Install(engine_analytics);
    sdk::engine_services::RemoteSettings::SetDefault(remote_settings);
    sdk::engine_services::RemoteSettings::Install(remote_settings);
    sdk::attribution::Attribution::SetDefault(attribution);
    sdk::attribution::Attribution::Install(attribution);
    sdk::plugins::Plugins::SetDefault(plugins);
    sdk::plugins::Plugins::Install(plugins);
    // A fresh remote-config instance per reset: its defaults belong to the run.
    static const bool hooked = engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
        sdk::remote_config::RemoteConfig::SetDefault(std::make_shared<SimRemoteConfig>());
    });
    (void)hooked;
    // Supplies the instance for the current run; the hook above does so after later resets.
    // Calling Install again also swaps in a new instance, without the defaults set so far.
    sdk::remote_config::RemoteConfig::SetDefault(std::make_shared<SimRemoteConfig>());
}

}  // namespace sim::services
