// Pictures drawn headless by the software renderer, compared with the reference pictures in
// tests/desktop/reference within a small mean difference. BRUMO_UPDATE_REFERENCES=1 rewrites them
// (look at them before committing).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/scene_renderer.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/io/texture.h"
#include "engine/ui/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/world_sprite.h"
#include "headless/headless.h"
#include "testing/world_fixture.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::TransformKind;
using engine::desktop::Picture;

// Draws small scenes without a window and checks the resulting bytes. Builder functions fill a
// canvas with boxes placed so that a wrong order, clip or blend changes many pixels. The main test
// resets the world, makes a headless backend of this size, builds a scene, steps one frame and
// renders it, then compares the result with a stored PNG or rewrites that PNG. The other tests
// check that an empty scene differs clearly from a reference and that impossible sizes are
// refused. Backend and picture must share this size, and changing it makes the stored pictures
// unusable.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Mean absolute difference per channel (0..255) a picture may have from its reference: room for
// the text engine's antialiasing, far below what a missing or misplaced graphic costs.
constexpr double kTolerance = 1.5;

std::filesystem::path ReferenceFolder() {
    return std::filesystem::path(BRUMO_DESKTOP_TEST_DIR) / "reference";
}

GameObject& MakeCanvas() {
    GameObject& go = GameObject::Create("Canvas", TransformKind::Rect);
    go.AddComponent<engine::Canvas>();
    return go;
}

// A rectangle at (x, y) from the canvas's bottom-left corner, w x h canvas units.
GameObject& Box(const std::string& name, GameObject& parent, float x, float y, float w, float h) {
    GameObject& go = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    auto* rect = go.rectTransform();
    // Both anchors and the pivot sit on the parent's bottom-left corner, which makes
    // anchoredPosition a plain offset and sizeDelta the real size. With the anchors apart, the
    // size would also depend on the parent.
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {x, y};
    rect->sizeDelta = {w, h};
    return go;
}

// Returns the image so that callers can go on to set its sprite or fill type.
engine::Image& Fill(GameObject& go, Color color) {
    auto& image = go.AddComponent<engine::Image>();
    image.color = color;
    return image;
}

// A 4x4 sprite, red and yellow squares, decoded from a PNG like the games' sprites.
std::shared_ptr<engine::Sprite> Checker() {
    engine::Texture2D source(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Squares with an even x + y are red: (0, 0) is red, (1, 0) yellow, (1, 1) red again.
            source.SetPixel(x, y, (x + y) % 2 == 0 ? Color{1, 0, 0, 1} : Color{1, 1, 0, 1});
        }
    }
    auto texture = std::make_shared<engine::Texture2D>();
    EXPECT_TRUE(texture->LoadImage(source.EncodeToPNG()));
    return engine::Sprite::Create(texture, engine::Rect{0, 0, 4, 4});
}

// The boxes overlap on purpose. Red and Green share x 50 to 70, y 30 to 50, which shows the
// drawing order; Green and HalfBlue share x 90 to 110, y 50 to 70, which shows blending. Hidden
// covers the whole canvas in white, so drawing an inactive object would spoil the entire picture.
void Images(GameObject& canvas) {
    Fill(Box("Red", canvas, 10, 10, 60, 40), Color{1, 0, 0, 1});
    Fill(Box("Green", canvas, 50, 30, 60, 40), Color{0, 1, 0, 1});
    Fill(Box("HalfBlue", canvas, 90, 50, 60, 60), Color{0, 0, 1, 0.5f});
    GameObject& hidden = Box("Hidden", canvas, 0, 0, 160, 120);
    Fill(hidden, Color::white());
    hidden.SetActive(false);
}

void Sprites(GameObject& canvas) {
    const auto sprite = Checker();
    Fill(Box("Checker", canvas, 10, 60, 48, 48), Color::white()).sprite = sprite;
    // Same sprite and size as Checker, so the two boxes would look alike if the image colour were
    // ignored.
    Fill(Box("Tinted", canvas, 70, 60, 48, 48), Color{0.5f, 0.5f, 1, 1}).sprite = sprite;
    Fill(Box("BarBack", canvas, 10, 20, 140, 16), Color{0.3f, 0.3f, 0.3f, 1});
    auto& bar = Fill(Box("Bar", canvas, 10, 20, 140, 16), Color{0, 0.8f, 0.2f, 1});
    bar.type = engine::Image::Type::Filled;
    // A quarter of 140 is 35 units. BarBack has the same rectangle and stays visible on the other
    // 105.
    bar.set_fillAmount(0.25f);
}

