/*
 * Keeps screen-space canvases fitted to the screen and measures and wraps text for best fit and
 * preferred sizes. Enabled canvases sit in one shared list; two frame passes walk it and lay out
 * the roots, and a scaler on the same object gets to set the scale before the rectangle is
 * written. A global counter of scaler changes tells a canvas whether its cached scaler pointer may
 * still be read. Text strips markup, breaks lines by summed glyph advances from its font, and
 * builds its size search and preferred height on those lines. Controls ask the groups above them
 * before acting on a click.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "engine/backend.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/utf8.h"
#include "engine/core/world.h"
#include "engine/input/device.h"

// Sections: canvas registry and layout, canvas scaler, canvas group, graphics, fonts and text
// measurement, controls.

namespace engine {

namespace {

// Declared ahead of its definition because the reset callback below already calls it.
std::vector<Ref<Canvas>>& EnabledCanvases();

// Components are destroyed silently by a world reset, without OnDisable, so the list holds
// handles (which then read as null) and is cleared here as well.
const bool kUiReset =
    StaticReset::Register(StaticReset::Layer::EngineUi, [] { EnabledCanvases().clear(); });

std::vector<Ref<Canvas>>& EnabledCanvases() {
    // A function-local static is built at first use, so the list exists whichever caller comes
    // first.
    static std::vector<Ref<Canvas>> list;
    (void)kUiReset;
    return list;
}

// Counts the times any canvas scaler was enabled, disabled or destroyed: a canvas that saw the
// same count at its last layout still has the same scaler. Only grows (never reset), so a count
// taken before a world reset never matches after it.
std::uint64_t g_scaler_epoch = 1;

// The object's RectTransform, or null; the transform knows which kind it is.
RectTransform* RectOf(const Component& component) {
    Transform& t = component.transform();
    // The cast is sound only because IsRect has just vouched for the transform's kind.
    return t.IsRect() ? static_cast<RectTransform*>(&t) : nullptr;
}

}  // namespace

// ---- [SECTION] Canvas --------------------------------------------------------------------------

float Canvas::scaleFactor() const { return rootCanvas().scale_factor_; }

// Does not lay out by itself. The stored factor is one of the recorded layout inputs, so the next
// frame pass over a root canvas sees a difference and lays it out again.
void Canvas::set_scaleFactor(float value) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative values.
    if (!(value > 0) || !std::isfinite(value)) {
        Log::Error(fmt::format("Canvas '{}': scale factor {} is not positive; keeping {}",
                               gameObject().GetPath(), value, scale_factor_));
        return;
    }
    scale_factor_ = value;
}

// Starts at the parent, so a canvas never finds itself. Objects without an enabled canvas are
// stepped over, which means that disabling a middle canvas attaches its children to the next one
// up.
const Canvas* Canvas::ParentCanvas() const {
    for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (const Canvas* canvas = t->gameObject().GetEnabledComponent<Canvas>()) return canvas;
    }
    return nullptr;
}

bool Canvas::isRootCanvas() const { return ParentCanvas() == nullptr; }

// Climbs from canvas to enclosing canvas until none is left. The walk is done afresh on each call,
// so it follows reparenting and enabling without any cache to invalidate.
const Canvas& Canvas::rootCanvas() const {
    const Canvas* canvas = this;
    while (const Canvas* parent = canvas->ParentCanvas()) canvas = parent;
    return *canvas;
}

// Climbs until a canvas overrides sorting or is a root, and takes that one's order. A nested
// canvas with order 3 and no override under a root with order 5 sorts at 5; with the override it
// sorts at 3.
int Canvas::effectiveSortingOrder() const {
    const Canvas* canvas = this;
    while (!canvas->overrideSorting) {
        const Canvas* parent = canvas->ParentCanvas();
        if (parent == nullptr) break;
        canvas = parent;
    }
    return canvas->sortingOrder;
}

RectTransform* Canvas::rectTransform() const { return RectOf(*this); }

// The static initialiser runs once, at the first canvas to wake, so further canvases do not
// register the two layout passes again.
void Canvas::Awake() {
    // Layout follows the screen at the start of each frame (for the frame's scripts and taps)
    // and again after the late ticks (for what they changed).
    static const bool kSystems = [] {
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

// Adds the canvas to the list at most once, then lays a root out at once so that its rectangle is
// usable before the next frame pass. A nested canvas is left to its anchors.
void Canvas::OnEnable() {
    auto& list = EnabledCanvases();
    if (std::find(list.begin(), list.end(), Ref<Canvas>(this)) == list.end())
        list.emplace_back(this);
    if (isRootCanvas()) LayOut();
}

void Canvas::OnDisable() {
    auto& list = EnabledCanvases();
    // Also drops handles that have gone null, since they can no longer be matched to a canvas.
    std::erase_if(list, [this](const Ref<Canvas>& ref) { return !ref || ref.get() == this; });
}

// Snapshots what a layout depends on: screen, scaler settings, current scale and the rectangle's
// own values. LayOut stores one and LayOutIfChanged compares a new one with it, so a setting that
// LayOut or the scaler starts to read must be added here too, or changes to it would go unnoticed.
Canvas::LayoutInputs Canvas::CurrentLayoutInputs(const RectTransform& rect,
                                                 const CanvasScaler* scaler) const {
    LayoutInputs in;
    in.screen_width = Screen::width();
    in.screen_height = Screen::height();
    // Without a scaler these fields keep their defaults, with id 0, so two snapshots taken without
    // one agree on them.
    if (scaler != nullptr) {
        in.scaler_id = scaler->GetInstanceID();
        in.scale_mode = static_cast<int>(scaler->uiScaleMode);
        in.match_mode = static_cast<int>(scaler->screenMatchMode);
        in.scaler_factor = scaler->scaleFactor;
        in.match = scaler->matchWidthOrHeight;
        in.reference = scaler->referenceResolution;
    }
    in.scale_factor = scale_factor_;
    in.pivot = rect.pivot;
    in.anchored_position = rect.anchoredPosition;
    in.size_delta = rect.sizeDelta;
    in.local_scale = rect.localScale;
    return in;
}

// Every caller checks isRootCanvas first; on a nested canvas this would overwrite a rectangle that
// its anchors should govern.
void Canvas::LayOut() {
    RectTransform* rect = rectTransform();
    if (rect == nullptr) return;
    CanvasScaler* scaler = gameObject().GetEnabledComponent<CanvasScaler>();
    // Must come before the scale is read below, because Apply writes scale_factor_. When the
    // settings are unusable it leaves the old value, and the layout goes on with that.
    if (scaler != nullptr) scaler->Apply(*this);
    const float scale = scale_factor_;
    rect->pivot = {0, 0};
    rect->anchoredPosition = {0, 0};
    // Size times scale gives back the screen: at 1600x1200 pixels and scale 2 the rectangle is
    // 800x600 units with a local scale of 2.
    rect->sizeDelta = {static_cast<float>(Screen::width()) / scale,
                       static_cast<float>(Screen::height()) / scale};
    rect->localScale = {scale, scale, 1};
    // Taken after the writes above, so it holds the values this layout left behind. A snapshot
    // from before them would differ at the next pass and force a needless layout.
    last_layout_ = CurrentLayoutInputs(*rect, scaler);
    scaler_ = scaler;
    scaler_epoch_ = g_scaler_epoch;
}

// The epoch is compared before scaler_ is touched: an equal count means that no scaler was
// destroyed since the last layout, so the raw pointer still points at a live object. A script that
// moves the rectangle or changes the scale alters the snapshot, and the layout is then put back.
void Canvas::LayOutIfChanged() {
    // A layout is a function of its inputs alone, so with all of them as it left them, another
    // one would write the same values again.
    if (last_layout_ && scaler_epoch_ == g_scaler_epoch &&
        (scaler_ == nullptr || (scaler_->enabled() && !scaler_->IsDestroying()))) {
        const RectTransform* rect = rectTransform();
        if (rect == nullptr) return;
        static_assert(sizeof(LayoutInputs) == 8 + 18 * 4, "every byte of LayoutInputs is a value");
        const LayoutInputs now = CurrentLayoutInputs(*rect, scaler_);
        // A bitwise comparison treats a NaN as equal to itself, where == would lay out again every
        // frame. Zero and negative zero differ here, which costs one extra layout at most.
        if (std::memcmp(&now, &*last_layout_, sizeof now) == 0) return;
    }
    LayOut();
}

void Canvas::ForceUpdateCanvases() {
    auto& list = EnabledCanvases();
    bool gone = false;
    // Layout runs no game code, so the list cannot change under the loop.
    for (const Ref<Canvas>& ref : list) {
        Canvas* canvas = ref.get();
        if (canvas == nullptr) {
            // Only noted here; erasing inside the loop would invalidate its iterators.
            gone = true;
        } else if (canvas->isActiveAndEnabled() && !canvas->IsDestroying() &&
                   canvas->isRootCanvas()) {
            canvas->LayOutIfChanged();
        }
    }
    if (gone) std::erase_if(list, [](const Ref<Canvas>& ref) { return !ref; });
}

// ---- [SECTION] CanvasScaler --------------------------------------------------------------------

std::optional<float> CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
    // In this mode neither the screen nor the reference resolution is looked at.
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        if (scaleFactor > 0 && std::isfinite(scaleFactor)) return scaleFactor;
        return std::nullopt;
    }
    const Vector2 ref = referenceResolution;
    // Guards the divisions below; the negated form also turns away NaN.
    if (!(ref.x > 0 && ref.y > 0 && std::isfinite(ref.x) && std::isfinite(ref.y))) {
        return std::nullopt;
    }
    // An empty screen would give a ratio of 0, whose logarithm is minus infinity.
    if (!(screen.x > 0 && screen.y > 0)) return std::nullopt;
    const float width_ratio = screen.x / ref.x;
    const float height_ratio = screen.y / ref.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
            // In log space, so that doubling one side and halving the other cancel out at 0.5.
            const float match =
                std::isnan(matchWidthOrHeight) ? 0 : Mathf::Clamp01(matchWidthOrHeight);
            // With a reference of 800x600 and a screen of 1600x600 the ratios are 2 and 1, with
            // logarithms 1 and 0. A match of 0.5 gives 2^0.5, about 1.41. For the same screen
            // Expand gives 1 and Shrink gives 2.
            const float blended =
                std::log2(width_ratio) + (std::log2(height_ratio) - std::log2(width_ratio)) * match;
            return std::exp2(blended);
        }
        case ScreenMatchMode::Expand:
            return std::min(width_ratio, height_ratio);
        case ScreenMatchMode::Shrink:
            return std::max(width_ratio, height_ratio);
    }
    return std::nullopt;
}

void CanvasScaler::Apply(Canvas& canvas) {
    const Vector2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    const std::optional<float> scale = ComputeScaleFactor(screen);
    // The result is checked again because a ratio of valid sizes can still overflow to infinity or
    // underflow to zero.
    if (!scale || !(*scale > 0) || !std::isfinite(*scale)) {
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
    // Re-arms the report, so settings that turn bad again after a good spell are logged again.
    reported_ = false;
    canvas.scale_factor_ = *scale;
}

// A world reset destroys components without OnDisable, so the count has to move here as well;
// otherwise a canvas could go on reading a scaler that no longer exists.
CanvasScaler::~CanvasScaler() { ++g_scaler_epoch; }

// The new count makes canvases look their scaler up again. The canvas on this object, if it is an
// enabled root, is laid out straight away.
void CanvasScaler::OnEnable() {
    ++g_scaler_epoch;
    if (Canvas* canvas = gameObject().GetEnabledComponent<Canvas>();
        canvas != nullptr && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) {
        canvas->LayOut();
    }
}

void CanvasScaler::OnDisable() {
    ++g_scaler_epoch;
    Canvas* canvas = gameObject().GetEnabledComponent<Canvas>();
    if (canvas == nullptr) return;
    // The scale goes back to 1, not to a value given through set_scaleFactor before the scaler
    // took over.
    canvas->scale_factor_ = 1;
    if (canvas->isActiveAndEnabled() && canvas->isRootCanvas()) canvas->LayOut();
}

// ---- [SECTION] CanvasGroup ---------------------------------------------------------------------

CanvasGroup::Effective CanvasGroup::EffectiveFor(const GameObject& object) {
    Effective effective;
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        bool stop = false;
        for (const auto& component : t->gameObject().components()) {
            const auto* group = ComponentCast<CanvasGroup>(component.get());
            if (group == nullptr || group->IsDestroying() || !group->isActiveAndEnabled()) continue;
            // A NaN alpha counts as 1, so it cannot spread through the product.
            const float alpha = std::isnan(group->alpha) ? 1 : Mathf::Clamp01(group->alpha);
            effective.alpha *= alpha;
            effective.interactable = effective.interactable && group->interactable;
            effective.blocksRaycasts = effective.blocksRaycasts && group->blocksRaycasts;
            // Does not leave the inner loop, so other groups on the same object still count; the
            // climb ends only after all of them are folded in.
            stop = stop || group->ignoreParentGroups;
        }
        if (stop) break;
    }
    return effective;
}

// ---- [SECTION] Graphics ------------------------------------------------------------------------

Canvas* Graphic::canvas() const {
    // Unlike Canvas::ParentCanvas, this starts at the graphic's own object, so a canvas beside the
    // graphic is found first.
    for (const Transform* t = &transform(); t != nullptr; t = t->parent()) {
        if (Canvas* found = t->gameObject().GetEnabledComponent<Canvas>()) return found;
    }
    return nullptr;
}

RectTransform* Graphic::rectTransform() const { return RectOf(*this); }

bool Graphic::Raycast(Vector2 screen_point) const {
    const RectTransform* rect = rectTransform();
    return rect != nullptr && rect->GetScreenRect().Contains(screen_point);
}

void Image::set_fillAmount(float value) {
    if (std::isnan(value)) {
        Log::Error(fmt::format("Image '{}': fill amount is not a number; keeping {}",
                               gameObject().GetPath(), fill_amount_));
        return;
    }
    // 1.5 is stored as 1 and -0.2 as 0, which keeps the field within 0..1 for its readers.
    fill_amount_ = Mathf::Clamp01(value);
}

float Image::preferredWidth() const { return sprite ? sprite->rect().width : 0; }
float Image::preferredHeight() const { return sprite ? sprite->rect().height : 0; }

// ---- [SECTION] Fonts and text measurement ------------------------------------------------------

namespace {

// Glyph advances of a plain proportional sans-serif, in em, from ' ' to '~': our own rounded
// model, close enough for best fit and layout decisions.
constexpr std::array<float, 95> kSansAdvances = {
    0.28f, 0.28f, 0.36f, 0.56f, 0.56f, 0.89f, 0.67f, 0.19f, 0.33f, 0.33f,  // ' ' .. ')'
    0.39f, 0.58f, 0.28f, 0.33f, 0.28f, 0.28f,                              // '*' .. '/'
    0.56f, 0.56f, 0.56f, 0.56f, 0.56f, 0.56f, 0.56f, 0.56f, 0.56f, 0.56f,  // digits
    0.28f, 0.28f, 0.58f, 0.58f, 0.58f, 0.56f, 1.00f,                       // ':' .. '@'
    0.67f, 0.67f, 0.72f, 0.72f, 0.67f, 0.61f, 0.78f, 0.72f, 0.28f, 0.50f,  // A .. J
    0.67f, 0.56f, 0.83f, 0.72f, 0.78f, 0.67f, 0.78f, 0.72f, 0.67f, 0.61f,  // K .. T
    0.72f, 0.67f, 0.94f, 0.67f, 0.67f, 0.61f,                              // U .. Z
    0.28f, 0.28f, 0.28f, 0.47f, 0.56f, 0.33f,                              // '[' .. '`'
    0.56f, 0.56f, 0.50f, 0.56f, 0.56f, 0.28f, 0.56f, 0.56f, 0.22f, 0.22f,  // a .. j
    0.50f, 0.22f, 0.83f, 0.56f, 0.56f, 0.56f, 0.56f, 0.33f, 0.50f, 0.28f,  // k .. t
    0.56f, 0.50f, 0.72f, 0.50f, 0.50f, 0.50f,                              // u .. z
    0.33f, 0.26f, 0.33f, 0.58f,                                            // '{' .. '~'
};

}  // namespace

std::shared_ptr<const Font> Font::GetBuiltin(std::string_view name) {
    if (name == "Arial.ttf") {
        // Built once and then shared, which is what keeps the object the same for every caller.
        // The constructor is private, so std::make_shared could not be used.
        static const std::shared_ptr<const Font> kArial = [] {
            std::shared_ptr<Font> font(new Font());
            font->name_ = "Arial";
            font->ascii_ = kSansAdvances;
            return font;
        }();
        return kArial;
    }
    Log::Error(
        fmt::format("Font '{}' is not a built-in font; the built-in font is 'Arial.ttf'", name));
    return nullptr;
}

// Installed metrics are asked on each call, and a negative answer means the glyph is unknown to
// them and falls through to the model. The tab test must precede the control character test, which
// would give it no width. Code points above U+FFEF, such as most emoji, get other_.
float Font::Advance(char32_t cp) const {
    if (const backend::FontMetrics* metrics = backend::Installed().fonts) {
        if (const float advance = metrics->Advance(name_, cp); advance >= 0) return advance;
    }
    if (cp >= 0x20 && cp <= 0x7E) return ascii_[cp - 0x20];
    if (cp == '\t') return ascii_[0] * 4;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;  // control characters
    if (cp >= 0x2E80 && cp <= 0xFFEF) return wide_;
    return other_;
}

float Font::lineHeight() const {
    if (const backend::FontMetrics* metrics = backend::Installed().fonts) {
        if (const float height = metrics->LineHeight(name_); height >= 0) return height;
    }
    return line_height_;
}

// NextCodePoint moves i forward past what it reads, which is what ends the loop. With the built-in
// model "Hi" is 0.72 + 0.22 = 0.94 em, or 9.4 at size 10.
float Font::LineWidth(std::string_view utf8, float size) const {
    float em = 0;
    for (std::size_t i = 0; i < utf8.size();) em += Advance(NextCodePoint(utf8, i));
    return em * size;
}

namespace {

// Whether `tag` (without the angle brackets) is markup a rich text hides.
bool IsRichTextTag(std::string_view tag) {
    // Removing the slash lets closing tags go through the same name checks as opening ones.
    if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
    const std::size_t eq = tag.find('=');
    const std::string_view name = tag.substr(0, eq);
    if (eq == std::string_view::npos) {
        return name == "b" || name == "i" || name == "size" || name == "color" ||
               name == "material";
    }
    // A value is needed after the equals sign: "size=20" is a tag, while "size=" and "b=1" stay
    // visible as literal text. Names are matched case-sensitively, and the value itself is not
    // examined.
    return (name == "size" || name == "color" || name == "material") && eq + 1 < tag.size();
}

}  // namespace

// Dark grey reads on the default white images.
Text::Text() : font(Font::GetBuiltin("Arial.ttf")) {
    color = {50.0f / 255, 50.0f / 255, 50.0f / 255, 1};
}

const Font& Text::EffectiveFont() const { return font ? *font : *Font::GetBuiltin("Arial.ttf"); }

// Copies byte by byte, which is sound for UTF-8 because '<' and '>' never occur inside a
// multi-byte sequence.
std::string Text::VisibleText() const {
    if (!supportRichText) return text;
    std::string visible;
    visible.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string::npos &&
                IsRichTextTag(std::string_view(text).substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        // Only one character is taken after a failed match, so a tag may still begin right after a
        // literal '<': "<<b>" leaves "<".
        visible.push_back(text[i++]);
    }
    return visible;
}

// Splits at line breaks first, then fills each paragraph greedily word by word. Empty text gives
// one empty line, and a final line break adds an empty last line. With the built-in model at size
// 10, "aa bb" is 25.2 wide: it stays whole at width 26 and becomes "aa" and "bb" at width 20.
std::vector<std::string> Text::Lines(float size, float width) const {
    const Font& f = EffectiveFont();
    const std::string visible = VisibleText();
    // A small tolerance, so a line measured to exactly the width still fits.
    const float limit = width + 1e-3f;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = visible.find('\n', start);
        const std::string_view paragraph =
            std::string_view(visible).substr(start, end == std::string::npos ? end : end - start);
        if (width < 0) {
            lines.emplace_back(paragraph);
        } else {
            // Widths are kept as running sums of glyph advances, added in the order a fresh
            // measure of the line would add them (so every fit decision is the same), instead of
            // measuring the whole line again for every word.
            const auto em_after = [&f](float em, std::string_view s) {
                for (std::size_t i = 0; i < s.size();) em += f.Advance(NextCodePoint(s, i));
                return em;
            };
            std::string current;
            float current_em = 0;
            bool has_current = false;
            std::size_t w = 0;
            // The <= lets one more, empty word through when the paragraph is empty or ends in a
            // space. That yields the line for an empty paragraph and keeps a trailing space where
            // it fits.
            while (w <= paragraph.size()) {
                std::size_t word_end = paragraph.find(' ', w);
                if (word_end == std::string_view::npos) word_end = paragraph.size();
                const std::string_view word = paragraph.substr(w, word_end - w);
                w = word_end + 1;
                if (has_current) {
                    // The joining space is counted and added only when the word fits with it; at a
                    // wrap it is dropped.
                    const float candidate_em = em_after(current_em + f.Advance(' '), word);
                    if (candidate_em * size <= limit) {
                        current += ' ';
                        current.append(word);
                        current_em = candidate_em;
                        continue;
                    }
                    lines.push_back(std::move(current));
                    // A moved-from string has unspecified contents, so it is cleared before reuse.
                    current.clear();
                    current_em = 0;
                }
                has_current = true;
                if (const float word_em = em_after(0, word); word_em * size <= limit) {
                    current.assign(word);
                    current_em = word_em;
                    continue;
                }
                // A word longer than the line breaks between characters, one at least per line.
                for (std::size_t i = 0; i < word.size();) {
                    const std::size_t before = i;
                    const float advance = f.Advance(NextCodePoint(word, i));
                    const std::string_view glyph = word.substr(before, i - before);
                    // The test for an empty line puts at least one glyph on each line, even when
                    // the glyph is wider than the limit. With the built-in model "aaaa" at size 10
                    // and width 12 becomes "aa" and "aa", as three glyphs need 16.8. The last
                    // piece stays in current, so the next word may join it.
                    if (!current.empty() && (current_em + advance) * size > limit) {
                        lines.push_back(std::move(current));
                        current.assign(glyph);
                        current_em = advance;
                    } else {
                        current.append(glyph);
                        current_em += advance;
                    }
                }
            }
            lines.push_back(std::move(current));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Wraps at the candidate size, then checks width and height with the same tolerance as Lines. With
// a line height of 1.15 and a spacing of 1, two lines at size 10 need a box 23 high.
bool Text::FitsAt(int size, Vector2 box) const {
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    const auto s = static_cast<float>(size);
    const std::vector<std::string> lines = Lines(s, wrap ? box.x : -1);
    if (wrap) {
        const Font& f = EffectiveFont();
        for (const std::string& line : lines) {
            if (f.LineWidth(line, s) > box.x + 1e-3f) return false;  // one glyph wider than the box
        }
    }
    if (verticalOverflow == VerticalWrapMode::Overflow) return true;
    const float height =
        static_cast<float>(lines.size()) * EffectiveFont().lineHeight() * s * lineSpacing;
    return height <= box.y + 1e-3f;
}

// Out-of-order limits are tolerated: the minimum is raised to at least 1 and the maximum to at
// least the minimum. Without a rectangle or text there is nothing to fit, so the maximum is
// returned.
int Text::fontSizeUsedForBestFit() const {
    if (!resizeTextForBestFit) return fontSize;
    const int lo = std::max(1, resizeTextMinSize);
    const int hi = std::max(lo, resizeTextMaxSize);
    const RectTransform* rect = rectTransform();
    if (rect == nullptr || text.empty()) return hi;
    const Vector2 box = rect->rect().size();
    if (!FitsAt(lo, box)) return lo;
    // Fitting only gets harder as the size grows: search for the last size that fits.
    int good = lo, bad = hi + 1;
    // good is a size that fits and bad is one that does not, or one past the maximum. For limits
    // 10 and 40 and a true answer of 23, the sizes tried are 25, 17, 21, 23 and 24, which leaves
    // good at 23.
    while (bad - good > 1) {
        const int mid = good + (bad - good) / 2;
        (FitsAt(mid, box) ? good : bad) = mid;
    }
    return good;
}

float Text::preferredWidth() const {
    if (text.empty()) return 0;
    const Font& f = EffectiveFont();
    float widest = 0;
    // A width of -1 turns wrapping off, so only the text's own line breaks count and the widest
    // line decides. fontSize is used even when best fit is on.
    for (const std::string& line : Lines(static_cast<float>(fontSize), -1)) {
        widest = std::max(widest, f.LineWidth(line, static_cast<float>(fontSize)));
    }
    return widest;
}

// Wraps at the rectangle's present width, so the result holds only for that width and has to be
// asked again after it changes.
float Text::preferredHeight() const {
    if (text.empty()) return 0;
    const RectTransform* rect = rectTransform();
    const float width =
        horizontalOverflow == HorizontalWrapMode::Wrap && rect != nullptr ? rect->rect().width : -1;
    const auto size = static_cast<float>(fontSize);
    return static_cast<float>(Lines(size, width).size()) * EffectiveFont().lineHeight() * size *
           lineSpacing;
}

// ---- [SECTION] Controls ------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::EffectiveFor(gameObject()).interactable;
}

void Button::OnPointerClick(const PointerEventData& /*data*/) {
    // Returning early only skips the listeners. The groups are consulted at click time, so a group
    // switched off just before the tap already counts.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace engine
