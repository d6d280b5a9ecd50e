/*
 * Gives typed reads of server values through one service created on first use, and implements that
 * service on the remote-config SDK. A facade read fetches the service, calls its getter and turns
 * an exception into the caller's default unless the caller wants the error. Creating the SDK
 * service starts a chain of activate, then fetch and activate; its end sets the done flag and
 * passes the waiting handlers to the main thread. Reads are not held back until then: they return
 * whatever the SDK has at that moment.
 */
#include "analytics/remote_config.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "core/brumo_debug.h"
#include "core/next_frame_call.h"
#include "core/utils.h"
#include "engine/core/guard.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "scenes/scene_loader_base.h"
#include "sdk/remote_config.h"

namespace Brumo::Services {

namespace {

struct FacadeState {
    std::shared_ptr<RemoteConfig::IService> service;
    std::map<std::string, RemoteConfig::ServiceFactory> types;
};

FacadeState& F() {
    // The factory of this build's service is entered while the state is constructed, so GetService
    // finds it even if RegisterServiceType is not called.
    static FacadeState state = [] {
        FacadeState initial;
        initial.types[RemoteConfig::service_type_name] = [] {
            return std::make_unique<FirebaseServices::ConfigService>();
        };
        return initial;
    }();
    // The reset drops the service but keeps the registered factories; the next GetService creates
    // a new service.
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { state.service.reset(); });
    (void)registered;
    return state;
}

// Marked noreturn so that the getters of InvalidService can consist of this call alone, without a
// return value.
[[noreturn]] void KeyNotFound(const std::string& key) {
    throw std::out_of_range("The given key '" + key + "' was not present in the dictionary.");
}

// Answers `fallback` for any error unless the caller wants the error.
template <typename T, typename Get>
T Read(bool throwOnNotFound, T fallback, Get&& get) {
    // Getting the service is inside the try as well, so a failure there also ends in the fallback.
    // The bare throw passes on the original exception with its own type.
    try {
        return get(RemoteConfig::GetService());
    } catch (...) {
        if (throwOnNotFound) throw;
        return fallback;
    }
}

}  // namespace

std::string InvalidService::GetString(const std::string& key) { KeyNotFound(key); }
int InvalidService::GetInt(const std::string& key) { KeyNotFound(key); }
bool InvalidService::GetBool(const std::string& key) { KeyNotFound(key); }
std::optional<RemoteConfig::Dictionary> InvalidService::GetDictionary(const std::string& key) {
    KeyNotFound(key);
}

// Looks at the stored pointer instead of calling GetService, so asking does not create the service
// or start a fetch.
bool RemoteConfig::IsUpdated() {
    const auto& service = F().service;
    return service != nullptr && service->isDone();
}

void RemoteConfig::Update(engine::Action callback) {
    // Comes before the null check on purpose of effect: a call without a callback still creates
    // the service and so starts the fetch.
    IService& service = GetService();
    if (!callback) return;
    // Subscribing answers whether it was still in time, under the service's own lock, so the
    // callback is either queued with the others or called here, never lost.
    if (service.SubscribeUpdated(callback)) return;
    engine::Guarded("RemoteConfig.Update", [&] { callback(); });
}

void RemoteConfig::UpdateWhileSceneLoading() {
    (void)GetService();
    // GetService returns a reference, but the loader needs the shared pointer; the call above
    // makes sure it is not null.
    SceneManagement::SceneLoaderBase::AddLoadable(F().service);
}

std::string RemoteConfig::GetString(const std::string& key, std::string defaultValue,
                                    bool throwOnNotFound) {
    return Read(throwOnNotFound, std::move(defaultValue),
                [&](IService& s) { return s.GetString(key); });
}

int RemoteConfig::GetInt(const std::string& key, int defaultValue, bool throwOnNotFound) {
    return Read(throwOnNotFound, defaultValue, [&](IService& s) { return s.GetInt(key); });
}

bool RemoteConfig::GetBool(const std::string& key, bool defaultValue, bool throwOnNotFound) {
    return Read(throwOnNotFound, defaultValue, [&](IService& s) { return s.GetBool(key); });
}

std::optional<RemoteConfig::Dictionary> RemoteConfig::GetDictionary(
    const std::string& key, std::optional<Dictionary> defaultValue, bool throwOnNotFound) {
    return Read(throwOnNotFound, std::move(defaultValue),
                [&](IService& s) { return s.GetDictionary(key); });
}

// Whatever is chosen here stays until the static reset. If InvalidService was picked, because this
// is no mobile device or creation failed, a factory registered later does not replace it.
RemoteConfig::IService& RemoteConfig::GetService() {
    FacadeState& f = F();
    if (f.service) return *f.service;
    if (engine::Application::isMobilePlatform() && !Utils::isEditor()) {
        try {
            const auto it = f.types.find(service_type_name);
            if (it == f.types.end())
                throw std::runtime_error(std::string("Could not load type '") + service_type_name +
                                         "'.");
            std::unique_ptr<IService> created = it->second();
            // A factory that returns null is treated like one that throws: the error is logged and
            // the fallback below takes over.
            if (!created) throw std::runtime_error("The service type made no service.");
            f.service = std::move(created);
        } catch (const std::exception& e) {
            CatchedException::Log("RemoteConfig", e);
        }
    }
    if (!f.service) f.service = std::make_shared<InvalidService>();
    return *f.service;
}

