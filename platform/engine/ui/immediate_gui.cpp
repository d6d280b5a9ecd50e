// The immediate-mode pass.
// [state]     what lives between passes and what one pass sees
// [controls]  labels, boxes, buttons, toggles, sliders, scroll views, drag
// [pass]      registration and the frame hook

#include "engine/ui/immediate_gui.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [state]

namespace {

// Runs an immediate-mode GUI in which each control call does its own hit test, records its drawing
// and answers at once. RunPass copies the frame's pointer input into one shared GuiState,
// converted to GUI pixels, then calls the registered drawers. Their control calls take an id from
// a counter, place themselves in the innermost clip frame and compete for taps and the press, so
// earlier calls win. The finished lists are then published for readers outside the pass. A hold is
// remembered by id alone, so while the pointer is down the drawers must make the same calls in the
// same order.
struct ClipFrame {
    Rect clip;       // visible area, GUI pixels
    Vector2 offset;  // added to the rectangles of the controls inside
};

// A tap stays in the list once taken; the flag is what keeps a second control from answering it.
struct Tap {
    Vector2 point;
    bool used = false;
};

struct GuiState {
    std::vector<IOnGUI*> drawers;
    // The control holding the press (its id within the pass), or -1.
    int hot_id = -1;
    // Kept apart from hot_id because a Drag area does not claim the press: several of them can
    // follow one press while a slider or scroll view holds it.
    std::set<int> drag_ids;  // Drag calls whose press began inside them
    Vector2 press_start;
    Vector2 last_pointer;
    // Stays set until the next press, so a pointer that wanders off and returns to its start still
    // counts as having dragged.
    bool drag_exceeded = false;
    std::vector<GuiDrawCommand> last_draw;
    std::vector<GuiControl> last_controls;

