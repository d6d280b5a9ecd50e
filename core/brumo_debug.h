#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace Brumo {

namespace Utility {
class IHiddenMenuParent;
}

// Log categories of the framework.
enum class BrumoDebug : std::int32_t {
    Game = 0,
    ADS = 1,
    Audio = 2,
    Analytics = 3,
    AssetBundles = 4,
    IAB = 5,
    SceneLoader = 6,
    Localization = 7,
};

// The framework's logging: every line starts with the category's tag; information lines are
// written only while their category is enabled; warnings, errors and exceptions always.
// Main thread for the switches; the writes may come from any thread.
class BrumoDebugExtensions {
public:
    static void Log(BrumoDebug type, std::string_view message);
    // Tag, the short type name of `target`, then the message (no separator).
    template <typename T>
    static void Log(BrumoDebug type, const T& target, std::string_view message) {
        if (IsEnabled(type)) LogWithType(type, ShortTypeName(typeid(target)), message);
    }
    static void Warning(BrumoDebug type, std::string_view message);
    static void Error(BrumoDebug type, std::string_view message);
    // Logs a CatchedException whose prefix is tag + message.
    static void Exception(BrumoDebug type, std::string_view message, const std::exception& e);

    [[nodiscard]] static bool IsEnabled(BrumoDebug type);
    static void SetEnabled(BrumoDebug type, bool enabled);
    // "Brumo " + category + " ► ".
    [[nodiscard]] static std::string GetTag(BrumoDebug type);
    // "<color=#COLOR><b>TAG ► </b></color>".
    [[nodiscard]] static std::string GetColoredTag(std::string_view tag, std::string_view color);
    [[nodiscard]] static std::string_view CategoryName(BrumoDebug type);
    // Hidden-menu extension: the toggle "Debug Brumo", on while Game is forced on; switching it
    // on forces every category on, switching it off returns every category to its default.
    static void AddDebugToggleToHiddenMenu(Utility::IHiddenMenuParent& parent);

    // One byte per category: 0 = the default, 1 = forced on, 2 = forced off.
    static inline std::uint8_t debugMode[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    // The unqualified name of a type ("SceneLoader" for Brumo::SceneLoader).
    [[nodiscard]] static std::string ShortTypeName(const std::type_info& type);

private:
    static void LogWithType(BrumoDebug type, const std::string& type_name,
                            std::string_view message);
};

// A caught error, wrapped so the log shows where it was caught. Its message is the prefix, a
// blank, the caught error's type name, " - " and its message; its stack trace ends in "^^^".
class CatchedException : public std::exception {
public:
    CatchedException(std::string_view prefix, const std::exception& e);
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] const std::string& StackTrace() const { return stack_trace_; }
    [[nodiscard]] const std::string& typeName() const { return type_name_; }

    // Logs a new CatchedException(prefix, e) as a logged error object.
    static void Log(std::string_view prefix, const std::exception& e);

private:
    std::string message_;
    std::string stack_trace_;
    std::string type_name_;
};

// Full readable type name of an error ("std::runtime_error").
[[nodiscard]] std::string ErrorTypeName(const std::exception& e);

}  // namespace Brumo
