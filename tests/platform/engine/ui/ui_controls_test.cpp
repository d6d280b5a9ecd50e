/*
 * Drives toggles, sliders, scroll views, masks and input fields through injected taps and keys as
 * well as direct calls, and compares their state and events with expected values. The base fixture
 * builds a canvas with a raycaster and an event system on an 800 x 600 screen, and AddRect places
 * controls at plain pixel coordinates so that taps can be aimed by hand. Input is injected first
 * and takes effect when a frame runs, whereas the setters mostly show their result at once. Table
 * tests either rebuild the world for each row or reuse it where rows cannot disturb each other.
 */
#include "engine/ui/ui_controls.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Canvas;
using engine::EventSystem;
using engine::GameObject;
using engine::Input;
using engine::InputField;
using engine::KeyCode;
using engine::Rect;
using engine::RectTransform;
using engine::Screen;
using engine::ScrollRect;
using engine::Slider;
using engine::SliderDirection;
using engine::Toggle;
using engine::ToggleGroup;
using engine::Transform;
using engine::TransformKind;
using engine::Vector2;
using engine::World;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

using testing_support::Frame;

// A rectangle under `parent` placed by its bottom-left corner in the parent's units.
GameObject& AddRect(Transform& parent, const std::string& name, Rect r) {
    GameObject& go = GameObject::Create(name, parent, TransformKind::Rect);
    RectTransform& rt = *go.rectTransform();
    // With both anchors and the pivot at the parent's bottom-left corner, anchoredPosition is that
    // corner's offset and sizeDelta is the real size. {100, 100, 200, 20} therefore covers x 100
    // to 300 and y 100 to 120.
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.anchoredPosition = {r.x, r.y};
    rt.sizeDelta = {r.width, r.height};
    return go;
}

class UiControlsTest : public testing_support::LogFixture {
protected:
    // Some table tests call this again after World::Reset, so it has to build everything from
    // nothing and point canvas_ at the new canvas. It does not empty clicks_.
    void SetUp() override {
        LogFixture::SetUp();
        Screen::SetSize(800, 600);
        canvas_ = &GameObject::Create("Canvas", TransformKind::Rect);
        canvas_->AddComponent<Canvas>();
        canvas_->AddComponent<engine::GraphicRaycaster>();
        GameObject::Create("EventSystem").AddComponent<EventSystem>();
    }
    engine::Transform& canvas() { return canvas_->transform(); }
    // A button that records its name in `clicks_`.
    void AddButton(engine::Transform& parent, const std::string& name, Rect r) {
        GameObject& go = AddRect(parent, name, r);
        go.AddComponent<engine::Image>();
        // The name is captured by value because the parameter is gone by the time a click arrives.
        // The fixture is captured by pointer and has to outlive the button's listener.
        go.AddComponent<engine::Button>().onClick += [this, name] { clicks_.push_back(name); };
    }
    // The injected tap waits for a frame, so each call also moves the whole world on by one frame.
    static void Tap(Vector2 at) {
        Input::InjectTap(at);
        Frame();
    }
    GameObject* canvas_ = nullptr;
    std::vector<std::string> clicks_;
};

// ---- toggles -----------------------------------------------------------------------------------

