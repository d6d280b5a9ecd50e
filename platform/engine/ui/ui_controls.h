#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace engine {

// The controls beyond buttons: toggles and their groups, sliders, scroll bars, scroll views with
// masks, and text input fields. Main thread only, like the rest of the UI. Taps reach them through
// the event system; code changes their values through the setters, which validate and clamp
// (bad numbers are logged and ignored) and notify only when the value really changes.

class ToggleGroup;

// A two-state control. A tap flips it while it is interactable (also through its canvas groups).
// In a group, switching one on switches the others off; a group that does not allow switching off
// keeps its last toggle on (a tap on it, or set_isOn(false), does nothing). `graphic` (the check
// mark) is enabled exactly while the toggle is on.
class Toggle : public Selectable, public IPointerClickHandler {
public:
    Event<bool> onValueChanged;
    Ref<Graphic> graphic;

    [[nodiscard]] bool isOn() const { return is_on_; }
    // Sets the state and, when it changed, raises onValueChanged (after the toggles the group
    // switched off raised theirs).
    void set_isOn(bool value);
    // The same without raising onValueChanged (nor do the toggles the group switches off).
    void SetIsOnWithoutNotify(bool value);

    [[nodiscard]] ToggleGroup* group() const { return group_.get(); }
    // Joins `group` (null leaves any group). Joining while on switches the group's others off.
    void set_group(ToggleGroup* group);

    void OnPointerClick(const PointerEventData& data) override;

protected:
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);
    void ShowState();
    bool is_on_ = false;
    Ref<ToggleGroup> group_;
};

// Keeps at most one of its toggles on; with allowSwitchOff false, exactly one once it has
// started (EnsureValidState switches the first one on if none is, and leaves only the first on if
// several are). Only active and enabled toggles count.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    [[nodiscard]] bool AnyTogglesOn() const;
    // The toggles of the group that are on, in the order they joined.
    [[nodiscard]] std::vector<Toggle*> ActiveToggles() const;
    // Switches every toggle off, even when switching off is not allowed (each raises its event).
    void SetAllTogglesOff(bool send_callback = true);
    void EnsureValidState();
    // Switches every toggle but `toggle` off.
    void NotifyToggleOn(Toggle& toggle, bool send_callback = true);

protected:
    void Start() override;
    void OnEnable() override;

private:
    friend class Toggle;
    void Register(Toggle& toggle);
    void Unregister(Toggle& toggle);
    [[nodiscard]] std::vector<Toggle*> Members() const;
    std::vector<Ref<Toggle>> toggles_;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between minValue and maxValue (in either order), optionally whole numbers. The fill
// rectangle stretches from the start of the slider to the value, the handle sits at the value
// (both by their anchors on the slider's axis). A tap puts the value where it landed on the
// handle's (or fill's, or the slider's own) parent rectangle.
class Slider : public Selectable, public IPointerDownHandler {
public:
    Event<float> onValueChanged;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;

    [[nodiscard]] float value() const { return value_; }
    void set_value(float value);
    void SetValueWithoutNotify(float value);
    // 0 at minValue, 1 at maxValue (0 when they are equal).
    [[nodiscard]] float normalizedValue() const;
    void set_normalizedValue(float value);

    [[nodiscard]] float minValue() const { return min_; }
    [[nodiscard]] float maxValue() const { return max_; }
    [[nodiscard]] bool wholeNumbers() const { return whole_; }
    [[nodiscard]] SliderDirection direction() const { return direction_; }
    // Changing the range or rounding re-clamps the value (raising onValueChanged if it moved).
    void set_minValue(float value);
    void set_maxValue(float value);
    void set_wholeNumbers(bool value);
    void set_direction(SliderDirection value);

    void OnPointerDown(const PointerEventData& data) override;

protected:
    void OnEnable() override;

private:
    void Set(float value, bool notify);
    [[nodiscard]] float ClampValue(float value) const;
    void UpdateVisuals();
    float value_ = 0;
    float min_ = 0;
    float max_ = 1;
    bool whole_ = false;
    SliderDirection direction_ = SliderDirection::LeftToRight;
};

// A scroll position 0..1 with a handle `size` (0..1) of the track long. Usually driven by a
// ScrollRect; a tap moves the handle to where it landed.
class Scrollbar : public Selectable, public IPointerDownHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Event<float> onValueChanged;
    Ref<RectTransform> handleRect;
    Direction direction = Direction::LeftToRight;

    [[nodiscard]] float value() const { return value_; }
    void set_value(float value);
    void SetValueWithoutNotify(float value);
    [[nodiscard]] float size() const { return size_; }
    void set_size(float value);

    void OnPointerDown(const PointerEventData& data) override;

protected:
    void OnEnable() override;

private:
    void Set(float value, bool notify);
    void UpdateVisuals();
    float value_ = 0;
    float size_ = 0.2f;
};

// A view onto `content` through `viewport` (its own rectangle when null). normalizedPosition is
// 0..1 per axis: x 0 shows the content's left edge, y 1 its top edge. Content smaller than the
// viewport counts as viewport-sized, grown around its pivot. With movement Clamped or Elastic
// (headless has no spring-back animation, so both clamp) the content never moves past its edges:
// positions are clamped when set and the content is put back after each frame's layout.
// Optional scroll bars follow the position and drive it; with AutoHide a bar is hidden while its
// axis has nothing to scroll.
class ScrollRect : public Component {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    enum class ScrollbarVisibility { Permanent, AutoHide };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    // Raised with the normalized position when the content moves.
    Event<Vector2> onValueChanged;

