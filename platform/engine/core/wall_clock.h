#pragma once

#include <cstdint>
#include <optional>

namespace engine {

// The calendar clock in UTC: seconds since 1970-01-01 00:00:00 UTC. Unlike Time, it follows the
// device's clock, so it keeps running while the program is closed; it is also free of time zones
// and daylight saving. Tests and scripts set it (and move it back or forward) through the
// override. StaticReset clears the override. Main thread only.
class WallClock {
public:
    [[nodiscard]] static std::int64_t NowUtcSeconds();
    // Fixes the clock at `utc_seconds` until cleared.
    static void SetOverride(std::int64_t utc_seconds);
    static void ClearOverride();
    // Moves a set clock by `seconds` (negative moves it back); sets it from now if it was not set.
    static void Advance(std::int64_t seconds);
    [[nodiscard]] static std::optional<std::int64_t> override_value();
};

}  // namespace engine
