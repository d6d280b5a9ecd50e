/*
 * Sizes each root canvas to the screen and answers what graphics and controls ask of their
 * ancestors: which canvas holds them, which group settings apply, whether a point hits them.
 * Enabled canvases sit in one shared list of handles, which ForceUpdateCanvases walks twice a
 * frame to lay out the roots. A CanvasScaler on the same object sets the scale factor first,
 * because the layout divides by it. Nested canvases are not laid out here and report the scale of
 * their root. A click on a button passes the checks of its own flag and of the groups above before
 * its callbacks run.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/device.h"
#include "engine/log.h"
#include "engine/static_reset.h"
#include "engine/world.h"

// Sections: canvas registry and layout, canvas scaler, canvas group, graphics, controls.

namespace engine {

namespace {

// Declared ahead because the reset callback calls it, while its definition refers back to kReset.
std::vector<Ref<Canvas>>& EnabledCanvases();

// Components are destroyed silently by a world reset, without OnDisable, so the list holds
// handles (which then read as null) and is cleared here as well.
const bool kReset = StaticReset::Register([] { EnabledCanvases().clear(); });

std::vector<Ref<Canvas>>& EnabledCanvases() {
    // A function-local static is built on first use, so the list exists even if another unit's
    // static initialiser asks for it early.
    static std::vector<Ref<Canvas>> list;
    (void)kReset;
    return list;
}

// The first enabled component of type T on `object` that is not being destroyed.
template <typename T>
T* FirstEnabled(const GameObject& object) {
    // Tests the component's own switch, not whether its object is active; callers that need both
    // also ask isActiveAndEnabled().
    for (const auto& component : object.components()) {
        auto* typed = dynamic_cast<T*>(component.get());
        if (typed != nullptr && typed->enabled() && !typed->IsDestroying()) return typed;
    }
    return nullptr;
}

}  // namespace

// ---- [SECTION] Canvas --------------------------------------------------------------------------

float Canvas::scaleFactor() const { return rootCanvas().scale_factor_; }

void Canvas::set_scaleFactor(float value) {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with zero and negatives.
    if (!(value > 0) || !std::isfinite(value)) {
        Log::Error(fmt::format("Canvas '{}': scale factor {} is not positive; keeping {}",
                               gameObject().GetPath(), value, scale_factor_));
        return;
    }
    // Takes effect at the next layout, and an enabled CanvasScaler on this object overwrites it
    // there if it finds a usable scale.
    scale_factor_ = value;
}

const Canvas* Canvas::ParentCanvas() const {
    // Starts at the parent, so a canvas never finds itself. Ancestors whose canvas is disabled are
    // passed over, which can make a nested canvas a root for as long as that lasts.
    for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (const Canvas* canvas = FirstEnabled<Canvas>(t->gameObject())) return canvas;
    }
    return nullptr;
}

bool Canvas::isRootCanvas() const { return ParentCanvas() == nullptr; }

const Canvas& Canvas::rootCanvas() const {
    const Canvas* canvas = this;
    while (const Canvas* parent = canvas->ParentCanvas()) canvas = parent;
    return *canvas;
}

int Canvas::effectiveSortingOrder() const {
    const Canvas* canvas = this;
    // The order comes from the nearest canvas, this one included, that overrides sorting, or else
    // from the root. With order 5 under a root of order 2, the result is 2 without the override
    // and 5 with it.
    while (!canvas->overrideSorting) {
        const Canvas* parent = canvas->ParentCanvas();
        if (parent == nullptr) break;
        canvas = parent;
    }
    return canvas->sortingOrder;
}

RectTransform* Canvas::rectTransform() const { return gameObject().rectTransform(); }

void Canvas::Awake() {
    // Layout follows the screen at the start of each frame (for the frame's scripts and taps)
    // and again after the late ticks (for what they changed).
    static const bool kSystems = [] {
        // The initialiser of the static runs once per process, so each phase gets one registration
        // however many canvases wake up.
        World::RegisterSystem(FramePhase::BeginFrame, &Canvas::ForceUpdateCanvases);
        World::RegisterSystem(FramePhase::AfterLateUpdate, &Canvas::ForceUpdateCanvases);
        return true;
    }();
    (void)kSystems;
    if (rectTransform() == nullptr) {
        Log::Error(fmt::format("Canvas '{}' needs a RectTransform; it lays out nothing",
                               gameObject().GetPath()));
    }
}

void Canvas::OnEnable() {
    auto& list = EnabledCanvases();
    // The search keeps a canvas from being listed, and so laid out, twice.
    if (std::find(list.begin(), list.end(), Ref<Canvas>(this)) == list.end())
        list.emplace_back(this);
    // Lays out at once, so the rectangle is right before the next frame phase comes round.
    if (isRootCanvas()) LayOut();
}

void Canvas::OnDisable() {
    auto& list = EnabledCanvases();
    // Dead handles are dropped on the way; the null test comes first.
    std::erase_if(list, [this](const Ref<Canvas>& ref) { return !ref || ref.get() == this; });
}

void Canvas::LayOut() {
    RectTransform* rect = rectTransform();
    if (rect == nullptr) return;
    // Must precede the read of scale_factor_ below, which Apply may change. Without a scaler the
    // stored factor stands.
    if (auto* scaler = FirstEnabled<CanvasScaler>(gameObject()); scaler != nullptr) {
        scaler->Apply(*this);
    }
    const float scale = scale_factor_;
    rect->pivot = {0, 0};
    rect->anchoredPosition = {0, 0};
    // The size is in canvas units, and localScale multiplies it back to pixels: a 1920x1080 screen
    // at scale 2 gives 960x540 units, drawn twice as large. The setter and the scaler both refuse
    // a scale that is not positive, which keeps this division finite.
    rect->sizeDelta = {static_cast<float>(Screen::width()) / scale,
                       static_cast<float>(Screen::height()) / scale};
    rect->localScale = {scale, scale, 1};
}

void Canvas::ForceUpdateCanvases() {
    auto& list = EnabledCanvases();
    // The loop below dereferences each handle without a null test, so dead ones have to go first.
    std::erase_if(list, [](const Ref<Canvas>& ref) { return !ref; });
    // Layout runs no game code, so the list cannot change under the loop.
    for (const Ref<Canvas>& ref : list) {
        Canvas* canvas = ref.get();
        if (canvas->isActiveAndEnabled() && !canvas->IsDestroying() && canvas->isRootCanvas()) {
            canvas->LayOut();
        }
    }
}

// ---- [SECTION] CanvasScaler --------------------------------------------------------------------

std::optional<float> CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
    // This mode ignores the screen size and passes the configured factor through.
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        if (scaleFactor > 0 && std::isfinite(scaleFactor)) return scaleFactor;
        return std::nullopt;
    }
    const Vector2 ref = referenceResolution;
    if (!(ref.x > 0 && ref.y > 0 && std::isfinite(ref.x) && std::isfinite(ref.y))) {
        return std::nullopt;
    }
    // A screen without area has no ratio to work from, and its logarithm would be minus infinity.
    if (!(screen.x > 0 && screen.y > 0)) return std::nullopt;
    const float width_ratio = screen.x / ref.x;
    const float height_ratio = screen.y / ref.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
            // In log space, so that doubling one side and halving the other cancel out at 0.5.
            const float match =
                std::isnan(matchWidthOrHeight) ? 0 : Mathf::Clamp01(matchWidthOrHeight);
            // With a reference of 800x600 and a screen of 1600x600 the ratios are 2 and 1, their
            // logarithms 1 and 0. A match of 0.5 gives 0.5, so the scale is about 1.41; a match of
            // 0 follows the width (2), and 1 follows the height (1).
            const float blended =
                std::log2(width_ratio) + (std::log2(height_ratio) - std::log2(width_ratio)) * match;
            return std::exp2(blended);
        }
        case ScreenMatchMode::Expand:
            // The smaller ratio leaves the canvas at least as large as the reference on both
            // sides: for 1600x600 against 800x600 the scale is 1 and the canvas 1600x600 units.
            // Shrink would pick 2, giving 800x300.
            return std::min(width_ratio, height_ratio);
        case ScreenMatchMode::Shrink:
            return std::max(width_ratio, height_ratio);
    }
    return std::nullopt;
}

void CanvasScaler::Apply(Canvas& canvas) {
    const Vector2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    const std::optional<float> scale = ComputeScaleFactor(screen);
    // The result is tested again because extreme but valid inputs can still overflow to infinity
    // or round to zero.
    if (!scale || !(*scale > 0) || !std::isfinite(*scale)) {
        // Layout runs twice a frame, so the flag limits a lasting fault to one log entry; the next
        // usable scale rearms it.
        if (!reported_) {
            Log::Error(fmt::format(
                "CanvasScaler '{}': no usable scale (scale factor {}, reference resolution {}x{}); "
                "keeping {}",
                gameObject().GetPath(), scaleFactor, referenceResolution.x, referenceResolution.y,
                canvas.scale_factor_));
            reported_ = true;
        }
        return;
    }
    reported_ = false;
    canvas.scale_factor_ = *scale;
}

void CanvasScaler::OnEnable() {
    if (Canvas* canvas = FirstEnabled<Canvas>(gameObject());
        canvas != nullptr && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) {
        canvas->LayOut();
    }
}

void CanvasScaler::OnDisable() {
    Canvas* canvas = FirstEnabled<Canvas>(gameObject());
    if (canvas == nullptr) return;
    // Goes back to 1, not to whatever factor was set before the scaler took over.
    canvas->scale_factor_ = 1;
    if (canvas->isActiveAndEnabled() && canvas->isRootCanvas()) canvas->LayOut();
}

// ---- [SECTION] CanvasGroup ---------------------------------------------------------------------

CanvasGroup::Effective CanvasGroup::EffectiveFor(const GameObject& object) {
    Effective effective;
    // Begins at the object itself. Alphas multiply on the way up, so two nested groups at 0.5 give
    // a quarter of the starting alpha, while a single false flag settles interactable or
    // blocksRaycasts.
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        bool stop = false;
        for (const auto& component : t->gameObject().components()) {
            const auto* group = dynamic_cast<const CanvasGroup*>(component.get());
            if (group == nullptr || group->IsDestroying() || !group->isActiveAndEnabled()) continue;
            const float alpha = std::isnan(group->alpha) ? 1 : Mathf::Clamp01(group->alpha);
            effective.alpha *= alpha;
            effective.interactable = effective.interactable && group->interactable;
            effective.blocksRaycasts = effective.blocksRaycasts && group->blocksRaycasts;
            stop = stop || group->ignoreParentGroups;
        }
        // Acted on only after all components of this object were read, so every group beside the
        // one that ignores its parents still counts.
        if (stop) break;
    }
    return effective;
}

// ---- [SECTION] Graphics ------------------------------------------------------------------------

Canvas* Graphic::canvas() const {
    // Unlike Canvas::ParentCanvas, this includes the graphic's own object.
    for (const Transform* t = &transform(); t != nullptr; t = t->parent()) {
        if (Canvas* found = FirstEnabled<Canvas>(t->gameObject())) return found;
    }
    return nullptr;
}

RectTransform* Graphic::rectTransform() const { return gameObject().rectTransform(); }

bool Graphic::Raycast(Vector2 screen_point) const {
    const RectTransform* rect = rectTransform();
    return rect != nullptr && rect->GetScreenRect().Contains(screen_point);
}

void Image::set_fillAmount(float value) {
    // NaN keeps the old amount, while numbers out of range are clamped: 1.5 is stored as 1.
    if (std::isnan(value)) {
        Log::Error(fmt::format("Image '{}': fill amount is not a number; keeping {}",
                               gameObject().GetPath(), fill_amount_));
        return;
    }
    fill_amount_ = Mathf::Clamp01(value);
}

// Dark grey reads on the default white images.
Text::Text() { color = {50.0f / 255, 50.0f / 255, 50.0f / 255, 1}; }

// ---- [SECTION] Controls ------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::EffectiveFor(gameObject()).interactable;
}

void Button::OnPointerClick(const PointerEventData& /*data*/) {
    // The event system checks that the handler is active but not that it is interactable, so a
    // blocked button still receives the click and drops it here; the tap does not pass to
    // something behind it.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace engine
