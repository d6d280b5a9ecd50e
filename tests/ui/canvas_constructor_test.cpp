/*
 * Builds real UI objects with CanvasConstructor and CanvasBlocker, then checks their components,
 * anchors, screen rectangles and reactions to injected taps. The fixture resets the engine's
 * statics and fixes the screen at 800 x 600, which is why expected positions can be written as
 * plain pixel numbers. Geometry checks lay the canvas out before they read screen rectangles; tap
 * checks inject input and then run a frame to have it handled. The blocker cases extend the same
 * fixture with counters filled by event listeners.
 */
#include "ui/canvas_constructor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/service_container.h"
#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_layout.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"
#include "ui/canvas_blocker.h"

namespace {

using Brumo::CanvasBlocker;
using Brumo::CanvasConstructor;
using engine::Color;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

using testing_support::ExpectRect;
using testing_support::Frame;

// Checks the components separately, so one failure does not hide the other; `what` names the
// property in the message.
void ExpectVec(Vector2 actual, Vector2 expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
}

// The tests fill this by position, so the field order matters. {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0,
// 0}, {0, 0}} is a rectangle stretched over its whole parent with no margin.
struct Placement {
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
};

void ExpectPlacement(const RectTransform& rect, const Placement& p) {
    ExpectVec(rect.anchorMin, p.anchorMin, "anchorMin");
    ExpectVec(rect.anchorMax, p.anchorMax, "anchorMax");
    ExpectVec(rect.pivot, p.pivot, "pivot");
    ExpectVec(rect.anchoredPosition, p.anchoredPosition, "anchoredPosition");
    ExpectVec(rect.sizeDelta, p.sizeDelta, "sizeDelta");
}

// Passing true includes inactive objects, so event systems that are switched off count as well.
// The creation tests below depend on that to tell a reused one from an added one.
std::size_t CountEventSystems() {
    std::size_t n = 0;
    for (GameObject* root : engine::AllRootObjects()) {
        n += root->GetComponentsInChildren<engine::EventSystem>(true).size();
    }
    return n;
}

class CanvasConstructorTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Comes after the base SetUp, whose static reset would otherwise discard the size.
        engine::Screen::SetSize(800, 600);
    }
    // A canvas at scale 1, so canvas units are screen pixels.
    static RectTransform& PlainCanvas() {
        // Built by hand without a CanvasScaler, unlike the canvas of CreateSimpleCanvas(), so no
        // reference resolution affects the expected numbers.
        GameObject& go = GameObject::Create("Canvas", engine::TransformKind::Rect);
        go.AddComponent<engine::Canvas>();
        go.AddComponent<engine::GraphicRaycaster>();
        return *go.rectTransform();
    }
    // Canvases are updated first, then the layout below `root` is rebuilt. Call it after the
    // objects are built and before GetScreenRect(), or the rectangles may not reflect the latest
    // changes.
    static void Layout(RectTransform& root) {
        engine::Canvas::ForceUpdateCanvases();
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    }
};

// ---- containers and canvases
// ---------------------------------------------------------------------

