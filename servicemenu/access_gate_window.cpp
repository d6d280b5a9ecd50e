/*
 * Builds a PIN prompt on its own canvas and reports a correct entry through a callback. The
 * constructor creates the controls and wires the buttons to the check and cancel methods; Own then
 * ties the gate's lifetime to the canvas, so destroying the canvas object releases the gate as
 * well. Both ways out carry the same scene name: success passes it to the callback, cancel loads
 * it.
 */
#include "servicemenu/access_gate_window.h"

#include <utility>

#include "engine/core/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_layout.h"

namespace Brumo::Utility {

namespace {

// Keeps a gate alive exactly as long as its canvas object.
class GateOwner final : public engine::Component {
public:
    // The gate refers back to the canvas only through a Ref, so the two do not own each other.
    std::shared_ptr<AccessGateWindow> gate;
};

}  // namespace

AccessGateWindow::AccessGateWindow(std::string password, SuccessCallback onSuccess,
                                   std::string sceneOnCancel, bool destroyOnSuccess)
    : CanvasConstructor("AccessGate", CreateSimpleCanvas()),
      OnSuccess(std::move(onSuccess)),
      targetValue(std::move(password)),
      destroyWindowOnSuccses(destroyOnSuccess),
      returnToSceneOnCancel(std::move(sceneOnCancel)) {
    engine::RectTransform& base = *baseTran.get();
    canvasObject_ = &base.parent()->gameObject();
    // Anchors with a zero sizeDelta make the panel exactly 60% of the parent's width (0.2 to 0.8)
    // and 40% of its height (0.25 to 0.65).
    base.anchorMin = {0.2f, 0.25f};
    base.anchorMax = {0.8f, 0.65f};
    base.sizeDelta = {0, 0};
    base.anchoredPosition = {0, 0};
    auto& layout = baseObject->AddComponent<engine::VerticalLayoutGroup>();
    layout.spacing = 10;

    engine::InputField& field = AddInputField(base);
    field.gameObject().set_name("PasswordInput");
    field.set_contentType(engine::InputField::ContentType::Pin);
    passwordInput = &field;
    // Both button actions capture a raw `this`, which relies on Own keeping the gate alive as long
    // as the canvas the buttons sit on.
    AddButton(base, "Enter", engine::Action([this] { CheckValidPassword(); }))
        .gameObject()
        .set_name("Enter");
    AddButton(base, "Cancel", engine::Action([this] { CancelGate(); }))
        .gameObject()
        .set_name("Cancel");
    // Typing goes to the PIN at once.
    field.ActivateInputField();
    if (engine::EventSystem* events = engine::EventSystem::current())
        events->SetSelectedGameObject(&field.gameObject());
}

void AccessGateWindow::Own(std::shared_ptr<AccessGateWindow> self) {
    if (engine::GameObject* owner = canvasObject_.get())
        owner->AddComponent<GateOwner>().gate = std::move(self);
}

void AccessGateWindow::CheckValidPassword() {
    const engine::InputField* field = passwordInput.get();
    // An empty targetValue is refused before the comparison; otherwise an empty field would match
    // it.
    if (!OnSuccess || field == nullptr || targetValue.empty() || field->text() != targetValue)
        return;
    // Copies: destroying the gate may end this object before the callback returns.
    const SuccessCallback success = OnSuccess;
    const std::string scene = returnToSceneOnCancel;
    if (destroyWindowOnSuccses) DestroyWindow();
    success(scene);
}

void AccessGateWindow::DestroyWindow() {
    if (engine::GameObject* owner = canvasObject_.get()) engine::Destroy(owner);
}

void AccessGateWindow::CancelGate() {
    if (returnToSceneOnCancel.empty()) {
        DestroyWindow();
        return;
    }
    (void)engine::SceneManager::LoadSceneAsync(returnToSceneOnCancel);
}

}  // namespace Brumo::Utility
