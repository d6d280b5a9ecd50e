/*
 * Exercises PNG encoding and decoding, the on-disk icon cache, pivot centring and timed
 * destruction against real files and a stepped engine world. The first fixture points the engine's
 * persistent data path at a temporary directory, so icons written by the cache, or planted there
 * by a test, are found again by the loaders. Outcomes are read from return values, out-parameters,
 * files on disk and the captured log. The layout test has to rebuild the canvases before it
 * measures a rectangle, and the destruction test moves time forward itself in fixed steps.
 */
#include "core/texture2d_utils.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/destroy_with_delay.h"
#include "core/rect_transform_utils.h"
#include "core_temp_dir.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/ui/ui.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::Texture2DUtils;
using Brumo::TextureFormat;

class Texture2DUtilsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // The icon cache lives below this path, in BrumoPromo, so it must be set before a test
        // body touches the cache.
        engine::Application::state().persistent_data_path = dir_.str();
    }
    // Width and height differ, and the two pixels set lie in opposite corners, so swapped axes or
    // a flipped picture would show up in the checks.
    static engine::Texture2D Picture() {
        engine::Texture2D texture(3, 2);
        texture.SetPixel(0, 0, engine::Color{1, 0, 0, 0.5f});
        texture.SetPixel(2, 1, engine::Color{0, 0, 1, 1});
        return texture;
    }
    core_testing::TempDir dir_;
};

TEST_F(Texture2DUtilsTest, CreateDecodesInTheAskedFormat) {
    const auto png = Texture2DUtils::EncodeToPNG(Picture());
    const auto rgba = Texture2DUtils::Create(png, TextureFormat::RGBA32);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->width(), 3);
    // An 8-bit channel can't hold 0.5 exactly: 127/255 is about 0.498 and 128/255 about 0.502,
    // hence the tolerance.
    EXPECT_NEAR(rgba->GetPixel(0, 0).a, 0.5f, 0.01f);
    // The same bytes asked for without an alpha channel: the half-transparent red pixel must read
    // back as fully opaque.
    const auto rgb = Texture2DUtils::Create(png, TextureFormat::RGB24);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetPixel(0, 0), (engine::Color{1, 0, 0, 1}));
    // Three bytes are shorter than the PNG signature, so decoding must give null and not an empty
    // texture.
    EXPECT_EQ(Texture2DUtils::Create(std::vector<std::uint8_t>{1, 2, 3}, TextureFormat::RGBA32),
              nullptr);
    EXPECT_FALSE(Texture2DUtils::EncodeToJPG(Picture()).empty());
}