TEST_F(UiControlsTest, ToggleGroupKeepsOneOnAndSwitchOffFollowsTheGroup) {
    struct Step {
        enum Kind { Tap, SetOn, SetOff, SetSilently } kind;
        // Index into the three toggles: 0 is A, 1 is B, 2 is C.
        int index;
    };
    struct Case {
        const char* name;
        bool allow_switch_off;
        Step step;
        std::vector<bool> states;
        // Expected notifications in order, as the toggle's name and its new state: "A:0" means
        // that A went off.
        std::vector<std::string> events;
    };
    // Every case starts with A on and B, C off.
    const Case cases[] = {
        {"tap another", false, {Step::Tap, 1}, {false, true, false}, {"A:0", "B:1"}},
        {"tap the one on", false, {Step::Tap, 0}, {true, false, false}, {}},
        {"switch the last one off", false, {Step::SetOff, 0}, {true, false, false}, {}},
        {"switch another on", false, {Step::SetOn, 2}, {false, false, true}, {"A:0", "C:1"}},
        {"switch on silently", false, {Step::SetSilently, 2}, {false, false, true}, {}},
        {"tap off when allowed", true, {Step::Tap, 0}, {false, false, false}, {"A:0"}},
        {"tap another when allowed", true, {Step::Tap, 2}, {false, false, true}, {"A:0", "C:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Toggles and groups of the previous row must not survive into this one, so the world is
        // emptied before the canvas is built again.
        World::Get().Reset();
        SetUp();
        auto& group = canvas_->AddComponent<ToggleGroup>();
        group.allowSwitchOff = c.allow_switch_off;
        std::vector<Toggle*> toggles;
        std::vector<std::string> events;
        const std::string names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            // The toggles are 80 wide and start 100 apart, which leaves gaps of 20. A tap at 100 *
            // index + 40 hits the middle of one, such as x 240 for C.
            GameObject& go = AddRect(canvas(), names[i], {100.0f * float(i), 0, 80, 80});
            go.AddComponent<engine::Image>();
            GameObject& mark = AddRect(go.transform(), "Mark", {0, 0, 10, 10});
            auto& toggle = go.AddComponent<Toggle>();
            toggle.graphic = &mark.AddComponent<engine::Image>();
            // The state is set silently and before the listener is attached, so building the row
            // cannot put anything into events.
            toggle.SetIsOnWithoutNotify(i == 0);
            toggle.set_group(&group);
            toggle.onValueChanged += [&events, name = names[i]](bool on) {
                events.push_back(name + ":" + (on ? "1" : "0"));
            };
            toggles.push_back(&toggle);
        }
        // Lets the group start and check its toggles before the step under test.
        Frame();
        ASSERT_THAT(events, IsEmpty()) << "a valid start changes nothing";
        Toggle& target = *toggles[static_cast<std::size_t>(c.step.index)];
        switch (c.step.kind) {
            case Step::Tap:
                Tap({100.0f * float(c.step.index) + 40, 40});
                break;
            case Step::SetOn:
                target.set_isOn(true);
                break;
            case Step::SetOff:
                target.set_isOn(false);
                break;
            case Step::SetSilently:
                target.SetIsOnWithoutNotify(true);
                break;
        }
        std::vector<bool> states;
        for (Toggle* t : toggles) {
            states.push_back(t->isOn());
            // Holds for silent changes too: the mark follows the state, not the notification.
            EXPECT_EQ(t->graphic->enabled(), t->isOn()) << "the check mark shows the state";
        }
        EXPECT_THAT(states, ElementsAreArray(c.states));
        // Order matters here: the toggle that the group switches off reports before the one that
        // was switched on.
        EXPECT_THAT(events, ElementsAreArray(c.events));
    }
}

TEST_F(UiControlsTest, ToggleGroupRepairsItsStateWhenItStarts) {
    struct Case {
        bool allow_switch_off;
        std::vector<bool> start, after;
    };
    // With switching off forbidden, a group with none on turns on its first toggle, and a group
    // with several on keeps the first of them, here index 1. With switching off allowed, having
    // none on is valid and stays.
    const Case cases[] = {
        {false, {false, false, false}, {true, false, false}},
        {false, {false, true, true}, {false, true, false}},
        {true, {false, false, false}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "allowSwitchOff " << c.allow_switch_off << " start "
                                        << testing::PrintToString(c.start));
        World::Get().Reset();
        SetUp();
        auto& group = canvas_->AddComponent<ToggleGroup>();
        group.allowSwitchOff = c.allow_switch_off;
        // A disabled group enforces nothing, so its toggles can get into any state.
        group.set_enabled(false);
        std::vector<Toggle*> toggles;
        for (std::size_t i = 0; i < c.start.size(); ++i) {
            // The toggles lie on top of each other, which is harmless because this test sends no
            // taps.
            auto& t = AddRect(canvas(), "T", {0, 0, 10, 10}).AddComponent<Toggle>();
            t.set_group(&group);
            t.SetIsOnWithoutNotify(c.start[i]);
            toggles.push_back(&t);
        }
        // Enabling the group and running a frame brings its rule back into force; the states are
        // read after that.
        group.set_enabled(true);
        Frame();
        std::vector<bool> states;
        for (Toggle* t : toggles) states.push_back(t->isOn());
        EXPECT_THAT(states, ElementsAreArray(c.after));
    }
}

TEST_F(UiControlsTest, NonInteractableToggleIgnoresTaps) {
    GameObject& go = AddRect(canvas(), "Toggle", {0, 0, 80, 80});
    go.AddComponent<engine::Image>();
    auto& toggle = go.AddComponent<Toggle>();
    int calls = 0;
    toggle.onValueChanged += [&calls](bool) { ++calls; };
    // This tap has to work, to show that taps reach the toggle at all. Otherwise the ignored tap
    // below would prove nothing.
    Tap({40, 40});
    EXPECT_TRUE(toggle.isOn());
    toggle.interactable = false;
    Tap({40, 40});
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(calls, 1);
}

// ---- sliders -----------------------------------------------------------------------------------

TEST_F(UiControlsTest, SliderClampsRoundsAndNormalizes) {
    struct Case {
        float min, max;
        // When set, the value is rounded to a whole number, provided that the range contains one.
        bool whole;
        float input;
        float value, normalized;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f, 0.25f},
        {0, 1, false, 2, 1, 1},
        {0, 1, false, -3, 0, 0},
        {0, 6, true, 2.2f, 2, 2.0f / 6},
        {0, 6, true, 5.6f, 6, 1},
        {0, 6, true, 2.5f, 3, 0.5f},  // halves round away from zero
        {-10, 10, false, 5, 5, 0.75f},
        {10, 0, false, 2.5f, 2.5f, 0.75f},  // a reversed range still clamps into it
        {3, 3, false, 7, 3, 0},
        {0.2f, 0.8f, true, 0.5f, 0.5f, 0.5f},  // no whole number in range: clamped only
        {0, 1, false, nan, 0, 0},              // logged, value kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "] whole " << c.whole
                                        << " input " << c.input);
        auto& slider = AddRect(canvas(), "Slider", {0, 0, 100, 20}).AddComponent<Slider>();
        slider.set_minValue(c.min);
        slider.set_maxValue(c.max);
        slider.set_wholeNumbers(c.whole);
        // Gives every row a known start at its minimum. The NaN row relies on it: the rejected
        // input leaves this value, 0, in place.
        slider.SetValueWithoutNotify(c.min);
        slider.set_value(c.input);
        EXPECT_FLOAT_EQ(slider.value(), c.value);
        // The normalized value is (value - min) / (max - min). For -10 to 10 at 5 that is 15 / 20
        // = 0.75, and for the reversed range 10 to 0 at 2.5 it is -7.5 / -10 = 0.75. An empty
        // range such as 3 to 3 gives 0 instead of dividing by zero.
        EXPECT_NEAR(slider.normalizedValue(), c.normalized, 1e-5);
    }
    // Counted over the whole table, so the NaN row logs once and no other row logs this error.
    EXPECT_EQ(log_->Count(engine::LogType::Error, "not a number"), 1u);
}

