#include "content/service_message_template.h"

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/ui/ui.h"
#include "ui/canvas_constructor.h"
#include "ui/service_message.h"

namespace content {

namespace {

using engine::GameObject;
using engine::TransformKind;

void BuildServiceMessage(GameObject& root) {
    engine::RectTransform& rect = *root.rectTransform();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0.5f, 0};
    rect.anchoredPosition = {0, 40};
    rect.sizeDelta = {900, 60};
    auto& strip = root.AddComponent<engine::Image>();
    strip.color = {0, 0, 0, 0.6f};
    // A toast never takes taps meant for the screen below it.
    strip.raycastTarget = false;

    GameObject& label = GameObject::Create("Message", root.transform(), TransformKind::Rect);
    label.rectTransform()->anchorMin = {0, 0};
    label.rectTransform()->anchorMax = {1, 1};
    label.rectTransform()->sizeDelta = {-20, -8};
    auto& text = label.AddComponent<engine::Text>();
    text.font = Brumo::CanvasConstructor::defaultFont();
    text.color = engine::Color::white();
    text.alignment = engine::TextAnchor::MiddleCenter;
    text.resizeTextForBestFit = true;
    text.resizeTextMaxSize = 32;
    text.raycastTarget = false;

    // Last, so its creation finds the label. Only ServiceMessage::Show instantiates it, and it
    // shows it at once, so the copy starts active.
    root.AddComponent<Brumo::ServiceMessage>().message = &text;
}

}  // namespace

void RegisterServiceMessage() {
    engine::Templates::Register("ServiceMessage", TransformKind::Rect, &BuildServiceMessage);
}

}  // namespace content