void RemoteConfig::RegisterServiceType(const std::string& type_name, ServiceFactory factory) {
    F().types[type_name] = std::move(factory);
}

}  // namespace Brumo::Services

namespace Brumo::FirebaseServices {

// What the SDK's continuations share with the service; they may outlive it.
struct ConfigService::Shared {
    // Guards both the flag and the list; mutable so that the const IsWaiting can lock it.
    mutable std::mutex mutex;
    bool done = false;
    std::vector<engine::Action> handlers;

    bool IsWaiting() const {
        std::lock_guard lock(mutex);
        return !done;
    }

    void Finish() {
        std::vector<engine::Action> waiting;
        {
            // Setting the flag and taking the list under one lock leaves no gap: a handler is
            // either in the list taken here, or its SubscribeUpdated sees done and answers false.
            // Queuing happens after the lock is released.
            std::lock_guard lock(mutex);
            done = true;
            waiting.swap(handlers);
        }
        if (waiting.empty()) return;
        // Any thread: the handlers run on the main thread, one frame later.
        NextFrameCall::Add([waiting = std::move(waiting)] {
            for (const auto& handler : waiting)
                engine::Guarded("RemoteConfig.OnUpdated", [&] { handler(); });
        });
    }
};

ConfigService::ConfigService() : shared_(std::make_shared<Shared>()) {
    // Earlier values first, then the server's; each step continues whatever its result.
    sdk::remote_config::RemoteConfig::ActivateAsync([shared = shared_](bool) {
        sdk::remote_config::RemoteConfig::FetchAndActivateAsync(
            [shared](bool) { shared->Finish(); });
    });
}

ConfigService::~ConfigService() = default;

bool ConfigService::isDone() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
}

namespace {
engine::Routine WaitForValues(std::weak_ptr<ConfigService::Shared> state) {
    // One frame at a time while the values are not ready (or until the service is gone).
    for (;;) {
        bool waiting = false;
        // The lock on the weak pointer lasts for this check alone, so a suspended routine does not
        // keep the state alive.
        if (const auto s = state.lock()) waiting = s->IsWaiting();
        if (!waiting) co_return;
        co_yield nullptr;
    }
}
}  // namespace

engine::RoutinePtr ConfigService::GetEnumerator() {
    return engine::MakeRoutine(WaitForValues(shared_));
}

// The handler is taken by value, so Update keeps its own callback to call directly when the answer
// is false.
bool ConfigService::SubscribeUpdated(engine::Action handler) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->done) return false;
    shared_->handlers.push_back(std::move(handler));
    return true;
}

// Removes one entry, the latest equal one: from A, B, A, removing A leaves A, B. Once Finish has
// taken the list, nothing is found here and the queued handlers still run.
void ConfigService::UnsubscribeUpdated(const engine::Action& handler) {
    std::lock_guard lock(shared_->mutex);
    auto& list = shared_->handlers;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it == handler) {
            // The base of a reverse iterator lies one past its element, so advancing by one first
            // gives the forward iterator to the element itself.
            list.erase(std::next(it).base());
            return;
        }
    }
}

std::string ConfigService::GetString(const std::string& key) {
    return sdk::remote_config::RemoteConfig::GetValue(key).StringValue();
}

bool ConfigService::GetBool(const std::string& key) {
    return sdk::remote_config::RemoteConfig::GetValue(key).BooleanValue();
}

int ConfigService::GetInt(const std::string& key) {
    // The SDK answers in 64 bits. 3000000000 is above the int limit of 2147483647 and throws
    // instead of wrapping, so a facade read gives its default.
    const std::int64_t value = sdk::remote_config::RemoteConfig::GetValue(key).LongValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw std::overflow_error("Value was either too large or too small for an Int32.");
    return static_cast<int>(value);
}

std::optional<Services::RemoteConfig::Dictionary> ConfigService::GetDictionary(
    const std::string& key) {
    const std::string text = GetString(key);
    // The false argument makes malformed text yield a discarded value instead of an exception. The
    // text "{" thus gives none, which Read passes on as a normal answer without using the default,
    // while "[1]" parses but throws below, so there the default applies.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    if (!parsed.is_object())
        throw std::invalid_argument("The remote value of '" + key + "' is not a JSON object.");
    Services::RemoteConfig::Dictionary out;
    for (const auto& [name, value] : parsed.items()) out.emplace(name, value);
    return out;
}

}  // namespace Brumo::FirebaseServices
