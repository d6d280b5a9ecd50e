/*
 * Implements how the toggle, slider, scroll bar, scroll view and text field controls hold their
 * state, react to pointers and keys, and show themselves. Toggles, sliders, bars and fields send
 * their changes through one Set or Apply step that drops an unchanged value, stores the new one,
 * refreshes the visuals and then, if asked, calls the listeners. A scroll view stores no scroll
 * offset: it derives the position from the screen rectangles of view and content, and scrolls by
 * moving the content's anchoredPosition. Enabled scroll views sit in one shared list that is
 * walked after layout. Groups and toggles call each other, as do scroll views and their bars, so
 * the order of stores and calls matters.
 */
#include "engine/ui/ui_controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/backend.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/utf8.h"
#include "engine/input/input.h"
#include "engine/ui/ui_layout.h"

// Sections: helpers, toggle, toggle group, slider, scroll bar, scroll view, input field.

namespace engine {

namespace {

// ---- [SECTION] Helpers -------------------------------------------------------------------------

float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// Axis 0 selects x and any other value selects y, so one body of layout code serves both
// directions.
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Puts a rectangle's anchors at [from, to] on `axis` and over the whole parent on the other.
void SetAnchorsAlong(RectTransform& rect, int axis, float from, float to) {
    // Both axes are reset first, so a control that changes from horizontal to vertical does not
    // keep its old anchors on the cross axis.
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    At(rect.anchorMin, axis) = from;
    At(rect.anchorMax, axis) = to;
}

// Where a tap lies along `axis` of a screen rectangle, 0..1; nothing for an empty rectangle.
std::optional<float> FractionAlong(const Rect& r, Vector2 point, int axis) {
    const float length = axis == 0 ? r.width : r.height;
    // Written as a negation so that a NaN length is refused too, along with the zero that would
    // break the division below.
    if (!(length > 0)) return std::nullopt;
    const float start = axis == 0 ? r.x : r.y;
    // With a start of 100 and a length of 200, a tap at 150 gives 0.25; a tap beyond either end is
    // clamped to 0 or 1.
    return Mathf::Clamp01((At(point, axis) - start) / length);
}

// The rectangle a slider's or bar's tap is measured on: the parent of its moving part.
const RectTransform* TrackOf(const Component& control, const Ref<RectTransform>& moving,
                             const Ref<RectTransform>& second = nullptr) {
    // The first part with a RectTransform parent decides. If neither has one, the control's own
    // rectangle is used, and that may be null, so callers check the result.
    for (const RectTransform* part : {moving.get(), second.get()}) {
        if (part == nullptr) continue;
        if (const auto* parent = ComponentCast<RectTransform>(part->parent())) return parent;
    }
    return control.gameObject().rectTransform();
}

// Declared ahead of its definition because the reset lambda below calls it.
std::vector<Ref<ScrollRect>>& EnabledScrollRects();

// Registering happens during static initialization; the reset empties the list so that no entry is
// carried over it.
const bool kUiControlsReset =
    StaticReset::Register(StaticReset::Layer::EngineUi, [] { EnabledScrollRects().clear(); });

std::vector<Ref<ScrollRect>>& EnabledScrollRects() {
    // A function-local static is built on the first call, so its use does not depend on the order
    // in which globals are initialized.
    static std::vector<Ref<ScrollRect>> list;
    (void)kUiControlsReset;
    return list;
}

// The post-layout callback that ScrollRect::OnEnable registers. It gives each live, enabled scroll
// view its UpdateNow once content sizes are settled.
void UpdateScrollRects() {
    auto& list = EnabledScrollRects();
    std::erase_if(list, [](const Ref<ScrollRect>& ref) { return !ref; });
    // A copy: onValueChanged listeners may enable or disable scroll views.
    const std::vector<Ref<ScrollRect>> copy = list;
    for (const Ref<ScrollRect>& ref : copy) {
        ScrollRect* scroll = ref.get();
        // Tested right before each call, because a listener of an earlier view may have destroyed
        // or disabled this one since the copy was made.
        if (scroll != nullptr && !scroll->IsDestroying() && scroll->isActiveAndEnabled()) {
            scroll->UpdateNow();
        }
    }
}

// Compares ranges directly instead of using std::isalpha, so the answer ignores the C locale and
// code points above 255 need no narrowing.
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- [SECTION] Toggle --------------------------------------------------------------------------

void Toggle::set_isOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

// Turning on A while B is on runs in this order: A is stored as on, the group turns B off and B's
// listeners run, then A's mark is shown and A's listeners run.
void Toggle::Set(bool value, bool notify) {
    if (is_on_ == value) return;
    ToggleGroup* g = group_.get();
    // The group's rules hold only while both the toggle and the group are enabled; otherwise the
    // toggle switches freely.
    const bool in_group =
        g != nullptr && !g->IsDestroying() && g->isActiveAndEnabled() && isActiveAndEnabled();
    if (in_group && !value && !g->allowSwitchOff) {
        // Switching off is allowed only if some other member is already on. This is also the path
        // by which the group turns off the previous choice.
        const std::vector<Toggle*> on = g->ActiveToggles();
        const bool another_on =
            std::any_of(on.begin(), on.end(), [this](Toggle* t) { return t != this; });
        if (!another_on) return;  // the group keeps one on
    }
    // Must be stored before the group is told: the group turns the others off through Set, which
    // would refuse the last of them if this toggle did not count as on yet.
    is_on_ = value;
    if (in_group && value) g->NotifyToggleOn(*this, notify);
    ShowState();
    if (notify) onValueChanged.Invoke(is_on_);
}

void Toggle::set_group(ToggleGroup* group) {
    ToggleGroup* old = group_.get();
    if (old == group) return;
    if (old != nullptr) old->Unregister(*this);
    // Stored before the calls below, because Members skips a toggle whose group() is not this
    // group, and the newcomer has to count as on for the others to be switched off.
    group_ = group;
    if (group == nullptr) return;
    group->Register(*this);
    // A toggle that joins while on wins over the member that was on before.
    if (is_on_ && isActiveAndEnabled() && group->isActiveAndEnabled()) {
        group->NotifyToggleOn(*this);
    }
}

void Toggle::OnPointerClick(const PointerEventData& /*data*/) {
    // Only clicks are held back here; code can still change isOn on a toggle that is not
    // interactable.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    set_isOn(!is_on_);
}

void Toggle::OnEnable() {
    // Enabling again adds no second entry, since Register looks for the toggle first.
    if (ToggleGroup* g = group_.get()) g->Register(*this);
    ShowState();
}

// The check mark may be assigned after the toggle was enabled.
void Toggle::Start() { ShowState(); }

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group_.get()) g->Unregister(*this);
}

