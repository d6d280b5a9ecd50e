#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/io/texture.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_layout.h"

namespace engine {

// The UI object model: canvases that map a rectangle tree onto the screen, their scaler and
// raycaster, canvas groups, and the graphics and controls inside them. All of it lives on
// objects with a RectTransform and is used on the main thread only.

enum class RenderMode { ScreenSpaceOverlay };

class CanvasScaler;

// The root of a UI tree drawn over the screen. A root canvas (no enabled canvas above it) lays
// out its own RectTransform to cover the screen: size = screen / scaleFactor, scale =
// scaleFactor, pivot and position at the bottom left. It does so when enabled, at the start of
// every frame, after the late ticks, and on ForceUpdateCanvases(); the frame passes skip a canvas
// whose screen, scaler settings, scale and rectangle are as its last layout left them (laying it
// out again would change nothing). A nested canvas is laid out by
// its anchors like any rectangle, shares the root's scale factor, and sorts with its parent
// canvas unless overrideSorting gives it its own sortingOrder.
// A canvas on an object without a RectTransform logs an error and lays out nothing.
class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // Canvases with a higher order are drawn over (and take taps before) lower ones.
    int sortingOrder = 0;
    bool overrideSorting = false;

    // The scale of canvas units to pixels: the root canvas's, also for nested canvases.
    [[nodiscard]] float scaleFactor() const;
    // Sets the root canvas's scale (a CanvasScaler on it overrides this every frame). A value
    // that is not positive and finite is logged and ignored.
    void set_scaleFactor(float value);

    [[nodiscard]] bool isRootCanvas() const;
    // The outermost enabled canvas this one belongs to (itself when it is a root).
    [[nodiscard]] const Canvas& rootCanvas() const;
    // The order it sorts by: its own when it is a root or overrides sorting, else its parent's.
    [[nodiscard]] int effectiveSortingOrder() const;
    [[nodiscard]] RectTransform* rectTransform() const;

    // Lays out every enabled root canvas now (scalers first), e.g. after a screen size change.
    static void ForceUpdateCanvases();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CanvasScaler;
    // Nearest enabled canvas strictly above this one, or null.
    [[nodiscard]] const Canvas* ParentCanvas() const;
    void LayOut();
    // Lays out unless nothing the layout reads changed since the last one.
    void LayOutIfChanged();

    // Everything a root layout reads, as the last one left it. Compared bit for bit: the same
    // bits in give the same layout out, NaN included. No padding, so every byte is a value.
    struct LayoutInputs {
        std::uint64_t scaler_id = 0;  // 0: no enabled scaler
        std::int32_t screen_width = 0, screen_height = 0;
        std::int32_t scale_mode = 0, match_mode = 0;
        float scaler_factor = 0, match = 0;
        Vector2 reference;
        float scale_factor = 0;
        Vector2 pivot, anchored_position, size_delta;
        Vector3 local_scale;
    };
    [[nodiscard]] LayoutInputs CurrentLayoutInputs(const RectTransform& rect,
                                                   const CanvasScaler* scaler) const;
    float scale_factor_ = 1;
    std::optional<LayoutInputs> last_layout_;
    // The scaler the last layout used, valid while no scaler anywhere was enabled, disabled or
    // destroyed since (scaler_epoch_).
    CanvasScaler* scaler_ = nullptr;
    std::uint64_t scaler_epoch_ = 0;
};

// Sets the scale factor of the root canvas on its object, every time the canvas lays out.
// ConstantPixelSize uses scaleFactor as it is. ScaleWithScreenSize compares the screen with
// referenceResolution: MatchWidthOrHeight blends the width and height ratios in log space
// (0 = width only, 1 = height only), Expand takes the smaller ratio (the whole reference area
// stays visible), Shrink the larger one. Settings that give no usable scale (a reference size or
// scale factor that is not positive) are logged once and leave the scale as it was. On a nested
// canvas a scaler does nothing; disabling it restores a scale of 1.
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    CanvasScaler() = default;
    ~CanvasScaler() override;
    CanvasScaler(const CanvasScaler&) = delete;
    CanvasScaler& operator=(const CanvasScaler&) = delete;
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;  // ConstantPixelSize
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;  // clamped to 0..1

    // The scale these settings give for a screen of `screen` pixels, or nothing when they give
    // no usable scale.
    [[nodiscard]] std::optional<float> ComputeScaleFactor(Vector2 screen) const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Canvas;
    void Apply(Canvas& canvas);
    bool reported_ = false;  // a bad setting is logged once until it becomes good again
};

// Makes the graphics of the canvas on its object hittable by the event system; a canvas
// without an enabled raycaster is looked through.
class GraphicRaycaster : public Component {};

// Settings for a whole subtree: alpha multiplies down the hierarchy, interactable and
// blocksRaycasts are and-ed, up to and including a group with ignoreParentGroups. Only active
// and enabled groups count.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    struct Effective {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // The combined settings that apply to `object` (its own groups and those above it).
    [[nodiscard]] static Effective EffectiveFor(const GameObject& object);
};

// Base of everything a canvas draws. A graphic is drawn by its nearest enabled canvas; one with
// no canvas above it is neither drawn nor hit.
class Graphic : public Component {
public:
    Color color = Color::white();
    // Whether taps stop at this graphic. Its alpha does not matter: a clear image still blocks.
    bool raycastTarget = true;

