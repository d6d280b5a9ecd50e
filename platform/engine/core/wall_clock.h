#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// The calendar clock, for everything that compares dates (refresh rules, timers); the frame
// clocks of Time are separate. It is the system's clock moved by an offset that tests and the
// automation script set (Set, Advance), so a date can be moved forward or back while time runs
// on. The offset is dropped by engine::StaticReset. Any thread.
class WallClock {
public:
    using Clock = std::chrono::system_clock;

    WallClock() = delete;

    [[nodiscard]] static Clock::time_point now();
    // From now on, now() reads `time` and runs on from there.
    static void Set(Clock::time_point time);
    // Moves the clock by `seconds` (negative: back).
    static void Advance(double seconds);
    // Back to the system's clock (also drops a fixed time).
    static void Reset();

    // Whole seconds since 1970-01-01 00:00:00 UTC.
    [[nodiscard]] static std::int64_t NowUtcSeconds();
    // Stops the clock at `utc_seconds` (Advance still moves it) until ClearOverride or Reset: for
    // tests that read countdown texts to the second.
    static void SetOverride(std::int64_t utc_seconds);
    // Stops the clock at `time`, to the microsecond (Advance still moves it): a recorded run
    // moves it by each frame's time, so every read is the same in its replay.
    static void StopAt(Clock::time_point time);
    static void ClearOverride() { Reset(); }
    [[nodiscard]] static std::optional<std::int64_t> override_value();
    // "2026-12-24T10:30:00Z" (the "Z" and the seconds' fraction are optional; UTC); nullopt for
    // anything else.
    [[nodiscard]] static std::optional<Clock::time_point> ParseIso8601(std::string_view text);
};

}  // namespace engine
