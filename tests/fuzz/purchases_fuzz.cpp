// fuzz-links: brumo_purchases
// fuzz-instrument: purchases/iap_product.cpp purchases/decimal.cpp
// purchases/subscription_period.cpp Store details from untrusted bytes (the store's JSON, prices,
// periods): every read must give a value or the neutral one, never crash or overflow. The first
// byte picks the platform's key set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/input/device.h"
#include "purchases/decimal.h"
#include "purchases/iap_product.h"
#include "purchases/subscription_period.h"

namespace {

using Brumo::IAP::Decimal;
using Brumo::IAP::IAPProduct;
using Brumo::IAP::SubscriptionPeriod;

const bool kQuiet = [] {
    engine::Log::ClearSinks();
    return true;
}();

void Read(const IAPProduct& p) {
    (void)p.isoCurrencyCode();
    (void)p.localizedPriceString();
    (void)p.localizedTitle();
    (void)p.localizedDescription();
    (void)p.GetProudctPeriodInMonth();
    (void)p.GetIntroductoryPeriodInMonth();
    (void)p.freeTrialPeriod();
    (void)p.introductoryPriceString();
    (void)p.introductoryPriceCycles();
    if (p.introductoryPrice() < Decimal{} &&
        engine::Application::platform() != engine::RuntimePlatform::IPhonePlayer)
        __builtin_trap();  // Android prices are never negative
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)kQuiet;
    if (size == 0) return 0;
    engine::Application::state().platform = (data[0] & 1) != 0
                                                ? engine::RuntimePlatform::IPhonePlayer
                                                : engine::RuntimePlatform::Android;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (auto d = Decimal::Parse(text)) {
        // What is printed reads back as the same amount.
        if (Decimal::Parse(d->ToString()) != d) __builtin_trap();
        (void)d->Format2();
    }
    const SubscriptionPeriod period{std::optional<std::string_view>(text)};
    if (period.unit == SubscriptionPeriod::Unit::NotAvailable && period.totalMonth() != -1)
        __builtin_trap();
    (void)SubscriptionPeriod(std::optional<std::string_view>(text), static_cast<int>(size) - 8)
        .totalMonth();

    IAPProduct::Metadata metadata;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_discarded()) metadata = std::move(parsed);
    const IAPProduct product({"SKU_X", "x", Brumo::IAP::ProductType::Subscription, false}, metadata,
                             Decimal{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    Read(product);
    if (metadata && metadata->is_object()) {
        for (const auto& [key, value] : metadata->items()) {
            (void)value;
            (void)product.GetMetaInt(key);
            (void)product.GetMetaDecimal(key);
            (void)product.GetMetadata(key);
        }
    }
    return 0;
}
