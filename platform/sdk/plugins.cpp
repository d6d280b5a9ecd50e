/*
 * Imitates a by-name bridge to plug-in classes with typed calls on one installed implementation.
 * The listener's type picks the CallStatic overload, Require checks the names against the one pair
 * that overload accepts, and only then is the listener handed over.
 */
#include "sdk/plugins.h"

#include <utility>

#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::plugins {

namespace {
detail::ProviderSlot<PluginsImplementation>& Slot() {
    static detail::ProviderSlot<PluginsImplementation> slot;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { slot.Reset(); });
    (void)registered;
    return slot;
}

PluginsImplementation& Require(const std::string& class_name, const std::string& method,
                               const char* expected_class, const char* expected_method) {
    auto* impl = Slot().get();
    // The null test comes first, so having no plug-ins looks the same as an unknown class. Passing
    // kUpdateBridge with a review listener also ends here, because that overload expects
    // kReviewBridge.
    if (impl == nullptr || class_name != expected_class)
        throw PluginError("ClassNotFoundException: " + class_name);
    // Reached only with a matching class, so a call with both names wrong reports the class.
    if (method != expected_method)
        throw PluginError("NoSuchMethodError: " + class_name + "." + method);
    return *impl;
}
}  // namespace

void Plugins::Install(std::shared_ptr<PluginsImplementation> implementation) {
    Slot().Install(std::move(implementation));
}
void Plugins::SetDefault(std::shared_ptr<PluginsImplementation> implementation) {
    Slot().SetDefault(std::move(implementation));
}

void Plugins::CallStatic(const std::string& class_name, const std::string& method,
                         std::shared_ptr<AppReviewListener> listener) {
    Require(class_name, method, kReviewBridge, "launch").LaunchReview(std::move(listener));
}

void Plugins::CallStatic(const std::string& class_name, const std::string& method,
                         std::shared_ptr<AppUpdateListener> listener) {
    Require(class_name, method, kUpdateBridge, "check").CheckUpdate(std::move(listener));
}

}  // namespace sdk::plugins
