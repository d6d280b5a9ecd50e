/*
 * Checks how back ends plug into the engine through the installed set of seams: a headless back
 * end installs its own set while it lives, typed text travels through it to the input and the
 * focused field, and font metrics can be swapped in by hand. Install returns the set it replaced,
 * and whoever installs one must put that back while the objects it points to are still alive.
 * Nested installations therefore unwind in reverse order.
 */
#include "engine/backend.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "headless/headless.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::headless::HeadlessBackend;
namespace backend = engine::backend;

using BackendTest = testing_support::LogFixture;

TEST_F(BackendTest, AHeadlessBackEndInstallsItsSeamsWhileItLives) {
    const backend::Seams before = backend::Installed();
    {
        HeadlessBackend outer({.frame_seconds = 0.25, .screen_width = 640, .screen_height = 480});
        const backend::Seams seams = backend::Installed();
        ASSERT_NE(seams.host, nullptr);
        EXPECT_DOUBLE_EQ(seams.host->NextFrameSeconds(), 0.25);
        EXPECT_EQ(seams.display->Metrics().width, 640);
        EXPECT_EQ(seams.fonts, nullptr) << "texts measure with the built-in model";
        EXPECT_EQ(seams.audio->Channels(), 2);
        outer.StepFrames(3);
        EXPECT_EQ(outer.seams().presentedFrames(), 3);
        // The copy in seams holds pointers, so it sees the new frame length without being fetched
        // again.
        EXPECT_TRUE(outer.SetFrameSeconds(0.5));
        EXPECT_DOUBLE_EQ(seams.host->NextFrameSeconds(), 0.5);
        {
            // Hides the outer back end until this scope closes.
            HeadlessBackend inner;
            EXPECT_NE(backend::Installed().host, seams.host);
        }
        EXPECT_DOUBLE_EQ(backend::Installed().host->NextFrameSeconds(), 0.5)
            << "the outer back end is back";
    }
    EXPECT_EQ(backend::Installed().host, before.host);
}

TEST_F(BackendTest, TypedTextReachesInputForOneFrameAndTheFocusedField) {
    HeadlessBackend headless;
    GameObject& go = GameObject::Create("Field", engine::TransformKind::Rect);
    auto& field = go.AddComponent<engine::InputField>();
    headless.StepFrame();
    field.ActivateInputField();
    EXPECT_TRUE(headless.seams().textInputActive());

    // Typing waits for the next StepFrame, which delivers it to both the input string and the
    // field; the step after that finds the string empty.
    headless.seams().Type("Zoë 1");
    headless.StepFrame();
    EXPECT_EQ(engine::Input::inputString(), "Zoë 1");
    EXPECT_EQ(field.text(), "Zoë 1");
    headless.StepFrame();
    EXPECT_EQ(engine::Input::inputString(), "");
    EXPECT_EQ(field.text(), "Zoë 1") << "typed once, taken once";

    field.DeactivateInputField();
    EXPECT_FALSE(headless.seams().textInputActive());
    headless.seams().Type("x");
    headless.StepFrame();
    EXPECT_EQ(field.text(), "Zoë 1") << "an unfocused field takes no typing";
}

// Metrics that know only their own font and measure every glyph as one em.
class MonospaceMetrics final : public backend::FontMetrics {
public:
    float Advance(std::string_view font, char32_t) const override {
        // Fonts other than Arial get -1 in place of a width.
        return font == "Arial" ? 1 : -1;
    }
    float LineHeight(std::string_view font) const override { return font == "Arial" ? 2 : -1; }
};

TEST_F(BackendTest, TextMeasuresAskTheInstalledFontMetricsFirst) {
    const auto font = engine::Font::GetBuiltin("Arial.ttf");
    ASSERT_NE(font, nullptr);
    const float built_in = font->LineWidth("iii", 10);
    EXPECT_LT(built_in, 30) << "the built-in model has narrow letters";
    MonospaceMetrics metrics;
    backend::Seams seams = backend::Installed();
    seams.fonts = &metrics;
    // metrics is a local object, so the old seams must go back before this test returns.
    const backend::Seams before = backend::Install(seams);
    // Three glyphs of 1 em at size 10 give 30, where the built-in model gave less.
    EXPECT_FLOAT_EQ(font->LineWidth("iii", 10), 30);
    EXPECT_FLOAT_EQ(font->lineHeight(), 2);
    backend::Install(before);
    EXPECT_FLOAT_EQ(font->LineWidth("iii", 10), built_in);
}

}  // namespace
