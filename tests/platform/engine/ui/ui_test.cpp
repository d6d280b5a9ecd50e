/*
 * Checks how canvases scale and cover the screen, which object a tap reaches, how handlers are
 * called, and how event systems and canvas groups behave. Tests build small object trees with a
 * shared helper, then run a frame, force a canvas update or hand a tap straight to an event
 * system, and compare rectangles, names or log counts. Several tables reset static state before
 * each row, then set the screen size and build a new tree, in that order. Probe components report
 * through a global pointer that the handler fixture sets and clears around each test.
 */
#include "engine/ui/ui.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/static_reset.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Canvas;
using engine::CanvasGroup;
using engine::CanvasScaler;
using engine::Component;
using engine::EventSystem;
using engine::GameObject;
using engine::PointerEventData;
using engine::Rect;
using engine::RectTransform;
using engine::Screen;
using engine::TransformKind;
using engine::Vector2;
using engine::World;
using testing::ElementsAre;
using testing::IsEmpty;

using testing_support::ExpectRect;
using testing_support::Frame;

// Builds small UI trees. Rectangles are given in the parent's units by their bottom-left corner
// and size; buttons write their name to `clicks` when clicked.
struct Ui {
    std::vector<std::string> clicks;

    static GameObject& AddCanvas(const std::string& name, int order = 0, bool raycaster = true) {
        GameObject& go = GameObject::Create(name, TransformKind::Rect);
        go.AddComponent<Canvas>().sortingOrder = order;
        if (raycaster) go.AddComponent<engine::GraphicRaycaster>();
        return go;
    }
    static GameObject& AddNestedCanvas(GameObject& parent, const std::string& name, int order,
                                       bool override_sorting, bool raycaster = true) {
        // Starts as a stretched panel, so it covers its parent until a test changes the anchors.
        // The order given here counts only with override_sorting; without it the canvas sorts with
        // its parent.
        GameObject& go = AddPanel(parent, name);
        auto& canvas = go.AddComponent<Canvas>();
        canvas.sortingOrder = order;
        canvas.overrideSorting = override_sorting;
        if (raycaster) go.AddComponent<engine::GraphicRaycaster>();
        return go;
    }
    // A rectangle stretched over its parent, without a graphic.
    static GameObject& AddPanel(GameObject& parent, const std::string& name) {
        GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
        go.rectTransform()->Stretch();
        return go;
    }
    static GameObject& AddRect(GameObject& parent, const std::string& name, Rect r) {
        GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
        RectTransform& rt = *go.rectTransform();
        // Anchors and pivot share the parent's bottom-left corner, which makes anchoredPosition
        // the rectangle's lower-left corner and sizeDelta its plain size.
        rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
        rt.anchoredPosition = {r.x, r.y};
        rt.sizeDelta = {r.width, r.height};
        return go;
    }
    static engine::Image& AddImage(GameObject& parent, const std::string& name, Rect r) {
        return AddRect(parent, name, r).AddComponent<engine::Image>();
    }
    engine::Button& AddButton(GameObject& parent, const std::string& name, Rect r) {
        GameObject& go = AddRect(parent, name, r);
        // The image is the part a raycast can hit. If it is disabled, taps fall through the button
        // to whatever lies beneath, as the routing test shows.
        go.AddComponent<engine::Image>();
        auto& button = go.AddComponent<engine::Button>();
        // The name is copied, but the handler also keeps this Ui's address, so the Ui must stay in
        // place and outlive every tap its buttons can receive.
        button.onClick += [this, name] { clicks.push_back(name); };
        return button;
    }
};

class UiTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Screen::SetSize(800, 600);
    }
    static EventSystem& AddEventSystem(const std::string& name = "EventSystem") {
        return GameObject::Create(name).AddComponent<EventSystem>();
    }
    Ui ui_;
};

// ---- canvas layout -----------------------------------------------------------------------------

