#pragma once

#include <string>
#include <vector>

#include "core/analytics_manager.h"
#include "sdk/analytics.h"

namespace Brumo::AnalyticsLog {

// Sends the dispatcher's events to the analytics SDK with typed parameters, and screen views as
// the SDK's standard screen-view event, sampled once per start (and per remote-settings update)
// by the engine's remote setting "СuttingScreenViewEvent". Main thread. Static state is reset by
// engine::StaticReset.
class AnalyticsFirebase {
public:
    AnalyticsFirebase() = delete;

    static constexpr int name_limit = 40;
    static constexpr std::size_t text_limit = 100;
    // The first letter is the Cyrillic capital Es (U+0421).
    static constexpr const char* cutting_screen_view_key = "\xD0\xA1uttingScreenViewEvent";
    static constexpr const char* screen_class = "game.scene";

    static inline int screenViewReduceFactor = 10;
    static inline bool collectScreenView = true;

    // Start-up initialiser of the after-first-scene phase (not guarded).
    static void Init();
    static void RefreshCollectScreenViewEvent();
    static void Log(const std::string& event_name, const AnalyticsFields& fields);
    // Typed parameters of the fields; throws std::out_of_range for a long outside 32 bits.
    [[nodiscard]] static std::vector<sdk::analytics::Parameter> ToParameters(
        const AnalyticsFields& fields);
};

// Sends the same events to the engine's own analytics service. Main thread.
class AnalyticsEngineLog {
public:
    AnalyticsEngineLog() = delete;
    // Start-up initialiser of the before-first-scene phase (guarded).
    static void Init();
    static void Log(const std::string& event_name, const AnalyticsFields& fields);
};

// The first `limit` code points of a UTF-8 text.
[[nodiscard]] std::string CutCodePoints(std::string_view text, std::size_t limit);

}  // namespace Brumo::AnalyticsLog
