#include "core/safe_event.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <cxxabi.h>

#include "core/brumo_debug.h"
#include "engine/core/log.h"

namespace Brumo::detail {

namespace {

// The type of the value in flight, for errors that are not std::exception ("int", "Foo").
std::string CurrentErrorTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown error";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(type->name());
}

}  // namespace

void LogListenerFailure(const std::exception* error, bool removed) {
    // Called from inside a catch block of the raise; a failure to log must not escape it.
    try {
        if (error != nullptr) {
            CatchedException::Log("SafeEvent", *error);
        } else {
            // A thrown value that is not an error object carries no inner error to report.
            engine::Log::Info(std::string(removed
                                              ? "SafeEvent remove with TargetInvocationException: "
                                              : "SafeEvent TargetInvocationException: ") +
                              CurrentErrorTypeName());
        }
    } catch (...) {
    }
}

}  // namespace Brumo::detail
