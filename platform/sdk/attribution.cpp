/*
 * Looks up attribution instances through one lazily built provider slot, which registers its own
 * static reset on first use.
 */
#include "sdk/attribution.h"

#include <utility>

#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::attribution {

namespace {
detail::ProviderSlot<AttributionImplementation>& Slot() {
    static detail::ProviderSlot<AttributionImplementation> slot;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { slot.Reset(); });
    (void)registered;
    return slot;
}
}  // namespace

void Attribution::Install(std::shared_ptr<AttributionImplementation> implementation) {
    Slot().Install(std::move(implementation));
}
void Attribution::SetDefault(std::shared_ptr<AttributionImplementation> implementation) {
    Slot().SetDefault(std::move(implementation));
}
// The returned instance is shared with the caller, so a static reset empties the slot without
// ending an instance the caller still holds. Callers must check for null.
std::shared_ptr<Instance> Attribution::GetInstance(const std::string& api_key) {
    auto* impl = Slot().GetOrReport("attribution SDK");
    return impl ? impl->GetInstance(api_key) : nullptr;
}

}  // namespace sdk::attribution