TEST_F(UiControlsTest, SliderNotifiesOnChangeMovesFillAndHandleAndTakesTaps) {
    GameObject& go = AddRect(canvas(), "Slider", {100, 100, 200, 20});
    go.AddComponent<engine::Image>();
    GameObject& fill_area = GameObject::Create("Fill Area", go.transform(), TransformKind::Rect);
    // The fill area covers the whole slider, so anchors on its children are fractions of the
    // slider's own width.
    fill_area.rectTransform()->Stretch();
    GameObject& fill = GameObject::Create("Fill", fill_area.transform(), TransformKind::Rect);
    GameObject& handle = GameObject::Create("Handle", fill_area.transform(), TransformKind::Rect);
    auto& slider = go.AddComponent<Slider>();
    slider.fillRect = fill.rectTransform();
    slider.handleRect = handle.rectTransform();
    slider.set_maxValue(4);
    slider.set_wholeNumbers(true);
    std::vector<float> changes;
    slider.onValueChanged += [&changes](float v) { changes.push_back(v); };

    slider.set_value(1.2f);
    slider.set_value(0.9f);  // rounds to the same whole number: no event
    EXPECT_THAT(changes, ElementsAre(1.0f));
    // The value 1 out of 4 is a quarter of the way, so the fill ends and the handle sits at 0.25.
    EXPECT_EQ(fill.rectTransform()->anchorMax, (Vector2{0.25f, 1}));
    EXPECT_EQ(handle.rectTransform()->anchorMin, (Vector2{0.25f, 0}));

    // Reversing the direction mirrors the fill to the span from 0.75 to 1 while the value stays 1.
    // No change is reported, as the final list shows.
    slider.set_direction(SliderDirection::RightToLeft);
    EXPECT_EQ(fill.rectTransform()->anchorMin, (Vector2{0.75f, 0}));
    EXPECT_EQ(fill.rectTransform()->anchorMax, (Vector2{1, 1}));

    // From the right: a tap 40 % in from the right edge is 40 % of the range, rounded.
    Tap({300 - 0.4f * 200, 110});
    // The tap at x 220 is 80 of 200 pixels from the right edge: 0.4 * 4 = 1.6, which rounds to 2.
    EXPECT_FLOAT_EQ(slider.value(), 2);
    slider.set_maxValue(1);  // shrinking the range pulls the value in
    // The last entry comes from the smaller maximum: being pulled from 2 to 1 is a change like any
    // other and is reported.
    EXPECT_THAT(changes, ElementsAre(1.0f, 2.0f, 1.0f));
}

