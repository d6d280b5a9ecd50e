#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/math.h"

// Full-screen movie playback as the framework sees it. Which implementation answers is
// installed where the program is assembled (Movie::Install). Main thread only.
namespace sdk::movie {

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

using Completed = std::function<void(const MoviePlayback&)>;

// What an implementation provides behind the Movie entry points.
class Player {
public:
    virtual ~Player() = default;

    virtual bool PlayFullScreen(const std::string& path, engine::Color background,
                                MovieControlMode controls, MovieScalingMode scaling,
                                Completed on_completed) = 0;
    virtual void Stop() = 0;
    [[nodiscard]] virtual bool IsPlaying() = 0;
    [[nodiscard]] virtual const MoviePlayback* current() = 0;
};

// The movie player's static entry points, forwarded to the installed Player. Without one (none
// installed, no default) each logs one error per static reset; a playback fails at once.
class Movie {
public:
    Movie() = delete;

    using Completed = movie::Completed;

    // Uses `player` until the next static reset (null: none until then).
    static void Install(std::shared_ptr<Player> player);
    // The player in use when none is installed, for the rest of the process.
    static void SetDefault(std::shared_ptr<Player> player);
    [[nodiscard]] static Player* player();

    // Starts playing `path` full screen; a playback still running is cancelled first. Relative
    // paths are resolved against the application's streaming-assets folder. `on_completed`
    // (optional) is called once, on the main thread, when the playback ends for any reason;
    // a failure to open the file reports Failed before this returns. A callback that throws is
    // logged. Returns whether the movie started.
    static bool PlayFullScreen(const std::string& path, engine::Color background,
                               MovieControlMode controls, MovieScalingMode scaling,
                               Completed on_completed = {});
    // Ends the running playback (Cancelled). Nothing when none plays.
    static void Stop();

    [[nodiscard]] static bool IsPlaying();
    // The running playback, or null.
    [[nodiscard]] static const MoviePlayback* current();
};

}  // namespace sdk::movie