TEST_F(CanvasConstructorTest, ContainerFillsItsCanvas) {
    RectTransform& canvas = PlainCanvas();
    CanvasConstructor page("Page", canvas);
    // Fatal checks, because the lines below dereference both references.
    ASSERT_TRUE(page.baseObject);
    ASSERT_TRUE(page.baseTran);
    EXPECT_EQ(page.baseObject->name(), "Page");
    EXPECT_EQ(page.baseTran->parent(), &canvas);
    EXPECT_EQ(page.baseObject->rectTransform(), page.baseTran.get());
    // Full-range anchors with a zero size delta make the page follow its parent's size, which the
    // screen rectangle below confirms as 800 x 600.
    ExpectPlacement(*page.baseTran, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    Layout(canvas);
    ExpectRect(page.baseTran->GetScreenRect(), {0, 0, 800, 600});

    // With no parent given, the page goes under the service container's shared canvas.
    CanvasConstructor service("ServicePage");
    EXPECT_EQ(service.baseTran->parent(), &Brumo::ServiceContainer::canvas());
}

TEST_F(CanvasConstructorTest, SimpleCanvasTwiceMakesTwoCanvasesAndOneEventSystem) {
    RectTransform& first = CanvasConstructor::CreateSimpleCanvas();
    RectTransform& second = CanvasConstructor::CreateSimpleCanvas();
    EXPECT_NE(&first, &second);
    // Both canvases go through the same checks, so the second call must build a complete canvas
    // and not a reduced copy.
    for (RectTransform* rect : {&first, &second}) {
        GameObject& go = rect->gameObject();
        EXPECT_EQ(go.name(), "SimpleCanvas");
        EXPECT_EQ(rect->parent(), nullptr) << "a root canvas";
        auto* canvas = go.GetComponent<engine::Canvas>();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->renderMode, engine::RenderMode::ScreenSpaceOverlay);
        // The negative order places it below canvases made with CreateCanvas(), whose order is 0
        // unless one is passed.
        EXPECT_EQ(canvas->sortingOrder, -500);
        EXPECT_NE(go.GetComponent<engine::GraphicRaycaster>(), nullptr);
        auto* scaler = go.GetComponent<engine::CanvasScaler>();
        ASSERT_NE(scaler, nullptr);
        EXPECT_EQ(scaler->uiScaleMode, engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
        EXPECT_EQ(scaler->screenMatchMode, engine::CanvasScaler::ScreenMatchMode::Expand);
        ExpectVec(scaler->referenceResolution, {700, 700}, "reference resolution");
    }
    // The second call has to find the event system made by the first. The count covers the whole
    // scene, so a duplicate under either canvas would show.
    EXPECT_EQ(CountEventSystems(), 1u);
    ASSERT_NE(engine::EventSystem::current(), nullptr);
    EXPECT_EQ(engine::EventSystem::current()->gameObject().name(), "EventSystem");
}

TEST_F(CanvasConstructorTest, EventSystemIsCreatedOnlyWhenNoneIsOrWillBeCurrent) {
    // `prepare` is a plain function pointer, so its lambdas cannot capture. `expected` is the
    // total after the call, including what `prepare` made: 2 means the existing event system was
    // unusable and another was added, 1 means the usable one was kept or the first was created.
    struct Case {
        const char* name;
        void (*prepare)();
        std::size_t expected;
    };
    const Case cases[] = {
        {"none", [] {}, 1},
        {"a current one", [] { GameObject::Create("Mine").AddComponent<engine::EventSystem>(); },
         1},
        {"a disabled one",
         [] { GameObject::Create("Mine").AddComponent<engine::EventSystem>().set_enabled(false); },
         2},
        // Its own object is on but its parent is off: it can never become current.
        {"one under an inactive parent",
         [] {
             // The child is created while the parent is still on, and the parent is switched off
             // afterwards, so the child's own active flag stays set.
             GameObject& parent = GameObject::Create("Off");
             GameObject::Create("Mine", parent.transform()).AddComponent<engine::EventSystem>();
             parent.SetActive(false);
         },
         2},
        {"one whose own object is off",
         [] {
             // Here the object's own flag is cleared, after the component was added, in contrast
             // to the row above.
             GameObject& mine = GameObject::Create("Mine");
             mine.AddComponent<engine::EventSystem>();
             mine.SetActive(false);
         },
         2},
        // Canvases built inside a scene or template builder: the first event system is still
        // asleep when the second canvas asks.
        {"built in one batch",
         [] {
             engine::DeferredActivation batch;
             CanvasConstructor::CreateSimpleCanvas();
         },
         1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one test body, so without this reset an event system from an earlier row
        // would be counted in the next.
        engine::StaticReset::ResetAll();
        row.prepare();
        {
            // The braces end the batch before the checks, so current() is read with activation no
            // longer deferred.
            engine::DeferredActivation batch;
            CanvasConstructor::CreateEventSystemIfNotExist();
        }
        EXPECT_EQ(CountEventSystems(), row.expected);
        EXPECT_NE(engine::EventSystem::current(), nullptr);
    }
}

TEST_F(CanvasConstructorTest, CanvasWithSortingOrderAndOutTransform) {
    // Starts as null so that the check after the call proves the out parameter was written.
    RectTransform* rect = nullptr;
    engine::Canvas& canvas =
        CanvasConstructor::CreateCanvas("Menu", engine::RenderMode::ScreenSpaceOverlay, rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(&rect->gameObject(), &canvas.gameObject());
    // This overload takes no order, so the canvas keeps 0; the one below passes 7 and returns the
    // transform instead of the canvas.
    EXPECT_EQ(canvas.sortingOrder, 0);
    RectTransform& ordered =
        CanvasConstructor::CreateCanvas("Over", engine::RenderMode::ScreenSpaceOverlay, 7);
    EXPECT_EQ(ordered.gameObject().GetComponent<engine::Canvas>()->sortingOrder, 7);
}

// ---- geometry of objects, rows and texts --------------------------------------------------------

TEST_F(CanvasConstructorTest, BuildersPlaceTheirRectangles) {
    RectTransform& canvas = PlainCanvas();
    RectTransform* out = nullptr;
    // The arguments are parent, out transform, anchors as min x, min y, max x, max y, then
    // position and size delta, then the pivot. The numbers all differ so that two swapped
    // arguments cannot go unnoticed.
    GameObject& placed = CanvasConstructor::AddObject(
        "Placed", canvas, out, {0.1f, 0.2f, 0.3f, 0.4f}, {5, 6, 70, 80}, 0.25f, 0.75f);
    EXPECT_EQ(out, placed.rectTransform());
    // 40 is the height and 100 the distance down from the top edge; the text line below takes the
    // same pair and must land on the same rectangle.
    RectTransform& row = CanvasConstructor::AddHorizontal(canvas, 40, 100);
    engine::Text& line = CanvasConstructor::AddText("x", canvas, 40, 100);
    // Equal vertical anchors pin the band to the middle of the canvas, so its height comes
    // entirely from the size delta of 30.
    engine::Text& band = CanvasConstructor::AddText(canvas, Vector2{0, 0.5f}, Vector2{1, 0.5f}, 30);

    struct Case {
        const char* name;
        RectTransform* rect;
        Placement placement;
        engine::Rect screen;  // at scale 1 on an 800 x 600 screen
    };
    // Screen y grows upward, so a row 40 high that starts 100 below the top has its bottom at 600
    // - 100 - 40 = 460. The AddObject row works out to left 67.5, bottom 66, width 230 and height
    // 200.
    const Case cases[] = {
        {"AddObject",
         out,
         {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.25f, 0.75f}, {5, 6}, {70, 80}},
         // The pivot sits at the anchors' reference point (80 + 0.25 x 160, 120 + 0.75 x 120)
         // moved by the anchored position; the size is the anchors' span plus the size delta.
         {120 + 5 - 0.25f * 230, 210 + 6 - 0.75f * 200, 160 + 70, 120 + 80}},
        {"AddHorizontal row",
         &row,
         {{0, 1}, {1, 1}, {0.5f, 1}, {0, -100}, {0, 40}},
         {0, 600 - 100 - 40, 800, 40}},
        {"AddText line",
         line.rectTransform(),
         {{0, 1}, {1, 1}, {0.5f, 1}, {0, -100}, {0, 40}},
         {0, 600 - 100 - 40, 800, 40}},
        {"AddText band",
         band.rectTransform(),
         {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 30}},
         {0, 300 - 15, 800, 30}},
    };
    // One layout pass after the last object is built serves the whole table.
    Layout(canvas);
    for (const Case& row_case : cases) {
        SCOPED_TRACE(row_case.name);
        // Guards the out pointer and the text transforms, which the next lines dereference.
        ASSERT_NE(row_case.rect, nullptr);
        EXPECT_EQ(row_case.rect->parent(), &canvas);
        ExpectPlacement(*row_case.rect, row_case.placement);
        ExpectRect(row_case.rect->GetScreenRect(), row_case.screen);
    }
    EXPECT_EQ(row.gameObject().name(), "Horizontal");
    EXPECT_EQ(line.gameObject().name(), "Text");
    EXPECT_EQ(line.text, "x");
}

TEST_F(CanvasConstructorTest, TextLabelsUseTheDefaultLook) {
    RectTransform& canvas = PlainCanvas();
    engine::Text& text = CanvasConstructor::AddText(canvas, {0, 0, 1, 1}, {0, 0, 0, 0}, 0.5f, 0.5f);
    EXPECT_EQ(text.font, engine::Font::GetBuiltin("Arial.ttf"));
    // Looking up the built-in font and asking for the default one must give the same result as the
    // label holds.
    EXPECT_EQ(text.font, CanvasConstructor::defaultFont()) << "loaded once and reused";
    EXPECT_TRUE(text.resizeTextForBestFit);
    EXPECT_EQ(text.color, Color::black());
    EXPECT_EQ(text.alignment, engine::TextAnchor::MiddleCenter);
}

TEST_F(CanvasConstructorTest, RowsLayOutTheirChildrenWithSpacingAndPadding) {
    RectTransform& canvas = PlainCanvas();
    // The same height and top offset as in the placement test, so the row spans 460 to 500 on the
    // screen.
    RectTransform& row = CanvasConstructor::AddHorizontal(canvas, 40, 100);
    auto* group = row.gameObject().GetComponent<engine::HorizontalLayoutGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->spacing, 10);
    EXPECT_EQ(group->padding, engine::RectOffset(5, 5, 5, 5));
    engine::Button& left = CanvasConstructor::AddButton(row, "Left", {});
    engine::Button& right = CanvasConstructor::AddButton(row, "Right", {});
    Layout(canvas);
    // 800 wide less 2 x 5 padding and 10 spacing, shared by two expanding buttons; 40 - 2 x 5 high.
    ExpectRect(left.gameObject().rectTransform()->GetScreenRect(), {5, 600 - 100 - 35, 390, 30});
    // Each button gets (800 - 10 - 10) / 2 = 390. The right one starts at 5 + 390 + 10 = 405, and
    // both sit 5 above the row's bottom, at 465.
    ExpectRect(right.gameObject().rectTransform()->GetScreenRect(), {405, 600 - 100 - 35, 390, 30});

    // Unlike the row, a column starts with no spacing and no padding.
    RectTransform& column = CanvasConstructor::AddVertical(canvas);
    EXPECT_EQ(column.gameObject().name(), "Vertical");
    auto* vertical = column.gameObject().GetComponent<engine::VerticalLayoutGroup>();
    ASSERT_NE(vertical, nullptr);
    EXPECT_FLOAT_EQ(vertical->spacing, 0);
    EXPECT_EQ(vertical->padding, engine::RectOffset());
}

