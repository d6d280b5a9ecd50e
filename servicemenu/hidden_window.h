#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hidden_menu_extensions.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "ui/canvas_constructor.h"

namespace Brumo {

// An extension parent over real controls: toggles, buttons and labels go into a row (a
// horizontal container), or, for a block, into rows it lays out below `height`: a label takes a
// full-width line 25 high, controls share rows 70 high of at most six. Main thread only.
class CanvasMenuParent final : public Utility::IHiddenMenuParent {
public:
    enum class Mode { Row, Block };
    CanvasMenuParent(engine::RectTransform& target, Mode mode, float height = 0);

    void AddToggle(std::string label, bool is_on, std::function<void(bool)> on_changed) override;
    void AddButton(std::string label, std::function<void()> on_click) override;
    void AddLabel(std::string text) override;

    // The container the controls go into (the row, or the scroll content of a block).
    [[nodiscard]] engine::RectTransform& transform() const { return *target_; }
    // Controls added so far.
    [[nodiscard]] int count() const { return count_; }

private:
    engine::Transform& Slot();
    engine::RectTransform* target_;
    Mode mode_;
    float height_;
    engine::RectTransform* row_ = nullptr;
    int in_row_ = 0;
    int count_ = 0;
};

// The service window: build and device information, the service rows (rate, test overlay,
// clear data, close, then the Utility and GUILine extensions) and the pages of the GUIBlock
// extensions below, built one step a frame behind a loading overlay. Closing runs the OnClosed
// extensions and loads the scene it came from. The window lives with its object (Create hands
// back a reference owned by it). Main thread only.
class HiddenWindow : public CanvasConstructor {
public:
    static constexpr float rightScrollOffset = 25;
    static constexpr float singleControllLineHeight = 70;

    // One registered extension.
    class Extension {
    public:
        Extension(Utility::HiddenMenuExtension kind, int priority,
                  Utility::HiddenMenuExtensionEntry operation);
        Utility::HiddenMenuExtension type;
        int priority;
        Utility::HiddenMenuExtensionEntry entry;
        // "Hidden menu attach <kind> extension failed. Target: <class>.<operation>".
        void LogAttachFailed(const std::exception& error) const;
    };

    // On a new simple canvas, or under `parent`.
    static HiddenWindow& Create(std::string backToSceneName);
    static HiddenWindow& Create(std::string backToSceneName, engine::RectTransform& parent);
    HiddenWindow(std::string backToSceneName, engine::RectTransform& parent);
    virtual ~HiddenWindow() = default;
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    std::string backToSceneName;
    float safeAreaTopOffset = 0;
    engine::Ref<engine::RectTransform> mainContentTran;
    engine::Ref<engine::RectTransform> loadProgressRect;
    engine::Ref<engine::ScrollRect> mainScrollRect;
    engine::Ref<engine::Text> infoText;
    engine::Ref<engine::RectTransform> linesContainer;
    std::vector<Extension> extensions;

    // The content height so far and the rows started for Utility controls (after the build).
    [[nodiscard]] float contentHeight() const { return content_height_; }
    [[nodiscard]] int utilityRows() const { return utility_rows_; }
    // The build has finished (the loading overlay is gone).
    [[nodiscard]] bool built() const { return built_; }

    void CloseWindow();
    void OpenRateAppURL();
    void ToggleTestHelper(CanvasConstructor::ChangeToggle& toggle, bool enabled);
    void FindExtensions();
    // Calls every extension of the kind with the arguments of its kind; answers how many ran.
    int AttachExtensions(Utility::HiddenMenuExtension kind, std::string& text);
    int AttachExtensions(Utility::HiddenMenuExtension kind, Utility::IHiddenMenuParent& parent);
    int AttachExtensions(Utility::HiddenMenuExtension kind, Utility::IHiddenMenuParent& content,
                         float& height);
    int AttachExtensions(Utility::HiddenMenuExtension kind);

    // The build steps 1, 3, 4 and 5.
    void CreateMainContainer();
    void CreateProjectInfoText();
    void CreateControllLines();
    void CreateControllBlocks();

    // Controls per row of Utility extensions: 4 in portrait, 7 in landscape.
    [[nodiscard]] static int ControlsPerRow();
    // The information text before the extensions' lines: application, engine and framework,
    // device.
    [[nodiscard]] static std::string BaseInformation();

private:
    engine::Routine Build();
    void SetProgress(float value);
    float content_height_ = 0;
    int utility_rows_ = 0;
    bool built_ = false;
    bool closing_ = false;
};

}  // namespace Brumo
