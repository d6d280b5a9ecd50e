#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/delegate.h"
#include "scenes/loadable.h"

namespace Brumo::Services {

// Remote configuration: values the operators change from a server, read through the one service
// object of the run. The facade knows nothing of the SDK: it creates the service registered under
// the build's type name (on phones and tablets) or the fallback that knows no key. Main thread,
// except Update, which may be called from any thread.
class RemoteConfig {
public:
    RemoteConfig() = delete;

    // A value read as a JSON object: numbers are 64-bit integers or doubles.
    using Dictionary = std::map<std::string, nlohmann::json>;

    // The service behind the facade; also a loadable, so that a scene can wait for the values.
    class IService : public SceneManagement::ILoadable {
    public:
        // Subscribes to the one-time "values ready" event; false (nothing subscribed) when the
        // values are ready already. Any thread.
        virtual bool SubscribeUpdated(engine::Action handler) = 0;
        virtual void UnsubscribeUpdated(const engine::Action& handler) = 0;
        // Getters throw for a key the service does not know or a value that does not convert.
        [[nodiscard]] virtual std::string GetString(const std::string& key) = 0;
        [[nodiscard]] virtual int GetInt(const std::string& key) = 0;
        [[nodiscard]] virtual bool GetBool(const std::string& key) = 0;
        // None for a text that is not JSON; throws for JSON that is not an object.
        [[nodiscard]] virtual std::optional<Dictionary> GetDictionary(const std::string& key) = 0;
    };

    using ServiceFactory = std::function<std::unique_ptr<IService>()>;
    // The type name the facade creates its service by.
    static constexpr const char* service_type_name =
        "Brumo.FirebaseServices.ConfigService, Brumo.FirebaseServices";

    // The service exists and is done.
    [[nodiscard]] static bool IsUpdated();
    // Calls `callback` once the values are ready: at once when they are (null: nothing),
    // otherwise on the main thread one frame after they arrive.
    static void Update(engine::Action callback);
    // The next scene waits for the values.
    static void UpdateWhileSceneLoading();

    // The service's value; on any error (unknown key, conversion, no service) the error again
    // when `throwOnNotFound`, else `defaultValue`.
    [[nodiscard]] static std::string GetString(const std::string& key, std::string defaultValue,
                                               bool throwOnNotFound);
    [[nodiscard]] static int GetInt(const std::string& key, int defaultValue, bool throwOnNotFound);
    [[nodiscard]] static bool GetBool(const std::string& key, bool defaultValue,
                                      bool throwOnNotFound);
    [[nodiscard]] static std::optional<Dictionary> GetDictionary(
        const std::string& key, std::optional<Dictionary> defaultValue, bool throwOnNotFound);

    // The service of the run, created on first use.
    static IService& GetService();
    // Where a build makes its service type known by name (the analytics module registers
    // ConfigService). Main thread.
    static void RegisterServiceType(const std::string& type_name, ServiceFactory factory);
};

// The fallback: finished at once, knows no key.
class InvalidService final : public RemoteConfig::IService {
public:
    [[nodiscard]] std::string identifier() const override { return "RemoteConfig update"; }
    [[nodiscard]] bool isDone() const override { return true; }
    [[nodiscard]] float progress() const override { return 1; }
    [[nodiscard]] std::string GetProgressBytesString() override { return ""; }
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override { return nullptr; }
    void Dispose() override {}
    bool SubscribeUpdated(engine::Action) override { return false; }
    void UnsubscribeUpdated(const engine::Action&) override {}
    [[nodiscard]] std::string GetString(const std::string& key) override;
    [[nodiscard]] int GetInt(const std::string& key) override;
    [[nodiscard]] bool GetBool(const std::string& key) override;
    [[nodiscard]] std::optional<RemoteConfig::Dictionary> GetDictionary(
        const std::string& key) override;
};

}  // namespace Brumo::Services

namespace Brumo::FirebaseServices {

// The service of this build, on the remote-config SDK's default instance. When created it
// activates the values fetched in an earlier run, then fetches and activates the current ones;
// whatever the results, it is then done and hands its waiting handlers to the next frame. The
// SDK's continuations run on its own thread; they touch only the done flag and the handler list,
// both under one lock, so a handler subscribed while the fetch ends is never lost.
class ConfigService final : public Services::RemoteConfig::IService {
public:
    ConfigService();
    ~ConfigService() override;

    [[nodiscard]] std::string identifier() const override { return "Remote Config update"; }
    [[nodiscard]] bool isDone() const override;
    [[nodiscard]] float progress() const override { return isDone() ? 1.0f : 0.0f; }
    [[nodiscard]] std::string GetProgressBytesString() override { return ""; }
    // A routine that waits while the values are not ready.
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override;
    void Dispose() override {}

    bool SubscribeUpdated(engine::Action handler) override;
    void UnsubscribeUpdated(const engine::Action& handler) override;
    [[nodiscard]] std::string GetString(const std::string& key) override;
    [[nodiscard]] int GetInt(const std::string& key) override;
    [[nodiscard]] bool GetBool(const std::string& key) override;
    [[nodiscard]] std::optional<Services::RemoteConfig::Dictionary> GetDictionary(
        const std::string& key) override;

    // Also a wait object: keeps a routine waiting while not done.
    [[nodiscard]] bool keepWaiting() const { return !isDone(); }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace Brumo::FirebaseServices