TEST_F(UiTest, ScalerSetsScaleAndCanvasCoversTheScreen) {
    using Mode = CanvasScaler::ScreenMatchMode;
    // Canvas size times scale gives the screen size. With a reference of 800 x 600, a 1920 x 1080
    // screen has the ratios 2.4 by width and 1.8 by height. Expand takes the smaller one, giving
    // 1920 / 1.8 = 1066.667 by 600 units; Shrink takes the larger one, giving 800 by 450.
    struct Case {
        CanvasScaler::ScaleMode scale_mode;
        Mode match_mode;
        // 0 follows the width ratio and 1 the height ratio. At 0.5 on 1600 x 300 the ratios 2 and
        // 0.5 blend to 2^0 = 1, where a plain average would give 1.25. A match of 3 acts as 1 and
        // gives 0.5.
        float match;
        int width, height;
        float scale;
        Vector2 canvas_size;
    };
    constexpr auto kWithScreen = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    constexpr auto kConstant = CanvasScaler::ScaleMode::ConstantPixelSize;
    const Case cases[] = {
        {kWithScreen, Mode::Expand, 0, 800, 600, 1, {800, 600}},
        {kWithScreen, Mode::Expand, 0, 1600, 1200, 2, {800, 600}},
        {kWithScreen, Mode::Expand, 0, 1920, 1080, 1.8f, {1066.667f, 600}},
        {kWithScreen, Mode::Expand, 0, 1080, 1920, 1.35f, {800, 1422.222f}},
        {kWithScreen, Mode::Expand, 0, 400, 600, 0.5f, {800, 1200}},
        {kWithScreen, Mode::Shrink, 0, 1920, 1080, 2.4f, {800, 450}},
        {kWithScreen, Mode::MatchWidthOrHeight, 0, 1920, 1080, 2.4f, {800, 450}},
        {kWithScreen, Mode::MatchWidthOrHeight, 1, 1920, 1080, 1.8f, {1066.667f, 600}},
        // Twice the width and half the height cancel out in log space.
        {kWithScreen, Mode::MatchWidthOrHeight, 0.5f, 1600, 300, 1, {1600, 300}},
        // Out-of-range match is clamped to height only.
        {kWithScreen, Mode::MatchWidthOrHeight, 3, 1600, 300, 0.5f, {3200, 600}},
        {kConstant, Mode::Expand, 0, 1920, 1080, 1, {1920, 1080}},
    };
    GameObject& go = Ui::AddCanvas("Canvas");
    auto& scaler = go.AddComponent<CanvasScaler>();
    const Canvas& canvas = *go.GetComponent<Canvas>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode "
                                        << static_cast<int>(c.match_mode) << " match " << c.match);
        // Every setting the table varies is written again for each row, because one canvas and one
        // scaler serve the whole table and would otherwise carry values over.
        scaler.uiScaleMode = c.scale_mode;
        scaler.screenMatchMode = c.match_mode;
        scaler.matchWidthOrHeight = c.match;
        Screen::SetSize(c.width, c.height);
        Canvas::ForceUpdateCanvases();
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-4);
        EXPECT_NEAR(go.rectTransform()->sizeDelta.x, c.canvas_size.x, 1e-2);
        EXPECT_NEAR(go.rectTransform()->sizeDelta.y, c.canvas_size.y, 1e-2);
        ExpectRect(go.rectTransform()->GetScreenRect(),
                   {0, 0, static_cast<float>(c.width), static_cast<float>(c.height)});
    }
}

TEST_F(UiTest, CanvasFollowsTheScreenEveryFrameAndNestedCanvasesShareTheScale) {
    GameObject& go = Ui::AddCanvas("Canvas");
    auto& scaler = go.AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    GameObject& nested = Ui::AddNestedCanvas(go, "Nested", 0, false);
    Screen::SetSize(1600, 1200);
    Frame();
    ExpectRect(go.rectTransform()->GetScreenRect(), {0, 0, 1600, 1200});
    // 1600 / 800 = 2 comes from the outer canvas's scaler; the nested canvas has none of its own
    // and takes over the scale of its root.
    EXPECT_FLOAT_EQ(nested.GetComponent<Canvas>()->scaleFactor(), 2);
    EXPECT_FALSE(nested.GetComponent<Canvas>()->isRootCanvas());

    // No frame runs between disabling the scaler and the next checks, so both the scale and the
    // canvas size must already be up to date when they are read.
    scaler.set_enabled(false);
    EXPECT_FLOAT_EQ(go.GetComponent<Canvas>()->scaleFactor(), 1) << "no scaler, no scaling";
    ExpectRect(go.rectTransform()->GetScreenRect(), {0, 0, 1600, 1200});
}