void Toggle::ShowState() {
    // Only the graphic's enabled flag changes; its game object stays active.
    if (Graphic* mark = graphic.get()) mark->set_enabled(is_on_);
}

// ---- [SECTION] ToggleGroup ---------------------------------------------------------------------

void ToggleGroup::Register(Toggle& toggle) {
    // Dead references are dropped whenever a toggle registers, so the list does not keep growing
    // as toggles come and go.
    std::erase_if(toggles_, [](const Ref<Toggle>& ref) { return !ref; });
    if (std::find(toggles_.begin(), toggles_.end(), Ref<Toggle>(toggle)) == toggles_.end()) {
        toggles_.emplace_back(toggle);
    }
}

void ToggleGroup::Unregister(Toggle& toggle) {
    std::erase_if(toggles_,
                  [&toggle](const Ref<Toggle>& ref) { return !ref || ref.get() == &toggle; });
}

// Gives the toggles that count right now, in order of registration. A disabled toggle may stay
// registered and is skipped here, as is one that points to another group by now.
std::vector<Toggle*> ToggleGroup::Members() const {
    std::vector<Toggle*> members;
    for (const Ref<Toggle>& ref : toggles_) {
        Toggle* t = ref.get();
        if (t != nullptr && !t->IsDestroying() && t->isActiveAndEnabled() && t->group() == this) {
            members.push_back(t);
        }
    }
    return members;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on = Members();
    std::erase_if(on, [](Toggle* t) { return !t->isOn(); });
    return on;
}

// Expects `toggle` to be on already, otherwise Set may refuse to turn off the last of the others.
// The loop walks a returned copy, so a listener that unregisters a toggle does not disturb the
// iteration.
void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool send_callback) {
    for (Toggle* t : Members()) {
        if (t != &toggle && t->isOn()) t->Set(false, send_callback);
    }
}

void ToggleGroup::SetAllTogglesOff(bool send_callback) {
    const bool saved = allowSwitchOff;
    // Lifted for the loop because Set refuses to turn off the last toggle of a strict group: with
    // two on, the first would go off and the second would stay. The caller's setting is put back
    // afterwards.
    allowSwitchOff = true;
    for (Toggle* t : Members()) t->Set(false, send_callback);
    allowSwitchOff = saved;
}

// If several toggles are on, the one registered first stays on. If none is on and the group is
// strict, the first member is turned on and its listeners are told. A group without members is
// left alone.
void ToggleGroup::EnsureValidState() {
    const std::vector<Toggle*> on = ActiveToggles();
    if (on.size() > 1) {
        NotifyToggleOn(*on.front());
        return;
    }
    if (on.empty() && !allowSwitchOff) {
        const std::vector<Toggle*> members = Members();
        if (!members.empty()) members.front()->set_isOn(true);
    }
}

