/*
 * Gives the program one calendar time that can be shifted, stopped or read from text. Two atomics
 * hold all the state: a fixed time, which wins whenever it is not kRunning, and an offset added to
 * the system's clock otherwise. Reads go through now() or look at the fixed time directly, while
 * the setters store one or both values. Parsing stands apart and touches neither of them.
 */
#include "engine/core/wall_clock.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>

#include "engine/core/static_reset.h"

namespace engine {

namespace {

std::atomic<std::int64_t> g_offset_us{0};
// Microseconds since the epoch of a stopped clock; kRunning while it runs.
constexpr std::int64_t kRunning = INT64_MIN;
std::atomic<std::int64_t> g_fixed_us{kRunning};

const bool kReset =
    StaticReset::Register(StaticReset::Layer::EngineCore, [] { WallClock::Reset(); });

}  // namespace

WallClock::Clock::time_point WallClock::now() {
    (void)kReset;
    const std::int64_t fixed = g_fixed_us.load(std::memory_order_relaxed);
    if (fixed != kRunning) {
        return Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(fixed)));
    }
    // The offset counts only while no fixed time is stored.
    return Clock::now() + std::chrono::microseconds(g_offset_us.load(std::memory_order_relaxed));
}

void WallClock::Set(Clock::time_point time) {
    g_fixed_us.store(kRunning, std::memory_order_relaxed);
    // Rounded up, so the clock never reads earlier than `time` right after.
    const auto delta = std::chrono::ceil<std::chrono::microseconds>(time - Clock::now());
    g_offset_us.store(delta.count(), std::memory_order_relaxed);
}

void WallClock::Advance(double seconds) {
    // Truncated toward zero to whole microseconds: 0.25 becomes 250000, while a step below one
    // microsecond moves nothing.
    const auto step = static_cast<std::int64_t>(seconds * 1e6);
    // A stopped clock moves its fixed value and leaves the offset as it was, so the step is gone
    // once the clock is released by Set or Reset.
    if (g_fixed_us.load(std::memory_order_relaxed) != kRunning) {
        g_fixed_us.fetch_add(step, std::memory_order_relaxed);
    } else {
        g_offset_us.fetch_add(step, std::memory_order_relaxed);
    }
}

void WallClock::Reset() {
    g_fixed_us.store(kRunning, std::memory_order_relaxed);
    g_offset_us.store(0, std::memory_order_relaxed);
}

std::int64_t WallClock::NowUtcSeconds() {
    // floor rather than a cast, so times before 1970 round down too: half a second before the
    // epoch gives -1, not 0.
    return std::chrono::floor<std::chrono::seconds>(now().time_since_epoch()).count();
}

void WallClock::SetOverride(std::int64_t utc_seconds) {
    g_fixed_us.store(utc_seconds * 1'000'000, std::memory_order_relaxed);
}

void WallClock::StopAt(Clock::time_point time) {
    // Rounded down, so a stopped clock never reads later than `time`.
    g_fixed_us.store(std::chrono::floor<std::chrono::microseconds>(time.time_since_epoch()).count(),
                     std::memory_order_relaxed);
}

std::optional<std::int64_t> WallClock::override_value() {
    const std::int64_t fixed = g_fixed_us.load(std::memory_order_relaxed);
    if (fixed == kRunning) return std::nullopt;
    return std::chrono::floor<std::chrono::seconds>(std::chrono::microseconds(fixed)).count();
}

std::optional<WallClock::Clock::time_point> WallClock::ParseIso8601(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const std::string copy(text);
    // sscanf does not count %n, so a full match returns 6. `used` is then the offset just after
    // the seconds: 19 for "2026-12-24T10:30:00Z", which leaves only the "Z".
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
        6)
        return std::nullopt;
    std::size_t rest = static_cast<std::size_t>(used);
    // The digits of a fraction are skipped, not kept: "10:30:00.75Z" gives 10:30:00.
    if (rest < copy.size() && copy[rest] == '.') {
        ++rest;
        while (rest < copy.size() && copy[rest] >= '0' && copy[rest] <= '9') ++rest;
    }
    if (rest < copy.size() && copy[rest] == 'Z') ++rest;
    // Trailing text, such as a "+02:00" offset, rejects the whole string instead of being ignored.
    if (rest != copy.size()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(unsigned(mo)),
                                           std::chrono::day(unsigned(d))};
    // date.ok() knows month lengths and leap years. Second 60 is accepted for leap seconds and
    // carries over in the sum: 23:59:60 becomes 00:00:00 of the next day.
    if (!date.ok() || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s);
}

}  // namespace engine