// A canvas is laid out again only when what its layout reads changed: each change below must
// still reach the canvas by the next frame, after frames in which nothing changed.
TEST_F(UiTest, CanvasLaysOutAgainWhenWhatItReadsChanges) {
    struct Case {
        const char* what;
        std::function<void(GameObject& go, CanvasScaler& scaler)> change;
        float scale;  // expected after the change (screen 1600x600, reference 800x600)
    };
    // The width ratio counts at first: 1600 / 800 = 2, and a screen 3200 wide makes it 4. Match 1
    // switches to the height ratio 600 / 600 = 1, and Expand takes the smaller of 2 and 1. Scripts
    // that write the canvas's own rectangle or scale are overruled, so those rows expect 2 again.
    const Case cases[] = {
        {"nothing", [](GameObject&, CanvasScaler&) {}, 2},
        {"the screen", [](GameObject&, CanvasScaler&) { Screen::SetSize(3200, 1200); }, 4},
        {"the match setting",
         [](GameObject&, CanvasScaler& scaler) { scaler.matchWidthOrHeight = 1; }, 1},
        {"the match mode",
         [](GameObject&, CanvasScaler& scaler) {
             scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
         },
         1},
        {"the scale mode",
         [](GameObject&, CanvasScaler& scaler) {
             scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
             scaler.scaleFactor = 4;
         },
         4},
        {"a script moved the canvas rectangle",
         [](GameObject& go, CanvasScaler&) {
             go.rectTransform()->sizeDelta = {10, 10};
             go.rectTransform()->anchoredPosition = {5, 5};
         },
         2},
        {"a script scaled the canvas",
         [](GameObject& go, CanvasScaler&) {
             go.transform().localScale = {3, 3, 1};
         },
         2},
        {"the scaler was disabled",
         [](GameObject&, CanvasScaler& scaler) { scaler.set_enabled(false); }, 1},
        {"the scaler was destroyed",
         [](GameObject&, CanvasScaler& scaler) { engine::Destroy(scaler); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset clears away the previous row's canvas. The screen size has to be set again
        // after it, since one row changes the screen to 3200 x 1200.
        engine::StaticReset::ResetAll();
        Screen::SetSize(1600, 600);
        GameObject& go = Ui::AddCanvas("Canvas");
        auto& scaler = go.AddComponent<CanvasScaler>();
        scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler.referenceResolution = {800, 600};
        scaler.matchWidthOrHeight = 0;  // width: scale 2 on 1600x600
        Frame();
        // A second frame with nothing changed brings the canvas into its settled state, in which a
        // change that goes unnoticed would leave the old layout standing.
        Frame();
        const Canvas& canvas = *go.GetComponent<Canvas>();
        ASSERT_FLOAT_EQ(canvas.scaleFactor(), 2);
        c.change(go, scaler);
        Frame();
        EXPECT_FLOAT_EQ(canvas.scaleFactor(), c.scale);
        ExpectRect(go.rectTransform()->GetScreenRect(), {0, 0, static_cast<float>(Screen::width()),
                                                         static_cast<float>(Screen::height())});
    }
}

// Whether a canvas is a root decides whether it lays itself out; a scaler that joined while it
// was nested counts once it is a root again.
TEST_F(UiTest, ACanvasThatBecomesARootIsLaidOutWithItsScaler) {
    GameObject& outer = Ui::AddCanvas("Outer");
    GameObject& inner = Ui::AddNestedCanvas(outer, "Inner", 0, false);
    // A fixed size in one corner gives the nested canvas a rectangle that differs from the screen.
    // The pivot is at the centre, so 100 x 100 around the corner reaches from -50 to 50.
    inner.rectTransform()->anchorMin = inner.rectTransform()->anchorMax = {0, 0};
    inner.rectTransform()->sizeDelta = {100, 100};
    Frame();
    ExpectRect(inner.rectTransform()->GetScreenRect(), {-50, -50, 100, 100});

    // With the outer canvas off, the inner one is a root and takes the full 800 x 600; the 100 x
    // 100 set above is overwritten.
    outer.GetComponent<Canvas>()->set_enabled(false);
    Frame();
    ExpectRect(inner.rectTransform()->GetScreenRect(), {0, 0, 800, 600});

    outer.GetComponent<Canvas>()->set_enabled(true);
    Frame();
    auto& scaler = inner.AddComponent<CanvasScaler>();  // nested: it does nothing yet
    scaler.scaleFactor = 2;
    Frame();
    EXPECT_FALSE(inner.GetComponent<Canvas>()->isRootCanvas());
    // Now the scaler that was added while nested must count: 800 pixels at scale 2 are 400 units.
    outer.GetComponent<Canvas>()->set_enabled(false);
    Frame();
    EXPECT_FLOAT_EQ(inner.GetComponent<Canvas>()->scaleFactor(), 2);
    EXPECT_FLOAT_EQ(inner.rectTransform()->sizeDelta.x, 400);
}

TEST_F(UiTest, UnusableScalerSettingsAreReportedOnceAndKeepTheScale) {
    Screen::SetSize(1600, 1200);
    GameObject& go = Ui::AddCanvas("Canvas");
    auto& scaler = go.AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    Frame();
    ASSERT_FLOAT_EQ(go.GetComponent<Canvas>()->scaleFactor(), 2);

    // A reference width of 0 gives no finite ratio. The canvas keeps the last good scale of 2, and
    // the second frame shows that the same fault is not logged again.
    scaler.referenceResolution = {0, 600};
    Frame();
    Frame();
    EXPECT_EQ(log_->Count(engine::LogType::Error, "no usable scale"), 1u);
    EXPECT_FLOAT_EQ(go.GetComponent<Canvas>()->scaleFactor(), 2);
    ExpectRect(go.rectTransform()->GetScreenRect(), {0, 0, 1600, 1200});

    // A usable value, 1600 / 400 = 4, ends the faulty state, so the next bad setting below brings
    // the count to 2.
    scaler.referenceResolution = {400, 300};
    Frame();
    EXPECT_FLOAT_EQ(go.GetComponent<Canvas>()->scaleFactor(), 4);
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler.scaleFactor = -1;
    Frame();
    EXPECT_EQ(log_->Count(engine::LogType::Error, "no usable scale"), 2u)
        << "a new fault after a good setting is reported again";
}

TEST_F(UiTest, AnchoredChildScreenRectFollowsTheCanvasScale) {
    // Positions are worked out in units and doubled at the end. For the centred case the pivot
    // lies at (400 + 50, 300 - 25) = (450, 275) and the lower-left corner at (400, 255), so the
    // pixel rectangle starts at (800, 510). For the top right corner the pivot is at (790, 590)
    // and the lower-left corner at (690, 540), giving (1380, 1080).
    struct Case {
        const char* name;
        // Where the anchors differ on an axis, size is added to the stretched length: -20 on 800
        // leaves 780 units, or 1560 pixels, with 10 units free on each side. Where they coincide,
        // size is the length itself.
        Vector2 anchor_min, anchor_max, pivot, position, size;
        Rect screen;
    };
    // Canvas 800x600 units at scale 2 on a 1600x1200 screen.
    const Case cases[] = {
        {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1600, 1200}},
        {"stretched with 10 margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         {20, 20, 1560, 1160}},
        {"centred with offset",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {50, -25},
         {100, 40},
         {800, 510, 200, 80}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {1380, 1080, 200, 100}},
        {"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {20, 40, 200, 100}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 60}, {0, 1080, 1600, 120}},
    };
    Screen::SetSize(1600, 1200);
    GameObject& canvas = Ui::AddCanvas("Canvas");
    auto& scaler = canvas.AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    Canvas::ForceUpdateCanvases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& child = Ui::AddPanel(canvas, c.name);
        RectTransform& rt = *child.rectTransform();
        rt.anchorMin = c.anchor_min;
        rt.anchorMax = c.anchor_max;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.position;
        rt.sizeDelta = c.size;
        ExpectRect(rt.GetScreenRect(), c.screen);
    }
}

// ---- tap routing -------------------------------------------------------------------------------

TEST_F(UiTest, TapGoesToTheTopmostGraphic) {
    // Back covers 100 to 300 on both axes and Front 200 to 400, so (250, 250) lies in both and
    // (150, 150) in Back alone.
    const Rect back{100, 100, 200, 200};
    const Rect front{200, 200, 200, 200};
    const Vector2 overlap{250, 250};
    const Rect full{0, 0, 800, 600};
    // Back and Front overlap in one canvas, Front drawn later.
    auto two_buttons = [&](Ui& ui) {
        GameObject& c = Ui::AddCanvas("C");
        ui.AddButton(c, "Back", back);
        return &ui.AddButton(c, "Front", front).gameObject();
    };
    // A in a canvas made first, B in one made later, both covering the same place.
    auto two_canvases = [&](Ui& ui, int order_a, bool raycaster_a) {
        // CA is created first, so with equal orders B is on top, and A can win only through a
        // higher order_a.
        ui.AddButton(Ui::AddCanvas("CA", order_a, raycaster_a), "A", back);
        ui.AddButton(Ui::AddCanvas("CB", 0), "B", back);
    };
    struct Case {
        const char* name;
        std::function<void(Ui&)> build;
        Vector2 tap;
        std::vector<std::string> clicked;
    };
    // Two questions are kept apart here: which graphic the tap hits, and whether that hit leads to
    // a click. Something that is hit but cannot react, such as a plain image or a non-interactable
    // button, still uses the tap up, and the object beneath gets nothing. Something that is no
    // target at all lets the next graphic down be hit.
    const std::vector<Case> cases = {
        {"later sibling is on top", [&](Ui& ui) { two_buttons(ui); }, overlap, {"Front"}},
        {"outside the overlap the lower one is hit",
         [&](Ui& ui) { two_buttons(ui); },
         {150, 150},
         {"Back"}},
        {"edges belong to the rectangle", [&](Ui& ui) { two_buttons(ui); }, {100, 100}, {"Back"}},
        {"nothing under the tap", [&](Ui& ui) { two_buttons(ui); }, {700, 50}, {}},
        {"higher sorting order wins over hierarchy order",
         [&](Ui& ui) { two_canvases(ui, 5, true); },
         {150, 150},
         {"A"}},
        {"equal order: the later canvas is on top",
         [&](Ui& ui) { two_canvases(ui, 0, true); },
         {150, 150},
         {"B"}},
        {"a canvas without raycaster is looked through",
         [&](Ui& ui) { two_canvases(ui, 5, false); },
         {150, 150},
         {"B"}},
        {"a disabled canvas is neither drawn nor hit",
         [&](Ui& ui) {
             two_canvases(ui, 5, true);
             GameObject::Find("CA")->GetComponent<Canvas>()->set_enabled(false);
         },
         {150, 150},
         {"B"}},
        {"a full-screen image without button eats the tap",
         [&](Ui& ui) {
             GameObject& c = Ui::AddCanvas("C");
             ui.AddButton(c, "A", back);
             Ui::AddImage(c, "Blocker", full);
         },
         {150, 150},
         {}},
        {"a blocker that does not block raycasts lets the tap through",
         [&](Ui& ui) {
             GameObject& c = Ui::AddCanvas("C");
             ui.AddButton(c, "A", back);
             Ui::AddImage(c, "Blocker", full)
                 .gameObject()
                 .AddComponent<CanvasGroup>()
                 .blocksRaycasts = false;
         },
         {150, 150},
         {"A"}},
        {"a group that ignores its parents blocks again",
         [&](Ui& ui) {
             GameObject& c = Ui::AddCanvas("C");
             ui.AddButton(c, "Back", back);
             GameObject& outer = Ui::AddPanel(c, "Outer");
             outer.AddComponent<CanvasGroup>().blocksRaycasts = false;
             GameObject& inner = Ui::AddPanel(outer, "Inner");
             // From this group upwards nothing is inherited, so Outer's blocksRaycasts = false no
             // longer reaches Front.
             inner.AddComponent<CanvasGroup>().ignoreParentGroups = true;
             ui.AddButton(inner, "Front", front);
         },
         overlap,
         {"Front"}},
        {"a non-interactable group blocks without clicking",
         [&](Ui& ui) {
             GameObject& c = Ui::AddCanvas("C");
             ui.AddButton(c, "Back", back);
             GameObject& panel = Ui::AddPanel(c, "Panel");
             // The panel's setting reaches the button below it in the tree: Front is still hit,
             // hides Back and is not clicked.
             panel.AddComponent<CanvasGroup>().interactable = false;
             ui.AddButton(panel, "Front", front);
         },
         overlap,
         {}},
        {"a non-interactable button blocks without clicking",
         [&](Ui& ui) { two_buttons(ui)->GetComponent<engine::Button>()->interactable = false; },
         overlap,
         {}},
        {"an inactive object is ignored",
         [&](Ui& ui) { two_buttons(ui)->SetActive(false); },
         overlap,
         {"Back"}},
        {"a disabled image is ignored",
         [&](Ui& ui) { two_buttons(ui)->GetComponent<engine::Image>()->set_enabled(false); },
         overlap,
         {"Back"}},
        {"an image that is no raycast target is ignored",
         [&](Ui& ui) { two_buttons(ui)->GetComponent<engine::Image>()->raycastTarget = false; },
         overlap,
         {"Back"}},
        {"a clear image still blocks",
         [&](Ui& ui) {
             two_buttons(ui)->GetComponent<engine::Image>()->color = {1, 1, 1, 0};
         },
         overlap,
         {"Front"}},
        {"a graphic outside any canvas is ignored",
         [&](Ui& ui) {
             ui.AddButton(Ui::AddCanvas("C"), "Back", back);
             GameObject& loose = GameObject::Create("Loose", TransformKind::Rect);
             // Covers the whole screen including the tap point, so only the lack of a canvas keeps
             // this object from being hit.
             loose.rectTransform()->pivot = {0, 0};
             loose.rectTransform()->sizeDelta = {800, 600};
             loose.AddComponent<engine::Image>();
             loose.AddComponent<engine::Button>().onClick +=
                 [&ui] { ui.clicks.push_back("Loose"); };
         },
         {150, 150},
         {"Back"}},
        {"a nested canvas with override sorts by its own order",
         [&](Ui& ui) {
             ui.AddButton(Ui::AddCanvas("High", 5), "A", back);
             GameObject& low = Ui::AddCanvas("Low", 0);
             // Order 10 with override beats High's 5. In the next row the same 10 is not used: the
             // nested canvas stays with Low at 0, and A wins.
             ui.AddButton(Ui::AddNestedCanvas(low, "Nested", 10, true), "B", back);
         },
         {150, 150},
         {"B"}},
        {"a nested canvas without override sorts with its parent",
         [&](Ui& ui) {
             ui.AddButton(Ui::AddCanvas("High", 5), "A", back);
             GameObject& low = Ui::AddCanvas("Low", 0);
             ui.AddButton(Ui::AddNestedCanvas(low, "Nested", 10, false), "B", back);
         },
         {150, 150},
         {"A"}},
        {"a nested canvas needs its own raycaster",
         [&](Ui& ui) {
             GameObject& c = Ui::AddCanvas("C");
             ui.AddButton(c, "Back", back);
             // The last argument leaves the raycaster out. The parent's raycaster does not cover
             // graphics of a nested canvas, so the tap falls through to Back.
             ui.AddButton(Ui::AddNestedCanvas(c, "Nested", 0, false, false), "Front", front);
         },
         overlap,
         {"Back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, canvases from earlier rows could still lie under the tap, and
        // GameObject::Find could return one of them.
        engine::StaticReset::ResetAll();
        Screen::SetSize(800, 600);
        Ui ui;
        c.build(ui);
        EventSystem& events = AddEventSystem();
        events.ProcessTap(c.tap);
        EXPECT_EQ(ui.clicks, c.clicked);
    }
}

TEST_F(UiTest, RaycastAllListsHitsTopmostFirst) {
    // Hits are sorted first by canvas order, 10 for Popup, 5 for High, 0 for Low, and within a
    // canvas by drawing order from last to first. LowFront is in front of LowBack because its
    // panel comes later among the siblings. NotTarget is drawn above both but is left out, and
    // Elsewhere does not contain (100, 100).
    const Rect area{0, 0, 400, 400};
    GameObject& low = Ui::AddCanvas("Low", 0);
    Ui::AddImage(low, "LowBack", area);
    GameObject& panel = Ui::AddPanel(low, "Panel");
    Ui::AddImage(panel, "LowFront", area);
    Ui::AddImage(low, "NotTarget", area).raycastTarget = false;
    Ui::AddImage(Ui::AddNestedCanvas(low, "Popup", 10, true), "PopupImage", area);
    Ui::AddImage(Ui::AddCanvas("High", 5), "HighImage", area);
    Ui::AddImage(low, "Elsewhere", {500, 500, 10, 10});

    const auto hits = AddEventSystem().RaycastAll({100, 100});
    std::vector<std::string> names;
    for (const auto& hit : hits) names.push_back(hit.gameObject->name());
    EXPECT_THAT(names, ElementsAre("PopupImage", "HighImage", "LowFront", "LowBack"));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].sortingOrder, 10);
    EXPECT_EQ(hits[0].canvas.get(), GameObject::Find("Popup")->GetComponent<Canvas>());
    EXPECT_EQ(hits[2].sortingOrder, 0);
}

TEST_F(UiTest, RaycastUsesTheCurrentScreenSize) {
    GameObject& c = Ui::AddCanvas("C");
    GameObject& corner = Ui::AddPanel(c, "TopRight");
    RectTransform& rt = *corner.rectTransform();
    // Pinned to the top-right corner: it covers 750 to 800 by 550 to 600 at first, and 950 to 1000
    // by 650 to 700 on the larger screen.
    rt.anchorMin = rt.anchorMax = rt.pivot = {1, 1};
    rt.sizeDelta = {50, 50};
    corner.AddComponent<engine::Image>();
    EventSystem& events = AddEventSystem();
    EXPECT_EQ(events.RaycastAll({790, 590}).size(), 1u);
    Screen::SetSize(1000, 700);  // no frame in between
    EXPECT_TRUE(events.RaycastAll({790, 590}).empty());
    EXPECT_EQ(events.RaycastAll({990, 690}).size(), 1u);
}

// ---- handlers ----------------------------------------------------------------------------------

std::vector<std::string>* g_ui_journal = nullptr;

// Records the pointer events it gets and can run a test's callback in the middle of a tap. Having
// all three handler interfaces, it is a candidate for down, up and click, unlike the click-only
// probe below.
class Probe : public Component,
              public engine::IPointerDownHandler,
              public engine::IPointerUpHandler,
              public engine::IPointerClickHandler {
public:
    std::function<void(const std::string&)> on_event;
    PointerEventData last;

    void OnPointerDown(const PointerEventData& data) override { Note("down", data); }
    void OnPointerUp(const PointerEventData& data) override { Note("up", data); }
    void OnPointerClick(const PointerEventData& data) override { Note("click", data); }

private:
    // The order matters: the data and the journal entry are stored before on_event runs, because
    // that callback may throw or destroy objects, and the tests expect the event to be listed even
    // then. While no journal is set, the entry is dropped.
    void Note(const std::string& what, const PointerEventData& data) {
        last = data;
        if (g_ui_journal != nullptr) g_ui_journal->push_back(gameObject().name() + ":" + what);
        if (on_event) on_event(what);
    }
};

class ClickProbe : public Component, public engine::IPointerClickHandler {
public:
    void OnPointerClick(const PointerEventData& /*data*/) override {
        if (g_ui_journal != nullptr) g_ui_journal->push_back(gameObject().name() + ":click");
    }
};

class HandlerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_ui_journal = &journal_;
    }
    void TearDown() override {
        // Cleared before the base tear-down, so a probe called from then on writes nothing and no
        // pointer to the fixture's vector is left behind.
        g_ui_journal = nullptr;
        UiTest::TearDown();
    }
    std::vector<std::string> journal_;
};

