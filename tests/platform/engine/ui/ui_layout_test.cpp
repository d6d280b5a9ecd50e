/*
 * Compares what layout groups, a content size fitter and text measurement produce with numbers
 * worked out by hand. Each layout test builds a small tree under the fixture's canvas, runs layout
 * by force or through a frame, and checks screen rectangles. The expected numbers hold because the
 * canvas has no scaler, so one unit is one pixel, and because y grows upwards from the bottom of
 * the screen. The text tests read the font or the text component directly, without running a
 * frame.
 */
#include "engine/ui/ui_layout.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/ui/ui.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::Canvas;
using engine::ChildAlignment;
using engine::ContentSizeFitter;
using engine::GameObject;
using engine::HorizontalLayoutGroup;
using engine::LayoutElement;
using engine::Rect;
using engine::RectOffset;
using engine::RectTransform;
using engine::Screen;
using engine::Text;
using engine::TransformKind;
using engine::VerticalLayoutGroup;
using engine::World;

namespace LayoutRebuilder = engine::LayoutRebuilder;

using testing_support::Frame;

// Layouts divide space in floats over several passes: a hundredth is close enough.
void ExpectLayoutRect(const Rect& actual, const Rect& expected) {
    testing_support::ExpectRect(actual, expected, 1e-2);
}

class UiLayoutTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        Screen::SetSize(800, 600);
        canvas_ = &GameObject::Create("Canvas", TransformKind::Rect);
        canvas_->AddComponent<Canvas>();
    }
    // A rectangle at the canvas's bottom-left corner, so screen and local coordinates agree.
    GameObject& AddGroupObject(float width, float height) {
        GameObject& go = GameObject::Create("Group", canvas_->transform(), TransformKind::Rect);
        RectTransform& rt = *go.rectTransform();
        // With both anchors and the pivot on the same corner, sizeDelta is the size itself and not
        // a difference from the parent's size.
        rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
        rt.sizeDelta = {width, height};
        return go;
    }
    // A child 80 x 40 with the given preferred size (negative: none).
    static GameObject& AddChild(GameObject& parent, float preferred_width, float preferred_height,
                                float min_width = -1) {
        GameObject& go = GameObject::Create("Child", parent.transform(), TransformKind::Rect);
        // 80 x 40 differs from the preferred sizes used in the tests, which makes visible whether
        // a group sized the child or left it alone.
        go.rectTransform()->sizeDelta = {80, 40};
        auto& element = go.AddComponent<LayoutElement>();
        element.preferredWidthValue = preferred_width;
        element.preferredHeightValue = preferred_height;
        element.minWidthValue = min_width;
        return go;
    }
    GameObject* canvas_ = nullptr;
};

