#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Brumo::IAP {

// A price or other money amount, held exactly in millionths, so that prices are never binary
// floats: a store's micros divided by 1,000,000 is exact, and formatting rounds decimal digits.
class Decimal {
public:
    static constexpr std::int64_t kScale = 1'000'000;

    constexpr Decimal() = default;
    [[nodiscard]] static constexpr Decimal FromMicros(std::int64_t micros) {
        return Decimal(micros);
    }
    [[nodiscard]] static constexpr Decimal FromInteger(std::int64_t value) {
        return Decimal(value * kScale);
    }
    // A plain decimal text ("2.5", "-0.99", "3"); digits past the sixth decimal are rounded half
    // away from zero. Nothing else (no exponent, no grouping, no currency): nullopt.
    [[nodiscard]] static std::optional<Decimal> Parse(std::string_view text);
    // The nearest amount in millionths (for JSON numbers, which arrive as doubles).
    [[nodiscard]] static std::optional<Decimal> FromDouble(double value);

    [[nodiscard]] constexpr std::int64_t micros() const { return micros_; }
    // The pattern "0.##": at least one integer digit, at most two decimals (rounded half away
    // from zero), trailing zeros dropped: 2.5 gives "2.5", 2.999 gives "3", -0.001 gives "0".
    [[nodiscard]] std::string Format2() const;
    // Every significant decimal: "2.5", "0.000001", "-3".
    [[nodiscard]] std::string ToString() const;

    friend constexpr auto operator<=>(Decimal, Decimal) = default;

private:
    constexpr explicit Decimal(std::int64_t micros) : micros_(micros) {}
    std::int64_t micros_ = 0;
};

}  // namespace Brumo::IAP