    [[nodiscard]] Vector2 normalizedPosition() const;
    // Values that are not numbers are logged and ignored; with clamped movement the values are
    // clamped to 0..1.
    void set_normalizedPosition(Vector2 value);
    [[nodiscard]] float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    [[nodiscard]] float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void set_horizontalNormalizedPosition(float value);
    void set_verticalNormalizedPosition(float value);

    [[nodiscard]] Scrollbar* horizontalScrollbar() const { return horizontal_bar_.get(); }
    [[nodiscard]] Scrollbar* verticalScrollbar() const { return vertical_bar_.get(); }
    void set_horizontalScrollbar(Scrollbar* bar);
    void set_verticalScrollbar(Scrollbar* bar);
    ScrollbarVisibility horizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    ScrollbarVisibility verticalScrollbarVisibility = ScrollbarVisibility::Permanent;

    // Puts the content back inside its limits and brings the scroll bars up to date (what the
    // frame pass does after layout).
    void UpdateNow();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Bounds {
        Vector2 min, max;  // in viewport pixels
    };
    [[nodiscard]] RectTransform* ViewRect() const;
    // Content and view bounds on the screen; false when there is no content or view.
    bool GetBounds(Bounds& view, Bounds& content_bounds) const;
    void SetAxis(int axis, float value);
    void MoveContent(Vector2 pixel_delta);
    void OnHorizontalBar(float value);
    void OnVerticalBar(float value);
    void SyncScrollbars();
    Ref<Scrollbar> horizontal_bar_;
    Ref<Scrollbar> vertical_bar_;
    void ReportIfMoved();
    std::optional<Vector2> last_position_;  // the position last reported (or first seen)
    bool syncing_ = false;
};

// Clips its children to its own rectangle: nothing outside it is drawn or hit by taps (the event
// system checks every enabled mask above a graphic). Mask is the graphic-shaped mask (the image on
// its object); headless, both clip to the rectangle.
class Mask : public Component {
public:
    // Whether the mask's own graphic is drawn (it is hit either way).
    bool showMaskGraphic = true;
};

class RectMask2D : public Component {};

// A single-line text field. Typed text (SetTextFromInput, or keys while focused) is validated by
// the content type, one character at a time, and cut at characterLimit code points (0: no limit);
// text set from code is held to the same rules, so the field never holds what a player could not
// type. The text component shows the text (as '*' per character for password types); the
// placeholder is enabled exactly while the text is empty. A tap focuses the field; while focused,
// letter, digit, space and backspace keys edit it, and Return (or DeactivateInputField) ends the
// edit with onEndEdit. Disabling the field ends the edit quietly.
class InputField : public Selectable, public IPointerClickHandler {
public:
    enum class ContentType {
        Standard,
        Autocorrected,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        Name,
        EmailAddress,
        Password,
        Pin,
        Custom
    };
    enum class InputType { Standard, AutoCorrect, Password };
    // Pin takes digits only (no sign), unlike IntegerNumber.
    enum class CharacterValidation {
        None,
        Integer,
        Decimal,
        Alphanumeric,
        Name,
        EmailAddress,
        Digit
    };

    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    bool readOnly = false;
    char asteriskChar = '*';
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    [[nodiscard]] const std::string& text() const { return text_; }
    // Validated and cut like typed text; raises onValueChanged when the text changed.
    void set_text(std::string_view value);
    void SetTextWithoutNotify(std::string_view value);
    // Replaces the text as if the player typed `typed` into an empty field: characters the
    // content type refuses are dropped, typing stops at the limit. Ignored while read-only or not
    // interactable. Raises onValueChanged when the text changed.
    void SetTextFromInput(std::string_view typed);
    // Types `typed` after the current text, with the same rules.
    void AppendTextFromInput(std::string_view typed);

    [[nodiscard]] int characterLimit() const { return character_limit_; }
    // A negative limit is logged and taken as 0 (no limit); the text is cut to a new limit.
    void set_characterLimit(int value);
    [[nodiscard]] ContentType contentType() const { return content_type_; }
    // Sets the input type and validation that belong to the type (Custom keeps them).
    void set_contentType(ContentType value);
    [[nodiscard]] InputType inputType() const { return input_type_; }
    void set_inputType(InputType value);  // makes the content type Custom
    [[nodiscard]] CharacterValidation characterValidation() const { return validation_; }
    void set_characterValidation(CharacterValidation value);  // makes the content type Custom

    [[nodiscard]] bool isFocused() const { return focused_; }
    void ActivateInputField();
    // Ends editing: onEndEdit with the text, when it was focused.
    void DeactivateInputField();

    void OnPointerClick(const PointerEventData& data) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // `prefix` followed by the characters of `typed` the field accepts, typed one by one.
    [[nodiscard]] std::string Filter(std::string_view prefix, std::string_view typed) const;
    [[nodiscard]] bool Accepts(const std::string& current, char32_t c) const;
    void Apply(std::string value, bool notify);
    void UpdateLabel();
    std::string text_;
    int character_limit_ = 0;
    ContentType content_type_ = ContentType::Standard;
    InputType input_type_ = InputType::Standard;
    CharacterValidation validation_ = CharacterValidation::None;
    bool focused_ = false;
};

}  // namespace engine
