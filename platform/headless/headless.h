#pragma once

#include <cstdint>
#include <string>

#include "engine/backend.h"
#include "engine/input/device.h"
#include "headless/headless_seams.h"

namespace engine::headless {

// The headless back end: a virtual clock advanced by a fixed frame time, a settable device, and
// application events raised by hand. Fully deterministic: N frames of dt always give the same
// clocks. Installs its seams (engine/backend.h) while it lives. Main thread only.
class HeadlessBackend {
public:
    struct Options {
        double frame_seconds = 1.0 / 60.0;
        int screen_width = 1920;
        int screen_height = 1080;
    };

    HeadlessBackend();
    explicit HeadlessBackend(Options options);
    // Puts back the seams it replaced, when its own are still installed.
    ~HeadlessBackend();
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    // Its seams: typed text, what was presented and submitted.
    [[nodiscard]] HeadlessSeams& seams() { return seams_; }

    [[nodiscard]] double frameSeconds() const { return options_.frame_seconds; }
    // Refuses a non-positive frame time (keeps the old one).
    bool SetFrameSeconds(double seconds);

    void StepFrame();
    void StepFrames(std::int64_t count);
    // Steps whole frames up to the first whose elapsed time reaches `seconds` (the rule of timed
    // waits, Time::Reached), so every wait of that length has ended; returns the number of frames
    // stepped. Nothing for a non-positive or non-finite length.
    std::int64_t StepSeconds(double seconds);

    // Application events, delivered at once to every active and enabled component.
    void Pause(bool paused);
    void Focus(bool focused);
    // Sends the quit notification and marks the program as quitting.
    void Quit();

    // Device settings.
    void SetScreenSize(int width, int height);
    void SetSafeArea(Rect area);
    void SetReachability(NetworkReachability reachability);
    void SetPlatform(RuntimePlatform platform);
    void SetSystemLanguage(std::string language);
    void SetDevelopmentBuild(bool development);
    void SetIdentifier(std::string identifier);
    void SetPersistentDataPath(std::string path);
    // The device identifier SystemInfo answers (empty: the one kept in the data folder).
    void SetDeviceUniqueIdentifier(std::string identifier);

private:
    Options options_;
    HeadlessSeams seams_{1.0 / 60.0};
    backend::Seams replaced_;
};

}  // namespace engine::headless
