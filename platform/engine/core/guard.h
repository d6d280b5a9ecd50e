#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace engine {

// Stands in for a thrown value that is not a std::exception where a report needs an error
// object: its text is "<type> thrown" ("int thrown").
class ThrownValue : public std::runtime_error {
public:
    explicit ThrownValue(const std::string& type_name)
        : std::runtime_error(type_name + " thrown") {}
};

// What a guarded call threw: the error object when it is a std::exception (null otherwise) and
// the thrown type's name ("std::runtime_error", "int", "Foo").
struct CaughtError {
    CaughtError(const std::exception* error, std::string type)
        : exception(error), type_name(std::move(type)) {}

    const std::exception* exception = nullptr;
    std::string type_name;
    // The error's text, or "<type> thrown" for a value that is not a std::exception.
    [[nodiscard]] std::string Describe() const;
    // The error object for reports that take one: the caught exception, or a ThrownValue.
    [[nodiscard]] const std::exception& AsException() const;

private:
    mutable std::optional<ThrownValue> substitute_;
};

// A type's readable, fully qualified name ("engine::Text", "int"); the raw name when it cannot
// be demangled.
[[nodiscard]] std::string DemangledTypeName(const std::type_info& type);

// The demangled type of the exception being handled; "unknown error" outside a catch block.
[[nodiscard]] std::string CurrentExceptionTypeName();

// The default report of a guarded call: one exception entry in the log, "TEXT (in WHERE)".
void LogCaught(std::string_view where, const CaughtError& error);

// Calls outside code (listeners, routine bodies and predicates, lifecycle methods, queued and SDK
// callbacks) so that nothing it throws escapes into the frame: everything is caught and handed to
// `on_error` (a callable taking `const CaughtError&`), and the caller goes on. Returns whether
// `f` returned normally. Any thread; `on_error` must not throw (what it throws is dropped).
template <typename F, typename OnError>
requires std::is_invocable_v<F&> && std::is_invocable_v<OnError&, const CaughtError&>
bool Guarded(F&& f, OnError&& on_error) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        try {
            on_error(CaughtError{&e, CurrentExceptionTypeName()});
        } catch (...) {
        }
    } catch (...) {
        try {
            on_error(CaughtError{nullptr, CurrentExceptionTypeName()});
        } catch (...) {
        }
    }
    return false;
}

// The same with the default report, naming `where` (a short text: "a routine", "OnEnable").
template <typename F>
bool Guarded(std::string_view where, F&& f) {
    return Guarded(std::forward<F>(f),
                   [where](const CaughtError& error) { LogCaught(where, error); });
}

// A C string is measured only when something was caught: the frame loop guards every tick.
template <typename F>
bool Guarded(const char* where, F&& f) {
    return Guarded(std::forward<F>(f),
                   [where](const CaughtError& error) { LogCaught(where, error); });
}

}  // namespace engine
