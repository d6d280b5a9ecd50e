/*
 * Converts decimal text and doubles to a signed 64-bit count of millionths, and that count back to
 * text. Both inputs give nullopt when the amount does not fit. For output, the sign is split off
 * first: Magnitude gives the unsigned size, Format2 rounds it, and Digits, which only cuts, writes
 * it.
 */
#include "purchases/decimal.h"

#include <cmath>
#include <limits>

namespace Brumo::IAP {

namespace {

// Digits of an unsigned amount in millionths with `decimals` places kept (already rounded).
std::string Digits(std::uint64_t magnitude, int decimals) {
    std::string whole = std::to_string(magnitude / Decimal::kScale);
    std::string fraction = std::to_string(magnitude % Decimal::kScale);
    // Leading zeros must be restored before cutting: 50,000 millionths gives "50000", padded to
    // "050000", so the result is "0.05" and not "0.5".
    fraction.insert(0, 6 - fraction.size(), '0');
    fraction.resize(static_cast<std::size_t>(decimals));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::uint64_t Magnitude(std::int64_t micros) {
    // Negating the lowest int64 directly would overflow, so one is added before negating and again
    // afterwards as unsigned.
    return micros < 0 ? static_cast<std::uint64_t>(-(micros + 1)) + 1
                      : static_cast<std::uint64_t>(micros);
}

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
    int fraction_digits = 0;
    bool any_digit = false;
    bool round_up = false;
    constexpr std::uint64_t kMaxWhole = std::numeric_limits<std::int64_t>::max() / kScale;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any_digit = true;
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Checked at each digit, so whole stays small enough that the next multiplication by ten
        // cannot wrap.
        if (whole > kMaxWhole) return std::nullopt;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            any_digit = true;
            if (fraction_digits < 6) {
                fraction = fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
                ++fraction_digits;
            } else if (fraction_digits == 6) {
                // The seventh decimal alone decides the rounding; later ones are only checked to
                // be digits.
                round_up = text[i] >= '5';
                ++fraction_digits;
            }
        }
    }
    // Rejects "", "-" and "." as well as trailing characters, but accepts "5." and ".5".
    if (!any_digit || i != text.size()) return std::nullopt;
    // Scales a short fraction to millionths: "2.5" has fraction 5 and one digit, so five
    // multiplications give 500,000.
    for (int d = std::min(fraction_digits, 6); d < 6; ++d) fraction *= 10;
    // The carry may reach the whole part: "0.9999995" gives 999,999 + 1, exactly 1.
    std::uint64_t micros = whole * kScale + fraction + (round_up ? 1 : 0);
    if (micros > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(micros);
    return Decimal(negative ? -value : value);
}

std::optional<Decimal> Decimal::FromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double scaled = std::round(value * static_cast<double>(kScale));
    // The limit lies just below the int64 maximum, so the cast is defined; a product that
    // overflowed to infinity also stops here.
    if (std::fabs(scaled) >= 9.2e18) return std::nullopt;
    return Decimal(static_cast<std::int64_t>(scaled));
}

std::string Decimal::Format2() const {
    const std::uint64_t magnitude = Magnitude(micros_);
    // Round to hundredths, half away from zero.
    const std::uint64_t rounded = (magnitude + 5000) / 10000 * 10000;
    const std::string digits = Digits(rounded, 2);
    // The sign depends on the rounded size: -0.004 becomes 4,000 + 5,000 = 9,000, which divides
    // down to 0 and prints "0", not "-0".
    return micros_ < 0 && rounded != 0 ? "-" + digits : digits;
}

std::string Decimal::ToString() const {
    const std::string digits = Digits(Magnitude(micros_), 6);
    return micros_ < 0 ? "-" + digits : digits;
}

}  // namespace Brumo::IAP