    // The nearest active and enabled canvas on this object or above it, or null.
    [[nodiscard]] Canvas* canvas() const;
    [[nodiscard]] RectTransform* rectTransform() const;
    // Whether a screen point lies on the graphic's rectangle (edges included). Says nothing
    // about raycastTarget, canvas groups or raycasters: the event system checks those.
    [[nodiscard]] virtual bool Raycast(Vector2 screen_point) const;

protected:
    Graphic() = default;
};

// Its preferred size for layout is its sprite's size in pixels (0 without a sprite).
class Image : public Graphic, public ILayoutElement {
public:
    enum class Type { Simple, Filled };

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    bool preserveAspect = false;

    // How much of a Filled image shows, 0..1.
    [[nodiscard]] float fillAmount() const { return fill_amount_; }
    // Clamped to 0..1; a value that is not a number is logged and ignored.
    void set_fillAmount(float value);

    [[nodiscard]] float preferredWidth() const override;
    [[nodiscard]] float preferredHeight() const override;

private:
    float fill_amount_ = 1;
};

// A font as the headless engine needs it: a name and a model of glyph advances, enough to measure
// text for best fit and layout (nothing is rasterised). A back end that draws text installs font
// metrics (engine/backend.h), which measures take first; the model answers what they do not know.
// Immutable; shared by the texts using it.
class Font {
public:
    // The engine's built-in font by name: "Arial.ttf" (a proportional sans-serif model; the
    // window back end maps the name to the font file it ships). Always the same object for one
    // name. Another name is logged as an error and gives null.
    [[nodiscard]] static std::shared_ptr<const Font> GetBuiltin(std::string_view name);

    [[nodiscard]] const std::string& name() const { return name_; }
    // Advance of one code point, in units of the font size.
    [[nodiscard]] float Advance(char32_t code_point) const;
    // Width of one line of UTF-8 text at `size` (no line breaks expected; each ill-formed
    // sequence counts as one replacement glyph, engine/core/utf8.h).
    [[nodiscard]] float LineWidth(std::string_view utf8, float size) const;
    // Distance between two baselines, in units of the font size.
    [[nodiscard]] float lineHeight() const;

private:
    Font() = default;
    std::string name_;
    std::array<float, 95> ascii_{};  // ' ' .. '~'
    float other_ = 0.6f;             // other letters (Cyrillic, Greek, accented Latin ...)
    float wide_ = 1.0f;              // East Asian ideographs and kana
    float line_height_ = 1.15f;
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// A text label. With supportRichText, the markup tags <b>, <i>, <size=..>, <color=..> and
// <material=..> (and their closing tags) are not shown and take no room; other '<' are literal.
// Its preferred size for layout is the unwrapped width and the wrapped height at fontSize.
class Text : public Graphic, public ILayoutElement {
public:
    Text();

    std::string text;
    // Null draws nothing and measures as the built-in font.
    std::shared_ptr<const Font> font;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;
    // Best fit: the largest size in [resizeTextMinSize, resizeTextMaxSize] at which the text
    // fits its rectangle (wrapped at its width unless it overflows horizontally; within its
    // height unless it overflows vertically); the minimum when none fits.
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    // The size the text is drawn at: the best-fit size, or fontSize without best fit.
    [[nodiscard]] int fontSizeUsedForBestFit() const;
    // The text as shown: rich-text tags removed when supportRichText.
    [[nodiscard]] std::string VisibleText() const;
    // The lines the text breaks into at `size` within `width` (wrapping at spaces, inside a word
    // longer than the width), or at its line breaks only when `width` is negative.
    [[nodiscard]] std::vector<std::string> Lines(float size, float width) const;

    [[nodiscard]] float preferredWidth() const override;
    [[nodiscard]] float preferredHeight() const override;

private:
    [[nodiscard]] const Font& EffectiveFont() const;
    [[nodiscard]] bool FitsAt(int size, Vector2 box) const;
};

// The tints of a control in its states, as configured with the scene. Headless nothing is drawn;
// content and tests read and set them.
struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color pressedColor{0.7843f, 0.7843f, 0.7843f, 1};
    Color selectedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color disabledColor{0.7843f, 0.7843f, 0.7843f, 0.502f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;

    bool operator==(const ColorBlock&) const = default;
};

// Base of the controls a player can use.
class Selectable : public Component {
public:
    bool interactable = true;
    ColorBlock colors;
    // The graphic that shows the control's state (a toggle's flag, a button's body).
    Ref<Graphic> targetGraphic;

    // Its own flag and those of the canvas groups above it.
    [[nodiscard]] bool IsInteractable() const;

protected:
    Selectable() = default;
};

// A button's click listeners in two kinds: those set with the scene (content code wiring the
// scene it builds, AddPersistentListener) and those added at run time (Add). A click calls the
// scene-set ones first, then the run-time ones. RemoveAllListeners and Clear drop only the
// run-time ones, so a game can rewire a button without losing what the scene set.
class ButtonClickedEvent : public Event<> {
public:
    void AddPersistentListener(Listener listener) { persistent_.Add(std::move(listener)); }
    void RemoveAllListeners() { Clear(); }
    [[nodiscard]] std::size_t persistentCount() const { return persistent_.size(); }

    void Invoke() const {
        persistent_.Invoke();
        Event<>::Invoke();
    }

private:
    Event<> persistent_;
};

// Calls onClick when tapped, while it is interactable (also through its canvas groups). A
// non-interactable button still takes the tap, so nothing below it is clicked.
class Button : public Selectable, public IPointerClickHandler {
public:
    ButtonClickedEvent onClick;

    void OnPointerClick(const PointerEventData& data) override;
};

}  // namespace engine