// ---- scroll views and masks --------------------------------------------------------------------

class ScrollTest : public UiControlsTest {
protected:
    // A 200 x 100 view at (100, 100) on a 500-high content pinned to its top edge.
    void SetUp() override {
        UiControlsTest::SetUp();
        GameObject& view = AddRect(canvas(), "View", {100, 100, 200, 100});
        view.AddComponent<engine::Image>();
        view.AddComponent<engine::Mask>();
        scroll_ = &view.AddComponent<ScrollRect>();
        // Movement is vertical alone, so the tests can read the content's y and expect x to stay
        // 0.
        scroll_->horizontal = false;
        GameObject& content = GameObject::Create("Content", view.transform(), TransformKind::Rect);
        content_ = content.rectTransform();
        // The pivot and anchors lie on the view's top edge, so an anchored y of 0 shows the top of
        // the content and a larger y moves it up. The anchors span the full width, hence the
        // sizeDelta of 0 across. The lowest position is y = 500 - 100 = 400.
        content_->pivot = {0.5f, 1};
        content_->anchorMin = {0, 1};
        content_->anchorMax = {1, 1};
        content_->sizeDelta = {0, 500};
        scroll_->content = content_;
    }
    ScrollRect* scroll_ = nullptr;
    RectTransform* content_ = nullptr;
};

