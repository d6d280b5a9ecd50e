#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "headless/headless.h"

namespace brumo_app {

// The automation script: one command a line, one answer each, so that testers and tests can
// drive a running build from outside. Answers begin with "ok" or "error"; an answer of several
// lines says its line count first ("ok 3" and three more lines). `#` starts a comment; blank
// lines and comments answer nothing. Main thread only.
class Automation {
public:
    Automation(engine::headless::HeadlessBackend& backend,
               std::shared_ptr<engine::CaptureSink> log);

    // Runs one line; returns the answer without a trailing newline, or "" for a comment.
    std::string Execute(std::string_view line);
    // True after `quit` or `app quit`.
    [[nodiscard]] bool finished() const { return finished_; }

private:
    engine::headless::HeadlessBackend& backend_;
    std::shared_ptr<engine::CaptureSink> log_;
    bool finished_ = false;
};

}  // namespace brumo_app