void Texts(GameObject& canvas) {
    struct Row {
        const char* label;
        engine::TextAnchor anchor;
        Color color;
    };
    const Row rows[] = {
        {"Left", engine::TextAnchor::UpperLeft, Color::white()},
        {"Centre", engine::TextAnchor::MiddleCenter, Color{1, 1, 0, 1}},
        {"Right", engine::TextAnchor::LowerRight, Color{0, 1, 1, 1}},
    };
    // The rows start at y 80, 42 and 4. With a height of 30 that leaves gaps of 8 and keeps the
    // top edge at 110, inside the 120 of the canvas.
    float y = 80;
    for (const Row& row : rows) {
        GameObject& box = Box(row.label, canvas, 5, y, 150, 30);
        Fill(box, Color{0.2f, 0.2f, 0.2f, 1});
        // The text gets a child object as large as the box, so its alignment is measured against
        // the same rectangle that the grey background shows.
        GameObject& label = Box("Label", box, 0, 0, 150, 30);
        auto& text = label.AddComponent<engine::Text>();
        text.text = row.label;
        text.fontSize = 16;
        text.alignment = row.anchor;
        text.color = row.color;
        y -= 38;
    }
}

void Masks(GameObject& canvas) {
    GameObject& masked = Box("Masked", canvas, 20, 20, 50, 50);
    Fill(masked, Color{0.4f, 0.4f, 0.4f, 1});
    masked.AddComponent<engine::Mask>();
    // Reaches from -20 to 100 inside a mask 50 wide, so it has to be cut on both sides and shows
    // only on canvas x 20 to 70.
    Fill(Box("Wide", masked, -20, 10, 120, 20), Color{1, 0.5f, 0, 1});
    GameObject& clip = Box("Clip", canvas, 90, 20, 50, 80);
    clip.AddComponent<engine::RectMask2D>();
    // Reaches from -30 to 170 inside a clip 80 high, so it is cut at top and bottom. Clip has no
    // image of its own, so the background shows beside the strip.
    Fill(Box("Tall", clip, 10, -30, 20, 200), Color{0.6f, 0, 1, 1});
}

void GroupAlpha(GameObject& canvas) {
    GameObject& group = Box("Group", canvas, 20, 20, 120, 80);
    // Group and Inner both have opaque colours, so whatever shows through them comes from this
    // alpha alone.
    group.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
    Fill(group, Color::white());
    Fill(Box("Inner", group, 20, 20, 40, 40), Color{1, 0, 0, 1});
    // Sorted above the first canvas whatever its place in the hierarchy.
    GameObject& top = MakeCanvas();
    top.GetComponent<engine::Canvas>()->sortingOrder = 5;
    Fill(Box("OnTop", top, 100, 60, 40, 40), Color{0, 0, 1, 1});
    // Still below the 5 of the other canvas, whose blue box covers the group's upper right corner,
    // x 100 to 140 and y 60 to 100.
    canvas.GetComponent<engine::Canvas>()->sortingOrder = 1;
}

void NestedSorting(GameObject& canvas) {
    // A nested canvas that sorts on its own is drawn over a later root of a lower order.
    GameObject& nested = Box("Nested", canvas, 20, 20, 80, 80);
    auto& own = nested.AddComponent<engine::Canvas>();
    own.overrideSorting = true;
    own.sortingOrder = 10;
    Fill(nested, Color{1, 1, 0, 1});
    GameObject& later = MakeCanvas();
    later.GetComponent<engine::Canvas>()->sortingOrder = 3;
    Fill(Box("Middle", later, 60, 40, 80, 40), Color{0, 0.6f, 0, 1});
    // Added to the first canvas after Nested and crossing it at y 20 to 60. Nested must still be
    // on top there, because its own order of 10 counts and not its place among the siblings.
    Fill(Box("Under", canvas, 0, 0, 160, 60), Color{0.8f, 0, 0, 1});
}

// Builds the same world for both projections, so the two pictures differ only through the
// orthographic flag. The eye stands at z -10, which puts Fighter at depth 10 and Car at depth 20:
// in perspective a unit of Car is drawn half as long as a unit of Fighter.
void WorldSeenBy(GameObject& canvas, bool orthographic) {
    GameObject& eye = GameObject::Create("Main Camera");
    eye.set_tag("MainCamera");
    auto& camera = eye.AddComponent<engine::Camera>();
    camera.fieldOfView = 60;
    camera.orthographic = orthographic;
    camera.orthographicSize = 4;
    eye.transform().localPosition = {0, 0, -10};
    // Near: the checker sprite, 2 x 2 units; far, behind it and to the right: a plain shape.
    GameObject& near = GameObject::Create("Fighter");
    auto& fighter = near.AddComponent<engine::WorldSprite>();
    fighter.sprite = Checker();
    fighter.size = {2, 2};
    GameObject& far = GameObject::Create("Car");
    far.transform().localPosition = {3, 1, 10};
    far.transform().localScale = {2, 1, 1};
    far.AddComponent<engine::WorldSprite>().color = Color{0, 0.3f, 1, 1};
    // Behind the camera: not seen.
    GameObject& behind = GameObject::Create("Behind");
    behind.transform().localPosition = {0, 0, -20};
    // Large enough to spoil the picture if points behind the eye were projected to the front.
    behind.AddComponent<engine::WorldSprite>().size = {50, 50};
    // The user interface is drawn over the world.
    Fill(Box("Bar", canvas, 0, 0, 160, 20), Color{0.2f, 0.2f, 0.2f, 1});
}