TEST_F(ScrollTest, NormalizedPositionMovesTheContent) {
    struct Case {
        ScrollRect::MovementType movement;
        float y;
        float content_y;  // anchored position: how far the content moved up
        // What the view reports afterwards; it differs from y where the request was clamped.
        float read_back;
    };
    using M = ScrollRect::MovementType;
    // The content's y is (1 - y) * 400, so 0.25 gives 300. Clamped and Elastic limit the request
    // to 0 to 1 first, which turns -1 into 0 and gives 400. Unrestricted takes it as it is: -0.5
    // gives 600, beyond the bottom.
    const Case cases[] = {
        {M::Clamped, 1, 0, 1},      {M::Clamped, 0, 400, 0},  {M::Clamped, 0.25f, 300, 0.25f},
        {M::Clamped, 1.5f, 0, 1},   {M::Elastic, -1, 400, 0}, {M::Unrestricted, -0.5f, 600, -0.5f},
        {M::Unrestricted, 1, 0, 1},
    };
    EXPECT_NEAR(scroll_->normalizedPosition().y, 1, 1e-5) << "starts at the top";
    // One view serves all rows. That works because setting the position is absolute and does not
    // depend on where the last row left the content.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "movement " << static_cast<int>(c.movement) << " y " << c.y);
        scroll_->movementType = c.movement;
        scroll_->set_verticalNormalizedPosition(c.y);
        EXPECT_NEAR(content_->anchoredPosition.y, c.content_y, 1e-3);
        EXPECT_NEAR(scroll_->verticalNormalizedPosition(), c.read_back, 1e-5);
    }
    EXPECT_EQ(content_->anchoredPosition.x, 0) << "a view on content as wide as it never moves x";
}

TEST_F(ScrollTest, ContentIsPutBackAfterLayoutAndTheBarFollows) {
    GameObject& bar_go = AddRect(canvas(), "Scroll", {300, 100, 20, 100});
    GameObject& handle = GameObject::Create("Handle", bar_go.transform(), TransformKind::Rect);
    auto& bar = bar_go.AddComponent<engine::Scrollbar>();
    // With this direction, bar value 0 means the bottom, the same as a normalized position of 0.
    bar.direction = engine::Scrollbar::Direction::BottomToTop;
    bar.handleRect = handle.rectTransform();
    scroll_->set_verticalScrollbar(&bar);
    scroll_->verticalScrollbarVisibility = ScrollRect::ScrollbarVisibility::AutoHide;
    std::vector<float> positions;
    scroll_->onValueChanged += [&positions](Vector2 p) { positions.push_back(p.y); };

    Frame();
    EXPECT_THAT(positions, IsEmpty()) << "a view that starts in place reports nothing";
    // Written straight to the transform, past the ScrollRect, so the view corrects it in the next
    // frame and not before.
    content_->anchoredPosition.y = 1000;  // dragged far past the bottom
    Frame();
    EXPECT_NEAR(content_->anchoredPosition.y, 400, 1e-3);
    // The handle's size is the visible share of the content: 100 / 500 = 0.2. At value 0 it covers
    // the lowest fifth of the bar.
    EXPECT_NEAR(bar.size(), 0.2f, 1e-5);
    EXPECT_NEAR(bar.value(), 0, 1e-5);
    EXPECT_NEAR(handle.rectTransform()->anchorMax.y, 0.2f, 1e-5);

    // The content has moved by the next line without a frame, as setting the bar moves the view
    // directly.
    bar.set_value(1);  // the bar drives the view
    EXPECT_NEAR(content_->anchoredPosition.y, 0, 1e-3);
    // One event for being put back to the bottom and one for the bar's move to the top. View and
    // bar update each other without reporting a change twice.
    EXPECT_THAT(positions, ElementsAre(0.0f, 1.0f));

    content_->sizeDelta.y = 60;  // now everything fits: the bar hides
    Frame();
    // Hiding switches off the bar's whole object, not just its component.
    EXPECT_FALSE(bar_go.activeSelf());
    EXPECT_NEAR(content_->anchoredPosition.y, 0, 1e-3) << "short content stays at the top";
}

