#pragma once

#include <functional>
#include <string>

#include "engine/core/object.h"
#include "engine/ui/ui_controls.h"
#include "ui/canvas_constructor.h"

namespace Brumo::Utility {

// A PIN gate built from code: the object "AccessGate" on a new simple canvas with a PIN field
// (digits only, shown masked), a button "Enter" and a button "Cancel". The right PIN calls
// OnSuccess with the cancel-target scene name; a wrong one does nothing and shows nothing. The
// gate lives with its canvas object: Create hands back a reference owned by that object, valid
// until the object is destroyed. Main thread only.
class AccessGateWindow : public CanvasConstructor {
public:
    using SuccessCallback = std::function<void(const std::string&)>;

    AccessGateWindow(std::string password, SuccessCallback onSuccess, std::string sceneOnCancel,
                     bool destroyWindowOnSuccses);
    virtual ~AccessGateWindow() = default;
    AccessGateWindow(const AccessGateWindow&) = delete;
    AccessGateWindow& operator=(const AccessGateWindow&) = delete;

    // Builds a gate of type T (this class or a subclass) owned by its canvas object.
    template <typename T = AccessGateWindow, typename... Args>
    static T& Create(Args&&... args) {
        auto gate = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *gate;
        ref.Own(std::move(gate));
        return ref;
    }

    SuccessCallback OnSuccess;
    engine::Ref<engine::InputField> passwordInput;
    std::string targetValue;
    bool destroyWindowOnSuccses = true;
    std::string returnToSceneOnCancel;

    // The typed PIN against targetValue; an empty target never matches.
    void CheckValidPassword();
    void DestroyWindow();
    // Without a cancel target destroys the gate; otherwise loads that scene by name.
    void CancelGate();
    // The older name of CancelGate.
    void LoadFirstScene() { CancelGate(); }

private:
    void Own(std::shared_ptr<AccessGateWindow> self);
    engine::Ref<engine::GameObject> canvasObject_;
};

}  // namespace Brumo::Utility
