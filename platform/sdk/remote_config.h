#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The remote-configuration SDK as the framework sees it: built-in defaults, values fetched from
// a server and activated, and asynchronous steps whose continuations run on a thread of the
// SDK's own (never the main thread), so a continuation only hands results on. Which
// implementation answers is installed where the program is assembled (Install). Calls come from
// the main thread; value reads from any thread.
namespace sdk::remote_config {

// Where a value came from.
enum class ValueSource : std::uint8_t { Static = 0, Default = 1, Remote = 2 };

// One value. An unknown key reads as an empty static value, as the SDK answers it.
struct ConfigValue {
    std::string text;
    ValueSource source = ValueSource::Static;

    [[nodiscard]] const std::string& StringValue() const { return text; }
    // "true"/"1"/"yes"/"on" (any case) are true, everything else false.
    [[nodiscard]] bool BooleanValue() const;
    // The text as a 64-bit integer; throws std::invalid_argument for anything else.
    [[nodiscard]] std::int64_t LongValue() const;
};

// Called with whether the step succeeded, on the SDK's thread.
using Continuation = std::function<void(bool success)>;

class RemoteConfigImplementation {
public:
    virtual ~RemoteConfigImplementation() = default;
    virtual void SetDefaults(std::map<std::string, std::string> defaults) = 0;
    // Activates the values fetched in an earlier run.
    virtual void ActivateAsync(Continuation done) = 0;
    // Fetches the current values from the server and activates them.
    virtual void FetchAndActivateAsync(Continuation done) = 0;
    [[nodiscard]] virtual ConfigValue GetValue(const std::string& key) = 0;
};

// The SDK's default instance. Without an implementation every step fails at once (on the
// calling thread) and every key reads empty.
class RemoteConfig {
public:
    RemoteConfig() = delete;
    static void Install(std::shared_ptr<RemoteConfigImplementation> implementation);
    static void SetDefault(std::shared_ptr<RemoteConfigImplementation> implementation);
    [[nodiscard]] static std::shared_ptr<RemoteConfigImplementation> DefaultInstance();

    static void SetDefaults(std::map<std::string, std::string> defaults);
    static void ActivateAsync(Continuation done);
    static void FetchAndActivateAsync(Continuation done);
    [[nodiscard]] static ConfigValue GetValue(const std::string& key);
};

}  // namespace sdk::remote_config
