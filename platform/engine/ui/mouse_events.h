#pragma once

namespace engine {

// A component that hears the pointer pressed on a 2-D box collider of its own object, as seen
// through the main camera (or the first camera when none is tagged "MainCamera"). Each tap and
// each press of Input's pointer that lands on an active box calls OnMouseDown once on every
// active and enabled handler of that box's object; the user interface above does not hide it.
// Main thread only; called after the frame ticks.
class IMouseDownHandler {
public:
    virtual ~IMouseDownHandler() = default;
    virtual void OnMouseDown() = 0;
};

class MouseEvents {
public:
    MouseEvents() = delete;
    // Makes sure the frame hook runs; harmless to call again.
    static void Install();
    // Delivers the presses of this frame now (what the frame hook does).
    static void DeliverPresses();
};

}  // namespace engine