    // One pass.
    bool in_pass = false;
    // Restarts at 0 each pass. Labels and boxes use up ids too, so drawing one more label ahead of
    // a held slider shifts the slider's id.
    int next_id = 0;
    std::vector<Tap> taps;
    bool pressed = false, held = false, released = false, down_used = false;
    Vector2 pointer, delta;
    std::vector<ClipFrame> clips;
    std::vector<GuiDrawCommand> draw;
    std::vector<GuiControl> controls;
};

// The reset replaces the contents, not the object, so references to the state stay valid, but the
// registered drawers are dropped with everything else.
GuiState& TheGui() {
    static GuiState state;
    static const bool kReset =
        StaticReset::Register(StaticReset::Layer::EngineUi, [] { TheGui() = GuiState{}; });
    (void)kReset;
    return state;
}

Rect ClipIntersect(Rect a, Rect b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Rect ScreenRect() {
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

bool CheckPass(const char* what) {
    if (TheGui().in_pass) return true;
    Log::Error(std::string("GUI.") + what + " was called outside the GUI pass (OnGUI)");
    return false;
}

// A control's rectangle on the GUI screen and its visible part.
struct Placed {
    // Drawing and the slider's track use the full rectangle; hit tests use the visible part, so a
    // control half scrolled away keeps its scale but answers only where it shows.
    Rect rect;
    Rect visible;
};

// Needs at least one clip frame. RunPass pushes the full-screen one before any drawer runs, which
// is why the controls check for the pass first.
Placed Place(Rect position) {
    GuiState& s = TheGui();
    const ClipFrame& frame = s.clips.back();
    const Rect rect{position.x + frame.offset.x, position.y + frame.offset.y, position.width,
                    position.height};
    return {rect, ClipIntersect(rect, frame.clip)};
}

bool Holds(const Rect& visible, Vector2 p) {
    return visible.width > 0 && visible.height > 0 && visible.Contains(p);
}

// The first unused tap inside the visible rectangle, marked used; false when there is none.
bool TakeTap(const Rect& visible, Vector2* where = nullptr) {
    for (Tap& tap : TheGui().taps) {
        if (tap.used || !Holds(visible, tap.point)) continue;
        tap.used = true;
        if (where != nullptr) *where = tap.point;
        return true;
    }
    return false;
}

// Takes the press of this frame when it landed inside; the control then holds it.
bool TakePress(const Rect& visible, int id) {
    // A press goes to one control at most: down_used blocks later callers in the same pass, and
    // hot_id carries the hold into the following frames.
    GuiState& s = TheGui();
    if (!s.pressed || s.down_used || !Holds(visible, s.pointer)) return false;
    s.down_used = true;
    s.hot_id = id;
    return true;
}

// The text and style are copied, since the command outlives the call that passed them. It is
// recorded even when fully clipped, unlike the entry RecordControl makes.
void Record(GuiDrawCommand::Kind kind, const Placed& placed, std::string_view text,
            const GUIStyle& style, bool on = false, float value = 0) {
    GuiState& s = TheGui();
    s.draw.push_back({kind, placed.rect, s.clips.back().clip, std::string(text), style, on, value});
}

void RecordControl(GuiDrawCommand::Kind kind, const Placed& placed, std::string_view text,
                   bool on = false) {
    // A control scrolled out of view is left out, so FindControl cannot return something that has
    // no point to press.
    if (placed.visible.width <= 0 || placed.visible.height <= 0) return;
    TheGui().controls.push_back(
        {kind, std::string(text), GUI::GUIToScreenRect(placed.visible), on});
}

}  // namespace

// The member defaults of GUIStyle are the button look. Labels, boxes and sliders also start from
// them, so changing a default reaches all of these.
GUIStyle GUIStyle::button() { return GUIStyle{}; }

GUIStyle GUIStyle::label() {
    GUIStyle style;
    style.alignment = TextAnchor::UpperLeft;
    style.drawBackground = false;
    style.wordWrap = true;
    return style;
}

GUIStyle GUIStyle::box() {
    GUIStyle style;
    style.alignment = TextAnchor::UpperCenter;
    style.background = {0.1f, 0.1f, 0.1f, 0.6f};
    return style;
}

// ---------------------------------------------------------------------------------------------
// [controls]

void GUI::Label(Rect position, std::string_view text) { Label(position, text, GUIStyle::label()); }

void GUI::Label(Rect position, std::string_view text, const GUIStyle& style) {
    if (!CheckPass("Label")) return;
    ++TheGui().next_id;
    Record(GuiDrawCommand::Kind::Label, Place(position), text, style);
}

void GUI::Box(Rect position, std::string_view text) { Box(position, text, GUIStyle::box()); }

void GUI::Box(Rect position, std::string_view text, const GUIStyle& style) {
    if (!CheckPass("Box")) return;
    ++TheGui().next_id;
    Record(GuiDrawCommand::Kind::Box, Place(position), text, style);
}

bool GUI::Button(Rect position, std::string_view text) {
    return Button(position, text, GUIStyle::button());
}

bool GUI::Button(Rect position, std::string_view text, const GUIStyle& style) {
    if (!CheckPass("Button")) return false;
    const int id = TheGui().next_id++;
    const Placed placed = Place(position);
    (void)TakePress(placed.visible, id);  // so that the press does not reach what lies below
    // The click comes from a tap, not from the press taken above. RunPass has already marked the
    // taps used when the release ended a drag.
    const bool clicked = TakeTap(placed.visible);
    Record(GuiDrawCommand::Kind::Button, placed, text, style);
    RecordControl(GuiDrawCommand::Kind::Button, placed, text);
    return clicked;
}

bool GUI::Toggle(Rect position, bool value, std::string_view text) {
    return Toggle(position, value, text, GUIStyle::button());
}

bool GUI::Toggle(Rect position, bool value, std::string_view text, const GUIStyle& style) {
    if (!CheckPass("Toggle")) return value;
    const int id = TheGui().next_id++;
    const Placed placed = Place(position);
    (void)TakePress(placed.visible, id);
    // The flip happens before recording, so the draw command and the control entry already show
    // the new state on the frame of the click.
    if (TakeTap(placed.visible)) value = !value;
    Record(GuiDrawCommand::Kind::Toggle, placed, text, style, value);
    RecordControl(GuiDrawCommand::Kind::Toggle, placed, text, value);
    return value;
}

float GUI::HorizontalSlider(Rect position, float value, float min, float max) {
    if (!CheckPass("HorizontalSlider")) return value;
    GuiState& s = TheGui();
    const int id = s.next_id++;
    const Placed placed = Place(position);
    // Maps a pointer x to a value. With the track at x 100, width 200 and a range of 0 to 10, x
    // 150 gives t = 0.25 and the value 2.5. Points beyond either end clamp to it, so a held slider
    // can be dragged past its track; a track without width gives min.
    const auto at = [&](float x) {
        if (placed.rect.width <= 0) return min;
        const float t = std::clamp((x - placed.rect.x) / placed.rect.width, 0.0f, 1.0f);
        return min + t * (max - min);
    };
    (void)TakePress(placed.visible, id);
    Vector2 tap;
    // The release frame is included so that the last pointer position still counts. The other
    // branch serves a tap that arrives while this slider does not hold the press.
    if (s.hot_id == id && (s.held || s.released)) {
        value = at(s.pointer.x);
        (void)TakeTap(placed.visible);  // the tap that ends this press lands where it already is
    } else if (TakeTap(placed.visible, &tap)) {
        value = at(tap.x);
    }
    const float range = max - min;
    // An empty range would divide by zero, so the handle is drawn at the start instead.
    const float t = range != 0 ? std::clamp((value - min) / range, 0.0f, 1.0f) : 0.0f;
    Record(GuiDrawCommand::Kind::Slider, placed, {}, GUIStyle::button(), false, t);
    RecordControl(GuiDrawCommand::Kind::Slider, placed, {});
    return value;
}

namespace {
// Open scroll views: their id and visible area, for EndScrollView.
struct OpenScroll {
    int id;
    Rect visible;
};
// Parallel to the clip stack, which has one extra entry at the bottom for the whole screen;
// BeginScrollView and EndScrollView must push and pop both together.
std::vector<OpenScroll>& OpenScrolls() {
    static std::vector<OpenScroll> open;
    return open;
}
}  // namespace

Vector2 GUI::BeginScrollView(Rect position, Vector2 scroll, Rect view) {
    if (!CheckPass("BeginScrollView")) return scroll;
    GuiState& s = TheGui();
    const int id = s.next_id++;
    const Placed placed = Place(position);
    // The hold was taken by EndScrollView in an earlier pass. Subtracting makes the content follow
    // the pointer: a move up by 5 is a delta.y of -5 and raises scroll.y by 5.
    if (s.hot_id == id && (s.held || s.released)) {
        scroll.x -= s.delta.x;
        scroll.y -= s.delta.y;
    }
    // The furthest offset is what does not fit: content 500 high in a view 200 high scrolls from 0
    // to 300. Content smaller than the view stays at 0.
    scroll.x = std::clamp(scroll.x, 0.0f, std::max(0.0f, view.width - position.width));
    scroll.y = std::clamp(scroll.y, 0.0f, std::max(0.0f, view.height - position.height));
    Record(GuiDrawCommand::Kind::Box, placed, {}, [] {
        GUIStyle style = GUIStyle::box();
        style.drawBackground = false;
        return style;
    }());
    // The clip is already cut to the enclosing one, so a nested view cannot show outside its
    // parent. For a view at y 100 scrolled by 30, with view.y 0, a control at y 50 lands at 120.
    s.clips.push_back(
        {placed.visible, {placed.rect.x - scroll.x + view.x, placed.rect.y - scroll.y + view.y}});
    OpenScrolls().push_back({id, placed.visible});
    return scroll;
}

void GUI::EndScrollView() {
    if (!CheckPass("EndScrollView")) return;
    GuiState& s = TheGui();
    // The bottom clip frame covers the screen and must stay, because Place reads the top of the
    // stack without checking.
    if (OpenScrolls().empty() || s.clips.size() <= 1) {
        Log::Error("GUI.EndScrollView without a BeginScrollView");
        return;
    }
    const OpenScroll open = OpenScrolls().back();
    OpenScrolls().pop_back();
    s.clips.pop_back();
    // What no control inside took moves the view.
    (void)TakePress(open.visible, open.id);
}

Vector2 GUI::Drag(Rect position) {
    if (!CheckPass("Drag")) return {};
    GuiState& s = TheGui();
    const int id = s.next_id++;
    const Placed placed = Place(position);
    // Neither checks nor sets down_used, so a press on a button inside the area starts the drag as
    // well.
    if (s.pressed && Holds(placed.visible, s.pointer)) s.drag_ids.insert(id);
    if (s.drag_ids.count(id) != 0 && (s.held || s.released)) return s.delta;
    return {};
}

// ---------------------------------------------------------------------------------------------
// [pass]

void GUI::Register(IOnGUI& drawer) {
    Install();
    // The list holds plain pointers, so a drawer must unregister before it is destroyed.
    // Registering twice keeps the first position and does not draw twice.
    auto& list = TheGui().drawers;
    if (std::find(list.begin(), list.end(), &drawer) == list.end()) list.push_back(&drawer);
}

void GUI::Unregister(IOnGUI& drawer) {
    auto& list = TheGui().drawers;
    list.erase(std::remove(list.begin(), list.end(), &drawer), list.end());
}

namespace {
// Initialising this constant hooks the pass as a side effect; the comma operator drops the call's
// result and yields true.
const bool kGuiHooked = (World::RegisterSystem(FramePhase::AfterLateUpdate, &GUI::RunPass), true);
}  // namespace

void GUI::Install() {
    (void)kGuiHooked;
    World::RegisterSystem(FramePhase::AfterLateUpdate, &GUI::RunPass);
}

bool GUI::inPass() { return TheGui().in_pass; }

void GUI::RunPass() {
    GuiState& s = TheGui();
    // A drawer that calls RunPass from its OnGUI gets no nested pass, which would wipe the lists
    // being built.
    if (s.in_pass) return;
    s.taps.clear();
    for (const Vector2& tap : Input::pointerTaps()) s.taps.push_back({ScreenToGUIPoint(tap)});
    s.pressed = Input::GetMouseButtonDown(0);
    s.held = Input::GetMouseButton(0);
    s.released = Input::GetMouseButtonUp(0);
    s.pointer = ScreenToGUIPoint(Input::mousePosition());
    // No movement on the press frame: if the pointer was last seen at x 400 and the new press
    // lands at 50, the jump of -350 must not scroll or drag anything.
    s.delta = (s.held || s.released) && !s.pressed
                  ? Vector2{s.pointer.x - s.last_pointer.x, s.pointer.y - s.last_pointer.y}
                  : Vector2{};
    s.last_pointer = s.pointer;
    s.down_used = false;
    if (s.pressed) {
        s.press_start = s.pointer;
        s.drag_exceeded = false;
        s.hot_id = -1;
        s.drag_ids.clear();
    }
    if (s.held || s.released) {
        const float dx = s.pointer.x - s.press_start.x, dy = s.pointer.y - s.press_start.y;
        // The distance must exceed the threshold of 10: a move of 6 and 8 is exactly 10 and still
        // a click, while 6 and 9 is about 10.8 and a drag.
        if (std::sqrt(dx * dx + dy * dy) > kDragThreshold) s.drag_exceeded = true;
    }
    // A release that ends a drag is no click.
    if (s.released && s.drag_exceeded)
        for (Tap& tap : s.taps) tap.used = true;

    s.next_id = 0;
    s.draw.clear();
    s.controls.clear();
    s.clips.assign(1, ClipFrame{ScreenRect(), {}});
    OpenScrolls().clear();
    s.in_pass = true;
    // Iterates over a copy because OnGUI may register or unregister drawers, which would
    // invalidate iterators. One added during the pass first draws in the next.
    const std::vector<IOnGUI*> drawers = s.drawers;
    for (IOnGUI* drawer : drawers) {
        // One that an earlier drawer unregistered is gone.
        if (std::find(s.drawers.begin(), s.drawers.end(), drawer) == s.drawers.end()) continue;
        const std::size_t depth = s.clips.size();
        Guarded("OnGUI", [drawer] { drawer->OnGUI(); });
        // A drawer that threw inside a scroll view leaves it open; close it for the next.
        s.clips.resize(std::max<std::size_t>(1, std::min(depth, s.clips.size())));
        OpenScrolls().resize(std::min(OpenScrolls().size(), depth - 1));
    }
    s.in_pass = false;
    // Cleared after the drawers ran, so sliders, scroll views and drags still see their hold on
    // the release frame. Testing held as well ends a hold whose release was not reported.
    if (s.released || !s.held) {
        s.hot_id = -1;
        s.drag_ids.clear();
    }
    // Until this point readers see the previous pass, even from inside OnGUI. The swap discards
    // the old entries, so a pointer from FindControl must not be kept across passes.
    s.last_draw = std::move(s.draw);
    s.last_controls = std::move(s.controls);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    s.draw.clear();
    s.controls.clear();
}

const std::vector<GuiDrawCommand>& GUI::drawList() { return TheGui().last_draw; }
const std::vector<GuiControl>& GUI::controls() { return TheGui().last_controls; }

const GuiControl* GUI::FindControl(std::string_view label) {
    for (const GuiControl& control : TheGui().last_controls)
        if (control.label == label) return &control;
    return nullptr;
}

Vector2 GUI::ScreenToGUIPoint(Vector2 screen) {
    return {screen.x, static_cast<float>(Screen::height()) - screen.y};
}

// The flip turns the bottom edge into the origin, hence yMax: on a screen 1080 high, a rectangle
// at y 20 with height 30 gets the screen y 1030.
Rect GUI::GUIToScreenRect(Rect gui) {
    return {gui.x, static_cast<float>(Screen::height()) - gui.yMax(), gui.width, gui.height};
}

}  // namespace engine
