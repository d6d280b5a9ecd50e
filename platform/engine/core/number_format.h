#pragma once

#include <string>

namespace engine {

// The number texts games put on screen, the same on every device whatever the process locale
// (a comma never turns into a decimal point).

// Whole number with thousands grouped by commas, halves rounded away from zero: 12500 gives
// "12,500", 999.5 gives "1,000". Not-a-number gives "NaN", infinities "Infinity" / "-Infinity".
[[nodiscard]] std::string FormatGrouped(double value);

// Fixed point with `decimals` digits (0 to 15; outside that range clamped), halves rounded away
// from zero: FormatFixed(12.3, 0) gives "12", FormatFixed(2.5, 0) "3". A result that rounds to
// zero has no minus sign.
[[nodiscard]] std::string FormatFixed(double value, int decimals);

// A float's shortest text that reads back as the same float: 40 gives "40", 12.3f "12.3".
// Very large or small values use an exponent ("1E+20").
[[nodiscard]] std::string FormatFloat(float value);

}  // namespace engine