TEST_F(HandlerTest, TapSendsDownUpClickToTheNearestHandlerOfEachKind) {
    // Holder (plain object, handler) > Canvas > Panel (handler) > Icon (image, click only).
    GameObject& holder = GameObject::Create("Holder");
    holder.AddComponent<Probe>();
    GameObject& canvas = GameObject::Create("Canvas", holder.transform(), TransformKind::Rect);
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    GameObject& panel = Ui::AddPanel(canvas, "Panel");
    auto& panel_probe = panel.AddComponent<Probe>();
    // Icon covers (10, 10) to (60, 60) and has no handler yet, so the search goes from it up to
    // Panel.
    GameObject& icon = Ui::AddImage(panel, "Icon", {10, 10, 50, 50}).gameObject();
    Ui::AddImage(canvas, "Bare", {600, 10, 50, 50});
    EventSystem& events = AddEventSystem();

    events.ProcessTap({20, 20});
    EXPECT_THAT(journal_, ElementsAre("Panel:down", "Panel:up", "Panel:click"));
    // The raycast names what was hit and pointerPress names the object whose handler took the
    // press; here they differ.
    EXPECT_EQ(panel_probe.last.pointerPressRaycast.gameObject.get(), &icon);
    EXPECT_EQ(panel_probe.last.pointerPress.get(), &panel);
    EXPECT_EQ(panel_probe.last.position, Vector2(20, 20));

    journal_.clear();
    // Icon now handles clicks only, so down and up still go to its parent Panel and one tap is
    // split between two objects.
    icon.AddComponent<ClickProbe>();
    events.ProcessTap({20, 20});
    EXPECT_THAT(journal_, ElementsAre("Panel:down", "Panel:up", "Icon:click"))
        << "each kind goes to the nearest handler of that kind";

    journal_.clear();
    // With Panel's probe off, no handler for down or up is left below the canvas, yet the click
    // still arrives. Holder's enabled probe stays silent.
    panel_probe.set_enabled(false);
    events.ProcessTap({20, 20});
    EXPECT_THAT(journal_, ElementsAre("Icon:click")) << "disabled handlers are passed over";

    journal_.clear();
    events.ProcessTap({610, 20});
    EXPECT_THAT(journal_, IsEmpty()) << "handlers above the canvas are not reached";
}

