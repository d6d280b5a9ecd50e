/*
 * Pins down the world-space view rectangle that an orthographic camera gives, and the alignment,
 * safe-area and aspect-ratio code built on it. Where a test needs a view, MakeCamera supplies one
 * with round numbers. Tables that involve components create a fresh object per row, configure it
 * while it is inactive and then activate it, so that activation works on the finished settings.
 * Screen size, safe area and the set of cameras are shared state, so later lines of a test depend
 * on earlier ones.
 */
#include "ui/screen_geometry.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/input/device.h"
#include "engine/ui/camera.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::Alignment;
using Brumo::GetScreen;
using Brumo::SmartAspectRatio;
using Brumo::Utility::SafeAreaAlignment;
using Brumo::Utility::SafeAreaContainer;
using engine::Camera;
using engine::GameObject;
using engine::Screen;
using testing_support::Frames;

class ScreenGeometryTest : public testing_support::LogFixture {
protected:
    // A camera at (x, y) with orthographic size 5 on a 2000 x 1000 screen: aspect 2.
    static Camera& MakeCamera(const char* name = "Main Camera", float x = 0, float y = 0) {
        Screen::SetSize(2000, 1000);
        GameObject& object = GameObject::Create(name);
        object.transform().set_position({x, y, -10});
        auto& camera = object.AddComponent<Camera>();
        // Orthographic size is half the view height, so for a camera at the origin y runs from -5
        // to 5, and aspect 2 stretches x to -10 to 10.
        camera.orthographicSize = 5;
        return camera;
    }
};

TEST_F(ScreenGeometryTest, FindCameraPrefersTheMainThenTheNamedThenTheFirst) {
    // With no camera the lookup gives null and the width falls back to 0.
    EXPECT_EQ(GetScreen::FindCamera(), nullptr);
    EXPECT_FLOAT_EQ(GetScreen::width(), 0);
    // Created first and neither tagged nor named as the main camera, so it can win just as the
    // fallback.
    Camera& other = MakeCamera("Other");
    Camera& named = MakeCamera("Main Camera");
    EXPECT_EQ(GetScreen::FindCamera(), &named);
    // Renaming leaves no tagged and no named camera, so the lookup falls through to the first one.
    // The result changes at once, so it does not stick to the camera found before.
    named.gameObject().set_name("Renamed");
    EXPECT_EQ(GetScreen::FindCamera(), &other);
    Camera& tagged = MakeCamera("Tagged");
    tagged.gameObject().set_tag("MainCamera");
    EXPECT_EQ(GetScreen::FindCamera(), &tagged);
}

