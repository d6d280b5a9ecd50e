/*
 * Keeps one list of named extensions and runs them by kind. Registration goes through Add, which
 * refuses incomplete entries and duplicates, while FindExtensions hands out a sorted copy. Both
 * reach the list through Ready, which puts the core's extensions in first. Each Attach overload
 * checks the entry's kind and lets Run make the guarded call; the counting methods loop over the
 * sorted copy with them. RecordingMenuParent is independent of the registry and keeps controls
 * that can be operated by label.
 */
#include "core/hidden_menu_extensions.h"

#include <algorithm>

#include "core/brumo_debug.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace Brumo::Utility {

namespace {

// The flags sit beside the entries so that replacing the whole struct on a reset also makes the
// core register again.
struct Registry {
    std::vector<HiddenMenuExtensionEntry> entries;
    bool core_registered = false;
    bool registering_core = false;
};

Registry& TheRegistry() {
    static Registry registry;
    // The static initialiser installs the reset hook once, on first access. The hook assigns to
    // the existing object, so references to the registry stay valid while its contents return to
    // their defaults.
    static const bool reset = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { TheRegistry() = Registry{}; });
    (void)reset;
    return registry;
}

// The core's extensions come first in registration order, whenever the registry is first read.
Registry& Ready() {
    Registry& r = TheRegistry();
    if (!r.core_registered && !r.registering_core) {
        // Registering an extension calls Add, which comes back to Ready. This flag makes that
        // inner call return the registry at once instead of recursing.
        r.registering_core = true;
        RegisterCoreHiddenMenuExtensions();
        r.registering_core = false;
        r.core_registered = true;
    }
    return r;
}

template <typename Op>
bool Add(std::string target, HiddenMenuExtension type, int priority, Op operation) {
    if (target.empty() || !operation) {
        engine::Log::Error("Hidden menu extension '" + target + "' has no " +
                           (target.empty() ? "name" : "operation") + "; not registered");
        return false;
    }
    // Ready comes before the duplicate search, so a core extension keeps its target even when
    // another module is the first to register.
    Registry& r = Ready();
    // Targets are unique across kinds: a second "A.B" is dropped without a log entry even if its
    // kind differs.
    for (const auto& entry : r.entries)
        if (entry.target == target) return false;
    // The type of Op selects the variant's alternative, while type is stored separately. The
    // public registration methods keep the two in agreement, which Run relies on.
    r.entries.push_back({type, priority, std::move(target), std::move(operation)});
    return true;
}

bool WrongArguments(const HiddenMenuExtensionEntry& entry) {
    engine::Log::Error("Hidden menu extension " + entry.target + " of kind " +
                       std::string(HiddenMenuExtensionName(entry.type)) +
                       " was given the arguments of another kind");
    return false;
}

template <typename Op, typename Call>
bool Run(const HiddenMenuExtensionEntry& entry, Call&& call) {
    const Op* op = std::get_if<Op>(&entry.operation);
    // An entry is a plain struct that a caller can fill in, so its operation may be of another
    // kind or empty. Both cases are logged here instead of being called.
    if (op == nullptr || !*op) return WrongArguments(entry);
    return engine::Guarded([&] { call(*op); },
                           [&entry](const engine::CaughtError& error) {
                               HiddenMenuExtensions::LogAttachFailed(entry, error.AsException());
                           });
}

}  // namespace

std::string_view HiddenMenuExtensionName(HiddenMenuExtension kind) {
    switch (kind) {
        case HiddenMenuExtension::BuildInfo:
            return "BuildInfo";
        case HiddenMenuExtension::Utility:
            return "Utility";
        case HiddenMenuExtension::GUILine:
            return "GUILine";
        case HiddenMenuExtension::GUIBlock:
            return "GUIBlock";
        case HiddenMenuExtension::OnClosed:
            return "OnClosed";
    }
    // Reached only by a number that is no enumerator.
    return "Unknown";
}

// ---- recording parent ---------------------------------------------------------------------

void RecordingMenuParent::AddToggle(std::string label, bool is_on,
                                    std::function<void(bool)> on_changed) {
    controls_.push_back({Kind::Toggle, std::move(label), is_on, std::move(on_changed), {}});
}

void RecordingMenuParent::AddButton(std::string label, std::function<void()> on_click) {
    controls_.push_back({Kind::Button, std::move(label), false, {}, std::move(on_click)});
}

void RecordingMenuParent::AddLabel(std::string text) {
    controls_.push_back({Kind::Label, std::move(text), false, {}, {}});
}

// The result points into controls_, so adding another control can invalidate it.
const RecordingMenuParent::Control* RecordingMenuParent::Find(std::string_view label) const {
    for (const auto& control : controls_)
        if (control.label == label) return &control;
    return nullptr;
}

bool RecordingMenuParent::SetToggle(std::string_view label, bool on) {
    for (auto& control : controls_) {
        // Controls of other kinds are passed over, so a label with the same text does not hide the
        // toggle, though Find would return whichever came first.
        if (control.kind != Kind::Toggle || control.label != label) continue;
        // The state is stored before the callback runs, so a callback that looks up the control
        // sees the new value. The callback runs even if the state was already the same.
        control.is_on = on;
        if (control.on_changed) control.on_changed(on);
        return true;
    }
    return false;
}