// ---- buttons, toggles, scroll views, input fields ----------------------------------------------

TEST_F(CanvasConstructorTest, ButtonHasBodyLabelAndTakesTaps) {
    RectTransform& canvas =
        CanvasConstructor::CreateCanvas("Menu", engine::RenderMode::ScreenSpaceOverlay, 0);
    int clicks = 0;
    // The callback holds a reference to the local counter, so the button must not be tapped once
    // this test has returned.
    engine::Button& button = CanvasConstructor::AddButton(canvas, "Play", [&clicks] { ++clicks; });
    GameObject& go = button.gameObject();
    EXPECT_EQ(go.name(), "Button");
    auto* body = go.GetComponent<engine::Image>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->color, CanvasConstructor::kBodyColor);
    // Fatal, because the label is fetched as child 0 right after.
    ASSERT_EQ(go.transform().childCount(), 1);
    auto* label = go.transform().GetChild(0)->gameObject().GetComponent<engine::Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Play");
    ExpectPlacement(*label->rectTransform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});

    Frame();
    // The 100 x 100 button sits in the middle of the screen (scale 1 at 800 x 600 by "expand").
    engine::Input::InjectTap({400, 300});
    // This tap falls outside the button, which covers 350 to 450 across and 250 to 350 up, so the
    // count stays at 1. Both taps are injected before the frame that handles them.
    engine::Input::InjectTap({10, 10});
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(CanvasConstructorTest, ToggleShowsItsStateAndReportsOnlyChanges) {
    // Describes how the flag looks in one state: its colour and the half of the toggle it covers,
    // left when on and right when off.
    struct Case {
        bool isOn;
        Color color;
        Vector2 anchorMin, anchorMax;
    };
    // The order matters: index 0 is on and index 1 is off, and the flip below picks its expected
    // look by that index.
    const Case cases[] = {
        {true, CanvasConstructor::kFlagOnColor, {0, 0}, {0.5f, 1}},
        {false, CanvasConstructor::kFlagOffColor, {0.5f, 0}, {1, 1}},
    };
    // The fatal check leaves just this lambda, so after a failure the calling test still runs on.
    auto expect_state = [](const CanvasConstructor::ChangeToggle& change, const Case& c) {
        ASSERT_TRUE(change.background);
        EXPECT_EQ(change.background->color, c.color);
        ExpectVec(change.background->rectTransform()->anchorMin, c.anchorMin, "flag anchorMin");
        ExpectVec(change.background->rectTransform()->anchorMax, c.anchorMax, "flag anchorMax");
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.isOn ? "built on" : "built off");
        // Gives the second row an empty world. The reset undoes the fixture's screen size, so it
        // is set again.
        engine::StaticReset::ResetAll();
        engine::Screen::SetSize(800, 600);
        RectTransform& canvas =
            CanvasConstructor::CreateCanvas("Menu", engine::RenderMode::ScreenSpaceOverlay, 0);
        std::vector<bool> heard;
        // Records which component the callback was given, to compare it below with the one found
        // on the toggle.
        CanvasConstructor::ChangeToggle* told = nullptr;
        engine::Toggle& toggle =
            CanvasConstructor::AddToggle(canvas, "Enable Music", row.isOn,
                                         [&](CanvasConstructor::ChangeToggle& change, bool on) {
                                             told = &change;
                                             heard.push_back(on);
                                         });
        GameObject& go = toggle.gameObject();
        EXPECT_EQ(go.name(), "Toggle");
        EXPECT_EQ(go.GetComponent<engine::Image>()->color, CanvasConstructor::kBodyColor);
        auto* change = go.GetComponent<CanvasConstructor::ChangeToggle>();
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->toggle.get(), &toggle);
        ASSERT_TRUE(change->label);
        EXPECT_EQ(change->label->text, "Enable Music");
        ASSERT_NE(go.transform().Find("Flag"), nullptr);
        EXPECT_EQ(change->background->gameObject().name(), "Flag");
        ExpectVec(change->background->rectTransform()->sizeDelta, {0, 0}, "flag sizeDelta");
        // The flag is also the toggle's target graphic, so the engine's own state feedback and
        // ChangeToggle act on the same image.
        EXPECT_EQ(toggle.targetGraphic.get(), change->background.get());

        EXPECT_EQ(toggle.isOn(), row.isOn);
        expect_state(*change, row);
        EXPECT_TRUE(heard.empty()) << "the initial state is not reported";

        toggle.set_isOn(!row.isOn);
        // Picks the opposite row: a toggle built on must now look like cases[1], and one built off
        // like cases[0].
        expect_state(*change, cases[row.isOn ? 1 : 0]);
        // A change made from code is reported too, once and with the new value.
        EXPECT_EQ(heard, std::vector<bool>{!row.isOn});
        EXPECT_EQ(told, change);

        // A tap on the flag flips the toggle through the event system.
        Frame();
        engine::Input::InjectTap({400, 300});
        Frame();
        EXPECT_EQ(toggle.isOn(), row.isOn);
        expect_state(*change, row);
        // After the tap the list holds both changes in order: a toggle built on gives {false,
        // true}. The state it was built with never appears.
        EXPECT_EQ(heard, (std::vector<bool>{!row.isOn, row.isOn}));
    }
}

