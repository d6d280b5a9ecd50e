#include "engine/core/wall_clock.h"

#include <chrono>

#include "engine/core/static_reset.h"

namespace engine {

namespace {

std::optional<std::int64_t>& Override() {
    static std::optional<std::int64_t> value;
    static const bool kRegistered =
        StaticReset::Register(StaticReset::Layer::EngineCore, [] { value.reset(); });
    (void)kRegistered;
    return value;
}

}  // namespace

std::int64_t WallClock::NowUtcSeconds() {
    if (const auto& set = Override()) return *set;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WallClock::SetOverride(std::int64_t utc_seconds) { Override() = utc_seconds; }

void WallClock::ClearOverride() { Override().reset(); }

void WallClock::Advance(std::int64_t seconds) { Override() = NowUtcSeconds() + seconds; }

std::optional<std::int64_t> WallClock::override_value() { return Override(); }

}  // namespace engine