bool RecordingMenuParent::Click(std::string_view label) {
    for (auto& control : controls_) {
        if (control.kind != Kind::Button || control.label != label) continue;
        // A button without a handler still counts as clicked.
        if (control.on_click) control.on_click();
        return true;
    }
    return false;
}

// ---- registry ------------------------------------------------------------------------------

bool HiddenMenuExtensions::Register(std::string target, HiddenMenuExtension type, int priority,
                                    ControlOperation operation) {
    // Utility and GUILine share one operation signature, so the caller must name the kind and it
    // is checked here. The other registration methods fix the kind themselves.
    if (type != HiddenMenuExtension::Utility && type != HiddenMenuExtension::GUILine) {
        engine::Log::Error("Hidden menu extension " + target +
                           ": a control operation cannot be a " +
                           std::string(HiddenMenuExtensionName(type)) + " extension");
        return false;
    }
    return Add(std::move(target), type, priority, std::move(operation));
}

bool HiddenMenuExtensions::RegisterBuildInfo(std::string target, int priority,
                                             BuildInfoOperation operation) {
    return Add(std::move(target), HiddenMenuExtension::BuildInfo, priority, std::move(operation));
}

bool HiddenMenuExtensions::RegisterBlock(std::string target, int priority,
                                         BlockOperation operation) {
    return Add(std::move(target), HiddenMenuExtension::GUIBlock, priority, std::move(operation));
}

bool HiddenMenuExtensions::RegisterOnClosed(std::string target, int priority,
                                            ClosedOperation operation) {
    return Add(std::move(target), HiddenMenuExtension::OnClosed, priority, std::move(operation));
}

std::vector<HiddenMenuExtensionEntry> HiddenMenuExtensions::FindExtensions() {
    // Working on a copy keeps registration order in the registry and lets an operation register
    // another extension during a pass; the new entry appears in the next call.
    std::vector<HiddenMenuExtensionEntry> list = Ready().entries;
    // If A, B and C are registered with priorities 5, 10 and 5, the order becomes B, A, C.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.priority > b.priority; });
    return list;
}

bool HiddenMenuExtensions::Attach(const HiddenMenuExtensionEntry& entry, std::string& text) {
    if (entry.type != HiddenMenuExtension::BuildInfo) return WrongArguments(entry);
    return Run<BuildInfoOperation>(entry, [&](const BuildInfoOperation& op) { op(text); });
}

bool HiddenMenuExtensions::Attach(const HiddenMenuExtensionEntry& entry,
                                  IHiddenMenuParent& parent) {
    if (entry.type != HiddenMenuExtension::Utility && entry.type != HiddenMenuExtension::GUILine)
        return WrongArguments(entry);
    return Run<ControlOperation>(entry, [&](const ControlOperation& op) { op(parent); });
}

bool HiddenMenuExtensions::Attach(const HiddenMenuExtensionEntry& entry, IHiddenMenuParent& content,
                                  float& height) {
    if (entry.type != HiddenMenuExtension::GUIBlock) return WrongArguments(entry);
    return Run<BlockOperation>(entry, [&](const BlockOperation& op) {
        const float next = op(content, height);
        height = next;  // only once the block has been laid out without failing
    });
}

bool HiddenMenuExtensions::Attach(const HiddenMenuExtensionEntry& entry) {
    if (entry.type != HiddenMenuExtension::OnClosed) return WrongArguments(entry);
    return Run<ClosedOperation>(entry, [](const ClosedOperation& op) { op(); });
}

// Other kinds are skipped before Attach, so they are not logged as wrong arguments. The operations
// share text directly, so one that fails midway leaves behind what it had already appended.
int HiddenMenuExtensions::AttachBuildInfo(std::string& text) {
    int ran = 0;
    for (const auto& entry : FindExtensions())
        if (entry.type == HiddenMenuExtension::BuildInfo && Attach(entry, text)) ++ran;
    return ran;
}

// Only Utility and GUILine can succeed here. For another kind, Attach logs an error for each
// matching entry and the count stays 0.
int HiddenMenuExtensions::AttachControls(HiddenMenuExtension kind, IHiddenMenuParent& parent) {
    int ran = 0;
    for (const auto& entry : FindExtensions())
        if (entry.type == kind && Attach(entry, parent)) ++ran;
    return ran;
}

// The height passes from block to block: starting at 100, a block that returns 140 makes the next
// one start at 140, and a failing block leaves it at 140.
int HiddenMenuExtensions::AttachBlocks(IHiddenMenuParent& content, float& height) {
    int ran = 0;
    for (const auto& entry : FindExtensions())
        if (entry.type == HiddenMenuExtension::GUIBlock && Attach(entry, content, height)) ++ran;
    return ran;
}

int HiddenMenuExtensions::AttachOnClosed() {
    int ran = 0;
    for (const auto& entry : FindExtensions())
        if (entry.type == HiddenMenuExtension::OnClosed && Attach(entry)) ++ran;
    return ran;
}

// Run calls this with the caught failure. The message ends with the error's type and text, in the
// form "Target: A.B ---> type: text".
void HiddenMenuExtensions::LogAttachFailed(const HiddenMenuExtensionEntry& entry,
                                           const std::exception& error) {
    engine::Log::Exception("HiddenMenuAttachException",
                           "Hidden menu attach " +
                               std::string(HiddenMenuExtensionName(entry.type)) +
                               " extension failed. Target: " + entry.target + " ---> " +
                               ErrorTypeName(error) + ": " + error.what());
}

}  // namespace Brumo::Utility
