#include "scenes/splash_movie.h"

#include "core/brumo_settings.h"
#include "engine/core/math.h"
#include "engine/core/startup.h"
#include "sdk/movie.h"

namespace {

// The shared body of both copies. When both run at start-up the second finds the movie already
// playing and does not start it over, so the player sees it once.
void PlayConfiguredSplash() {
    const std::string& path = Brumo::BrumoSettings::settings().splash_video_path;
    if (path.empty()) return;
    if (const sdk::movie::MoviePlayback* running = sdk::movie::Movie::current();
        running != nullptr && running->path == path) {
        return;
    }
    sdk::movie::Movie::PlayFullScreen(path, engine::Color::white(),
                                      sdk::movie::MovieControlMode::Hidden,
                                      sdk::movie::MovieScalingMode::AspectFill);
}

}  // namespace

namespace Brumo {

void SplashMovie::Play() { PlayConfiguredSplash(); }

void RegisterSplashMovieInitialisers() {
    engine::Startup::Register(engine::StartupPhase::BeforeFirstScene, "Brumo.SplashMovie.Play",
                              &SplashMovie::Play);
    engine::Startup::Register(engine::StartupPhase::BeforeFirstScene, "SplashMovie.Play",
                              &game::SplashMovie::Play);
}

}  // namespace Brumo

namespace game {

void SplashMovie::Play() { PlayConfiguredSplash(); }

}  // namespace game
