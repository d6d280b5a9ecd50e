#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Brumo::IAP {

// A subscription or introductory period: a unit and a number of them.
struct SubscriptionPeriod {
    enum class Unit : std::int32_t { Day = 0, Month = 1, Week = 2, Year = 3, NotAvailable = 4 };

    Unit unit = Unit::NotAvailable;
    int number = 0;

    SubscriptionPeriod() = default;
    SubscriptionPeriod(Unit period_unit, int count) : unit(period_unit), number(count) {}
    // An ISO 8601 duration ("P1W", "P3M"): the first complete group of digits and a unit letter
    // D, W, M or Y wins; an empty or missing text gives NotAvailable.
    explicit SubscriptionPeriod(std::optional<std::string_view> period);
    // The store's unit code ("0" Year, "1" Month, "2" Week, "3" Day; empty: Year; anything else:
    // NotAvailable) and number (negative: NotAvailable).
    SubscriptionPeriod(std::optional<std::string_view> unit_code, int count);

    // Months: Month the number, Year twelve times it, Day and Week 0, NotAvailable -1.
    [[nodiscard]] int totalMonth() const;

    bool operator==(const SubscriptionPeriod&) const = default;
};

}  // namespace Brumo::IAP