TEST_F(HandlerTest, AHandlerThatFailsOrClosesTheTargetDoesNotBreakTheTap) {
    struct Case {
        const char* name;
        // Runs during the down event only. The icon is what was hit, while the handler sits on its
        // parent Panel. Panel survives in every row, yet up and click are not sent to it once the
        // icon is inactive or gone.
        std::function<void(GameObject& icon)> on_down;
        std::vector<std::string> journal;
        std::size_t exceptions;
        const char* logged = "boom (in OnPointerDown)";
    };
    const std::vector<std::string> all{"Panel:down", "Panel:up", "Panel:click"};
    const Case cases[] = {
        {"throws", [](GameObject&) { throw std::runtime_error("boom"); }, all, 1},
        {"throws a non-standard value", [](GameObject&) { throw 7; }, all, 1,
         "int thrown (in OnPointerDown)"},
        {"deactivates", [](GameObject& icon) { icon.SetActive(false); }, {"Panel:down"}, 0},
        {"destroys", [](GameObject& icon) { engine::Destroy(icon); }, {"Panel:down"}, 0},
        {"destroys at once",
         [](GameObject& icon) { engine::DestroyImmediate(&icon); },
         {"Panel:down"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::StaticReset::ResetAll();
        Screen::SetSize(800, 600);
        // Log and journal belong to the fixture and outlive a row, so both are emptied here to
        // keep the counts per row.
        log_->Clear();
        journal_.clear();
        GameObject& panel = Ui::AddPanel(Ui::AddCanvas("C"), "Panel");
        auto& probe = panel.AddComponent<Probe>();
        GameObject& icon = Ui::AddImage(panel, "Icon", {0, 0, 100, 100}).gameObject();
        probe.on_event = [&icon, &c](const std::string& what) {
            // After a destroying row's callback the icon reference is dead, so it is used for the
            // down event alone, which comes first.
            if (what == "down") c.on_down(icon);
        };
        AddEventSystem().ProcessTap({50, 50});
        EXPECT_EQ(journal_, c.journal);
        EXPECT_EQ(log_->Count(engine::LogType::Exception, c.logged), c.exceptions);
    }
}

// ---- event system ------------------------------------------------------------------------------

TEST_F(UiTest, OnlyOneEventSystemIsCurrent) {
    EXPECT_EQ(EventSystem::current(), nullptr);
    EventSystem& first = AddEventSystem("First");
    EXPECT_EQ(EventSystem::current(), &first);
    EventSystem& second = AddEventSystem("Second");
    EXPECT_EQ(EventSystem::current(), &first);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "'Second' is enabled while 'First'"));

    // Disabling takes effect at once, without a frame. Enabling First again does not take the
    // place back from Second; it now waits in turn.
    first.set_enabled(false);
    EXPECT_EQ(EventSystem::current(), &second) << "the waiting one takes over";
    first.set_enabled(true);
    EXPECT_EQ(EventSystem::current(), &second);
    // Destroy is the deferred kind, so a frame has to pass before current() is checked, unlike
    // after the set_enabled calls above.
    engine::Destroy(second.gameObject());
    Frame();
    EXPECT_EQ(EventSystem::current(), &first);
    engine::Destroy(first.gameObject());
    Frame();
    EXPECT_EQ(EventSystem::current(), nullptr);
}