TEST_F(ScrollTest, MaskedOutChildIsNotTappedAndTheTapGoesBelow) {
    // Under everything, so it takes what the view lets through.
    AddButton(canvas(), "Background", {0, 0, 800, 600});
    // Later siblings lie on top and are tapped first. The new button is child 1, after the view,
    // and has to move to the front of the list to end up below it. The index counts on the canvas
    // having held just the view before.
    canvas().GetChild(1)->SetAsFirstSibling();
    // Content spans screen y -300 .. 200; the view shows 100 .. 200.
    AddButton(content_->transform(), "Inside", {0, 460, 200, 30});   // screen 160 .. 190
    AddButton(content_->transform(), "Outside", {0, 330, 200, 40});  // screen 30 .. 70
    Frame();
    // This point is inside the Outside button's rectangle but below the view, which starts at y
    // 100. The mask takes the button out, and the tap falls through to Background.
    Tap({150, 50});
    Tap({150, 175});
    EXPECT_THAT(clicks_, ElementsAre("Background", "Inside"));

    clicks_.clear();
    // A quarter of the 400 units of travel is 100, which brings Outside into the visible part.
    scroll_->set_verticalNormalizedPosition(0.75f);  // content up by 100: Outside at 130 .. 170
    Tap({150, 150});
    Tap({150, 250});  // Inside moved above the view
    EXPECT_THAT(clicks_, ElementsAre("Outside", "Background"));
}

TEST_F(ScrollTest, RectMaskClipsNestedMasksToTheirOverlap) {
    // The view's own Mask is turned off so that any clipping seen here comes from the RectMask2D
    // components.
    scroll_->gameObject().GetComponent<engine::Mask>()->set_enabled(false);
    scroll_->gameObject().AddComponent<engine::RectMask2D>();
    // An inner mask reaching left of the view: only the overlap takes taps.
    GameObject& inner = AddRect(content_->transform(), "Inner", {-100, 400, 200, 100});
    inner.AddComponent<engine::RectMask2D>();
    // Deep fills Inner exactly. The view begins at x 100, so the part that can be tapped runs from
    // x 100 to 200.
    AddButton(inner.transform(), "Deep", {0, 0, 200, 100});  // screen x 0 .. 200, y 100 .. 200
    Frame();
    Tap({50, 150});   // inside Inner, outside the view
    Tap({150, 150});  // inside both
    // There is no background button in this test, so the clipped tap leaves no entry at all.
    EXPECT_THAT(clicks_, ElementsAre("Deep"));
}

// ---- input fields ------------------------------------------------------------------------------

TEST_F(UiControlsTest, InputFieldValidatesTypedTextByContentType) {
    using T = InputField::ContentType;
    struct Case {
        T type;
        // Largest number of characters kept; 0 means no limit.
        int limit;
        const char* typed;
        const char* text;
    };
    // Characters that the type refuses are dropped one by one, and the rest is kept. Refused ones
    // do not use up the limit: "48a1-7" with limit 4 still gives all four digits. Some rules
    // depend on what is already there: a minus counts only in front, a second decimal point or @
    // is dropped, and a name loses leading and doubled spaces. A replacement character does count,
    // so two of them fill a limit of 2 and the z is lost.
    const Case cases[] = {
        {T::Pin, 4, "48a1-7", "4817"},
        {T::Pin, 4, "123456", "1234"},
        {T::Pin, 4, "abc", ""},
        {T::Pin, 0, "9876543210", "9876543210"},
        {T::IntegerNumber, 0, "-12-3", "-123"},
        {T::IntegerNumber, 0, "1-2", "12"},
        {T::DecimalNumber, 0, "-1.2.3", "-1.23"},
        {T::Alphanumeric, 0, "ab-c 1_", "abc1"},
        {T::Name, 0, " Ann  Lee''s", "Ann Lee's"},
        {T::EmailAddress, 0, "a b@c@d..e", "ab@cd.e"},
        {T::Standard, 3, "h\xc3\xa9llo", "h\xc3\xa9l"},  // the limit counts characters, not bytes
        {T::Standard, 0, "one\ntwo", "onetwo"},          // a single line
        {T::Password, 0, "pa ss", "pa ss"},
        // Ill-formed UTF-8 is typed as U+FFFD (one per broken sequence), so the text stays valid.
        {T::Standard, 0, "a\xff\xe2\x82", "a\xef\xbf\xbd\xef\xbf\xbd"},
        {T::Standard, 2, "\xc0\xafz", "\xef\xbf\xbd\xef\xbf\xbd"},  // overlong '/'
        {T::Alphanumeric, 0,
         "a\x80"
         "b",
         "ab"},  // a replacement character is no letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " limit "
                                        << c.limit << " typed '" << c.typed << "'");
        // Each row gets a new field. Earlier ones stay on the canvas in the same place, which does
        // not matter as nothing is tapped.
        GameObject& go = AddRect(canvas(), "InputField", {0, 0, 200, 40});
        auto& field = go.AddComponent<InputField>();
        field.set_contentType(c.type);
        field.set_characterLimit(c.limit);
        field.SetTextFromInput(c.typed);
        EXPECT_EQ(field.text(), c.text);
        // The field already holds the filtered text, so getting the same result again also shows
        // that set_text replaces the text and does not append to it.
        field.set_text(c.typed);
        EXPECT_EQ(field.text(), c.text) << "text from code follows the same rules";
    }
}

