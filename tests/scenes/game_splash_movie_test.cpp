/*
 * Tests the simulated full-screen movie player and the splash movie started through it, with dummy
 * files in a temporary folder. The player takes its length from a small text file beside the
 * movie, and frames are stepped until that time has passed. An outcome can be read from the
 * completion callback, from the history or from whether a movie is still current. All of that is
 * static state, so tests that need several clean runs call ResetWorld between them.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_settings.h"
#include "engine/core/startup.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "scenes/splash_movie.h"
#include "sim/movie.h"
#include "testing/frames.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;
using sdk::movie::MovieResult;
using sim::Movie;

using testing_support::Frames;
using testing_support::kFrame;

// A streaming-assets folder of its own per test, removed afterwards.
class MovieTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        dir_ = testing_support::MakeTempDir("brumo_movie");
        // Emptied first, so that files left by an interrupted run cannot pass for this test's
        // movies.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Application::state().streaming_assets_path = dir_.string();
    }
    // A clean world inside one test, still pointing at this test's folder.
    void ResetWorld() {
        engine::StaticReset::ResetAll();
        // Must follow the reset, which clears the application state along with everything else.
        // Without it the player would look for movies outside this test's folder.
        engine::Application::state().streaming_assets_path = dir_.string();
    }
    void TearDown() override {
        LogFixture::TearDown();
        fs::remove_all(dir_);
    }

    // A movie file, with a sidecar holding `sidecar` when given.
    void MakeMovie(const std::string& name, const char* sidecar = nullptr) {
        // Each stream is a temporary that closes at the end of its statement, so the file is
        // complete before anything plays it.
        std::ofstream(dir_ / name) << "not really a movie";
        // The suffix is added to the whole name, giving "intro.mp4.duration". Passing null writes
        // no sidecar but does not delete one that is already there.
        if (sidecar != nullptr) std::ofstream(dir_ / (name + ".duration")) << sidecar;
    }

    fs::path dir_;
};

struct Completions {
    std::vector<MovieResult> results;
    Movie::Completed Callback() {
        // The callback refers to this object, so it has to outlive the playback. The result is
        // read without a check because it is set by the time a completion is reported.
        return [this](const sdk::movie::MoviePlayback& p) { results.push_back(*p.result); };
    }
};

// ---- the movie layer ------------------------------------------------------------------------

TEST_F(MovieTest, PlaybackLastsTheSidecarDurationOrTheDefault) {
    // A trailing newline is accepted. A missing sidecar gives the default without a word, while
    // text that is no number and a negative length give the default with a warning.
    const struct {
        const char* sidecar;
        double duration;
        bool warned;
    } rows[] = {
        {"1.5\n", 1.5, false},
        {nullptr, Movie::kDefaultDurationSeconds, false},
        {"soon", Movie::kDefaultDurationSeconds, true},
        {"-2", Movie::kDefaultDurationSeconds, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sidecar != nullptr ? row.sidecar : "(none)");
        // The rows share one log, so a warning from an earlier row would otherwise be counted
        // again.
        log_->Clear();
        MakeMovie("intro.mp4", row.sidecar);
        // The previous row's sidecar is still in the folder and would supply 1.5 seconds instead
        // of the default.
        if (row.sidecar == nullptr) fs::remove(dir_ / "intro.mp4.duration");
        Completions done;
        ASSERT_TRUE(Movie::PlayFullScreen(
            "intro.mp4", engine::Color::white(), sdk::movie::MovieControlMode::Hidden,
            sdk::movie::MovieScalingMode::AspectFill, done.Callback()));
        ASSERT_NE(Movie::current(), nullptr);
        EXPECT_DOUBLE_EQ(Movie::current()->duration, row.duration);
        EXPECT_EQ(log_->Count(LogType::Warning, "unreadable duration"), row.warned ? 1u : 0u);
        // The loop below gives up after ten seconds, so a movie that never ends fails the checks
        // instead of hanging the run.
        const double start = engine::Time::unscaledTimeAsDouble();
        while (Movie::IsPlaying() && engine::Time::unscaledTimeAsDouble() - start < 10) Frames(1);
        const double took = engine::Time::unscaledTimeAsDouble() - start;
        EXPECT_GE(took, row.duration);
        // Playback can only end on a frame, so it may overrun its length slightly but must never
        // fall short of it.
        EXPECT_LT(took, row.duration + 2 * kFrame);
        EXPECT_EQ(done.results, std::vector<MovieResult>{MovieResult::Finished});
    }
}

TEST_F(MovieTest, PlaybackRunsOnTheUnscaledClock) {
    MakeMovie("intro.mp4", "1");
    // With game time stopped, only the unscaled clock can bring the movie to its end.
    engine::Time::set_timeScale(0);
    ASSERT_TRUE(Movie::PlayFullScreen("intro.mp4", engine::Color::black(),
                                      sdk::movie::MovieControlMode::Full,
                                      sdk::movie::MovieScalingMode::Fill));
    // Sixty frames make up the one second, and one more absorbs rounding in the summed time.
    Frames(61);
    EXPECT_FALSE(Movie::IsPlaying());
    EXPECT_EQ(Movie::history().back().result, MovieResult::Finished);
}

TEST_F(MovieTest, MissingFileFailsAtOnceAndIsLogged) {
    Completions done;
    EXPECT_FALSE(Movie::PlayFullScreen("missing.mp4", engine::Color::white(),
                                       sdk::movie::MovieControlMode::Hidden,
                                       sdk::movie::MovieScalingMode::AspectFill, done.Callback()));
    EXPECT_FALSE(Movie::IsPlaying());
    // A failed start still reports through the callback, without a frame being stepped, so a
    // caller that waits for it is not left waiting.
    EXPECT_EQ(done.results, std::vector<MovieResult>{MovieResult::Failed});
    EXPECT_TRUE(log_->Contains(LogType::Error, "missing.mp4"));
}

TEST_F(MovieTest, StopAndANewerMovieCancelTheRunningOne) {
    MakeMovie("a.mp4", "5");
    MakeMovie("b.mp4", "5");
    Completions first, second;
    Movie::PlayFullScreen("a.mp4", engine::Color::white(), sdk::movie::MovieControlMode::Hidden,
                          sdk::movie::MovieScalingMode::AspectFill, first.Callback());
    Movie::PlayFullScreen("b.mp4", engine::Color::white(), sdk::movie::MovieControlMode::Hidden,
                          sdk::movie::MovieScalingMode::AspectFill, second.Callback());
    // The older movie is reported as cancelled by the time the newer call returns, with no frame
    // in between.
    EXPECT_EQ(first.results, std::vector<MovieResult>{MovieResult::Cancelled});
    EXPECT_EQ(Movie::current()->path, "b.mp4");
    Movie::Stop();
    Movie::Stop();  // nothing playing: nothing to report
    EXPECT_EQ(second.results, std::vector<MovieResult>{MovieResult::Cancelled});
    // Two movies leave two entries: the second Stop adds none.
    EXPECT_EQ(Movie::history().size(), 2u);
}

TEST_F(MovieTest, CompletionMayStartTheNextMovie) {
    MakeMovie("a.mp4", "0.5");
    MakeMovie("b.mp4", "0.5");
    Movie::PlayFullScreen("a.mp4", engine::Color::white(), sdk::movie::MovieControlMode::Hidden,
                          sdk::movie::MovieScalingMode::AspectFill,
                          [](const sdk::movie::MoviePlayback&) {
                              // This runs inside the completion of a.mp4. The player must have let
                              // go of that movie beforehand, or clearing it afterwards would wipe
                              // out the one just started.
                              Movie::PlayFullScreen("b.mp4", engine::Color::white(),
                                                    sdk::movie::MovieControlMode::Hidden,
                                                    sdk::movie::MovieScalingMode::AspectFill);
                          });
    // Forty frames are about 0.67 seconds: past the end of a.mp4 at 0.5 but before b.mp4 ends at
    // about 1.0. The next forty pass that point too.
    Frames(40);
    ASSERT_TRUE(Movie::IsPlaying());
    EXPECT_EQ(Movie::current()->path, "b.mp4");
    Frames(40);
    EXPECT_FALSE(Movie::IsPlaying());
    ASSERT_EQ(Movie::history().size(), 2u);
    EXPECT_EQ(Movie::history()[0].result, MovieResult::Finished);
    EXPECT_EQ(Movie::history()[1].result, MovieResult::Finished);
}

// ---- SplashMovie ---------------------------------------------------------------------------

TEST_F(MovieTest, SplashPlaysOnlyWhenAPathIsSet) {
    MakeMovie("splash.mp4");
    for (const char* path : {"", "splash.mp4"}) {
        SCOPED_TRACE(path);
        ResetWorld();
        Brumo::BrumoSettings::settings().splash_video_path = path;
        // Registration comes after the reset and before the startup phase is run, since that phase
        // runs what is registered by then.
        Brumo::RegisterSplashMovieInitialisers();
        engine::Startup::Run(engine::StartupPhase::BeforeFirstScene);
        if (*path == '\0') {
            EXPECT_TRUE(Movie::history().empty());
            continue;
        }
        // Both copies ran; the player sees the movie once.
        ASSERT_EQ(Movie::history().size(), 1u);
        const sdk::movie::MoviePlayback& p = Movie::history().front();
        EXPECT_EQ(p.path, "splash.mp4");
        // The path is normalised before the comparison, so a difference in spelling alone does not
        // matter.
        EXPECT_EQ(p.full_path, (dir_ / "splash.mp4").lexically_normal().string());
        EXPECT_EQ(p.background, engine::Color::white());
        EXPECT_EQ(p.controls, sdk::movie::MovieControlMode::Hidden);
        EXPECT_EQ(p.scaling, sdk::movie::MovieScalingMode::AspectFill);
        EXPECT_TRUE(Movie::IsPlaying());
    }
}

TEST_F(MovieTest, EachSplashCopyPlaysOnItsOwn) {
    MakeMovie("splash.mp4");
    // Each copy is called directly, without the startup phase, so neither can pass on the strength
    // of the other. The reset removes the movie the first one started before the second is tried.
    for (void (*play)() : {&Brumo::SplashMovie::Play, &game::SplashMovie::Play}) {
        ResetWorld();
        Brumo::BrumoSettings::settings().splash_video_path = "splash.mp4";
        play();
        EXPECT_TRUE(Movie::IsPlaying());
    }
}

}  // namespace
