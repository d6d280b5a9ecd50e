/*
 * Plays movies without a picture, by keeping a record for each request and letting the engine's
 * unscaled clock decide when it ends. A request goes through SimPlayer to Play, which cancels what
 * is running, resolves the path and appends to the history; Tick then checks the elapsed time at
 * the start of each frame. Natural ends, stops and replacements go through Finish, while a file
 * that cannot be opened is reported by Play itself. All of it shares one State, which a static
 * reset replaces.
 */
#include "sim/movie.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"

namespace sim {

using sdk::movie::MovieControlMode;
using sdk::movie::MoviePlayback;
using sdk::movie::MovieResult;
using sdk::movie::MovieScalingMode;

namespace {

// While playing is true, history is not empty and its last entry is the running one; Finish, Tick
// and current() rely on this when they call back().
struct State {
    std::vector<MoviePlayback> history;
    bool playing = false;  // the last entry of history is running
    sdk::movie::Completed on_completed;
};

State& S() {
    static State s;
    // Registered once, on first use. A reset drops a running playback and its callback without
    // calling it.
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { s = State{}; });
    (void)registered;
    return s;
}

void Report(const sdk::movie::Completed& callback, const MoviePlayback& playback) {
    if (callback) engine::Guarded("a movie completion callback", [&] { callback(playback); });
}

// Ends the running playback with `result` and reports it. The state is settled before the
// callback runs, so the callback may start another movie.
void Finish(MovieResult result) {
    State& s = S();
    if (!s.playing) return;
    s.playing = false;
    s.history.back().result = result;
    // Copied because the callback may start another movie, and the push_back in Play can
    // reallocate history and leave a reference dangling.
    const MoviePlayback ended = s.history.back();
    const sdk::movie::Completed callback = std::exchange(s.on_completed, nullptr);
    Report(callback, ended);
}

void Tick() {
    State& s = S();
    if (!s.playing) return;
    const MoviePlayback& running = s.history.back();
    // With a start at 10.0 and a duration of 3.0, the playback ends on the first frame whose clock
    // reads 13.0 or more.
    if (engine::Time::unscaledTimeAsDouble() - running.started_at >= running.duration) {
        Finish(MovieResult::Finished);
    }
}

void EnsureHooked() {
    // The hook holds no state, so one registration serves the whole process.
    static const bool hooked = [] {
        engine::World::RegisterSystem(engine::FramePhase::BeginFrame, &Tick);
        return true;
    }();
    (void)hooked;
}

// Works on the text of the path alone: with base "/data", "a/../b.mp4" becomes "/data/b.mp4". With
// an empty base a relative path stays relative.
std::string Resolve(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    if (p.is_absolute()) return p.lexically_normal().string();
    const std::string& base = engine::Application::streamingAssetsPath();
    return (base.empty() ? p : fs::path(base) / p).lexically_normal().string();
}

bool Play(const std::string& path, engine::Color background, MovieControlMode controls,
          MovieScalingMode scaling, sdk::movie::Completed on_completed) {
    EnsureHooked();
    // Runs before the new file is checked, so even a request that then fails ends the current
    // movie.
    Finish(MovieResult::Cancelled);
    State& s = S();
    MoviePlayback playback;
    playback.path = path;
    playback.full_path = Resolve(path);
    playback.background = background;
    playback.controls = controls;
    playback.scaling = scaling;
    playback.started_at = engine::Time::unscaledTimeAsDouble();

    std::error_code ec;
    // The overload with ec gives false on a file system error instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(playback.full_path, ec)) {
        engine::Log::Error("Movie: cannot open '" + playback.full_path + "'.");
        playback.result = MovieResult::Failed;
        s.history.push_back(playback);
        // The callback runs before Play returns false, and playing stays unset, so Tick never sees
        // this entry.
        Report(on_completed, playback);
        return false;
    }
    playback.duration =
        Movie::ReadSidecarDuration(playback.full_path).value_or(Movie::kDefaultDurationSeconds);
    s.history.push_back(std::move(playback));
    s.playing = true;
    s.on_completed = std::move(on_completed);
    engine::Log::Info(fmt::format("Movie: playing {} for {:g} s", s.history.back().full_path,
                                  s.history.back().duration));
    // A movie of no length ends at once rather than a frame later.
    if (s.history.back().duration <= 0) Finish(MovieResult::Finished);
    return true;
}

class SimPlayer final : public sdk::movie::Player {
public:
    bool PlayFullScreen(const std::string& path, engine::Color background,
                        MovieControlMode controls, MovieScalingMode scaling,
                        sdk::movie::Completed on_completed) override {
        return Play(path, background, controls, scaling, std::move(on_completed));
    }
    void Stop() override { Finish(MovieResult::Cancelled); }
    bool IsPlaying() override { return S().playing; }
    const MoviePlayback* current() override {
        State& s = S();
        // Points into history, so a later playback or a reset can invalidate it.
        return s.playing ? &s.history.back() : nullptr;
    }
};

}  // namespace

std::optional<double> Movie::ReadSidecarDuration(const std::string& full_path) {
    std::ifstream in(full_path + ".duration");
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream parse(text.str());
    double seconds = 0;
    std::string rest;
    // The whole text must be one number: "2.5" with a newline passes, "2.5 s" fails because rest
    // gets "s". Zero is accepted and ends the movie inside Play.
    if (!(parse >> seconds) || (parse >> rest) || !std::isfinite(seconds) || seconds < 0) {
        engine::Log::Warning("Movie: unreadable duration in " + full_path +
                             ".duration; playing for the default duration.");
        return std::nullopt;
    }
    return seconds;
}

const std::vector<MoviePlayback>& Movie::history() { return S().history; }

namespace movie {
void Install() {
    static const auto player = std::make_shared<SimPlayer>();
    sdk::movie::Movie::SetDefault(player);
    sdk::movie::Movie::Install(player);
}
}  // namespace movie

}  // namespace sim