TEST_F(UiTest, TheCurrentEventSystemTakesTheFrameTaps) {
    ui_.AddButton(Ui::AddCanvas("C"), "A", {0, 0, 100, 100});
    AddEventSystem("First");
    AddEventSystem("Second");
    Frame();
    engine::Input::InjectTap({50, 50});
    // This tap lies outside the 100 x 100 button and hits nothing, so two injected taps make one
    // click.
    engine::Input::InjectTap({500, 500});
    Frame();
    EXPECT_THAT(ui_.clicks, ElementsAre("A")) << "one tap on the button, once";
    Frame();
    EXPECT_THAT(ui_.clicks, ElementsAre("A")) << "a tap belongs to one frame";
}

// ---- canvas groups, images, misuse -------------------------------------------------------------

TEST_F(UiTest, CanvasGroupsCombineDownTheHierarchy) {
    GameObject& c = Ui::AddCanvas("C");
    GameObject& outer = Ui::AddPanel(c, "Outer");
    auto& outer_group = outer.AddComponent<CanvasGroup>();
    // Alpha values multiply down the tree, while one group that is not interactable switches off
    // what lies below it: Leaf gets 0.5 * 0.5 = 0.25 and is not interactable because of Middle.
    // Island ignores what is above it and keeps its own 0.8 and its interactable state.
    outer_group.alpha = 0.5f;
    GameObject& middle = Ui::AddPanel(outer, "Middle");
    auto& middle_group = middle.AddComponent<CanvasGroup>();
    middle_group.alpha = 0.5f;
    middle_group.interactable = false;
    GameObject& leaf = Ui::AddPanel(middle, "Leaf");
    GameObject& island = Ui::AddPanel(middle, "Island");
    auto& island_group = island.AddComponent<CanvasGroup>();
    island_group.alpha = 0.8f;
    island_group.ignoreParentGroups = true;
    // Has no group itself and gets Island's result, which shows that the cut applies to what lies
    // beneath the ignoring group as well.
    GameObject& under_island = Ui::AddPanel(island, "UnderIsland");

    struct Case {
        const GameObject* object;
        float alpha;
        bool interactable;
    };
    const Case cases[] = {
        {&c, 1, true},         {&outer, 0.5f, true},        {&leaf, 0.25f, false},
        {&island, 0.8f, true}, {&under_island, 0.8f, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.object->name());
        const CanvasGroup::Effective e = CanvasGroup::EffectiveFor(*row.object);
        EXPECT_FLOAT_EQ(e.alpha, row.alpha);
        EXPECT_EQ(e.interactable, row.interactable);
        EXPECT_TRUE(e.blocksRaycasts);
    }
    middle_group.set_enabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveFor(leaf).alpha, 0.5f) << "disabled groups do not count";
    EXPECT_TRUE(CanvasGroup::EffectiveFor(leaf).interactable);
}