// Perspective: the far shape is smaller; orthographic: both keep their size at any depth.
void World(GameObject& canvas) { WorldSeenBy(canvas, false); }
void WorldOrthographic(GameObject& canvas) { WorldSeenBy(canvas, true); }

// Averages over all bytes, alpha included. A picture here has 160 * 120 * 4 = 76800 bytes, so the
// tolerance of 1.5 allows a sum of 115200, about 150 pixels turned from black to white (765 each).
// The caller must make sure that a is not empty and b is at least as long, since b is indexed by
// the length of a.
double MeanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        sum += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
    }
    return sum / static_cast<double>(a.rgba.size());
}

Picture Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    engine::Texture2D texture;
    Picture picture;
    // A file that cannot be decoded gives a default Picture instead of an error, so callers check
    // the size before they compare.
    if (!texture.LoadImage(bytes)) return picture;
    picture.width = texture.width();
    picture.height = texture.height();
    picture.rgba.assign(texture.pixels().begin(), texture.pixels().end());
    return picture;
}

class RenderTest : public testing_support::LogFixture {};

TEST_F(RenderTest, ScenesMatchTheirReferencePictures) {
    // The texts scene needs a font, and without one the whole test is skipped, not just that case.
    if (engine::desktop::FontPath().empty()) GTEST_SKIP() << "no DejaVu font installed";
    struct Case {
        const char* name;
        void (*build)(GameObject& canvas);
    };
    const Case cases[] = {
        {"images", Images},
        {"sprites", Sprites},
        {"texts", Texts},
        {"masks", Masks},
        {"group_alpha", GroupAlpha},
        {"nested_sorting", NestedSorting},
        {"world", World},
        {"world_orthographic", WorldOrthographic},
    };
    // Only the presence of the variable counts: BRUMO_UPDATE_REFERENCES=0 rewrites the pictures
    // too.
    const bool update = std::getenv("BRUMO_UPDATE_REFERENCES") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the new scene is built; otherwise the canvases and cameras of the previous
        // case would be drawn again.
        engine::World::Get().Reset();
        engine::headless::HeadlessBackend backend({1.0 / 60.0, kWidth, kHeight});
        c.build(MakeCanvas());
        backend.StepFrame();
        const Picture drawn = engine::desktop::RenderOffscreen(kWidth, kHeight);
        // Also keeps a failed, empty drawing from being stored as a reference. Like the other
        // ASSERT checks in this loop, it ends the test, so later cases do not run.
        ASSERT_EQ(drawn.rgba.size(), std::size_t{kWidth} * kHeight * 4);
        const auto reference = ReferenceFolder() / (std::string(c.name) + ".png");
        if (update) {
            std::string error;
            ASSERT_TRUE(engine::desktop::WritePng(drawn, reference.string(), error)) << error;
            continue;
        }
        const Picture expected = Load(reference);
        ASSERT_EQ(expected.width, kWidth) << reference;
        ASSERT_EQ(expected.height, kHeight);
        EXPECT_LT(MeanDifference(drawn, expected), kTolerance);
    }
}

// A change that draws nothing must fail: the empty scene is far from every reference.
TEST_F(RenderTest, AnEmptySceneIsOnlyBackground) {
    engine::headless::HeadlessBackend backend({1.0 / 60.0, kWidth, kHeight});
    backend.StepFrame();
    const Picture drawn = engine::desktop::RenderOffscreen(kWidth, kHeight);
    ASSERT_FALSE(drawn.rgba.empty());
    const auto bg = engine::desktop::SceneRenderer::kBackground;
    // Rounds to the nearest byte, so 0.5 becomes 128 and not 127. The comparison below is exact
    // and leaves out alpha.
    const auto byte = [](float c) { return static_cast<int>(std::lround(c * 255)); };
    for (std::size_t i = 0; i < drawn.rgba.size(); i += 4) {
        ASSERT_EQ(drawn.rgba[i], byte(bg.r));
        ASSERT_EQ(drawn.rgba[i + 1], byte(bg.g));
        ASSERT_EQ(drawn.rgba[i + 2], byte(bg.b));
    }
    const Picture images = Load(ReferenceFolder() / "images.png");
    ASSERT_EQ(images.rgba.size(), drawn.rgba.size());
    // Ten tolerances are a mean of 15, which shows that the limit used above can tell a drawn
    // scene from a blank one.
    EXPECT_GT(MeanDifference(drawn, images), 10 * kTolerance);
}

TEST_F(RenderTest, RefusesSizesItCannotDraw) {
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{20000, 10}}) {
        // Cleared for each size, so an error logged for an earlier one cannot satisfy the check.
        log_->Clear();
        EXPECT_TRUE(engine::desktop::RenderOffscreen(w, h).rgba.empty());
        EXPECT_TRUE(log_->Contains(engine::LogType::Error, "cannot be drawn"));
    }
    std::string error;
    EXPECT_FALSE(engine::desktop::WritePng(Picture{}, "/tmp/x.png", error));
    EXPECT_EQ(error, "nothing to write");
}

}  // namespace
