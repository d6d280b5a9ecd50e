#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The device's vibration plug-in as the framework sees it: a native class found by name through
// the platform's plug-in bridge, whose static methods take no argument, one 64-bit integer or an
// array of them. Which bridge answers is installed where the program is assembled
// (Vibrator::Install). Main thread only.
namespace sdk::vibration {

using Argument = std::variant<std::monostate, std::int64_t, std::vector<std::int64_t>>;

// One native class. CallStatic may throw, as a failing native call does.
class PluginClass {
public:
    virtual ~PluginClass() = default;
    virtual void CallStatic(const std::string& method, const Argument& argument) = 0;
};

// The bridge to native classes. FindClass answers null for a class that is not there and may
// throw when the bridge itself fails.
class Bridge {
public:
    virtual ~Bridge() = default;
    [[nodiscard]] virtual std::shared_ptr<PluginClass> FindClass(const std::string& name) = 0;
};

// The static entry point, forwarded to the installed bridge. Without one (none installed, no
// default) one error is logged per static reset and every class is absent.
class Vibrator {
public:
    Vibrator() = delete;

    static void Install(std::shared_ptr<Bridge> bridge);
    static void SetDefault(std::shared_ptr<Bridge> bridge);
    [[nodiscard]] static Bridge* bridge();
    // The class, or null; rethrows what the bridge throws.
    [[nodiscard]] static std::shared_ptr<PluginClass> FindClass(const std::string& name);
};

}  // namespace sdk::vibration
