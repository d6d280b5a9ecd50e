/*
 * Turns numbers into text with fmt, whose plain formatting ignores the process locale. Non-finite
 * values leave early as words, and both double formatters round first, because fmt would send an
 * exact half to the even digit.
 */
#include "engine/core/number_format.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine {

namespace {

std::string NotFinite(double value) {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "Infinity" : "-Infinity";
}

// Rounds at `decimals` digits, an exact half away from zero (std::round does so).
double RoundAway(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}  // namespace

std::string FormatGrouped(double value) {
    if (!std::isfinite(value)) return NotFinite(value);
    const double rounded = RoundAway(value, 0);
    std::string digits = fmt::format("{:.0f}", std::fabs(rounded));
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes in where a multiple of three digits is left: for 12500, n is 5, so it falls
        // before i = 2.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    // -0.4 rounds to -0, which is not below zero, so it prints as "0".
    if (rounded < 0) out.insert(out.begin(), '-');
    return out;
}

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return NotFinite(value);
    decimals = std::clamp(decimals, 0, 15);
    double rounded = RoundAway(value, decimals);
    if (rounded == 0) rounded = 0;  // no "-0"
    return fmt::format("{:.{}f}", rounded, decimals);
}

std::string FormatFloat(float value) {
    if (!std::isfinite(value)) return NotFinite(static_cast<double>(value));
    std::string text = fmt::format("{}", value);
    const auto e = text.find('e');
    if (e != std::string::npos) text[e] = 'E';
    return text;
}

}  // namespace engine