void ToggleGroup::Start() { EnsureValidState(); }
void ToggleGroup::OnEnable() {
    std::erase_if(toggles_, [](const Ref<Toggle>& ref) { return !ref; });
}

// ---- [SECTION] Slider --------------------------------------------------------------------------

float Slider::ClampValue(float value) const {
    // The limits may be given in either order, but std::clamp requires the lower one first.
    const float lo = std::min(min_, max_);
    const float hi = std::max(min_, max_);
    value = std::clamp(value, lo, hi);
    if (whole_) {
        // The limits are rounded inwards so that rounding cannot leave the range: in 0.5 to 2.5 a
        // value of 2.5 rounds to 3 and is brought back to 2.
        const float whole_lo = std::ceil(lo);
        const float whole_hi = std::floor(hi);
        // A range without a whole number in it keeps the clamped value.
        if (whole_lo <= whole_hi) value = std::clamp(std::round(value), whole_lo, whole_hi);
    }
    return value;
}

void Slider::Set(float value, bool notify) {
    // NaN would pass through the clamp, and since it never equals itself, each later comparison
    // with the stored value would count as a change.
    if (std::isnan(value)) {
        Log::Error(fmt::format("Slider '{}': value is not a number; keeping {}",
                               gameObject().GetPath(), value_));
        return;
    }
    const float clamped = ClampValue(value);
    // Compared after clamping, so asking for 12 on a slider already at its maximum of 10 reports
    // nothing.
    if (clamped == value_) return;
    value_ = clamped;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::set_value(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

float Slider::normalizedValue() const {
    // An empty range has no position to report and would divide by zero.
    if (Mathf::Approximately(min_, max_)) return 0;
    // The formula also works with swapped limits: from 10 to 0, a value of 7.5 gives -2.5 / -10 =
    // 0.25.
    return Mathf::Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::set_normalizedValue(float value) {
    if (std::isnan(value)) {
        Log::Error(fmt::format("Slider '{}': normalized value is not a number; keeping {}",
                               gameObject().GetPath(), value_));
        return;
    }
    // Whole numbers may shift the result: in the range 0 to 5, 0.5 maps to 2.5, is rounded to 3,
    // and normalizedValue then reads 0.6.
    Set(min_ + (max_ - min_) * Mathf::Clamp01(value), true);
}

void Slider::set_minValue(float value) {
    // An infinite or NaN limit would make the range arithmetic in normalizedValue and
    // set_normalizedValue meaningless.
    if (!std::isfinite(value)) {
        Log::Error(fmt::format("Slider '{}': minimum {} is not a finite number; keeping {}",
                               gameObject().GetPath(), value, min_));
        return;
    }
    min_ = value;
    // Brings the current value into the new range and tells the listeners if that moved it.
    Set(value_, true);
    UpdateVisuals();
}

void Slider::set_maxValue(float value) {
    if (!std::isfinite(value)) {
        Log::Error(fmt::format("Slider '{}': maximum {} is not a finite number; keeping {}",
                               gameObject().GetPath(), value, max_));
        return;
    }
    max_ = value;
    Set(value_, true);
    // Needed even if the value stayed the same, because Set then returns early while the fraction
    // has changed: 5 lies at 0.5 in 0 to 10 but at 0.25 in 0 to 20.
    UpdateVisuals();
}

void Slider::set_wholeNumbers(bool value) {
    whole_ = value;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::set_direction(SliderDirection value) {
    direction_ = value;
    UpdateVisuals();
}

void Slider::OnEnable() { UpdateVisuals(); }

void Slider::UpdateVisuals() {
    const int axis =
        direction_ == SliderDirection::LeftToRight || direction_ == SliderDirection::RightToLeft
            ? 0
            : 1;
    const bool reverse =
        direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom;
    const float n = normalizedValue();
    // The fill spans from the starting edge to the value. At 0.25 it covers 0 to 0.25, or 0.75 to
    // 1 when the direction is reversed.
    if (RectTransform* fill = fillRect.get()) {
        if (reverse) {
            SetAnchorsAlong(*fill, axis, 1 - n, 1);
        } else {
            SetAnchorsAlong(*fill, axis, 0, n);
        }
    }
    if (RectTransform* handle = handleRect.get()) {
        // Both anchors meet at one point, so they place the handle without stretching it along the
        // axis.
        const float at = reverse ? 1 - n : n;
        SetAnchorsAlong(*handle, axis, at, at);
    }
}

void Slider::OnPointerDown(const PointerEventData& data) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // The parent of the moving part is measured because UpdateVisuals sets anchors relative to
    // that parent; only then does the handle land at the tap.
    const RectTransform* track = TrackOf(*this, handleRect, fillRect);
    if (track == nullptr) return;
    const int axis =
        direction_ == SliderDirection::LeftToRight || direction_ == SliderDirection::RightToLeft
            ? 0
            : 1;
    std::optional<float> t = FractionAlong(track->GetScreenRect(), data.position, axis);
    if (!t) return;
    const bool reverse =
        direction_ == SliderDirection::RightToLeft || direction_ == SliderDirection::TopToBottom;
    // Mirrors the tap just as UpdateVisuals mirrors the handle: right to left, a tap at 0.2 from
    // the left means 0.8.
    set_normalizedValue(reverse ? 1 - *t : *t);
}

// ---- [SECTION] Scrollbar -----------------------------------------------------------------------

void Scrollbar::Set(float value, bool notify) {
    if (std::isnan(value)) {
        Log::Error(fmt::format("Scrollbar '{}': value is not a number; keeping {}",
                               gameObject().GetPath(), value_));
        return;
    }
    // The value is a fraction of the scrollable way, so it is held to 0..1 before it is compared
    // with the stored one.
    value = Mathf::Clamp01(value);
    if (value == value_) return;
    value_ = value;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Scrollbar::set_value(float value) { Set(value, true); }
void Scrollbar::SetValueWithoutNotify(float value) { Set(value, false); }

// The size is the share of the track that the handle covers. Changing it keeps the value and tells
// no listener.
void Scrollbar::set_size(float value) {
    if (std::isnan(value)) {
        Log::Error(fmt::format("Scrollbar '{}': size is not a number; keeping {}",
                               gameObject().GetPath(), size_));
        return;
    }
    size_ = Mathf::Clamp01(value);
    UpdateVisuals();
}

void Scrollbar::OnEnable() { UpdateVisuals(); }

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = handleRect.get();
    if (handle == nullptr) return;
    const int axis =
        direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    // The start runs from 0 to 1 - size, so the handle stays within the track: value 0.5 with size
    // 0.2 covers 0.4 to 0.6.
    const float start = value_ * (1 - size_);
    if (reverse) {
        // The same span mirrored: value 0.25 with size 0.2 starts at 0.2 and so covers 0.6 to 0.8.
        SetAnchorsAlong(*handle, axis, 1 - start - size_, 1 - start);
    } else {
        SetAnchorsAlong(*handle, axis, start, start + size_);
    }
}

void Scrollbar::OnPointerDown(const PointerEventData& data) {
    // A handle that fills the track has nowhere to go, and 1 - size_ is the divisor below.
    if (!isActiveAndEnabled() || !IsInteractable() || size_ >= 1) return;
    const RectTransform* track = TrackOf(*this, handleRect);
    if (track == nullptr) return;
    const int axis =
        direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
    std::optional<float> t = FractionAlong(track->GetScreenRect(), data.position, axis);
    if (!t) return;
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    // Inverts UpdateVisuals: with size 0.2 a tap at 0.7 gives (0.7 - 0.1) / 0.8 = 0.75, which puts
    // the handle at 0.6 to 0.8. A tap close to an end gives a value outside 0..1, which Set
    // clamps.
    const float along = reverse ? 1 - *t : *t;
    // The handle's centre goes to the tap.
    set_value((along - size_ / 2) / (1 - size_));
}

// ---- [SECTION] ScrollRect ----------------------------------------------------------------------

RectTransform* ScrollRect::ViewRect() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject().rectTransform();
}

// Fills both bounds in screen space. Returns false when the content or the view rectangle is
// missing, and the callers then leave everything as it is.
bool ScrollRect::GetBounds(Bounds& view, Bounds& content_bounds) const {
    const RectTransform* c = content.get();
    const RectTransform* v = ViewRect();
    if (c == nullptr || v == nullptr) return false;
    const Rect vr = v->GetScreenRect();
    const Rect cr = c->GetScreenRect();
    view = {{vr.x, vr.y}, {vr.xMax(), vr.yMax()}};
    content_bounds = {{cr.x, cr.y}, {cr.xMax(), cr.yMax()}};
    // Content smaller than the view counts as view-sized, grown around its pivot.
    for (int axis = 0; axis < 2; ++axis) {
        // With a view of 0 to 100, content at 40 to 100 and a pivot of 1, the excess of 40 all
        // goes below the minimum and the content counts as 0 to 100.
        const float excess = (At(view.max, axis) - At(view.min, axis)) -
                             (At(content_bounds.max, axis) - At(content_bounds.min, axis));
        if (excess > 0) {
            At(content_bounds.min, axis) -= excess * At(c->pivot, axis);
            At(content_bounds.max, axis) += excess * (1 - At(c->pivot, axis));
        }
    }
    return true;
}

// On each axis 0 means that the minimum edges of content and view meet, and 1 that the maximum
// edges do. The result is not clamped, so content dragged too far reads below 0 or above 1.
Vector2 ScrollRect::normalizedPosition() const {
    Bounds view, bounds;
    if (!GetBounds(view, bounds)) return {0, 0};
    Vector2 result;
    for (int axis = 0; axis < 2; ++axis) {
        const float hidden = (At(bounds.max, axis) - At(bounds.min, axis)) -
                             (At(view.max, axis) - At(view.min, axis));
        const float offset = At(view.min, axis) - At(bounds.min, axis);
        // With nothing hidden there is no range to divide by, so the answer is one of the two
        // ends, with a thousandth of a unit as slack for rounding.
        if (hidden <= 1e-3f) {
            At(result, axis) = offset > 1e-3f ? 1.0f : 0.0f;
        } else {
            // With a view of 0 to 100 and content from -50 to 250, 200 is hidden and the offset is
            // 50, which gives 0.25.
            At(result, axis) = offset / hidden;
        }
    }
    return result;
}

void ScrollRect::SetAxis(int axis, float value) {
    Bounds view, bounds;
    if (!GetBounds(view, bounds)) return;
    const float hidden =
        (At(bounds.max, axis) - At(bounds.min, axis)) - (At(view.max, axis) - At(view.min, axis));
    if (hidden <= 0) return;  // nothing to scroll on this axis
    // The inverse of normalizedPosition: for 0.25 with 200 hidden and the view starting at 0, the
    // content's minimum goes to -50.
    const float new_min = At(view.min, axis) - value * hidden;
    Vector2 delta;
    At(delta, axis) = new_min - At(bounds.min, axis);
    MoveContent(delta);
}

void ScrollRect::MoveContent(Vector2 pixel_delta) {
    RectTransform* c = content.get();
    if (c == nullptr || (pixel_delta.x == 0 && pixel_delta.y == 0)) return;
    // Pixels back into the units of the content's parent.
    const Vector3 scale = c->parent() != nullptr ? c->parent()->lossyScale() : Vector3::one();
    // At a scale of 2, a shift of 30 pixels becomes 15 units. A zero scale has no inverse, so that
    // axis stays put.
    if (scale.x != 0) c->anchoredPosition.x += pixel_delta.x / scale.x;
    if (scale.y != 0) c->anchoredPosition.y += pixel_delta.y / scale.y;
}

void ScrollRect::set_normalizedPosition(Vector2 value) {
    if (std::isnan(value.x) || std::isnan(value.y)) {
        Log::Error(fmt::format("ScrollRect '{}': normalized position ({}, {}) is not a number",
                               gameObject().GetPath(), value.x, value.y));
        return;
    }
    // Unrestricted movement keeps values outside 0..1, which leave a gap beside the content.
    if (movementType != MovementType::Unrestricted) {
        value = {Mathf::Clamp01(value.x), Mathf::Clamp01(value.y)};
    }
    // Taken before the move; without a baseline ReportIfMoved would report even a call that moved
    // nothing.
    if (!last_position_) last_position_ = normalizedPosition();
    SetAxis(0, value.x);
    SetAxis(1, value.y);
    // The bars follow before the listeners run, so a listener finds them at the new position.
    SyncScrollbars();
    ReportIfMoved();
}

void ScrollRect::ReportIfMoved() {
    const Vector2 now = normalizedPosition();
    if (last_position_ && now == *last_position_) return;
    // Stored before the call, so a listener that sets the same position again is seen as no
    // movement and the recursion ends.
    last_position_ = now;
    onValueChanged.Invoke(now);
}

void ScrollRect::set_horizontalNormalizedPosition(float value) {
    set_normalizedPosition({value, normalizedPosition().y});
}

void ScrollRect::set_verticalNormalizedPosition(float value) {
    set_normalizedPosition({normalizedPosition().x, value});
}

// Runs after layout: pulls the content back over the view, brings the bars in line and reports any
// movement since the last look, including one made by moving the content directly.
void ScrollRect::UpdateNow() {
    Bounds view, bounds;
    if (!GetBounds(view, bounds)) return;
    // The first look sets the baseline, so a view that starts in place reports nothing.
    if (!last_position_) last_position_ = normalizedPosition();
    if (movementType != MovementType::Unrestricted) {
        Vector2 delta;
        for (int axis = 0; axis < 2; ++axis) {
            // An axis that does not scroll is left where it is.
            if (!(axis == 0 ? horizontal : vertical)) continue;
            // A negative first offset or a positive second one is a gap at that edge. With a view
            // of 0 to 100, content at 20 to 320 is moved by -20, and content at -250 to 50 by 50.
            // GetBounds makes the content at least view-sized, so both gaps cannot occur together.
            const float min_offset = At(view.min, axis) - At(bounds.min, axis);
            const float max_offset = At(view.max, axis) - At(bounds.max, axis);
            if (min_offset < -1e-3f) {
                At(delta, axis) = min_offset;
            } else if (max_offset > 1e-3f) {
                At(delta, axis) = max_offset;
            }
        }
        MoveContent(delta);
    }
    SyncScrollbars();
    ReportIfMoved();
}

void ScrollRect::SyncScrollbars() {
    Bounds view, bounds;
    if (!GetBounds(view, bounds)) return;
    const Vector2 position = normalizedPosition();
    // While this is set, OnHorizontalBar and OnVerticalBar ignore what the bars report, so
    // updating a bar cannot start another scroll.
    syncing_ = true;
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = axis == 0 ? horizontal_bar_.get() : vertical_bar_.get();
        if (bar == nullptr) continue;
        const float view_size = At(view.max, axis) - At(view.min, axis);
        const float content_size = At(bounds.max, axis) - At(bounds.min, axis);
        // A view of 100 over content of 400 gives a handle of 0.25; empty content gives a full
        // handle.
        bar->set_size(content_size > 0 ? Mathf::Clamp01(view_size / content_size) : 1);
        bar->SetValueWithoutNotify(At(position, axis));
        const ScrollbarVisibility visibility =
            axis == 0 ? horizontalScrollbarVisibility : verticalScrollbarVisibility;
        if (visibility == ScrollbarVisibility::AutoHide) {
            // The slack keeps rounding errors from showing a bar for content that fits.
            const bool needed = content_size - view_size > 1e-3f;
            if (bar->gameObject().activeSelf() != needed) bar->gameObject().SetActive(needed);
        }
    }
    syncing_ = false;
}

// Runs when the bar's value changes. The other axis is read back from the content so that it keeps
// its place.
void ScrollRect::OnHorizontalBar(float value) {
    if (syncing_) return;
    set_normalizedPosition({value, normalizedPosition().y});
}

void ScrollRect::OnVerticalBar(float value) {
    if (syncing_) return;
    set_normalizedPosition({normalizedPosition().x, value});
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* bar) {
    // The old bar has to be unsubscribed before it is replaced, or it would go on scrolling this
    // view.
    if (Scrollbar* old = horizontal_bar_.get()) {
        old->onValueChanged -= Delegate<void(float)>(this, &ScrollRect::OnHorizontalBar);
    }
    horizontal_bar_ = bar;
    if (bar != nullptr)
        bar->onValueChanged += Delegate<void(float)>(this, &ScrollRect::OnHorizontalBar);
    // A new bar takes on the current size and position at once instead of waiting for the next
    // layout.
    SyncScrollbars();
}

void ScrollRect::set_verticalScrollbar(Scrollbar* bar) {
    if (Scrollbar* old = vertical_bar_.get()) {
        old->onValueChanged -= Delegate<void(float)>(this, &ScrollRect::OnVerticalBar);
    }
    vertical_bar_ = bar;
    if (bar != nullptr)
        bar->onValueChanged += Delegate<void(float)>(this, &ScrollRect::OnVerticalBar);
    SyncScrollbars();
}

void ScrollRect::OnEnable() {
    // After layout, so the clamp sees this frame's content size.
    static const bool kHook = [] {
        // The initializer of a function-local static runs once, so all scroll views share a single
        // callback however often they are enabled.
        LayoutRebuilder::RegisterPostLayout(&UpdateScrollRects);
        return true;
    }();
    (void)kHook;
    auto& list = EnabledScrollRects();
    // A second entry would update the view twice per layout.
    if (std::find(list.begin(), list.end(), Ref<ScrollRect>(this)) == list.end()) {
        list.emplace_back(this);
    }
}

void ScrollRect::OnDisable() {
    // May run while UpdateScrollRects is going through its views; that loop walks a copy, so
    // erasing here does not upset it.
    std::erase_if(EnabledScrollRects(),
                  [this](const Ref<ScrollRect>& ref) { return !ref || ref.get() == this; });
}

void ScrollRect::OnDestroy() {
    // The bars may outlive the view; they must not call back into it.
    if (Scrollbar* bar = horizontal_bar_.get()) {
        bar->onValueChanged -= Delegate<void(float)>(this, &ScrollRect::OnHorizontalBar);
    }
    if (Scrollbar* bar = vertical_bar_.get()) {
        bar->onValueChanged -= Delegate<void(float)>(this, &ScrollRect::OnVerticalBar);
    }
}

// ---- [SECTION] InputField ----------------------------------------------------------------------

bool InputField::Accepts(const std::string& current, char32_t c) const {
    // A single-line field: line breaks and other control characters are never typed.
    if (c < 0x20 || c == 0x7F) return false;
    // The zero byte stands for empty text and matches none of the characters compared below. After
    // a multi-byte character this is a byte of 0x80 or above, which cannot match them either.
    const char last = current.empty() ? '\0' : current.back();
    switch (validation_) {
        case CharacterValidation::None:
            return true;
        case CharacterValidation::Digit:
            return IsDigit(c);
        case CharacterValidation::Integer:
            return IsDigit(c) || (c == '-' && current.empty());
        case CharacterValidation::Decimal:
            // The text is judged character by character, so "-" or "." alone passes and a reader
            // must expect text that is not a number yet.
            return IsDigit(c) || (c == '-' && current.empty()) ||
                   (c == '.' && current.find('.') == std::string::npos);
        case CharacterValidation::Alphanumeric:
            return IsAsciiLetter(c) || IsDigit(c);
        case CharacterValidation::Name:
            // Letters of any script, single spaces and apostrophes between them.
            if (c == ' ' || c == '\'') return !current.empty() && last != ' ' && last != '\'';
            return IsAsciiLetter(c) || c >= 0x80;
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(c) || IsDigit(c)) return true;
            if (c == '@') return current.find('@') == std::string::npos;
            // Refuses a dot at the start, after another dot and right after the '@'.
            if (c == '.') return !current.empty() && last != '.' && last != '@';
            static constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~";
            // The range test must come before the cast: U+0121 cut down to one byte would be 0x21,
            // the '!' in the list.
            return c < 0x80 && kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
        }
    }
    return false;
}