TEST_F(CanvasConstructorTest, ToggleOutlivesItsDestroyedChangeToggle) {
    RectTransform& canvas = PlainCanvas();
    int calls = 0;
    engine::Toggle& toggle = CanvasConstructor::AddToggle(
        canvas, "Sound", true, [&calls](CanvasConstructor::ChangeToggle&, bool) { ++calls; });
    // Removes the component but keeps the toggle and its listener. The frame that follows lets the
    // removal finish before the value changes.
    engine::Destroy(toggle.gameObject().GetComponent<CanvasConstructor::ChangeToggle>());
    Frame();
    toggle.set_isOn(false);  // must not reach the destroyed component
    EXPECT_EQ(calls, 0);
    // The toggle must still change its own value although nobody is left to report it.
    EXPECT_FALSE(toggle.isOn());
}

TEST_F(CanvasConstructorTest, RectViewScrollsItsContentVertically) {
    RectTransform& canvas = PlainCanvas();
    RectTransform* view = nullptr;
    // Returns the content, where a caller adds its items, and hands back the surrounding view
    // through the out parameter.
    RectTransform& content = CanvasConstructor::AddRectView(canvas, 900, view);
    ASSERT_NE(view, nullptr);
    GameObject& go = view->gameObject();
    EXPECT_EQ(go.name(), "RectView");
    ExpectVec(view->pivot, {0.5f, 1}, "view pivot");
    auto* scroll = go.GetComponent<engine::ScrollRect>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontal);
    EXPECT_TRUE(scroll->vertical);
    // The view is its own viewport: the same object carries the scroll component, the background
    // image and the mask that clips the content.
    EXPECT_EQ(scroll->viewport.get(), view);
    EXPECT_EQ(scroll->content.get(), &content);
    ASSERT_NE(go.GetComponent<engine::Image>(), nullptr);
    EXPECT_EQ(go.GetComponent<engine::Image>()->color, CanvasConstructor::kScrollViewColor);
    EXPECT_NE(go.GetComponent<engine::Mask>(), nullptr);
    EXPECT_EQ(content.gameObject().name(), "Content");
    EXPECT_EQ(content.parent(), view);
    // The content spans the view's width and hangs from its top edge, so it grows downward and
    // scrolling moves it up.
    ExpectPlacement(content, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 900}});

    // A 100-high view onto 900 of content: the bottom of the list can be scrolled into view.
    Layout(canvas);
    // 0 means scrolled to the bottom and 1 to the top. With 900 of content in a view 100 high, the
    // content must move up by 900 - 100 = 800.
    scroll->set_verticalNormalizedPosition(0);
    scroll->UpdateNow();
    EXPECT_NEAR(content.anchoredPosition.y, 800, 1e-3);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
}

