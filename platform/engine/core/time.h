#pragma once

#include <charconv>
#include <cstdint>
#include <system_error>

namespace engine {

// Frame time and clocks. Set by the frame loop at the start of each frame; main thread only.
// Scaled values follow timeScale; unscaled ones do not.
class Time {
public:
    [[nodiscard]] static float deltaTime() { return static_cast<float>(state().delta); }
    [[nodiscard]] static float unscaledDeltaTime() {
        return static_cast<float>(state().unscaled_delta);
    }
    [[nodiscard]] static float time() { return static_cast<float>(state().time); }
    [[nodiscard]] static double timeAsDouble() { return state().time; }
    [[nodiscard]] static float unscaledTime() { return static_cast<float>(state().unscaled_time); }
    [[nodiscard]] static double unscaledTimeAsDouble() { return state().unscaled_time; }
    // Time since the program started, whatever the frame: the virtual clock when headless.
    [[nodiscard]] static float realtimeSinceStartup() {
        return static_cast<float>(state().unscaled_time);
    }
    [[nodiscard]] static float timeScale() { return static_cast<float>(state().scale); }
    // Negative values are clamped to 0.
    static void set_timeScale(float scale) { state().scale = scale < 0 ? 0.0 : scale; }
    [[nodiscard]] static std::int64_t frameCount() { return state().frame_count; }
    [[nodiscard]] static float fixedDeltaTime() { return static_cast<float>(state().fixed_delta); }
    static void set_fixedDeltaTime(float seconds) {
        state().fixed_delta = seconds > 0 ? Seconds(seconds) : 0.02;
    }
    [[nodiscard]] static float fixedTime() { return static_cast<float>(state().fixed_time); }

    // The one rule of every timed wait (routine waits, delayed destroys and calls, fixed steps,
    // stepping a number of seconds): a wait of T ends on the first frame whose elapsed time
    // reaches T, within this fraction of that frame's length. The clocks are sums of doubles and
    // lengths arrive as floats, so an exact compare would end a wait a frame late.
    static constexpr double kFrameTolerance = 1e-3;
    [[nodiscard]] static bool Reached(double now, double due, double frame_delta) {
        return now + kFrameTolerance * frame_delta >= due;
    }
    // A length given as a float, as the decimal it was written as (0.1f is 0.1, not
    // 0.100000001490116), so that sums of it meet the clocks.
    [[nodiscard]] static double Seconds(float seconds) {
        char text[32];
        const auto printed = std::to_chars(text, text + sizeof text, seconds);
        double value = seconds;
        if (printed.ec == std::errc{}) std::from_chars(text, printed.ptr, value);
        return value;
    }
    // Fixed steps one frame may run; a frame further behind (a huge time scale or frame time)
    // drops the rest of its fixed-step time, with one warning per run.
    static constexpr int kMaxFixedStepsPerFrame = 100;

    struct State {
        double delta = 0, unscaled_delta = 0, time = 0, unscaled_time = 0, scale = 1;
        double fixed_delta = 0.02, fixed_time = 0;
        std::int64_t frame_count = 0;
        std::int64_t fixed_steps = 0;
    };
    // For the frame loop.
    static State& state() {
        static State s;
        return s;
    }
};

}  // namespace engine
