/*
 * Reads a store product's JSON details and turns them into texts, whole numbers, amounts and
 * subscription periods. The named getters choose the key for the running platform, then go through
 * GetMetadata, GetMetaInt or GetMetaDecimal, which replace missing or unusable values with null,
 * -1 or 0. WholeNumber does the strict integer conversion for them. The four product texts and the
 * introductory price are cached inside const getters, so a later change to the public metadata
 * does not reach a value already cached.
 */
#include "purchases/iap_product.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/input/device.h"

namespace Brumo::IAP {

namespace {

bool IsIos() { return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer; }

// A whole number from a JSON integer, an integral float or a text of digits.
std::optional<std::int64_t> WholeNumber(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // The JSON library counts unsigned values as integers too; one above the int64 maximum
        // would turn negative in the conversion below.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A fraction is refused, not rounded: 3.0 gives 3 and 3.5 gives nothing. The size limit
        // keeps the cast within int64.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::int64_t out = 0;
        const char* begin = text.data();
        // from_chars does not accept a leading plus, so it is stepped over here.
        if (!text.empty() && text[0] == '+') ++begin;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), out);
        // The number must use up the whole text, so "12 " and "1.5" are refused; a number too
        // large for int64 comes back as an error.
        if (begin != text.data() + text.size() && error == std::errc() &&
            end == text.data() + text.size())
            return out;
    }
    return std::nullopt;
}

}  // namespace

IAPProduct::IAPProduct(ProductProperties properties_, Metadata metadata_, Decimal price,
                       std::optional<std::string> currencyCode,
                       std::optional<std::string> priceString, std::optional<std::string> title,
                       std::optional<std::string> description)
    : metadata(std::move(metadata_)),
      properties(std::move(properties_)),
      localizedPrice(price),
      _currencyCode(std::move(currencyCode)),
      _priceString(std::move(priceString)),
      _title(std::move(title)),
      _description(std::move(description)) {
    // Keeps the rule that details are an object when present: an array or a bare value counts as
    // no details, so the getters return their defaults.
    if (metadata && !metadata->is_object()) metadata.reset();
}

std::optional<std::string> IAPProduct::GetMetadata(const std::string& key) const {
    if (!metadata) return std::nullopt;
    const auto it = metadata->find(key);
    if (it == metadata->end() || it->is_null()) return std::nullopt;
    // Strings are returned directly because dump would put them in quotes and escape them.
    // Numbers, arrays and objects take the dump path below.
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    return it->dump();
}

// A stored -1 cannot be told from a missing value. Integral floats and digit texts count too, so
// 3, 3.0 and "3" all give 3.
int IAPProduct::GetMetaInt(const std::string& key) const {
    if (!metadata) return -1;
    const auto it = metadata->find(key);
    if (it == metadata->end() || it->is_null()) return -1;
    const auto value = WholeNumber(*it);
    // WholeNumber works in 64 bits, so a value too wide for int is caught here before the cast
    // could change it.
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(*value);
}

Decimal IAPProduct::GetMetaDecimal(const std::string& key) const {
    if (!metadata) return {};
    const auto it = metadata->find(key);
    if (it == metadata->end()) return {};
    if (it->is_number_integer()) {
        // FromInteger multiplies by 1,000,000 without a check. Below 9,000,000,000,000 the product
        // stays under 9.0e18, which fits in int64.
        if (auto whole = WholeNumber(*it);
            whole && *whole > -9'000'000'000'000LL && *whole < 9'000'000'000'000LL)
            return Decimal::FromInteger(*whole);
        return {};
    }
    if (it->is_number_float()) return Decimal::FromDouble(it->get<double>()).value_or(Decimal{});
    if (it->is_string()) return Decimal::Parse(it->get<std::string>()).value_or(Decimal{});
    // Null, booleans, arrays and objects end here as zero.
    return {};
}

// Fills the cache through a reference to a mutable member. A text given at construction wins, even
// an empty one. When the details lack the key the cache stays unset, so the lookup runs again on
// the next call.
std::string IAPProduct::Lazy(std::optional<std::string>& cache, const char* android_key,
                             const char* ios_key) const {
    if (!cache) cache = GetMetadata(IsIos() ? ios_key : android_key);
    return cache.value_or("");
}