TEST_F(CanvasConstructorTest, InputFieldShowsPlainText) {
    RectTransform& canvas = PlainCanvas();
    engine::InputField& field = CanvasConstructor::AddInputField(canvas);
    GameObject& go = field.gameObject();
    EXPECT_EQ(go.name(), "InputField");
    EXPECT_NE(go.GetComponent<engine::Image>(), nullptr);
    // Fatal, since the text component is dereferenced from here on.
    ASSERT_TRUE(field.textComponent);
    EXPECT_EQ(field.textComponent->transform().parent(), &go.transform());
    EXPECT_FALSE(field.textComponent->supportRichText);
    ExpectPlacement(*field.textComponent->rectTransform(),
                    {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    // Rich text is off for this label, so the tags have to survive into the visible text and not
    // turn it bold.
    field.set_text("<b>1234</b>");
    EXPECT_EQ(field.textComponent->VisibleText(), "<b>1234</b>") << "markup is shown as typed";
}

// ---- CanvasBlocker ------------------------------------------------------------------------------

class CanvasBlockerTest : public CanvasConstructorTest {
protected:
    // A full-screen button with a blocker overlay above it.
    void Build() {
        RectTransform& canvas =
            CanvasConstructor::CreateCanvas("Menu", engine::RenderMode::ScreenSpaceOverlay, 0);
        // Stretched over the canvas, so a tap at the centre would hit it if nothing lay above.
        CanvasConstructor::AddButton(canvas, "Under", [this] { ++button_clicks_; })
            .gameObject()
            .rectTransform()
            ->Stretch();
        // Added to the canvas after the button, which makes it the later sibling, drawn above and
        // first to be hit.
        GameObject& overlay =
            CanvasConstructor::AddObject("Blocker", canvas, {0, 0, 1, 1}, {0, 0, 0, 0}, 0.5f, 0.5f);
        // A fully clear image is invisible but still gives the raycaster something to hit; without
        // a graphic the tap would pass through.
        overlay.AddComponent<engine::Image>().color = Color::clear();
        overlay_ = &overlay;
        // The listeners go in before the component because adding it to an active object already
        // reports a lock. The events are static and the lambdas hold `this`, so these cases rely
        // on the reset in TearDown to drop them before the fixture is destroyed.
        CanvasBlocker::OnCanvasLocked() += [this](bool locked) { locks_.push_back(locked); };
        CanvasBlocker::OnClick() += [this] { ++blocker_clicks_; };
        overlay.AddComponent<CanvasBlocker>();
    }
    // Taps the middle of the screen, where the button and the overlay overlap, and runs the frame
    // that delivers it.
    void Tap() {
        engine::Input::InjectTap({400, 300});
        Frame();
    }
    engine::Ref<GameObject> overlay_;
    std::vector<bool> locks_;
    int button_clicks_ = 0;
    int blocker_clicks_ = 0;
};

TEST_F(CanvasBlockerTest, BlocksTapsWhileOnAndReportsLockAndClick) {
    Build();
    // Adding the component in Build() has already reported one lock, before a single frame has
    // run.
    EXPECT_EQ(locks_, std::vector<bool>{true});
    Frame();
    Tap();
    EXPECT_EQ(button_clicks_, 0) << "the overlay takes the tap";
    EXPECT_EQ(blocker_clicks_, 1);

    // Switching the object off reports the unlock at once, without a frame, and the same tap then
    // reaches the button.
    overlay_->SetActive(false);
    EXPECT_EQ(locks_, (std::vector<bool>{true, false}));
    Tap();
    EXPECT_EQ(button_clicks_, 1);
    EXPECT_EQ(blocker_clicks_, 1);

    overlay_->SetActive(true);
    // Switching it back on locks again, so the history alternates with no repeated entries.
    EXPECT_EQ(locks_, (std::vector<bool>{true, false, true}));
}

TEST_F(CanvasBlockerTest, WithoutListenersNothingHappens) {
    GameObject& go = GameObject::Create("Blocker", engine::TransformKind::Rect);
    auto& blocker = go.AddComponent<CanvasBlocker>();
    // Off and on again goes through both lock reports while nothing is subscribed.
    blocker.set_enabled(false);
    blocker.set_enabled(true);
    // Called directly with a default event, so the click path runs without a canvas, an event
    // system or a tap.
    blocker.OnPointerClick({});
    Frame();
    // The fixture captures the engine log, so even a warning from the steps above would fail the
    // case.
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(CanvasBlockerTest, SecondBlockerOnOneObjectRemovesItself) {
    Build();
    overlay_->AddComponent<CanvasBlocker>();
    // The error is logged during the add itself, while the extra component is checked for removal
    // after a frame.
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "already has a blocker"));
    Frame();
    EXPECT_EQ(overlay_->GetComponents<CanvasBlocker>().size(), 1u);
    Tap();
    EXPECT_EQ(blocker_clicks_, 1);
    overlay_->SetActive(false);
    // A second blocker that had reported its own lock or unlock would add entries here, so this
    // also shows that the rejected one stayed silent.
    EXPECT_EQ(locks_, (std::vector<bool>{true, false})) << "each change reported once";
}

}  // namespace
