#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Canvas;
class Graphic;

// One graphic under a screen point, as the event system's raycast finds it. Handles, so a result
// kept past the frame reads as null once its object is gone.
struct RaycastResult {
    Ref<GameObject> gameObject;  // the object of the graphic that was hit
    Ref<Graphic> graphic;
    Ref<Canvas> canvas;    // the graphic's own (nearest) canvas
    int sortingOrder = 0;  // the order of the canvas that sorts it (own, or the one it belongs to)
    int depth = 0;         // draw order over all canvases: higher is drawn later
    Vector2 screenPosition;
};

// What a pointer handler is told about a tap.
struct PointerEventData {
    Vector2 position;                   // screen pixels, origin bottom left
    RaycastResult pointerPressRaycast;  // the topmost graphic under the tap
    Ref<GameObject> pointerPress;  // the object that took the press (its down or click handler)
};

// Pointer handler interfaces, implemented by components next to Component (multiple
// inheritance). The event system calls only handlers on active and enabled components.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& data) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& data) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& data) = 0;
};

// Turns pointer taps into handler calls on UI objects. Each frame the current event system takes
// the frame's taps from Input and, for each, raycasts the enabled canvases that have a
// GraphicRaycaster and delivers down, up and click to the topmost graphic's handlers (the first
// handler of each kind on the object or its parents, up to its outermost canvas). The topmost
// graphic takes the tap even when nothing handles it, so a blocker image or a non-interactable
// button stops it from reaching what lies below.
//
// Only one event system is current; another one enabled meanwhile logs a warning and waits,
// becoming current when the first is disabled or destroyed. Main thread only. A handler that
// throws is logged; the tap goes on to the next handler.
class EventSystem : public Component {
public:
    // The live, enabled event system that processes taps, or null.
    [[nodiscard]] static EventSystem* current();

    // Processes one tap at a screen point now (down, up, click). Also how tools and tests drive
    // the UI without going through Input.
    void ProcessTap(Vector2 screen_position);

    // The selected object: the control a tap last pressed (the nearest selectable at or above the
    // tapped graphic; a tap elsewhere clears it), or what code selected. Null once it is gone.
    [[nodiscard]] GameObject* currentSelectedGameObject() const;
    void SetSelectedGameObject(GameObject* selected);

    // Every raycast-blocking graphic under a screen point, topmost first (graphics outside an
    // enabled Mask or RectMask2D above them are left out): canvases by sorting
    // order (highest first, later in the hierarchy first on ties), then by draw order within one
    // canvas. Lays out the canvases first, so results match the current screen size.
    [[nodiscard]] std::vector<RaycastResult> RaycastAll(Vector2 screen_position) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Ref<GameObject> selected_;
};

}  // namespace engine
