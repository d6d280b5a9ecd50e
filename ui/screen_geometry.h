#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/camera.h"

// Geometry of a 2-D game seen through an orthographic camera: the visible world rectangle, objects
// pinned to the view's edges or to the device's safe area, a UI rectangle kept inside the safe
// area, and a one-shot zoom correction for unusual screen proportions. Main thread only. Without
// a camera the view is an empty rectangle at the origin.

namespace Brumo {

// The visible world rectangle of the main camera (see FindCamera) and point conversions.
class GetScreen {
public:
    GetScreen() = delete;
    // The main camera; else the first camera named "Main Camera"; else the first camera; or null.
    [[nodiscard]] static engine::Camera* FindCamera();
    [[nodiscard]] static float left();
    [[nodiscard]] static float right();
    [[nodiscard]] static float bottom();
    [[nodiscard]] static float top();
    [[nodiscard]] static float width();
    [[nodiscard]] static float height();
    [[nodiscard]] static engine::Vector3 MinWorld(const engine::Camera* camera);
    [[nodiscard]] static engine::Vector3 MaxWorld(const engine::Camera* camera);
    [[nodiscard]] static engine::Vector3 ScreenToWorldPoint(engine::Vector3 point);
    [[nodiscard]] static engine::Vector2 WorldToScreenPoint(engine::Vector3 point);
};

// Pins its object to an edge, the centre or a relative position of the camera view, when created
// (awakeApply) or when started.
class Alignment : public engine::Component {
public:
    enum class vAlignment { none = 0, top = 1, center = 2, bottom = 3, centerRelative = 4 };
    enum class hAlignment { none = 0, left = 1, center = 2, right = 3, centerRelative = 4 };

    bool awakeApply = true;
    bool relative = false;  // deprecated: both axes centerRelative
    vAlignment vAlign = vAlignment::none;
    hAlignment hAlign = hAlignment::none;
    // World units; for centerRelative a fraction of the view's half-width / half-height.
    float xOffset = 0;
    float yOffset = 0;

    void SetAlignment();
    [[nodiscard]] static engine::Vector3 CalculatePosition(engine::Vector3 current,
                                                           const engine::Camera* camera,
                                                           hAlignment horizontal,
                                                           vAlignment vertical, float xOffset_,
                                                           float yOffset_);
    [[nodiscard]] static engine::Vector2 CalculateOffsetForPosition(engine::Vector3 position,
                                                                    const engine::Camera* camera,
                                                                    hAlignment horizontal,
                                                                    vAlignment vertical);
    // Deprecated: keeps the current position as relative offsets.
    void GetRelativePosition();

protected:
    void Awake() override;
    void Start() override;
};

namespace Utility {

// Pins its object like Alignment, against the screen's safe area converted to world points
// (relativeSafeArea) or the whole view.
class SafeAreaAlignment : public engine::Component {
public:
    enum class vAlignment { none = 0, top = 1, center = 2, bottom = 3 };
    enum class hAlignment { none = 0, left = 1, center = 2, right = 3 };

    bool awakeApply = true;
    bool relativeSafeArea = true;
    vAlignment vAlign = vAlignment::none;
    hAlignment hAlign = hAlignment::none;
    float xOffset = 0;
    float yOffset = 0;

    void SetAlignment();
    [[nodiscard]] static engine::Vector3 CalculatePosition(engine::Vector3 current,
                                                           const engine::Camera* camera,
                                                           hAlignment horizontal,
                                                           vAlignment vertical, float xOffset_,
                                                           float yOffset_, bool relativeSafeArea_);
    [[nodiscard]] static engine::Vector2 CalculateOffsetForPosition(engine::Vector3 position,
                                                                    const engine::Camera* camera,
                                                                    hAlignment horizontal,
                                                                    vAlignment vertical);

protected:
    void Awake() override;
    void Start() override;
};

// Keeps its rectangle's anchors on the screen's safe area, following every change.
class SafeAreaContainer : public engine::Component {
public:
    bool ignoreX = false;
    bool ignoreY = false;
    engine::Ref<engine::RectTransform> container;
    engine::Rect lastSafeArea{};

    void Refresh();
    static void Refresh(engine::RectTransform* rect, bool IgnoreX, bool IgnoreY);
    // A screen without a whole pixel is not ready: the refresh is retried on the next frame, with
    // the safe area of that moment.
    static void Refresh(engine::Rect safe_area, engine::RectTransform* rect, bool IgnoreX,
                        bool IgnoreY);

    [[nodiscard]] static engine::Rect SafeArea();
    [[nodiscard]] static engine::Vector3 MinSafeAreaWorld();
    [[nodiscard]] static engine::Vector3 MaxSafeAreaWorld();
    [[nodiscard]] static engine::Vector3 CenterSafeAreaWorld();
    [[nodiscard]] static float left() { return MinSafeAreaWorld().x; }
    [[nodiscard]] static float bottom() { return MinSafeAreaWorld().y; }
    [[nodiscard]] static float right() { return MaxSafeAreaWorld().x; }
    [[nodiscard]] static float top() { return MaxSafeAreaWorld().y; }

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace Utility

// On a camera object: once, when created, zooms the camera for screens whose proportions differ
// from the design proportions, then removes itself.
class SmartAspectRatio : public engine::Component {
public:
    struct Aspect {
        int x = 0;  // long side first
        int y = 0;
        float type = 0;  // fraction of compensation: 0 none, 1 half, 2 full
    };
    int defaultAspectX = 16;
    int defaultAspectY = 9;
    std::vector<Aspect> aspects = DefaultAspects();

    // The list a new component starts with, in the order it is scanned.
    [[nodiscard]] static std::vector<Aspect> DefaultAspects() {
        return {{13, 6, 1},  {37, 18, 1}, {18, 9, 1}, {16, 9, 0},
                {17, 10, 2}, {16, 10, 2}, {3, 2, 1},  {4, 3, 1}};
    }

    [[nodiscard]] static float SizeForAspect(float size, float aspect, float fraction,
                                             float defaultAspect);
    // The entry of `list` chosen for a screen ratio (long side / short side), or null when none
    // matches.
    [[nodiscard]] static const Aspect* FindAspect(const std::vector<Aspect>& list,
                                                  float screen_ratio);

protected:
    void Awake() override;
};

}  // namespace Brumo
