#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "headless/headless.h"

namespace brumo_app {

class RunRecorder;

// The most frames one script command (or one of the program's --frames / --seconds runs) may
// step, so that every script ends: about 46 hours of virtual time at 60 frames a second.
inline constexpr std::int64_t kMaxStepFrames = 10'000'000;
// The shortest frame time the program accepts; 30 virtual seconds stay within kMaxStepFrames.
inline constexpr double kMinFrameSeconds = 1e-5;

// Texts in answers (a stored string, an object's text, a name) are escaped so that an answer
// stays one line: a backslash reads "\\", a line feed "\n", a carriage return "\r".
[[nodiscard]] std::string EscapeText(std::string_view text);
// The reverse, for texts in script lines (`pref set KEY string VALUE`); nullopt for another
// escape or a backslash at the end.
[[nodiscard]] std::optional<std::string> UnescapeText(std::string_view text);

// Whether a recording keeps `line` as a command to run again (see Automation::SetRecorder).
[[nodiscard]] bool IsRecordedCommand(std::string_view line);

// Writes a picture of what the engine holds as a PNG file: "" once written, else why not. A
// program that links a renderer (the desktop back end) sets it before it runs; without one the
// `screenshot FILE` command answers an error. Main thread only.
using ScreenshotWriter = std::string (*)(const std::string& file);
void SetScreenshotWriter(ScreenshotWriter writer);

// The automation script: one command a line, one answer each, so that testers and tests can
// drive a running build from outside. Answers begin with "ok" or "error"; an answer of several
// lines says its line count first ("ok 3" and three more lines). `#` starts a comment; blank
// lines and comments answer nothing; a carriage return at the end of a line is dropped. Numbers
// out of range (not finite, or more than `max_step_frames` frames for one command) are refused.
// Main thread only.
class Automation {
public:
    struct Limits {
        std::int64_t max_step_frames = kMaxStepFrames;
    };

    Automation(engine::headless::HeadlessBackend& backend,
               std::shared_ptr<engine::CaptureSink> log);
    Automation(engine::headless::HeadlessBackend& backend, std::shared_ptr<engine::CaptureSink> log,
               Limits limits);

    // Runs one line; returns the answer without a trailing newline, or "" for a comment.
    std::string Execute(std::string_view line);
    // True after `quit`, `app quit` or `app restart`.
    [[nodiscard]] bool finished() const { return finished_; }
    // True after `app restart`: the program quits and starts again on the same data, the way a
    // player closes the app and opens it again; the script goes on in the new run.
    [[nodiscard]] bool restartRequested() const { return restart_; }

    // A recorded run: the commands that change the game between frames (preferences, the
    // simulated SDKs, the wall clock, the time scale, typed text) go to the recording, to be
    // replayed as given; what the others inject reaches it as engine input.
    void SetRecorder(RunRecorder* recorder) { recorder_ = recorder; }
    // A replay runs recorded commands: `type` then types without stepping a frame (the
    // recording steps the frames).
    void SetReplaying(bool replaying) { replaying_ = replaying; }

private:
    engine::headless::HeadlessBackend& backend_;
    std::shared_ptr<engine::CaptureSink> log_;
    Limits limits_;
    bool finished_ = false;
    bool restart_ = false;
    RunRecorder* recorder_ = nullptr;
    bool replaying_ = false;
};

}  // namespace brumo_app