TEST_F(UiTest, FillAmountIsClamped) {
    auto& image = Ui::AddImage(Ui::AddCanvas("C"), "Bar", {0, 0, 10, 10});
    const std::pair<float, float> cases[] = {{0.3f, 0.3f}, {-1, 0}, {2, 1}, {0, 0}, {1, 1}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        image.set_fillAmount(in);
        EXPECT_FLOAT_EQ(image.fillAmount(), out);
    }
    // A value between the limits tells the outcomes apart: if NaN were clamped to 0 or 1, the
    // check below would fail.
    image.set_fillAmount(0.4f);
    image.set_fillAmount(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(image.fillAmount(), 0.4f);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "fill amount is not a number"));
}

TEST_F(UiTest, MisusedCanvasIsReportedAndHarmless) {
    // Created without TransformKind::Rect, so this canvas has no rectangle to lay out. The forced
    // update and the frame below must simply get past it.
    GameObject& plain = GameObject::Create("Plain");
    plain.AddComponent<Canvas>();
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "Canvas 'Plain' needs a RectTransform"));
    Canvas::ForceUpdateCanvases();
    Frame();

    Canvas& canvas = *Ui::AddCanvas("C").GetComponent<Canvas>();
    canvas.set_scaleFactor(2);
    // Zero and infinity are both turned down: each logs the same message, and the factor stays at
    // 2.
    canvas.set_scaleFactor(0);
    canvas.set_scaleFactor(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 2);
    EXPECT_EQ(log_->Count(engine::LogType::Error, "is not positive"), 2u);
}

}  // namespace
