/*
 * Assembles the warning panel in code and registers the builder under the path that WarningPanel
 * itself names. BuildWarningPanel makes the background, animator and box, then adds the
 * WarningPanel component and hands it a pointer to each piece as it is built. Part, Label and
 * MakeButton are the shared steps: pieces made by Part start inactive, while the labels nested in
 * a button or the toggle are not switched off themselves and show with their parent.
 */
#include "content/warning_panel_template.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "ui/canvas_constructor.h"
#include "ui/warning_panel.h"

namespace content {

namespace {

using engine::GameObject;
using engine::TransformKind;

// A part of the box, switched off until a setter fills it.
GameObject& Part(const char* name, GameObject& box, engine::Vector2 position,
                 engine::Vector2 size) {
    GameObject& part = GameObject::Create(name, box.transform(), TransformKind::Rect);
    part.rectTransform()->anchoredPosition = position;
    part.rectTransform()->sizeDelta = size;
    part.SetActive(false);
    return part;
}

// Puts text on an object the caller has already placed; best fit picks the size, up to `max_size`.
// The text takes no taps, so they are left to the button or toggle it labels.
engine::Text& Label(GameObject& owner, const std::string& text, int max_size) {
    auto& label = owner.AddComponent<engine::Text>();
    label.text = text;
    label.font = Brumo::CanvasConstructor::defaultFont();
    label.color = engine::Color::black();
    label.alignment = engine::TextAnchor::MiddleCenter;
    label.resizeTextForBestFit = true;
    label.resizeTextMaxSize = max_size;
    label.raycastTarget = false;
    return label;
}

// With x at -140 and 140 and a width of 220, the two buttons span -250 to -30 and 30 to 250, which
// leaves a gap of 60 inside the 640-wide box.
engine::Button& MakeButton(GameObject& box, const char* name, const char* text, float x) {
    GameObject& button = Part(name, box, {x, -150}, {220, 70});
    button.AddComponent<engine::Image>().color = {0.75f, 0.8f, 0.8f, 1};
    GameObject& label = GameObject::Create("Label", button.transform(), TransformKind::Rect);
    label.rectTransform()->Stretch();
    Label(label, text, 32);
    return button.AddComponent<engine::Button>();
}

void BuildWarningPanel(GameObject& root) {
    root.rectTransform()->Stretch();
    // The dimmed background takes every tap around the box: the panel is modal.
    root.AddComponent<engine::Image>().color = {0, 0, 0, 0.6f};
    auto& animator = root.AddComponent<engine::Animator>();
    // Unscaled time keeps the clips running while game time is paused or slowed.
    animator.updateMode = engine::AnimatorUpdateMode::UnscaledTime;
    animator.clips = {{"Show", 0.25f}, {"Hide", 0.25f}};
    animator.AddState("Idle", 0);
    // Show passes on to Idle after its 0.25 seconds; Hide names no next state.
    animator.AddState("Show", 0.25f, "Idle");
    animator.AddState("Hide", 0.25f);

    GameObject& box = GameObject::Create("Panel", root.transform(), TransformKind::Rect);
    box.rectTransform()->sizeDelta = {640, 420};
    box.AddComponent<engine::Image>();

    auto& panel = root.AddComponent<Brumo::WarningPanel>();
    panel.animator = &animator;
    panel.panel = &box;
    panel.tigle_text = &Label(Part("Title", box, {0, 160}, {580, 60}), "", 40);
    panel.warning_text = &Label(Part("Message", box, {0, 50}, {580, 140}), "", 36);
    GameObject& toggle = Part("Toggle", box, {0, -60}, {360, 50});
    toggle.AddComponent<engine::Image>().color = {0.75f, 0.8f, 0.8f, 1};
    panel.toggle = &toggle.AddComponent<engine::Toggle>();
    GameObject& toggle_label = GameObject::Create("Label", toggle.transform(), TransformKind::Rect);
    toggle_label.rectTransform()->Stretch();
    panel.toggle_text = &Label(toggle_label, "", 28);
    panel.image = &Part("Image", box, {0, 40}, {160, 160}).AddComponent<engine::Image>();
    // Centred on the same point as the toggle, (0, -60), so the two cover each other if both are
    // switched on.
    GameObject& indicator = Part("ProcessIndicator", box, {0, -60}, {90, 90});
    auto& fill = indicator.AddComponent<engine::Image>();
    fill.type = engine::Image::Type::Filled;
    fill.raycastTarget = false;
    panel.process_indicator = &fill;
    panel.accept_button = &MakeButton(box, "AcceptButton", "OK", -140);
    panel.cancel_button = &MakeButton(box, "CancelButton", "Cancel", 140);
}

}  // namespace

void RegisterWarningPanel() {
    engine::Templates::Register(Brumo::WarningPanel::kTemplatePath, TransformKind::Rect,
                                &BuildWarningPanel);
}

}  // namespace content
