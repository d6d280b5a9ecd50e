/*
 * Turns two notations for a period, a duration text and a unit code with a count, into one unit
 * and number, and converts that pair to months. The text is scanned once from left to right,
 * gathering digits until a unit letter completes a group.
 */
#include "purchases/subscription_period.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace Brumo::IAP {

SubscriptionPeriod::SubscriptionPeriod(std::optional<std::string_view> period) {
    if (!period || period->empty()) return;
    std::string digits;
    for (const char c : *period) {
        if (c >= '0' && c <= '9') {
            digits += c;
            continue;
        }
        Unit found = Unit::NotAvailable;
        switch (c) {
            case 'D':
                found = Unit::Day;
                break;
            case 'W':
                found = Unit::Week;
                break;
            case 'M':
                found = Unit::Month;
                break;
            case 'Y':
                found = Unit::Year;
                break;
            default:
                // Any other character breaks the group: in "P1Y6M" the P clears nothing, then 1
                // and Y give one year and the 6M is not read.
                digits.clear();
                continue;
        }
        int value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Rejects a letter without digits and a number too large for int. The scan then goes on,
        // so "PM3W" gives three weeks; if no group completes, the defaults stay.
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
            unit = found;
            number = value;
            return;
        }
        digits.clear();
    }
}

SubscriptionPeriod::SubscriptionPeriod(std::optional<std::string_view> unit_code, int count)
    : number(count) {
    // Tested first, so a negative count overrides even a valid code; number still keeps the count
    // it was given.
    if (count < 0) {
        unit = Unit::NotAvailable;
    } else if (!unit_code || unit_code->empty()) {
        unit = Unit::Year;
    } else if (*unit_code == "0") {
        unit = Unit::Year;
    } else if (*unit_code == "1") {
        unit = Unit::Month;
    } else if (*unit_code == "2") {
        unit = Unit::Week;
    } else if (*unit_code == "3") {
        unit = Unit::Day;
    } else {
        unit = Unit::NotAvailable;
    }
}

int SubscriptionPeriod::totalMonth() const {
    switch (unit) {
        case Unit::Month:
            return number;
        // Multiplied in 64 bits and then capped: 200000000 years would be 2400000000 months and
        // gives 2147483647.
        case Unit::Year:
            // A store's number of years far beyond any real period still gives a month count.
            return static_cast<int>(
                std::min<std::int64_t>(std::int64_t{number} * 12, std::numeric_limits<int>::max()));
        case Unit::Day:
        case Unit::Week:
            return 0;
        default:
            // Lets callers tell an unknown period from one of days or weeks, which gives 0.
            return -1;
    }
}

}  // namespace Brumo::IAP