// Positions are counted down from the top padding. In the first case the first child's top is at
// 400 - 30 = 370, so its bottom is at 320; the next one starts 5 lower at 315 and ends at 255, and
// the last ends at 180.
TEST_F(UiLayoutTest, VerticalGroupPlacesChildrenWithPaddingSpacingAndAlignment) {
    // The inner area is 270 x 330 and sized children need 50 + 60 + 70 + 2 * 5 = 190, which leaves
    // 140. Middle center moves the block down by half of that, so the first bottom is 370 - 70 -
    // 50 = 250. Expanding gives each child 140 / 3 = 46.667 more height and the full width of 270.
    struct Case {
        const char* name;
        ChildAlignment alignment;
        bool control, expand_width, expand_height;
        // The three counted children, top one first. In the lower right case they end at the
        // bottom padding: the last has y 40, the one above it 40 + 40 + 5 = 85, the first 130, and
        // x is 300 - 20 - 80 = 200.
        Rect rects[3];
    };
    // Group 300 x 400, padding left 10, right 20, top 30, bottom 40, spacing 5; children prefer
    // 100 wide and 50, 60, 70 high (80 x 40 when the group does not size them).
    const Case cases[] = {
        {"upper left",
         ChildAlignment::UpperLeft,
         true,
         false,
         false,
         {{10, 320, 100, 50}, {10, 255, 100, 60}, {10, 180, 100, 70}}},
        {"middle center",
         ChildAlignment::MiddleCenter,
         true,
         false,
         false,
         {{95, 250, 100, 50}, {95, 185, 100, 60}, {95, 110, 100, 70}}},
        {"expanded",
         ChildAlignment::UpperLeft,
         true,
         true,
         true,
         {{10, 273.333f, 270, 96.667f}, {10, 161.667f, 270, 106.667f}, {10, 40, 270, 116.667f}}},
        {"uncontrolled, lower right",
         ChildAlignment::LowerRight,
         false,
         false,
         false,
         {{200, 130, 80, 40}, {200, 85, 80, 40}, {200, 40, 80, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& go = AddGroupObject(300, 400);
        auto& group = go.AddComponent<VerticalLayoutGroup>();
        group.padding = RectOffset(10, 20, 30, 40);
        group.spacing = 5;
        group.childAlignment = c.alignment;
        group.childControlWidth = group.childControlHeight = c.control;
        group.childForceExpandWidth = c.expand_width;
        group.childForceExpandHeight = c.expand_height;
        std::vector<GameObject*> children;
        for (float h : {50.0f, 60.0f, 70.0f}) children.push_back(&AddChild(go, 100, h));
        // Neither an inactive child nor one ignoring layout takes a place.
        GameObject& hidden = AddChild(go, 100, 500);
        hidden.SetActive(false);
        GameObject& ignored = AddChild(go, 100, 500);
        ignored.GetComponent<LayoutElement>()->ignoreLayout = true;
        // This puts the ignored child at index 1 of the vector only, not of the hierarchy, so the
        // three placed children are at 0, 2 and 3 in the checks below.
        children.insert(children.begin() + 1, &ignored);

        LayoutRebuilder::ForceRebuildLayoutImmediate(*go.rectTransform());
        ExpectLayoutRect(children[0]->rectTransform()->GetScreenRect(), c.rects[0]);
        ExpectLayoutRect(children[2]->rectTransform()->GetScreenRect(), c.rects[1]);
        ExpectLayoutRect(children[3]->rectTransform()->GetScreenRect(), c.rects[2]);
        EXPECT_EQ(ignored.rectTransform()->sizeDelta, (engine::Vector2{80, 40}));
        engine::DestroyImmediate(&go);
    }
}

// When the room lies between the summed minimum and preferred widths, every child goes the same
// fraction of its way. At width 250, 250 - 10 - 20 = 220 is left for the children, the minimums
// sum to 120 and the preferences to 300, so the fraction is 100 / 180 = 0.556 and the first child
// gets 20 + 30 * 0.556 = 36.667.
TEST_F(UiLayoutTest, HorizontalGroupShrinksBetweenMinAndPreferredAndSharesRoom) {
    // At 400 wide, 70 is left over. Expanding adds 70 / 3 = 23.333 to each child, while middle
    // right shifts the row by 70, from 5 to 75. Below the minimum the children shrink no further:
    // at width 100 the last one ends at 85 + 60 = 145, outside the group.
    struct Case {
        const char* name;
        float width;
        ChildAlignment alignment;
        bool expand_width;
        float x[3], w[3];
        float y;  // every child is 30 high
    };
    // Padding 5 on every side, spacing 10; children prefer 50, 100, 150 wide (at least 20, 40,
    // 60) and 30 high; the group is 100 high.
    const Case cases[] = {
        {"room to spare", 400, ChildAlignment::UpperLeft, false, {5, 65, 175}, {50, 100, 150}, 65},
        {"between min and preferred",
         250,
         ChildAlignment::UpperLeft,
         false,
         {5, 51.667f, 135},
         {36.667f, 73.333f, 110},
         65},
        {"below min", 100, ChildAlignment::UpperLeft, false, {5, 35, 85}, {20, 40, 60}, 65},
        {"expanded",
         400,
         ChildAlignment::UpperLeft,
         true,
         {5, 88.333f, 221.667f},
         {73.333f, 123.333f, 173.333f},
         65},
        {"middle right",
         400,
         ChildAlignment::MiddleRight,
         false,
         {75, 135, 245},
         {50, 100, 150},
         35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& go = AddGroupObject(c.width, 100);
        auto& group = go.AddComponent<HorizontalLayoutGroup>();
        group.padding = RectOffset(5, 5, 5, 5);
        group.spacing = 10;
        group.childAlignment = c.alignment;
        group.childForceExpandWidth = c.expand_width;
        group.childForceExpandHeight = false;
        std::vector<GameObject*> children;
        children.push_back(&AddChild(go, 50, 30, 20));
        children.push_back(&AddChild(go, 100, 30, 40));
        children.push_back(&AddChild(go, 150, 30, 60));
        Frame();  // layout runs every frame without being asked
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ExpectLayoutRect(
                children[static_cast<std::size_t>(i)]->rectTransform()->GetScreenRect(),
                {c.x[i], c.y, c.w[i], 30});
        }
        engine::DestroyImmediate(&go);
    }
}

// No row gets a size here, so the column can be sized only from what the rows report for their
// children: preferred sizes have to pass up through two groups before the fitter can use them.
TEST_F(UiLayoutTest, FitterSizesNestedGroupsToTheirContent) {
    // A column of two rows; each row holds two children preferring 60 and 90 wide, 20 high.
    GameObject& column = AddGroupObject(0, 0);
    // The pivot is the top-left corner, placed at the top of the screen, so the column grows
    // downwards from there when the fitter changes its height.
    column.rectTransform()->pivot = {0, 1};
    column.rectTransform()->anchoredPosition = {0, 600};
    auto& v = column.AddComponent<VerticalLayoutGroup>();
    v.padding = RectOffset(1, 2, 3, 4);
    v.spacing = 10;
    v.childForceExpandWidth = v.childForceExpandHeight = false;
    auto& fitter = column.AddComponent<ContentSizeFitter>();
    fitter.horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter.verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int row = 0; row < 2; ++row) {
        GameObject& r = GameObject::Create("Row", column.transform(), TransformKind::Rect);
        auto& h = r.AddComponent<HorizontalLayoutGroup>();
        h.spacing = 5;
        h.childForceExpandWidth = h.childForceExpandHeight = false;
        AddChild(r, 60, 20);
        AddChild(r, 90, 20);
    }
    Frame();
    // Rows: 60 + 5 + 90 = 155 wide, 20 high; column: 155 + 3 wide, 20 + 10 + 20 + 7 high.
    EXPECT_EQ(column.rectTransform()->sizeDelta, (engine::Vector2{158, 57}));
    // The second row is checked because its place depends on everything above it: its bottom is at
    // 547 only if the padding, the first row and the spacing are all right.
    ExpectLayoutRect(column.transform().GetChild(1)->gameObject().rectTransform()->GetScreenRect(),
                     {1, 600 - 3 - 20 - 10 - 20, 155, 20});
}

// ---- text measurement --------------------------------------------------------------------------

TEST_F(UiLayoutTest, BuiltInFontIsSharedAndUnknownFontsAreReported) {
    const auto arial = engine::Font::GetBuiltin("Arial.ttf");
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(arial, engine::Font::GetBuiltin("Arial.ttf"));
    EXPECT_EQ(Text().font, arial) << "texts start with the built-in font";
    EXPECT_GT(arial->LineWidth("WWW", 10), arial->LineWidth("iii", 10));
    EXPECT_GT(arial->LineWidth("\xd0\x96", 10), 0) << "Cyrillic letters take room";
    EXPECT_GT(arial->LineWidth("\xff\xfe", 10), 0) << "malformed bytes measure, never stall";
    EXPECT_EQ(engine::Font::GetBuiltin("Comic.ttf"), nullptr);
    EXPECT_EQ(log_->Count(engine::LogType::Error, "Comic.ttf"), 1u);
}

// Only height limits a single line: size 34 needs 34 * 1.15 = 39.1 and fits in 40, while 35 needs
// 40.25. Two lines fit only up to size 17. Empty text is not limited and gets the upper bound.
TEST_F(UiLayoutTest, BestFitPicksTheLargestSizeThatFits) {
    struct Case {
        const char* text;
        int size;  // 0: any size that fits where one point more does not
    };
    // A 200 x 40 box, sizes 10 .. 40; lines are 1.15 sizes apart.
    const Case cases[] = {
        {"", 40},
        {"OK", 34},  // one short line: only the height limits it
        {"A rather long caption that has to wrap onto several lines to fit", 0},
        {"Pneumonoultramicroscopicsilicovolcanoconiosis, and more text that will never fit into "
         "this little box whatever size we try, so the minimum it is",
         10},
    };
    GameObject& go = GameObject::Create("Text", canvas_->transform(), TransformKind::Rect);
    go.rectTransform()->sizeDelta = {200, 40};
    auto& text = go.AddComponent<Text>();
    text.resizeTextForBestFit = true;
    // Checks the result independently by wrapping the text at the box width and counting lines.
    // The extra 0.01 absorbs float rounding.
    const auto fits = [&text](int size) {
        const auto s = static_cast<float>(size);
        return static_cast<float>(text.Lines(s, 200).size()) * 1.15f * s <= 40.01f;
    };
    // Starts above the allowed sizes so that the first comparison holds. Rows must stay ordered
    // from short to long text, since each size is compared with the one before.
    int previous = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        text.text = c.text;
        const int size = text.fontSizeUsedForBestFit();
        if (c.size != 0) {
            EXPECT_EQ(size, c.size);
        } else {
            EXPECT_TRUE(fits(size));
            EXPECT_FALSE(fits(size + 1));
            EXPECT_LT(size, 34) << "smaller than a short text gets";
        }
        EXPECT_LE(size, previous) << "longer text never gets a larger size";
        previous = size;
    }
    text.resizeTextForBestFit = false;
    EXPECT_EQ(text.fontSizeUsedForBestFit(), text.fontSize);
}

TEST_F(UiLayoutTest, RichTextTagsTakeNoRoomUnlessRichTextIsOff) {
    GameObject& go = GameObject::Create("Text", canvas_->transform(), TransformKind::Rect);
    auto& text = go.AddComponent<Text>();
    text.text = "Plain";
    const float plain = text.preferredWidth();
    text.text = "<b>Pl</b><color=#ff0000ff>ain</color>";
    EXPECT_EQ(text.VisibleText(), "Plain");
    EXPECT_FLOAT_EQ(text.preferredWidth(), plain);
    // A lone '<', an unknown tag name and a color tag without a value must all stay visible as
    // plain letters.
    text.text = "a < b <unknown> <color=>";
    EXPECT_EQ(text.VisibleText(), "a < b <unknown> <color=>") << "only real tags are hidden";
    text.text = "<b>Pl</b>ain";
    text.supportRichText = false;
    EXPECT_EQ(text.VisibleText(), "<b>Pl</b>ain");
    EXPECT_GT(text.preferredWidth(), plain);
}

}  // namespace
