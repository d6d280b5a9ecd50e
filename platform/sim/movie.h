#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sdk/movie.h"

namespace sim {

// Simulated full-screen movie playback. Headless there is no picture: a playback lasts the
// movie's duration on the unscaled clock and then reports completion. The duration comes from a
// sidecar text file next to the movie, "<file>.duration", holding seconds as a decimal number;
// without one the playback lasts kDefaultDurationSeconds. A missing movie file fails at once
// (logged). The game keeps running underneath, as with an overlay. The entry points are those
// of sdk::movie::Movie; this class adds what tests and tools read. Main thread only; reset
// between tests.
class Movie : public sdk::movie::Movie {
public:
    Movie() = delete;

    static constexpr double kDefaultDurationSeconds = 3.0;

    // Every playback since the last reset, oldest first, with its result once it has ended.
    [[nodiscard]] static const std::vector<sdk::movie::MoviePlayback>& history();

    // The sidecar's duration for a resolved movie path; empty when there is no readable
    // sidecar (a malformed one is logged).
    [[nodiscard]] static std::optional<double> ReadSidecarDuration(const std::string& full_path);
};

namespace movie {
// Makes the simulation the movie player of this process: in use now and after every static
// reset. Main thread.
void Install();
}  // namespace movie

}  // namespace sim
