#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/math.h"

// The seams a back end implements: what the engine needs from the machine it runs on. The
// headless back end (virtual clock, null renderer, silent output, settable device) and the window
// back end each implement them and install themselves; the engine calls the installed ones where
// it needs them and falls back to its own behaviour where a seam is not installed. Main thread
// only, except AudioOutput::Submit's data hand-off, which the implementation makes safe for its
// own device thread.
namespace engine::backend {

// The clock frames are stepped by and the outside events that reach the application. The back
// end's frame driver asks it for each frame's time and delivers what happened outside (focus,
// pause, quit, screen size, pointer, keys, typed text) before the frame runs.
class AppHost {
public:
    virtual ~AppHost() = default;
    // Unscaled seconds the next frame covers: a fixed step headless, the real clock (capped, so
    // a stall does not fast-forward the game) in a window.
    [[nodiscard]] virtual double NextFrameSeconds() = 0;
    // Delivers the events that arrived since the last call into the engine (application pause
    // and focus, quit, screen size, pointer taps, keys, typed text).
    virtual void PollEvents() = 0;
};

// What the engine's Screen reports: the drawable area in pixels.
struct ScreenMetrics {
    int width = 0;
    int height = 0;
    Rect safe_area;
    float dpi = 0;
};

// The device's screen. The back end reads it when it starts and after every size change, and
// sets the engine's Screen from it.
class Display {
public:
    virtual ~Display() = default;
    [[nodiscard]] virtual ScreenMetrics Metrics() const = 0;
};

// Draws what the engine holds (root canvases in sorting order, the objects the main camera
// sees) once a frame has run. Layout and hit-testing stay the engine's: the renderer only reads.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Present() = 0;
};

// Glyph measures of the fonts texts are drawn with, so that best fit and layout agree with what
// is drawn. Fonts are named as the engine names them ("Arial" for the built-in font); a font
// the back end does not know answers with a negative value and the engine's own model is used.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    // Advance of one code point, in units of the font size.
    [[nodiscard]] virtual float Advance(std::string_view font, char32_t code_point) const = 0;
    // Distance between two baselines, in units of the font size.
    [[nodiscard]] virtual float LineHeight(std::string_view font) const = 0;
};

// Where the mixed sound goes: interleaved float samples in -1..1.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    [[nodiscard]] virtual int SampleRate() const = 0;
    [[nodiscard]] virtual int Channels() const = 0;
    // Queues samples for playback: whole sample frames of Channels() samples each.
    virtual void Submit(std::span<const float> interleaved) = 0;
};

// Typed characters, as the platform composed them (layout, shift and input methods applied), not
// polled keys.
class TextInput {
public:
    virtual ~TextInput() = default;
    // Appends the UTF-8 text typed since the last call to `out`.
    virtual void TakeTypedText(std::string& out) = 0;
    // Whether a text field wants typing (a window back end starts or stops platform text input).
    virtual void SetActive(bool active) = 0;
};

// The installed seams; a null one is not installed.
struct Seams {
    AppHost* host = nullptr;
    Display* display = nullptr;
    Renderer* renderer = nullptr;
    FontMetrics* fonts = nullptr;
    AudioOutput* audio = nullptr;
    TextInput* text = nullptr;
};

namespace detail {
inline Seams& InstalledSeams() {
    static Seams seams;
    return seams;
}
}  // namespace detail

// The one place a back end is installed. The seams must outlive their installation: a back end
// puts back what it replaced before it goes. Returns what was installed before.
inline Seams Install(const Seams& seams) {
    const Seams before = detail::InstalledSeams();
    detail::InstalledSeams() = seams;
    return before;
}
[[nodiscard]] inline const Seams& Installed() { return detail::InstalledSeams(); }

}  // namespace engine::backend
