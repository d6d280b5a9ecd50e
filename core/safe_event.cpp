#include "core/safe_event.h"

#include <string>

#include "core/brumo_debug.h"
#include "engine/core/log.h"

namespace Brumo::detail {

void LogListenerFailure(const engine::CaughtError& error, bool removed) {
    // Called from the guard's error path; the guard drops what a failing log throws.
    if (error.exception != nullptr) {
        CatchedException::Log("SafeEvent", *error.exception);
    } else {
        // A thrown value that is not an error object carries no inner error to report.
        engine::Log::Info(std::string(removed ? "SafeEvent remove with TargetInvocationException: "
                                              : "SafeEvent TargetInvocationException: ") +
                          error.type_name);
    }
}

}  // namespace Brumo::detail
