#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/ui_layout.h"

namespace engine {

// How an immediate-mode control looks: its text and, unless `drawBackground` is off, a filled
// rectangle behind it.
struct GUIStyle {
    int fontSize = 14;  // pixels; 0 or less takes 14
    TextAnchor alignment = TextAnchor::MiddleCenter;
    Color textColor = Color::white();
    Color background{0.25f, 0.25f, 0.25f, 0.8f};
    bool drawBackground = true;
    bool wordWrap = false;
    bool richText = true;

    // The look of buttons, labels (no background, upper left) and boxes.
    [[nodiscard]] static GUIStyle button();
    [[nodiscard]] static GUIStyle label();
    [[nodiscard]] static GUIStyle box();
};

// One thing the back end draws for the immediate-mode pass, in GUI pixels (origin top left, y
// down). `clip` is the visible part (the whole screen outside scroll views).
struct GuiDrawCommand {
    enum class Kind { Box, Label, Button, Toggle, Slider };
    Kind kind = Kind::Box;
    Rect rect;
    Rect clip;
    std::string text;
    GUIStyle style;
    bool on = false;  // a toggle's state
    float value = 0;  // a slider's position within 0..1
};

// A control of the last pass that takes the pointer, for tools that press controls by label:
// its visible rectangle in screen pixels (origin bottom left, as Input's taps).
struct GuiControl {
    GuiDrawCommand::Kind kind = GuiDrawCommand::Kind::Button;
    std::string label;
    Rect screenRect;
    bool on = false;
};

// A component that draws with GUI: it implements OnGUI and registers while enabled.
class IOnGUI {
public:
    virtual ~IOnGUI() = default;
    virtual void OnGUI() = 0;
};

// The immediate-mode interface of the test overlay: controls are drawn and hit-tested by the call
// that makes them, once a frame, in the pass that runs after the late ticks and layout.
//
// Input: each tap of the frame is a click of the first control (in call order) whose visible
// rectangle holds it; a tap that ends a drag (the pointer pressed and moved more than
// kDragThreshold pixels) clicks nothing. A press (Input's pointer) that lands on a slider or a
// scroll view holds it until the release: the slider follows the pointer, the scroll view moves
// with it. Drag(rect) follows a press that began in `rect`.
//
// Rectangles are GUI pixels (origin top left). Controls may only be made during the pass (from
// OnGUI); outside it they log an error and answer their neutral value. Main thread only; the
// registrations and the last pass are cleared by the static reset.
class GUI {
public:
    GUI() = delete;

    static constexpr float kDragThreshold = 10;

    static void Label(Rect position, std::string_view text);
    static void Label(Rect position, std::string_view text, const GUIStyle& style);
    static void Box(Rect position, std::string_view text);
    static void Box(Rect position, std::string_view text, const GUIStyle& style);
    // True on the frame it is clicked.
    static bool Button(Rect position, std::string_view text);
    static bool Button(Rect position, std::string_view text, const GUIStyle& style);
    // The new state: switched on the frame it is clicked.
    static bool Toggle(Rect position, bool value, std::string_view text);
    static bool Toggle(Rect position, bool value, std::string_view text, const GUIStyle& style);
    // The new value within [min, max]: where a tap or the held pointer is along the track.
    static float HorizontalSlider(Rect position, float value, float min, float max);

    // A view of `view` (content rectangle, relative to the scroll origin) through `position`.
    // Answers the scroll offset, clamped to the content, after this frame's pointer movement.
    // Controls until EndScrollView are placed relative to the content and clipped to `position`.
    static Vector2 BeginScrollView(Rect position, Vector2 scroll, Rect view);
    static void EndScrollView();

    // The movement (GUI pixels) of this frame of a press that began inside `position`; zero
    // without one. Takes nothing from other controls.
    static Vector2 Drag(Rect position);

    // Components that draw; each is called once a pass in registration order.
    static void Register(IOnGUI& drawer);
    static void Unregister(IOnGUI& drawer);

    // The pass: makes sure it runs every frame (the frame hook); harmless to call again.
    static void Install();
    // Runs one pass now (what the frame hook does).
    static void RunPass();
    [[nodiscard]] static bool inPass();

    // What the last pass drew, in order, and its controls that take the pointer.
    [[nodiscard]] static const std::vector<GuiDrawCommand>& drawList();
    [[nodiscard]] static const std::vector<GuiControl>& controls();
    // The first control of the last pass with exactly this label, or null.
    [[nodiscard]] static const GuiControl* FindControl(std::string_view label);

    // Screen pixels (origin bottom left) to GUI pixels and back.
    [[nodiscard]] static Vector2 ScreenToGUIPoint(Vector2 screen);
    [[nodiscard]] static Rect GUIToScreenRect(Rect gui);
};

}  // namespace engine
