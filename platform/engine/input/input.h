#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// Keys the games and the automation read. The Android back button arrives as Escape.
enum class KeyCode {
    None,
    Escape,
    Return,
    Space,
    Backspace,
    Tab,
    Delete,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Home,
    End,
    PageUp,
    PageDown,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Menu,
};

// The enumerator's name ("Escape", "Alpha1"); empty for a value outside the enumeration.
[[nodiscard]] std::string_view KeyCodeName(KeyCode key);
// Reads an enumerator name, ignoring case ("escape", "SPACE", "f5"). False, and `key`
// untouched, for anything else (empty text, surrounding spaces, unknown names).
[[nodiscard]] bool ParseKeyCode(std::string_view name, KeyCode& key);

// Keys and pointer taps, as seen by the current frame.
//
// Back ends (and tools) inject from any thread; injections queue under a lock and are applied at
// the start of the next frame, in the order they were made. Each change of one key is visible
// for at least one frame: a key that went down and up between two frames is down on the first of
// them and up on the next, never lost. Taps are visible on exactly one frame.
//
// The queries are main thread only. A key pressed while already held gives no second
// GetKeyDown (so a one-frame press of a held key only releases it); a release of a key that is
// not held is ignored. Reset (StaticReset) clears everything, queued injections included.
class Input {
public:
    // Makes sure the frame hook is registered. The program calls it once at start-up; calling
    // it again is harmless. Main thread only.
    static void Install();

    // True on the frame the key went down.
    [[nodiscard]] static bool GetKeyDown(KeyCode key);
    // True while the key is held, including the frame it went down.
    [[nodiscard]] static bool GetKey(KeyCode key);
    // True on the frame the key went up.
    [[nodiscard]] static bool GetKeyUp(KeyCode key);
    // True if any key went down this frame.
    [[nodiscard]] static bool anyKeyDown();

    // The taps, in screen pixels (origin bottom left), that arrived for this frame, in order.
    [[nodiscard]] static const std::vector<Vector2>& pointerTaps();
    // The characters typed this frame (UTF-8), as the back end's text input composed them; empty
    // when nothing was typed or the back end has no text input.
    [[nodiscard]] static const std::string& inputString();

    // The pointer (mouse or one finger; button 0 only): held from the frame it went down to the
    // frame it went up, following the same one-change-per-frame rule as keys, so a press and
    // release between two frames is down on the first and up on the next. Moves apply at once
    // and in order. mousePosition is where the pointer last was (screen pixels, origin bottom
    // left). Taps are separate: they do not press the pointer.
    [[nodiscard]] static bool GetMouseButtonDown(int button);
    [[nodiscard]] static bool GetMouseButton(int button);
    [[nodiscard]] static bool GetMouseButtonUp(int button);
    [[nodiscard]] static Vector2 mousePosition();

    // For back ends; any thread. None and values outside the enumeration (and taps at a
    // non-finite position) are logged as a warning and ignored.
    static void InjectKeyDown(KeyCode key);
    static void InjectKeyUp(KeyCode key);
    // Down on the next frame, up on the frame after: a press lasting one frame.
    static void InjectKeyPress(KeyCode key);
    static void InjectTap(Vector2 screen_pixels);
    // The pointer pressed, moved and released at a screen point; non-finite points are logged
    // as a warning and ignored.
    static void InjectPointerDown(Vector2 screen_pixels);
    static void InjectPointerMove(Vector2 screen_pixels);
    static void InjectPointerUp(Vector2 screen_pixels);

    Input() = delete;
};

}  // namespace engine
