/*
 * Turns a caught exception into report text: the type name comes from the C++ ABI runtime, and
 * LogCaught joins it with the error's text and the place into one log entry.
 */
#include "engine/core/guard.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include "engine/core/log.h"

namespace engine {

std::string CaughtError::Describe() const {
    if (exception != nullptr) return exception->what();
    return type_name + " thrown";
}

const std::exception& CaughtError::AsException() const {
    if (exception != nullptr) return *exception;
    // Built on first use and kept in this object, so the returned reference lasts only as long as
    // the CaughtError.
    if (!substitute_) substitute_.emplace(type_name);
    return *substitute_;
}

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so std::free must release it.
    std::unique_ptr<char, void (*)(void*)> out(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(type.name());
}

std::string CurrentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type == nullptr ? std::string("unknown error") : DemangledTypeName(*type);
}

void LogCaught(std::string_view where, const CaughtError& error) {
    Log::Exception(error.exception != nullptr ? "Exception" : error.type_name,
                   error.Describe() + " (in " + std::string(where) + ")");
}

}  // namespace engine
