#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace sim {

// What the player may touch while a full-screen movie plays.
enum class MovieControlMode { Full, Minimal, CancelOnInput, Hidden };

// How the picture meets the screen: `AspectFill` keeps the aspect and crops what overflows,
// `AspectFit` keeps it and letterboxes on the background colour, `Fill` stretches.
enum class MovieScalingMode { None, AspectFit, AspectFill, Fill };

enum class MovieResult {
    Finished,   // played to its end
    Cancelled,  // stopped early (Stop, or a newer movie took the screen)
    Failed,     // the file could not be opened
};

// One full-screen playback as it was asked for.
struct MoviePlayback {
    std::string path;       // as given
    std::string full_path;  // resolved: absolute, or under the streaming-assets folder
    engine::Color background = engine::Color::black();
    MovieControlMode controls = MovieControlMode::Full;
    MovieScalingMode scaling = MovieScalingMode::AspectFit;
    double duration = 0;                // seconds of unscaled time
    double started_at = 0;              // unscaled clock at the start
    std::optional<MovieResult> result;  // empty while it plays
};

// Full-screen movie playback. Headless there is no picture: a playback lasts the movie's
// duration on the unscaled clock and then reports completion. The duration comes from a sidecar
// text file next to the movie, "<file>.duration", holding seconds as a decimal number; without
// one the playback lasts kDefaultDurationSeconds. A missing movie file fails at once (logged).
// The game keeps running underneath, as with an overlay. Main thread only; reset between tests.
class Movie {
public:
    Movie() = delete;

    static constexpr double kDefaultDurationSeconds = 3.0;

    using Completed = std::function<void(const MoviePlayback&)>;

    // Starts playing `path` full screen; a playback still running is cancelled first. Relative
    // paths are resolved against the application's streaming-assets folder. `on_completed`
    // (optional) is called once, on the main thread, when the playback ends for any reason;
    // a failure to open the file reports Failed before this returns. Returns whether the
    // movie started.
    static bool PlayFullScreen(const std::string& path, engine::Color background,
                               MovieControlMode controls, MovieScalingMode scaling,
                               Completed on_completed = {});
    // Ends the running playback (Cancelled). Nothing when none plays.
    static void Stop();

    [[nodiscard]] static bool IsPlaying();
    // The running playback, or null.
    [[nodiscard]] static const MoviePlayback* current();
    // Every playback since the last reset, oldest first, with its result once it has ended.
    [[nodiscard]] static const std::vector<MoviePlayback>& history();

    // The sidecar's duration for a resolved movie path; empty when there is no readable
    // sidecar (a malformed one is logged).
    [[nodiscard]] static std::optional<double> ReadSidecarDuration(const std::string& full_path);
};

}  // namespace sim