TEST_F(ScreenGeometryTest, ViewRectangleAndAlignmentFollowTheCamera) {
    MakeCamera();
    EXPECT_FLOAT_EQ(GetScreen::left(), -10);
    EXPECT_FLOAT_EQ(GetScreen::right(), 10);
    EXPECT_FLOAT_EQ(GetScreen::bottom(), -5);
    EXPECT_FLOAT_EQ(GetScreen::top(), 5);
    EXPECT_FLOAT_EQ(GetScreen::width(), 20);
    EXPECT_FLOAT_EQ(GetScreen::height(), 10);
    // MaxWorld is the upper right corner of the view and keeps the camera's own z.
    EXPECT_EQ(GetScreen::MaxWorld(GetScreen::FindCamera()), (engine::Vector3{10, 5, -10}));

    struct Row {
        const char* name;
        Alignment::hAlignment h;
        Alignment::vAlignment v;
        // World units from an edge or the centre, but fractions of half the view in the relative
        // modes: 0.5 * 10 = 5 and -0.5 * 5 = -2.5.
        float x_offset, y_offset;
        float x, y;
    };
    using H = Alignment::hAlignment;
    using V = Alignment::vAlignment;
    // Offsets are signed and added to the edge, so inwards is negative at the right and top, 10 -
    // 1 = 9 and 5 - 1 = 4, but positive at the left, -10 + 1 = -9.
    const Row rows[] = {
        {"right edge", H::right, V::none, -1, 0, 9, 3},
        {"relative half", H::centerRelative, V::centerRelative, 0.5f, -0.5f, 5, -2.5f},
        {"top left", H::left, V::top, 1, -1, -9, 4},
        {"centre bottom", H::center, V::bottom, 0, 0.5f, 0, -4.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameObject& object = GameObject::Create(row.name);
        object.SetActive(false);
        // No row expects an x of 7, so each one must move it. The y of 3 has to survive V::none,
        // and the z of 2 has to survive in every row.
        object.transform().set_position({7, 3, 2});
        auto& alignment = object.AddComponent<Alignment>();
        alignment.hAlign = row.h;
        alignment.vAlign = row.v;
        alignment.xOffset = row.x_offset;
        alignment.yOffset = row.y_offset;
        object.SetActive(true);  // created: applied at once
        const engine::Vector3 p = object.transform().position();
        EXPECT_FLOAT_EQ(p.x, row.x);
        EXPECT_FLOAT_EQ(p.y, row.y);
        EXPECT_FLOAT_EQ(p.z, 2);
        // The inverse calculation has to return the offsets that produced p. An axis set to none
        // has no offset to recover and is skipped.
        const engine::Vector2 offset =
            Alignment::CalculateOffsetForPosition(p, GetScreen::FindCamera(), row.h, row.v);
        if (row.h != H::none) {
            EXPECT_NEAR(offset.x, row.x_offset, 1e-5);
        }
        if (row.v != V::none) {
            EXPECT_NEAR(offset.y, row.y_offset, 1e-5);
        }
    }
    // A view without width gives a relative offset of 0.
    EXPECT_FLOAT_EQ(
        Alignment::CalculateOffsetForPosition({9, 0, 0}, nullptr, H::centerRelative, V::none).x, 0);
}

TEST_F(ScreenGeometryTest, DeprecatedRelativePositionStoresOffsetsAndSwitchesToRelative) {
    MakeCamera();
    GameObject& object = GameObject::Create("Badge");
    // x is 1 short of the right edge at 10. The y of 2 has no effect because the vertical mode is
    // none, which gives an offset of 0.
    object.transform().set_position({9, 2, 0});
    auto& alignment = object.AddComponent<Alignment>();
    alignment.hAlign = Alignment::hAlignment::right;
    alignment.vAlign = Alignment::vAlignment::none;
    // The offsets are measured before the modes change. Measured after the switch, x would be 9 /
    // 10 = 0.9 instead of -1.
    alignment.GetRelativePosition();
    EXPECT_EQ(alignment.hAlign, Alignment::hAlignment::centerRelative);
    EXPECT_EQ(alignment.vAlign, Alignment::vAlignment::centerRelative);
    EXPECT_FLOAT_EQ(alignment.xOffset, -1);  // under the alignment it had: right
    EXPECT_FLOAT_EQ(alignment.yOffset, 0);
}

TEST_F(ScreenGeometryTest, SafeAreaAlignmentUsesTheSafeAreaInWorldUnits) {
    MakeCamera();
    // The rect holds x, y, width and height: x runs from pixel 100 to 1900, in world units -9 to
    // 9, and y from 0 to 900, which is -5 to 4. The centre in y is (-5 + 4) / 2 = -0.5.
    Screen::SetSafeArea({100, 0, 1800, 900});  // 1 world unit = 100 pixels
    EXPECT_FLOAT_EQ(SafeAreaContainer::left(), -9);
    EXPECT_FLOAT_EQ(SafeAreaContainer::right(), 9);
    EXPECT_FLOAT_EQ(SafeAreaContainer::top(), 4);
    EXPECT_FLOAT_EQ(SafeAreaContainer::CenterSafeAreaWorld().y, -0.5f);
    using H = SafeAreaAlignment::hAlignment;
    using V = SafeAreaAlignment::vAlignment;
    // The last argument chooses what the offset is measured from. True takes the safe area: 9 - 1
    // = 8 and 4 - 1 = 3.
    const engine::Vector3 inside = SafeAreaAlignment::CalculatePosition(
        {0, 0, 1}, GetScreen::FindCamera(), H::right, V::top, -1, -1, true);
    EXPECT_FLOAT_EQ(inside.x, 8);
    EXPECT_FLOAT_EQ(inside.y, 3);
    EXPECT_FLOAT_EQ(inside.z, 1);
    // False takes the whole view: 10 - 1 = 9, and the centre is 0 rather than the safe area's
    // -0.5.
    const engine::Vector3 whole = SafeAreaAlignment::CalculatePosition(
        {0, 0, 1}, GetScreen::FindCamera(), H::right, V::center, -1, 0, false);
    EXPECT_FLOAT_EQ(whole.x, 9);
    EXPECT_FLOAT_EQ(whole.y, 0);
    // Without the flag the whole view counts, 9 - 10 = -1; measured from the safe edge at 9 the
    // offset would be 0.
    EXPECT_FLOAT_EQ(SafeAreaAlignment::CalculateOffsetForPosition(
                        {9, 0, 0}, GetScreen::FindCamera(), H::right, V::none)
                        .x,
                    -1);
}

// Portrait and landscape devices with notches: the anchors are the safe area in screen fractions,
// an ignored axis spans the whole screen.
TEST_F(ScreenGeometryTest, SafeAreaContainerAnchorsFollowTheSafeArea) {
    struct Row {
        const char* name;
        int w, h;
        engine::Rect safe;
        bool ignore_x, ignore_y;
        engine::Vector2 min, max;
    };
    // The far anchor is position plus size over the screen size: 40 + 1000 = 1040 of 1080, and 80
    // + 2220 = 2300 of 2400. The first row's ignored y still reaches 1 although its area ends at
    // 2300.
    const Row rows[] = {
        {"portrait, ignore y",
         1080,
         2400,
         {40, 0, 1000, 2300},
         false,
         true,
         {40.0f / 1080, 0},
         {1040.0f / 1080, 1}},
        {"portrait",
         1080,
         2400,
         {0, 80, 1080, 2220},
         false,
         false,
         {0, 80.0f / 2400},
         {1, 2300.0f / 2400}},
        {"landscape, ignore x",
         2400,
         1080,
         {100, 0, 2200, 1030},
         true,
         false,
         {0, 0},
         {1, 1030.0f / 1080}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Screen::SetSize(row.w, row.h);
        Screen::SetSafeArea(row.safe);
        GameObject& object = GameObject::Create(row.name, engine::TransformKind::Rect);
        object.SetActive(false);
        auto& container = object.AddComponent<SafeAreaContainer>();
        // The flags must be in place before activation, which computes the anchors; no frame runs
        // before the checks.
        container.ignoreX = row.ignore_x;
        container.ignoreY = row.ignore_y;
        object.SetActive(true);
        const engine::RectTransform& rect = *object.rectTransform();
        EXPECT_FLOAT_EQ(rect.anchorMin.x, row.min.x);
        EXPECT_FLOAT_EQ(rect.anchorMin.y, row.min.y);
        EXPECT_FLOAT_EQ(rect.anchorMax.x, row.max.x);
        EXPECT_FLOAT_EQ(rect.anchorMax.y, row.max.y);
    }
}

TEST_F(ScreenGeometryTest, SafeAreaContainerFollowsChangesAndWaitsForAScreen) {
    GameObject& object = GameObject::Create("Safe", engine::TransformKind::Rect);
    object.AddComponent<SafeAreaContainer>();
    engine::RectTransform& rect = *object.rectTransform();
    EXPECT_FLOAT_EQ(rect.anchorMax.x, 1);
    Screen::SetSafeArea({0, 0, 960, 1080});
    // One frame is enough for the component to pick up the new area: 960 / 1920 = 0.5.
    Frames(1);
    EXPECT_FLOAT_EQ(rect.anchorMax.x, 0.5f);
    // A screen without a whole pixel: nothing now, retried next frame with the area of then.
    Screen::state().width = 0;
    // Fractions of a width of 0 are undefined, so the anchors keep their last values.
    SafeAreaContainer::Refresh({0, 0, 0, 0}, &rect, false, false);
    EXPECT_FLOAT_EQ(rect.anchorMax.x, 0.5f);
    Screen::state().width = 1920;
    Screen::SetSafeArea({480, 0, 1440, 1080});
    // The retry uses the current area, not the empty one passed to Refresh: 480 / 1920 = 0.25 and
    // (480 + 1440) / 1920 = 1.
    Frames(1);
    EXPECT_FLOAT_EQ(rect.anchorMin.x, 0.25f);
    EXPECT_FLOAT_EQ(rect.anchorMax.x, 1);

    GameObject& plain = GameObject::Create("Plain");
    plain.AddComponent<SafeAreaContainer>();
    EXPECT_TRUE(log_->Contains(engine::LogType::Error,
                               "Cannot apply safe area - no RectTransform found on Plain"));
}

TEST_F(ScreenGeometryTest, SmartAspectRatioZoomsUnusualScreensOnce) {
    struct Row {
        int w, h;
        float size;  // the camera's size after it acted
        // Whether the component is still attached a frame after activation.
        bool stays;
    };
    const float design = 16.0f / 9;
    const float wide = 2400.0f / 1080;
    // The new size is 5 * design / divisor. 2400 x 1080 divides by the mean of both ratios, (2.222
    // + 1.778) / 2 = 2, giving about 4.44. 1920 x 1200 divides by its own 1.6, giving about 5.56,
    // which keeps the full design width in view.
    const Row rows[] = {
        {2400, 1080, 5 * design / ((wide + design) / 2), false},  // 13:6, half
        {1920, 1080, 5, true},                                    // the design ratio
        {1920, 1200, 5 * design / 1.6f, false},                   // 16:10, full width
        {1080, 1920, 5, false},                                   // portrait 16:9: type 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
        Screen::SetSize(row.w, row.h);
        GameObject& object = GameObject::Create("Cam");
        object.SetActive(false);
        auto& camera = object.AddComponent<Camera>();
        camera.orthographicSize = 5;
        object.AddComponent<SmartAspectRatio>();
        object.SetActive(true);
        EXPECT_NEAR(camera.orthographicSize, row.size, 1e-4);
        Frames(1);
        EXPECT_EQ(object.GetComponent<SmartAspectRatio>() != nullptr, row.stays);
    }
}

TEST_F(ScreenGeometryTest, AspectRatiosRoundHalfToEvenAndEntriesTruncate) {
    const std::vector<SmartAspectRatio::Aspect> list = SmartAspectRatio::DefaultAspects();
    struct Row {
        float ratio;
        int x, y;  // the entry found; 0:0 for none
    };
    // The match is the largest entry not above the rounded ratio. Entries are cut to hundredths,
    // so 13:6 = 2.1667 counts as 2.16. Rounding half up would turn 2.045 into 2.05 and wrongly
    // pick 37:18.
    const Row rows[] = {
        {2.22f, 13, 6},
        {2.16f, 13, 6},
        {2.154f, 37, 18},  // 2.15: under 13:6's 2.16
        {2.05f, 37, 18},
        {2.0f, 18, 9},
        {1.7778f, 16, 9},
        {1.70f, 17, 10},
        {1.6f, 16, 10},
        {1.5f, 3, 2},
        {1.3333f, 4, 3},
        {1.2f, 0, 0},
        // Exactly half a hundredth in float: to the even neighbour.
        {2.045f, 18, 9},   // 204.5 -> 2.04, under 37:18's 2.05
        {1.765f, 17, 10},  // 176.5 -> 1.76, under 16:9's 1.77
        {1.325f, 0, 0},    // 132.5 -> 1.32, under 4:3's 1.33
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ratio);
        const SmartAspectRatio::Aspect* found = SmartAspectRatio::FindAspect(list, row.ratio);
        if (row.x == 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Ends the test on null, since the next lines dereference the result.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->x, row.x);
            EXPECT_EQ(found->y, row.y);
        }
    }
    // Type 2 divides by the screen's ratio, 5 * 1.5 / 2 = 3.75; type 0 divides by the design ratio
    // itself, which leaves 5.
    EXPECT_FLOAT_EQ(SmartAspectRatio::SizeForAspect(5, 2, 2, 1.5f), 5 * 1.5f / 2);
    EXPECT_FLOAT_EQ(SmartAspectRatio::SizeForAspect(5, 2, 0, 1.5f), 5 * 1.5f / 1.5f);
}

}  // namespace