// Each character is judged against the text accepted so far, so a refused one leaves no trace:
// under Decimal, "1.2.3" becomes "1.23". The prefix itself is not checked again.
std::string InputField::Filter(std::string_view prefix, std::string_view typed) const {
    std::string result(prefix);
    std::size_t count = CodePointCount(result);
    for (std::size_t i = 0; i < typed.size();) {
        // The limit counts code points, those of the prefix included, and 0 means no limit.
        // Refused characters do not use it up.
        if (character_limit_ > 0 && count >= static_cast<std::size_t>(character_limit_)) break;
        // An ill-formed sequence is typed as U+FFFD, so the text stays well-formed UTF-8.
        const Utf8Char c = DecodeUtf8(typed, i);
        const std::string_view glyph = typed.substr(i, c.length);
        // Advanced before the check, so a refused character is skipped instead of being read
        // again.
        i += c.length;
        if (!Accepts(result, c.code_point)) continue;
        if (c.valid) {
            result.append(glyph);
        } else {
            AppendUtf8(result, c.code_point);
        }
        ++count;
    }
    return result;
}

void InputField::Apply(std::string value, bool notify) {
    if (value == text_) {
        // The label may be stale although the text is the same, for example after set_contentType
        // turns a field into a password field.
        UpdateLabel();
        return;
    }
    text_ = std::move(value);
    UpdateLabel();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::set_text(std::string_view value) { Apply(Filter("", value), true); }
void InputField::SetTextWithoutNotify(std::string_view value) { Apply(Filter("", value), false); }

void InputField::SetTextFromInput(std::string_view typed) {
    // Unlike set_text, which code may call at any time, typed text is refused by a read-only or
    // non-interactable field.
    if (readOnly || !IsInteractable()) return;
    Apply(Filter("", typed), true);
}

void InputField::AppendTextFromInput(std::string_view typed) {
    if (readOnly || !IsInteractable()) return;
    // The present text goes in as the prefix, so it counts towards the limit and the rules: after
    // "1." a second dot is refused.
    Apply(Filter(text_, typed), true);
}

void InputField::set_characterLimit(int value) {
    if (value < 0) {
        Log::Warning(fmt::format("InputField '{}': character limit {} is negative; no limit",
                                 gameObject().GetPath(), value));
        value = 0;
    }
    character_limit_ = value;
    // Filtering the present text again cuts it to the new limit: with a limit of 3, "hello"
    // becomes "hel" and the listeners are told.
    Apply(Filter("", text_), true);
}

// A preset that sets the input type and the validation together.
void InputField::set_contentType(ContentType value) {
    content_type_ = value;
    switch (value) {
        case ContentType::Standard:
            input_type_ = InputType::Standard;
            validation_ = CharacterValidation::None;
            break;
        case ContentType::Autocorrected:
            input_type_ = InputType::AutoCorrect;
            validation_ = CharacterValidation::None;
            break;
        case ContentType::IntegerNumber:
            input_type_ = InputType::Standard;
            validation_ = CharacterValidation::Integer;
            break;
        case ContentType::DecimalNumber:
            input_type_ = InputType::Standard;
            validation_ = CharacterValidation::Decimal;
            break;
        case ContentType::Alphanumeric:
            input_type_ = InputType::Standard;
            validation_ = CharacterValidation::Alphanumeric;
            break;
        case ContentType::Name:
            input_type_ = InputType::Standard;
            validation_ = CharacterValidation::Name;
            break;
        case ContentType::EmailAddress:
            input_type_ = InputType::Standard;
            validation_ = CharacterValidation::EmailAddress;
            break;
        case ContentType::Password:
            input_type_ = InputType::Password;
            validation_ = CharacterValidation::None;
            break;
        case ContentType::Pin:
            input_type_ = InputType::Password;
            validation_ = CharacterValidation::Digit;
            break;
        // Keeps the input type and validation that are already set.
        case ContentType::Custom:
            break;
    }
    // Text entered under the old rules may break the new ones: "12ab" becomes "12" under
    // IntegerNumber.
    Apply(Filter("", text_), true);
}

void InputField::set_inputType(InputType value) {
    input_type_ = value;
    // The field may no longer match the preset it was given, so the content type becomes Custom.
    content_type_ = ContentType::Custom;
    UpdateLabel();
}

void InputField::set_characterValidation(CharacterValidation value) {
    validation_ = value;
    content_type_ = ContentType::Custom;
    Apply(Filter("", text_), true);
}

void InputField::UpdateLabel() {
    if (Text* label = textComponent.get()) {
        // One mask character per code point, not per byte, so a two-byte letter shows as one mark.
        // Only the label is masked; text_ keeps the real text.
        label->text = input_type_ == InputType::Password
                          ? std::string(CodePointCount(text_), asteriskChar)
                          : text_;
    }
    if (Graphic* hint = placeholder.get()) hint->set_enabled(text_.empty());
}

namespace {
// Tells the back end's text input whether a field takes typing (a window starts or stops the
// platform's text input, with its on-screen keyboard or input method).
void SetPlatformTextInput(bool active) {
    // The back end may have no text input; the field then depends on the keys that Update reads.
    if (backend::TextInput* text = backend::Installed().text) text->SetActive(active);
}
}  // namespace

void InputField::ActivateInputField() {
    // A read-only field may take the focus too; its text is protected where edits are made.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    focused_ = true;
    SetPlatformTextInput(true);
}

void InputField::DeactivateInputField() {
    // Makes onEndEdit fire once per focus, however often this is called.
    if (!focused_) return;
    // Cleared before onEndEdit, so a listener can focus the field again, or call this again
    // without recursion.
    focused_ = false;
    SetPlatformTextInput(false);
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(const PointerEventData& /*data*/) { ActivateInputField(); }

void InputField::OnEnable() { UpdateLabel(); }
void InputField::OnDisable() {
    // Disabling gives up the focus without onEndEdit, unlike DeactivateInputField. The flag is
    // tested first so that an unfocused field does not stop the text input another field may be
    // using.
    if (focused_) SetPlatformTextInput(false);
    focused_ = false;
}

void InputField::Update() {
    if (!focused_) return;
    // A field that stops being interactable while focused loses the focus, also without onEndEdit.
    if (!IsInteractable()) {
        focused_ = false;
        SetPlatformTextInput(false);
        return;
    }
    // A back end with text input reports every typed character (layout and shift applied), so
    // its text replaces the letters read from keys, which would type them twice.
    std::string typed = Input::inputString();
    if (typed.empty()) {
        // The fallback covers only letters, digits and the space, and shift affects only the
        // letters. Keys pressed in the same frame are added in the order of these checks, not in
        // the order they were pressed.
        const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
        for (int k = static_cast<int>(KeyCode::A); k <= static_cast<int>(KeyCode::Z); ++k) {
            if (Input::GetKeyDown(static_cast<KeyCode>(k))) {
                // Relies on consecutive key codes from A to Z: D lies 3 after A and gives 'd', or
                // 'D' with shift.
                typed.push_back(
                    static_cast<char>((shift ? 'A' : 'a') + (k - static_cast<int>(KeyCode::A))));
            }
        }
        for (int k = static_cast<int>(KeyCode::Alpha0); k <= static_cast<int>(KeyCode::Alpha9);
             ++k) {
            if (Input::GetKeyDown(static_cast<KeyCode>(k))) {
                typed.push_back(static_cast<char>('0' + (k - static_cast<int>(KeyCode::Alpha0))));
            }
        }
        if (Input::GetKeyDown(KeyCode::Space)) typed.push_back(' ');
    }
    // Handled before the typed text, so a backspace and a letter in the same frame remove the old
    // last character, not the new one.
    if (Input::GetKeyDown(KeyCode::Backspace) && !readOnly && !text_.empty()) {
        // Drop the last code point, not just its last byte.
        Apply(text_.substr(0, LastCodePointStart(text_)), true);
    }
    if (!typed.empty()) AppendTextFromInput(typed);
    // Comes last so that characters typed in the same frame are part of the text that onEndEdit
    // receives.
    if (Input::GetKeyDown(KeyCode::Return)) DeactivateInputField();
}

}  // namespace engine
