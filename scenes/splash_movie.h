#pragma once

namespace Brumo {

// The start-up splash movie, the framework's copy. Play() is a before-first-scene initialiser:
// when the settings' splash_video_path is set, it plays that movie full screen on white, with
// hidden controls, filling the screen while keeping its aspect. Main thread only.
class SplashMovie {
public:
    SplashMovie() = delete;
    static void Play();
};

// Registers both copies (the framework's and the game's) as before-first-scene initialisers.
// The movie plays once even so: the second copy finds it playing and leaves it be.
void RegisterSplashMovieInitialisers();

}  // namespace Brumo

namespace game {

// The game's copy of the splash movie initialiser, with the same body as the framework's.
class SplashMovie {
public:
    SplashMovie() = delete;
    static void Play();
};

}  // namespace game