TEST_F(UiControlsTest, PinFieldMasksItsLabelAndTypesFromKeys) {
    GameObject& go = AddRect(canvas(), "InputField", {100, 100, 200, 40});
    go.AddComponent<engine::Image>();
    auto& label = GameObject::Create("Text", go.transform(), TransformKind::Rect)
                      .AddComponent<engine::Text>();
    auto& hint = GameObject::Create("Placeholder", go.transform(), TransformKind::Rect)
                     .AddComponent<engine::Text>();
    auto& field = go.AddComponent<InputField>();
    field.textComponent = &label;
    field.placeholder = &hint;
    field.set_contentType(InputField::ContentType::Pin);
    field.set_characterLimit(4);
    std::vector<std::string> changes, ends;
    field.onValueChanged += [&changes](const std::string& t) { changes.push_back(t); };
    field.onEndEdit += [&ends](const std::string& t) { ends.push_back(t); };
    // The placeholder shows while the field is empty and is turned off once there is text.
    EXPECT_TRUE(hint.enabled());

    Input::InjectKeyPress(KeyCode::Alpha1);
    Frame();
    EXPECT_EQ(field.text(), "") << "keys do nothing before the field is focused";

    // The field covers x 100 to 300 and y 100 to 140, so this tap lands on it and gives it the
    // focus that key presses need.
    Tap({150, 120});
    ASSERT_TRUE(field.isFocused());
    // The text goes 4, 48, back to 4 with Backspace, then 41, 417, 4172. A is no digit and 9 would
    // be a fifth character, so both are dropped. Return ends the edit.
    for (KeyCode key :
         {KeyCode::Alpha4, KeyCode::A, KeyCode::Alpha8, KeyCode::Backspace, KeyCode::Alpha1,
          KeyCode::Alpha7, KeyCode::Alpha2, KeyCode::Alpha9, KeyCode::Return}) {
        // One key per frame, so that each key's effect is complete before the next arrives.
        Input::InjectKeyPress(key);
        Frame();
    }
    EXPECT_EQ(field.text(), "4172");
    // The label gets one asterisk per character, while text() still returns the digits.
    EXPECT_EQ(label.text, "****");
    EXPECT_FALSE(hint.enabled());
    // The refused keys and Return leave the text as it was and raise no change event.
    EXPECT_THAT(changes, ElementsAre("4", "48", "4", "41", "417", "4172"));
    // Return reports the final text once and takes the focus away.
    EXPECT_THAT(ends, ElementsAre("4172"));
    EXPECT_FALSE(field.isFocused());

    field.readOnly = true;
    // Four digits would pass both the type and the limit, so readOnly alone is what stops them.
    field.SetTextFromInput("0000");
    EXPECT_EQ(field.text(), "4172") << "a read-only field takes no typing";
}

}  // namespace