TEST_F(Texture2DUtilsTest, TryLoad) {
    std::shared_ptr<engine::Texture2D> texture;
    // A missing file is an ordinary miss and leaves the log empty, while a file that exists but
    // can't be decoded is logged below.
    EXPECT_FALSE(Texture2DUtils::TryLoad(dir_.str() + "/missing.png", texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(log_->Entries().empty());

    dir_.Write("broken.png", "not a picture");
    EXPECT_FALSE(Texture2DUtils::TryLoad(dir_.str() + "/broken.png", texture));
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(log_->Entries().size(), 1u);
    EXPECT_NE(log_->Entries()[0].message.find("Read texture "), std::string::npos);
}

TEST_F(Texture2DUtilsTest, IconCacheRoundTrip) {
    Texture2DUtils::CacheLikeIconFor("com.brumo.other", Picture());
    const auto path = dir_.path() / "BrumoPromo" / "com.brumo.other.png";
    EXPECT_TRUE(std::filesystem::exists(path));
    // The icon is written under a .part name and renamed at the end, so a finished save leaves no
    // such file behind.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

    std::shared_ptr<engine::Sprite> sprite;
    ASSERT_TRUE(Texture2DUtils::TryLoadIconFor("com.brumo.other", sprite));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 3, 2}));
    EXPECT_EQ(sprite->pivot(), (engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(sprite->texture()->GetPixel(2, 1), (engine::Color{0, 0, 1, 1}));

    // The sprite still holds the icon loaded above, so this also shows that a failed lookup clears
    // the out-parameter.
    EXPECT_FALSE(Texture2DUtils::TryLoadIconFor("never.cached", sprite));
    EXPECT_EQ(sprite, nullptr);
    Texture2DUtils::CacheLikeIconFor("", Picture());  // no path: nothing happens
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(Texture2DUtilsTest, CorruptCachedIconIsReportedAndDeleted) {
    const auto path = dir_.str() + "/BrumoPromo/com.brumo.bad.png";
    dir_.Write("BrumoPromo/com.brumo.bad.png", "garbage");
    std::shared_ptr<engine::Sprite> sprite;
    EXPECT_FALSE(Texture2DUtils::TryLoadSprite(path, sprite));
    EXPECT_EQ(sprite, nullptr);
    EXPECT_TRUE(log_->Contains(engine::LogType::Error, "Can't read content at " + path));
    // The undecodable file is removed after it is reported, so a later lookup finds no file at
    // all.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Texture2DUtilsTest, IconWriteFailureIsLogged) {
    // A folder where the icon file should go makes the final rename fail.
    std::filesystem::create_directories(dir_.path() / "BrumoPromo" / "com.brumo.blocked.png" / "x");
    // Writing the .part file can succeed here and the save fails at its last step, so the leftover
    // must be cleaned up and the failure logged once.
    Texture2DUtils::CacheLikeIconFor("com.brumo.blocked", Picture());
    ASSERT_EQ(log_->Entries().size(), 1u);
    EXPECT_NE(log_->Entries()[0].message.find("Save Icon. "), std::string::npos);
    EXPECT_FALSE(
        std::filesystem::exists(dir_.path() / "BrumoPromo" / "com.brumo.blocked.png.part"));
    // And the folder is neither read as an icon nor deleted.
    std::shared_ptr<engine::Sprite> sprite;
    EXPECT_FALSE(Texture2DUtils::TryLoadIconFor("com.brumo.blocked", sprite));
    EXPECT_TRUE(
        std::filesystem::is_directory(dir_.path() / "BrumoPromo" / "com.brumo.blocked.png"));
}

// ---- rectangles and delayed destruction -----------------------------------------------------

class LayoutUtilsTest : public testing_support::LogFixture {};

TEST_F(LayoutUtilsTest, CenterPivotKeepsTheRectangleInPlace) {
    auto& canvas_object = engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
    canvas_object.AddComponent<engine::Canvas>();
    struct Case {
        engine::Vector2 pivot;
        engine::Vector3 scale;
    };
    // In the second case the pivot moves by (-0.5, 0.25) of 200 by 80, scaled by (2, 0.5): the
    // position has to shift by (-200, 10) to hold the box still. Its left edge is 10 - 400 = -390
    // before and -190 - 200 = -390 after.
    const Case cases[] = {
        {{0, 0}, {1, 1, 1}}, {{1, 0.25f}, {2, 0.5f, 1}}, {{0.5f, 0.5f}, {1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pivot.x);
        auto& object = engine::GameObject::Create("Box", canvas_object.transform(),
                                                  engine::TransformKind::Rect);
        auto& rect = *object.rectTransform();
        rect.sizeDelta = {200, 80};
        rect.pivot = c.pivot;
        rect.anchoredPosition = {10, -20};
        rect.localScale = c.scale;
        // Layout is forced before both measurements, so that neither rectangle is read from a
        // stale canvas.
        engine::Canvas::ForceUpdateCanvases();
        const engine::Rect before = rect.GetScreenRect();
        Brumo::RectTransformUtils::CenterPivot(rect);
        engine::Canvas::ForceUpdateCanvases();
        EXPECT_EQ(rect.pivot, (engine::Vector2{0.5f, 0.5f}));
        const engine::Rect after = rect.GetScreenRect();
        EXPECT_NEAR(after.x, before.x, 1e-3);
        EXPECT_NEAR(after.y, before.y, 1e-3);
        EXPECT_NEAR(after.width, before.width, 1e-3);
    }
}

TEST_F(LayoutUtilsTest, MultiplyV2) {
    // With no factors the product is the neutral (1, 1), so multiplying by it changes nothing.
    EXPECT_EQ(Brumo::RectTransformUtils::MultiplyV2({}), (engine::Vector2{1, 1}));
    // Components multiply separately: 2 * 0.5 * 4 = 4 and 3 * -1 * 2 = -6.
    EXPECT_EQ(Brumo::RectTransformUtils::MultiplyV2({{2, 3}, {0.5f, -1}, {4, 2}}),
              (engine::Vector2{4, -6}));
}

TEST_F(LayoutUtilsTest, DestroyWithDelayRemovesItsObjectAfterTheSeconds) {
    auto& object = engine::GameObject::Create("Splash");
    auto& component = object.AddComponent<Brumo::DestroyWithDelay>();
    EXPECT_FLOAT_EQ(component.seconds, 3.0f);
    // Changed from the default of 3 before the first step, so the whole wait uses the shorter
    // time.
    component.seconds = 1;
    // The handle turns false once the object is destroyed, when the plain reference could no
    // longer be used.
    engine::Ref<engine::GameObject> handle(&object);
    // 50 steps of 1/60 s make about 0.83 s, short of the one second; the 20 steps below bring it
    // to about 1.17 s.
    for (int i = 0; i < 50; ++i) engine::World::Get().Step(1.0 / 60);
    EXPECT_TRUE(handle);
    for (int i = 0; i < 20; ++i) engine::World::Get().Step(1.0 / 60);
    EXPECT_FALSE(handle);
}

}  // namespace
