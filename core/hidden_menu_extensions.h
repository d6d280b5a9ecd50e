#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Brumo::Utility {

// Kinds of hidden-menu extensions and where the service window calls them.
enum class HiddenMenuExtension : std::int32_t {
    BuildInfo = 0,  // appends lines to the information text
    Utility = 1,    // adds one control to the current row of service buttons
    GUILine = 2,    // adds one row to the service rows
    GUIBlock = 3,   // adds a block below the rows and answers the new content height
    OnClosed = 4,   // runs when the window closes
};

[[nodiscard]] std::string_view HiddenMenuExtensionName(HiddenMenuExtension kind);

// What an extension adds its controls to: a row, the rows container or the scroll content of
// the service window. The window implements it with real controls; RecordingMenuParent records.
class IHiddenMenuParent {
public:
    virtual ~IHiddenMenuParent() = default;
    // A toggle shown as `is_on`; `on_changed` receives the new state when the user switches it.
    virtual void AddToggle(std::string label, bool is_on, std::function<void(bool)> on_changed) = 0;
    virtual void AddButton(std::string label, std::function<void()> on_click) = 0;
    virtual void AddLabel(std::string text) = 0;
};

// Records the controls added to it, and switches and clicks them as a user would. For tests and
// for headless tools.
class RecordingMenuParent final : public IHiddenMenuParent {
public:
    enum class Kind { Toggle, Button, Label };
    struct Control {
        Kind kind = Kind::Label;
        std::string label;
        bool is_on = false;
        std::function<void(bool)> on_changed;
        std::function<void()> on_click;
    };

    void AddToggle(std::string label, bool is_on, std::function<void(bool)> on_changed) override;
    void AddButton(std::string label, std::function<void()> on_click) override;
    void AddLabel(std::string text) override;

    [[nodiscard]] const std::vector<Control>& controls() const { return controls_; }
    // The first control with this label, or null.
    [[nodiscard]] const Control* Find(std::string_view label) const;
    // Sets the toggle's state and runs its callback; false when there is no such toggle.
    bool SetToggle(std::string_view label, bool on);
    bool Click(std::string_view label);

private:
    std::vector<Control> controls_;
};

using BuildInfoOperation = std::function<void(std::string& text)>;
using ControlOperation = std::function<void(IHiddenMenuParent& parent)>;
using BlockOperation = std::function<float(IHiddenMenuParent& content, float height)>;
using ClosedOperation = std::function<void()>;

// One registered extension. `target` names the operation as "Class.Operation".
struct HiddenMenuExtensionEntry {
    HiddenMenuExtension type = HiddenMenuExtension::Utility;
    int priority = 0;
    std::string target;
    std::variant<BuildInfoOperation, ControlOperation, BlockOperation, ClosedOperation> operation;
};

// The registry of hidden-menu extensions: operations registered by name, collected by the service
// window sorted by priority (highest first; equal priorities keep the order of registration).
// The framework core's own extensions are always present; other modules register theirs at
// start-up. A target registered twice keeps its first registration. An operation that fails is
// logged as "Hidden menu attach <kind> extension failed. Target: <target>" with the failure, and
// the next one runs. Main thread only; cleared by the static reset.
class HiddenMenuExtensions {
public:
    // For Utility and GUILine extensions; any other kind is refused with a logged error.
    static bool Register(std::string target, HiddenMenuExtension type, int priority,
                         ControlOperation operation);
    static bool RegisterBuildInfo(std::string target, int priority, BuildInfoOperation operation);
    static bool RegisterBlock(std::string target, int priority, BlockOperation operation);
    static bool RegisterOnClosed(std::string target, int priority, ClosedOperation operation);

    [[nodiscard]] static std::vector<HiddenMenuExtensionEntry> FindExtensions();

    // Runs one extension with the arguments of its kind; false when it failed (logged) or was
    // given the wrong arguments. A block extension updates `height` when it succeeds.
    static bool Attach(const HiddenMenuExtensionEntry& entry, std::string& text);
    static bool Attach(const HiddenMenuExtensionEntry& entry, IHiddenMenuParent& parent);
    static bool Attach(const HiddenMenuExtensionEntry& entry, IHiddenMenuParent& content,
                       float& height);
    static bool Attach(const HiddenMenuExtensionEntry& entry);

    // Every extension of a kind in list order; each answers how many ran without failing.
    static int AttachBuildInfo(std::string& text);
    static int AttachControls(HiddenMenuExtension kind, IHiddenMenuParent& parent);
    static int AttachBlocks(IHiddenMenuParent& content, float& height);
    static int AttachOnClosed();

    // Writes the failure report of one extension.
    static void LogAttachFailed(const HiddenMenuExtensionEntry& entry, const std::exception& error);
};

}  // namespace Brumo::Utility

namespace Brumo {
// Registers the core's own extensions ("Debug Brumo", "Unlock progress"); the registry calls it
// itself before its first answer after a reset.
void RegisterCoreHiddenMenuExtensions();
}  // namespace Brumo
