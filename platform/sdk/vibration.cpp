/*
 * Keeps the current plug-in bridge in a provider slot, which a static reset resets, and looks
 * native classes up through it.
 */
#include "sdk/vibration.h"

#include <utility>

#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::vibration {

namespace {

detail::ProviderSlot<Bridge>& Slot() {
    static detail::ProviderSlot<Bridge> slot;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { slot.Reset(); });
    (void)registered;
    return slot;
}

}  // namespace

void Vibrator::Install(std::shared_ptr<Bridge> bridge) { Slot().Install(std::move(bridge)); }
void Vibrator::SetDefault(std::shared_ptr<Bridge> bridge) { Slot().SetDefault(std::move(bridge)); }
Bridge* Vibrator::bridge() { return Slot().get(); }

// Null has two causes, no bridge or a class the bridge lacks; only the first goes through the
// slot's report.
std::shared_ptr<PluginClass> Vibrator::FindClass(const std::string& name) {
    Bridge* b = Slot().GetOrReport("plug-in bridge");
    return b != nullptr ? b->FindClass(name) : nullptr;
}

}  // namespace sdk::vibration