std::string IAPProduct::isoCurrencyCode() const {
    return Lazy(_currencyCode, "price_currency_code", "isoCurrencyCode");
}
std::string IAPProduct::localizedPriceString() const {
    return Lazy(_priceString, "price", "localizedPriceString");
}
std::string IAPProduct::localizedTitle() const { return Lazy(_title, "title", "localizedTitle"); }
std::string IAPProduct::localizedDescription() const {
    return Lazy(_description, "description", "localizedDescription");
}

// iPhone details hold the unit and the count under separate keys, the others hold one period text.
// A missing count is passed on as -1.
SubscriptionPeriod IAPProduct::subscriptionPeriod() const {
    if (IsIos())
        return SubscriptionPeriod(GetMetadata("subscriptionPeriodUnit"),
                                  GetMetaInt("subscriptionNumberOfUnits"));
    return SubscriptionPeriod(GetMetadata("subscriptionPeriod"));
}

SubscriptionPeriod IAPProduct::freeTrialPeriod() const {
    return SubscriptionPeriod(GetMetadata("freeTrialPeriod"));
}

SubscriptionPeriod IAPProduct::introductoryPeriod() const {
    if (IsIos()) return SubscriptionPeriod(GetMetadata("unit"), GetMetaInt("numberOfUnits"));
    return SubscriptionPeriod(GetMetadata("introductoryPricePeriod"));
}

Decimal IAPProduct::introductoryPrice() const {
    // A negative amount means not read yet; the field starts at -1.
    if (_introductoryPrice < Decimal{}) {
        if (IsIos()) {
            _introductoryPrice = GetMetaDecimal("introductoryPrice");
        } else {
            // Set before the lookup so that a missing or unusable value is remembered as zero and
            // not looked up again.
            _introductoryPrice = Decimal{};
            if (metadata) {
                const auto it = metadata->find("introductoryPriceAmountMicros");
                if (it != metadata->end()) {
                    // The amount is already in millionths, so 4990000 becomes 4.99 with no
                    // scaling. Negative amounts are raised to zero, which also keeps them from
                    // looking like the unread mark.
                    if (const auto micros = WholeNumber(*it))
                        _introductoryPrice = Decimal::FromMicros(*micros > 0 ? *micros : 0);
                }
            }
        }
    }
    return _introductoryPrice;
}

std::string IAPProduct::introductoryPriceLocale() const {
    if (IsIos()) {
        if (auto locale = GetMetadata("introductoryPriceLocale")) return *locale;
    }
    return isoCurrencyCode();
}

// Off iPhone the store's own price text is used. On iPhone it is put together from the amount and
// the locale or currency: 4.50 with "USD" gives "4.5 USD".
std::string IAPProduct::introductoryPriceString() const {
    if (!IsIos()) return GetMetadata("introductoryPrice").value_or("");
    return introductoryPrice().Format2() + " " + introductoryPriceLocale();
}

int IAPProduct::introductoryPriceCycles() const {
    return GetMetaInt(IsIos() ? "introductoryPriceNumberOfPeriods" : "introductoryPriceCycles");
}

std::optional<std::string> IAPProduct::subscriptionPeriodUnit() const {
    return GetMetadata(IsIos() ? "subscriptionPeriodUnit" : "introductoryPricePeriod");
}
// The raw text of the count that subscriptionPeriod reads as a number on iPhone.
std::optional<std::string> IAPProduct::subscriptionNumberOfUnits() const {
    return GetMetadata("subscriptionNumberOfUnits");
}
std::optional<std::string> IAPProduct::numberOfUnits() const {
    return GetMetadata("numberOfUnits");
}
std::optional<std::string> IAPProduct::unit() const {
    return GetMetadata(IsIos() ? "unit" : "introductoryPricePeriod");
}
std::optional<std::string> IAPProduct::introductoryPriceNumberOfPeriods() const {
    return GetMetadata("introductoryPriceNumberOfPeriods");
}

// Uses only the name, as operator== does, because equal products must have equal hashes.
std::size_t IAPProduct::Hash() const { return std::hash<std::string>{}(name()) + 363513814u; }

}  // namespace Brumo::IAP
