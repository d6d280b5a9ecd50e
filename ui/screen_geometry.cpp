/*
 * Turns an orthographic camera into a world rectangle (centre plus half extents) and uses it to
 * place objects, and turns the safe area in pixels into world points or UI anchors. The alignment
 * components read the camera afresh whenever they apply, then hand it to static calculations that
 * take their input as parameters and handle a null camera. The safe-area container instead polls
 * from Update and rewrites its anchors when the area differs from the last one it saw. The aspect
 * correction works on its own: it picks an entry from a ratio table and rescales the camera's
 * orthographicSize in Awake.
 */
#include "ui/screen_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/input/device.h"

namespace Brumo {

// ---- GetScreen
// -----------------------------------------------------------------------------------

namespace {

// Centre and half extents in world units. The zero defaults are what ViewOf returns for a null
// camera, so edge calculations then give 0 instead of failing.
struct View {
    float x = 0, y = 0, half_w = 0, half_h = 0;
};

// orthographicSize is half the visible height, and the aspect turns it into half the width: size 5
// at aspect 2 gives half_h 5 and half_w 10, a view 20 by 10. The camera's rotation is not taken
// into account.
View ViewOf(const engine::Camera* camera) {
    if (camera == nullptr) return {};
    const engine::Vector3 p = camera->transform().position();
    return {p.x, p.y, camera->orthographicSize * camera->aspect(), camera->orthographicSize};
}

}  // namespace

// Gives null only when there is no main camera and the list is empty, so callers must either check
// the result or pass it through ViewOf.
engine::Camera* GetScreen::FindCamera() {
    if (engine::Camera* main = engine::Camera::main()) return main;
    const std::vector<engine::Camera*> cameras = engine::Camera::allCameras();
    for (engine::Camera* camera : cameras) {
        if (camera->gameObject().name() == "Main Camera") return camera;
    }
    return cameras.empty() ? nullptr : cameras.front();
}

// Each edge getter searches for the camera again and caches nothing, so the value follows a moved
// or replaced camera, at the cost of one lookup per call.
float GetScreen::left() {
    const View v = ViewOf(FindCamera());
    return v.x - v.half_w;
}
float GetScreen::right() {
    const View v = ViewOf(FindCamera());
    return v.x + v.half_w;
}
float GetScreen::bottom() {
    const View v = ViewOf(FindCamera());
    return v.y - v.half_h;
}
float GetScreen::top() {
    const View v = ViewOf(FindCamera());
    return v.y + v.half_h;
}
float GetScreen::width() { return 2 * ViewOf(FindCamera()).half_w; }
float GetScreen::height() { return 2 * ViewOf(FindCamera()).half_h; }

// Works on the camera passed in and does not fall back to FindCamera. The z is the camera's own,
// not that of any object in view.
engine::Vector3 GetScreen::MinWorld(const engine::Camera* camera) {
    const View v = ViewOf(camera);
    const float z = camera != nullptr ? camera->transform().position().z : 0;
    return {v.x - v.half_w, v.y - v.half_h, z};
}

engine::Vector3 GetScreen::MaxWorld(const engine::Camera* camera) {
    const View v = ViewOf(camera);
    const float z = camera != nullptr ? camera->transform().position().z : 0;
    return {v.x + v.half_w, v.y + v.half_h, z};
}

// Without a camera the result is the zero vector, which a caller cannot tell from a real
// conversion that lands on the origin.
engine::Vector3 GetScreen::ScreenToWorldPoint(engine::Vector3 point) {
    const engine::Camera* camera = FindCamera();
    return camera != nullptr ? camera->ScreenToWorldPoint(point) : engine::Vector3{};
}

engine::Vector2 GetScreen::WorldToScreenPoint(engine::Vector3 point) {
    const engine::Camera* camera = FindCamera();
    if (camera == nullptr) return {};
    const engine::Vector3 screen = camera->WorldToScreenPoint(point);
    return {screen.x, screen.y};
}

// ---- Alignment
// -----------------------------------------------------------------------------------

void Alignment::Awake() {
    // Awake and Start test the same flag in opposite senses, so the alignment is applied once as
    // long as awakeApply keeps its value between the two calls.
    if (awakeApply) SetAlignment();
}

void Alignment::Start() {
    if (!awakeApply) SetAlignment();
}

void Alignment::SetAlignment() {
    // The relative flag overrides hAlign and vAlign without changing them, and the offsets are
    // then read as fractions instead of world units.
    const hAlignment h = relative ? hAlignment::centerRelative : hAlign;
    const vAlignment v = relative ? vAlignment::centerRelative : vAlign;
    transform().set_position(
        CalculatePosition(transform().position(), GetScreen::FindCamera(), h, v, xOffset, yOffset));
}

// Starts from the current position, so z and an axis set to none stay as they were. Offsets are
// added, so an inset from the right or top edge must be negative. With view.x 2 and half_w 8,
// right with offset -1 gives 10 - 1 = 9, and centerRelative with 0.5 gives 2 + 8 * 0.5 = 6.
engine::Vector3 Alignment::CalculatePosition(engine::Vector3 current, const engine::Camera* camera,
                                             hAlignment horizontal, vAlignment vertical,
                                             float xOffset_, float yOffset_) {
    const View view = ViewOf(camera);
    const float left = view.x - view.half_w, right = view.x + view.half_w;
    const float bottom = view.y - view.half_h, top = view.y + view.half_h;
    engine::Vector3 p = current;
    switch (horizontal) {
        case hAlignment::left:
            p.x = left + xOffset_;
            break;
        case hAlignment::center:
            p.x = view.x + xOffset_;
            break;
        case hAlignment::right:
            p.x = right + xOffset_;
            break;
        case hAlignment::centerRelative:
            p.x = view.x + std::fabs(right - view.x) * xOffset_;
            break;
        case hAlignment::none:
            break;
    }
    switch (vertical) {
        case vAlignment::top:
            p.y = top + yOffset_;
            break;
        case vAlignment::center:
            p.y = view.y + yOffset_;
            break;
        case vAlignment::bottom:
            p.y = bottom + yOffset_;
            break;
        case vAlignment::centerRelative:
            p.y = view.y + std::fabs(top - view.y) * yOffset_;
            break;
        case vAlignment::none:
            break;
    }
    return p;
}

// The inverse of CalculatePosition for the same camera and alignment: feeding the result back
// gives the same x and y. With view.x 2 and half_w 8, x = 6 under centerRelative gives (6 - 2) / 8
// = 0.5. An axis set to none keeps the offset's initial value.
engine::Vector2 Alignment::CalculateOffsetForPosition(engine::Vector3 position,
                                                      const engine::Camera* camera,
                                                      hAlignment horizontal, vAlignment vertical) {
    const View view = ViewOf(camera);
    const float left = view.x - view.half_w, right = view.x + view.half_w;
    const float bottom = view.y - view.half_h, top = view.y + view.half_h;
    engine::Vector2 offset;
    switch (horizontal) {
        case hAlignment::left:
            offset.x = position.x - left;
            break;
        case hAlignment::center:
            offset.x = position.x - view.x;
            break;
        case hAlignment::right:
            offset.x = position.x - right;
            break;
        case hAlignment::centerRelative: {
            const float half = std::fabs(right - view.x);
            // An empty view has no half extent to divide by, so the fraction becomes 0 and the
            // position cannot be recovered from it.
            offset.x = half != 0 ? (position.x - view.x) / half : 0;
            break;
        }
        case hAlignment::none:
            break;
    }
    switch (vertical) {
        case vAlignment::top:
            offset.y = position.y - top;
            break;
        case vAlignment::center:
            offset.y = position.y - view.y;
            break;
        case vAlignment::bottom:
            offset.y = position.y - bottom;
            break;
        case vAlignment::centerRelative: {
            const float half = std::fabs(top - view.y);
            offset.y = half != 0 ? (position.y - view.y) / half : 0;
            break;
        }
        case vAlignment::none:
            break;
    }
    return offset;
}

void Alignment::GetRelativePosition() {
    const engine::Vector2 offset =
        CalculateOffsetForPosition(transform().position(), GetScreen::FindCamera(), hAlign, vAlign);
    xOffset = offset.x;
    yOffset = offset.y;
    hAlign = hAlignment::centerRelative;
    vAlign = vAlignment::centerRelative;
}

namespace Utility {

// ---- SafeAreaAlignment
// ---------------------------------------------------------------------------

void SafeAreaAlignment::Awake() {
    if (awakeApply) SetAlignment();
}

void SafeAreaAlignment::Start() {
    if (!awakeApply) SetAlignment();
}

void SafeAreaAlignment::SetAlignment() {
    transform().set_position(CalculatePosition(transform().position(), GetScreen::FindCamera(),
                                               hAlign, vAlign, xOffset, yOffset, relativeSafeArea));
}

// Takes the edges from the safe area's pixel corners, converted through the camera. If 1000 pixels
// show world x from -10 to 10 and the area starts at pixel 50, min.x is -9, and left with offset 1
// gives -8. Only x and y of the converted points are used; z comes from the current position.
engine::Vector3 SafeAreaAlignment::CalculatePosition(engine::Vector3 current,
                                                     const engine::Camera* camera,
                                                     hAlignment horizontal, vAlignment vertical,
                                                     float xOffset_, float yOffset_,
                                                     bool relativeSafeArea_) {
    engine::Vector3 min, max, centre;
    if (relativeSafeArea_ && camera != nullptr) {
        const engine::Rect area = engine::Screen::safeArea();
        min = camera->ScreenToWorldPoint({area.x, area.y, 0});
        max = camera->ScreenToWorldPoint({area.xMax(), area.yMax(), 0});
        const engine::Vector2 c = area.center();
        centre = camera->ScreenToWorldPoint({c.x, c.y, 0});
    } else {
        // Also reached when the safe area is wanted but there is no camera to convert it; the
        // edges and the centre are then all 0.
        min = GetScreen::MinWorld(camera);
        max = GetScreen::MaxWorld(camera);
        const View view = ViewOf(camera);
        centre = {view.x, view.y, 0};
    }
    engine::Vector3 p = current;
    switch (horizontal) {
        case hAlignment::left:
            p.x = min.x + xOffset_;
            break;
        case hAlignment::center:
            p.x = centre.x + xOffset_;
            break;
        case hAlignment::right:
            p.x = max.x + xOffset_;
            break;
        case hAlignment::none:
            break;
    }
    switch (vertical) {
        case vAlignment::top:
            p.y = max.y + yOffset_;
            break;
        case vAlignment::center:
            p.y = centre.y + yOffset_;
            break;
        case vAlignment::bottom:
            p.y = min.y + yOffset_;
            break;
        case vAlignment::none:
            break;
    }
    return p;
}

// Inverts CalculatePosition as called with relativeSafeArea_ false. The casts rely on both pairs
// of enums using the same values, so renumbering one means renumbering the other.
engine::Vector2 SafeAreaAlignment::CalculateOffsetForPosition(engine::Vector3 position,
                                                              const engine::Camera* camera,
                                                              hAlignment horizontal,
                                                              vAlignment vertical) {
    // Against the camera view, as Alignment does; its members share the numbering.
    return Alignment::CalculateOffsetForPosition(position, camera,
                                                 static_cast<Alignment::hAlignment>(horizontal),
                                                 static_cast<Alignment::vAlignment>(vertical));
}

// ---- SafeAreaContainer
// ---------------------------------------------------------------------------

engine::Rect SafeAreaContainer::SafeArea() { return engine::Screen::safeArea(); }

namespace {

// fx and fy are fractions across the safe area, 0 at its left or bottom and 1 at its right or top.
// With area.x 50 and width 900, fx 0.5 gives pixel 500, which is then converted to world units.
engine::Vector3 SafeAreaPoint(float fx, float fy) {
    const engine::Camera* camera = GetScreen::FindCamera();
    if (camera == nullptr) return {};
    const engine::Rect area = engine::Screen::safeArea();
    return camera->ScreenToWorldPoint({area.x + area.width * fx, area.y + area.height * fy, 0});
}

}  // namespace

engine::Vector3 SafeAreaContainer::MinSafeAreaWorld() { return SafeAreaPoint(0, 0); }
engine::Vector3 SafeAreaContainer::MaxSafeAreaWorld() { return SafeAreaPoint(1, 1); }
engine::Vector3 SafeAreaContainer::CenterSafeAreaWorld() { return SafeAreaPoint(0.5f, 0.5f); }

void SafeAreaContainer::Awake() {
    container = gameObject().rectTransform();
    if (!container) {
        engine::Log::Error("Cannot apply safe area - no RectTransform found on " +
                           gameObject().name());
        // Update still runs after this, but the static Refresh returns at once on a null
        // rectangle.
        return;
    }
    Refresh();
}

void SafeAreaContainer::Update() { Refresh(); }

// Compares only the area, so a later change of ignoreX or ignoreY shows up when the area next
// changes. The area can be recorded before it is applied because the static overload schedules its
// own retry when the screen has no size yet.
void SafeAreaContainer::Refresh() {
    const engine::Rect area = engine::Screen::safeArea();
    if (area == lastSafeArea) return;
    lastSafeArea = area;
    Refresh(area, container.get(), ignoreX, ignoreY);
}

// Reads the safe area at the moment of the call, which is why the delayed retry goes through this
// overload.
void SafeAreaContainer::Refresh(engine::RectTransform* rect, bool IgnoreX, bool IgnoreY) {
    Refresh(engine::Screen::safeArea(), rect, IgnoreX, IgnoreY);
}

// Anchors are fractions of the screen, so pixels are divided by its size. On a screen 2000 high,
// an area with y 100 and height 1800 gives anchors 0.05 and 0.95 on y.
void SafeAreaContainer::Refresh(engine::Rect safe_area, engine::RectTransform* rect, bool IgnoreX,
                                bool IgnoreY) {
    if (rect == nullptr) return;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    // An ignored axis is widened to the whole screen, which makes its anchors 0 and 1.
    if (IgnoreX) {
        safe_area.x = 0;
        safe_area.width = w;
    }
    if (IgnoreY) {
        safe_area.y = 0;
        safe_area.height = h;
    }
    // Must come before the divisions below, which would otherwise divide by zero. The retry lands
    // here again while the screen has no size, so it repeats frame by frame until it has one or
    // the target is null.
    if (w < 1 || h < 1) {
        NextFrameCall::Add([target = engine::Ref<engine::RectTransform>(rect), IgnoreX, IgnoreY] {
            Refresh(target.get(), IgnoreX, IgnoreY);
        });
        return;
    }
    rect->anchorMin = {safe_area.x / w, safe_area.y / h};
    rect->anchorMax = {(safe_area.x + safe_area.width) / w, (safe_area.y + safe_area.height) / h};
}

}  // namespace Utility

// ---- SmartAspectRatio
// ----------------------------------------------------------------------------

float SmartAspectRatio::SizeForAspect(float size, float aspect, float fraction,
                                      float defaultAspect) {
    // The divisor moves from defaultAspect at fraction 0 to aspect at fraction 2. With size 5,
    // defaultAspect 1.6 and aspect 2, fraction 0 keeps 5, fraction 1 gives 8 / 1.8 = 4.44 and
    // fraction 2 gives 8 / 2 = 4, which keeps the visible width of the design.
    return size * defaultAspect / ((defaultAspect - aspect) * (1 - fraction / 2) + aspect);
}

const SmartAspectRatio::Aspect* SmartAspectRatio::FindAspect(const std::vector<Aspect>& list,
                                                             float screen_ratio) {
    // In the engine's float arithmetic: the ratio in hundredths rounded half to even (the default
    // rounding mode), compared with each entry's ratio truncated to whole hundredths, so that
    // 17:10 stays 1.70.
    const float rounded = std::nearbyint(screen_ratio * 100.0f) / 100.0f;
    // The first entry not above the screen ratio wins, so the list must run from the widest ratio
    // to the narrowest. With the default list 16:9 rounds to 1.78, passes over 2.16, 2.05 and 2.00
    // and stops at 1.77; a ratio of 1.25 is below the last entry, 1.33, and gives null. The
    // returned pointer points into the list and lives no longer than its elements.
    for (const Aspect& entry : list) {
        // Skips entries that would divide by zero or give a negative ratio.
        if (entry.y <= 0 || entry.x < 0) continue;
        const float truncated = static_cast<float>((entry.x * 100) / entry.y) / 100.0f;
        if (truncated <= rounded || engine::Mathf::Approximately(truncated, rounded)) return &entry;
    }
    return nullptr;
}

void SmartAspectRatio::Awake() {
    const int w = engine::Screen::width();
    const int h = engine::Screen::height();
    const int long_side = std::max(w, h), short_side = std::min(w, h);
    if (short_side >= 1 && defaultAspectX > 0 && defaultAspectY > 0) {
        const float a = static_cast<float>(long_side) / static_cast<float>(short_side);
        // The design ratio is turned to match the screen, because it is combined with the camera's
        // aspect below, while a stays long side over short side for the table. With the 16:9
        // default, a portrait screen gets b = 0.5625.
        const float b =
            w > h ? static_cast<float>(defaultAspectX) / static_cast<float>(defaultAspectY)
                  : static_cast<float>(defaultAspectY) / static_cast<float>(defaultAspectX);
        if (engine::Mathf::Approximately(a, b)) return;
        const Aspect* entry = FindAspect(aspects, a);
        engine::Camera* camera = GetComponent<engine::Camera>();
        if (entry != nullptr && entry->type != 0 && camera != nullptr) {
            const float aspect = camera->aspect();
            // The same formula as SizeForAspect, with b as the default aspect, so the two must
            // change together. On a 1080 by 2160 screen with camera aspect 0.5, the 18:9 entry has
            // type 1: the divisor is 0.5 + 0.5 * 0.0625 = 0.53125 and size 5 becomes about 5.29.
            camera->orthographicSize =
                b * camera->orthographicSize / (aspect + (1 - entry->type / 2) * (b - aspect));
        }
    }
    engine::Destroy(this);
}

}  // namespace Brumo
