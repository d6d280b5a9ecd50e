/*
 * Describes the fade overlay as a template: registration hands over a builder function, which
 * fills in the root object it is given. The builder adds the root's graphics first, then the
 * loading subtree, and ties each progress component to the graphic or rectangle on its own object.
 */
#include "content/fade_screen.h"

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/ui/ui.h"
#include "scenes/loading_indicators.h"
#include "scenes/service_fade.h"

namespace content {

namespace {

using engine::GameObject;
using engine::TransformKind;

void BuildFadeScreen(GameObject& root) {
    root.rectTransform()->Stretch();
    // The group's alpha multiplies that of everything below it, so the new overlay starts
    // invisible.
    root.AddComponent<engine::CanvasGroup>().alpha = 0;
    auto& background = root.AddComponent<engine::Image>();
    background.color = engine::Color::black();

    // Shown by the transition's load step only, so a plain fade stays an empty dark screen.
    GameObject& loading = GameObject::Create("Loading", root.transform(), TransformKind::Rect);
    loading.rectTransform()->Stretch();

    GameObject& bar = GameObject::Create("Bar", loading.transform(), TransformKind::Rect);
    // The anchors span 20% to 80% of the parent's width and the size adds 0, so a parent 1000 wide
    // gives a bar of 600. The vertical anchors coincide, so the height is the plain 24.
    bar.rectTransform()->anchorMin = {0.2f, 0.1f};
    bar.rectTransform()->anchorMax = {0.8f, 0.1f};
    bar.rectTransform()->sizeDelta = {0, 24};
    auto& fill = bar.AddComponent<engine::Image>();
    fill.type = engine::Image::Type::Filled;
    fill.raycastTarget = false;
    bar.AddComponent<Brumo::SceneManagement::LoadingIndicator>().indicator = &fill;

    GameObject& percent = GameObject::Create("Percent", loading.transform(), TransformKind::Rect);
    percent.rectTransform()->anchorMin = {0.5f, 0.15f};
    percent.rectTransform()->anchorMax = {0.5f, 0.15f};
    percent.rectTransform()->sizeDelta = {200, 40};
    auto& text = percent.AddComponent<engine::Text>();
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.fontSize = 28;
    text.raycastTarget = false;
    percent.AddComponent<Brumo::SceneManagement::LoadingPercent>().percent_field = &text;

    GameObject& strip = GameObject::Create("Progress", loading.transform(), TransformKind::Rect);
    // Both horizontal anchors are on the left edge, so the strip starts with no width but full
    // height.
    strip.rectTransform()->anchorMin = {0, 0};
    strip.rectTransform()->anchorMax = {0, 1};
    strip.rectTransform()->sizeDelta = {0, 0};
    strip.AddComponent<Brumo::SceneManagement::LoadingProgressRect>();
    loading.SetActive(false);

    // Last, so its creation finds the canvas group, the background and the children.
    root.AddComponent<Brumo::SceneManagement::ServiceFade>();
}

}  // namespace

void RegisterFadeScreen() {
    // The kind must be Rect, because the builder uses the root's rectTransform without a null
    // check.
    engine::Templates::Register("FadeScreen", TransformKind::Rect, &BuildFadeScreen);
}

}  // namespace content
