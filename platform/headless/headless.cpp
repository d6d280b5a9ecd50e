/*
 * Drives the engine by hand, with no window: the caller steps frames and raises application
 * events. Every stepping call comes down to StepFrame, which advances the shared World by one
 * fixed frame time and then presents. That frame time is held twice, in options_ for stepping and
 * in the seams for the host clock, so both copies must change together. The setters write straight
 * into the engine's static state, which outlives this object.
 */
#include "headless/headless.h"

#include <cmath>
#include <limits>

#include "engine/core/time.h"
#include "engine/core/world.h"

namespace engine::headless {

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options{}) {}

HeadlessBackend::HeadlessBackend(Options options) : options_(options) {
    // Corrected before the seams receive it, so both copies start equal.
    if (options_.frame_seconds <= 0) options_.frame_seconds = 1.0 / 60.0;
    Screen::SetSize(options_.screen_width, options_.screen_height);
    seams_.set_frameSeconds(options_.frame_seconds);
    replaced_ = backend::Install(seams_.seams());
}

HeadlessBackend::~HeadlessBackend() {
    // The host is a member of this object, so a different address means other seams were installed
    // since, and those stay.
    if (backend::Installed().host == seams_.seams().host) backend::Install(replaced_);
}

bool HeadlessBackend::SetFrameSeconds(double seconds) {
    // Written as a negation so that NaN is refused too.
    if (!(seconds > 0)) return false;
    options_.frame_seconds = seconds;
    seams_.set_frameSeconds(seconds);
    return true;
}

void HeadlessBackend::StepFrame() {
    World::Get().Step(options_.frame_seconds);
    seams_.Present();
}

void HeadlessBackend::StepFrames(std::int64_t count) {
    // A quit requested during a frame lets that frame finish and stops the next one.
    for (std::int64_t i = 0; i < count && !Application::quitRequested(); ++i) StepFrame();
}

// Rounds up to whole frames: 0.05 s at 0.02 s a frame is 2.5, so 3 are asked for. Subtracting the
// tolerance keeps a quotient that rounding left just above a whole number from costing an extra
// frame.
std::int64_t HeadlessBackend::StepSeconds(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
    // The rule of timed waits: the first frame whose elapsed time reaches `seconds` is the last.
    const double count = std::ceil(seconds / options_.frame_seconds - Time::kFrameTolerance);
    // Beyond what an int64 holds the conversion would be undefined; callers bound their steps.
    const auto frames = count < 9.0e18 ? static_cast<std::int64_t>(count)
                                       : std::numeric_limits<std::int64_t>::max();
    StepFrames(frames);
    return frames;
}

void HeadlessBackend::Pause(bool paused) {
    // Set before the event goes out, so a component that reads the state in its handler sees the
    // new value.
    Application::state().paused = paused;
    World::Get().SendApplicationPause(paused);
}

void HeadlessBackend::Focus(bool focused) {
    Application::state().focused = focused;
    World::Get().SendApplicationFocus(focused);
}

void HeadlessBackend::Quit() {
    World::Get().SendApplicationQuit();
    Application::Quit();
}

void HeadlessBackend::SetScreenSize(int width, int height) { Screen::SetSize(width, height); }
void HeadlessBackend::SetSafeArea(Rect area) { Screen::SetSafeArea(area); }
void HeadlessBackend::SetReachability(NetworkReachability r) {
    Application::state().reachability = r;
}
void HeadlessBackend::SetPlatform(RuntimePlatform p) { Application::state().platform = p; }
void HeadlessBackend::SetSystemLanguage(std::string l) {
    Application::state().system_language = std::move(l);
}
void HeadlessBackend::SetDevelopmentBuild(bool d) { Application::state().development_build = d; }
void HeadlessBackend::SetIdentifier(std::string id) {
    Application::state().identifier = std::move(id);
}
void HeadlessBackend::SetPersistentDataPath(std::string p) {
    Application::state().persistent_data_path = std::move(p);
}

void HeadlessBackend::SetDeviceUniqueIdentifier(std::string id) {
    SystemInfo::SetDeviceUniqueIdentifier(std::move(id));
}

}  // namespace engine::headless
