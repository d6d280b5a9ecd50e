#include "engine/input/input.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

#include "engine/backend.h"
#include "engine/core/log.h"
#include "engine/core/run_journal.h"
#include "engine/core/static_reset.h"
#include "engine/core/text.h"
#include "engine/core/world.h"

namespace engine {

namespace {

constexpr std::size_t kKeyCount = static_cast<std::size_t>(KeyCode::Menu) + 1;

// In enumeration order; the name round-trip test catches a slip.
// clang-format off
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "None", "Escape", "Return", "Space", "Backspace", "Tab", "Delete",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "Home", "End", "PageUp", "PageDown",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8",
    "Alpha9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Menu",
};
// clang-format on
static_assert(
    kKeyNames.back() == "Menu" &&
        [] {
            for (std::string_view name : kKeyNames) {
                if (name.empty()) return false;
            }
            return true;
        }(),
    "a name for every key code");

bool ValidKey(KeyCode key) {
    const auto i = static_cast<std::size_t>(key);
    return key != KeyCode::None && i < kKeyCount;
}

struct Injection {
    enum class Kind : std::uint8_t { Down, Up, Tap, PointerDown, PointerMove, PointerUp };
    Kind kind;
    KeyCode key = KeyCode::None;
    Vector2 point;
};

// What back ends have injected since the last frame; shared across threads.
struct Pending {
    std::mutex mutex;
    std::vector<Injection> items;
    // Set with `items` under the lock and read without it: a frame without input takes no lock.
    std::atomic<bool> has_items{false};
};
Pending& ThePending() {
    static Pending pending;
    return pending;
}

// What the current frame sees; main thread only.
struct FrameState {
    std::bitset<kKeyCount> held, down, up;
    std::vector<Vector2> taps;
    std::string typed;
    bool pointer_held = false, pointer_down = false, pointer_up = false;
    Vector2 pointer_position;
    // Key changes held back because their key already changed this frame, oldest first.
    std::vector<Injection> carried;
};

void ApplyInjections();

// Hands what arrived for this frame (after the changes carried over) to the run journal, and
// takes its version back: the same in a recording, the recorded one in a replay.
void JournalFrame(RunJournal& journal, std::vector<Injection>& batch, std::size_t carried,
                  FrameState& s) {
    JournalInput input;
    input.typed = std::move(s.typed);
    for (std::size_t i = carried; i < batch.size(); ++i) {
        const Injection& item = batch[i];
        const auto kind = item.kind == Injection::Kind::Down ? JournalInput::Kind::KeyDown
                          : item.kind == Injection::Kind::Up ? JournalInput::Kind::KeyUp
                                                             : JournalInput::Kind::Tap;
        input.events.push_back({kind, static_cast<int>(item.key), item.point});
    }
    journal.FrameInput(input);
    s.typed = std::move(input.typed);
    batch.resize(carried);
    for (const JournalInput::Event& e : input.events) {
        const auto kind = e.kind == JournalInput::Kind::KeyDown ? Injection::Kind::Down
                          : e.kind == JournalInput::Kind::KeyUp ? Injection::Kind::Up
                                                                : Injection::Kind::Tap;
        const auto key = static_cast<KeyCode>(e.key);
        // What a replayed file gives is checked as an injection is.
        if (kind != Injection::Kind::Tap && !ValidKey(key)) continue;
        if (kind == Injection::Kind::Tap &&
            (!std::isfinite(e.point.x) || !std::isfinite(e.point.y)))
            continue;
        batch.push_back({kind, kind == Injection::Kind::Tap ? KeyCode::None : key, e.point});
    }
}

FrameState& TheFrame() {
    static FrameState state;
    // Whoever reads input first makes sure the frame hook runs (it is idempotent).
    static const bool kHooked =
        (World::RegisterSystem(FramePhase::BeginFrame, &ApplyInjections), true);
    (void)kHooked;
    return state;
}

void ApplyInjections() {
    FrameState& s = TheFrame();
    s.down.reset();
    s.up.reset();
    s.taps.clear();
    s.typed.clear();
    s.pointer_down = s.pointer_up = false;
    if (backend::TextInput* text = backend::Installed().text) text->TakeTypedText(s.typed);

    std::vector<Injection> batch = std::move(s.carried);
    s.carried.clear();
    const std::size_t carried = batch.size();
    if (Pending& p = ThePending(); p.has_items.load(std::memory_order_acquire)) {
        std::lock_guard lock(p.mutex);
        batch.insert(batch.end(), p.items.begin(), p.items.end());
        p.items.clear();
        p.has_items.store(false, std::memory_order_relaxed);
    }
    if (RunJournal* journal = RunJournal::installed()) JournalFrame(*journal, batch, carried, s);

    // One change per key per frame, so a down and up between two frames are both seen; later
    // changes of that key keep their order and wait for the next frame.
    std::bitset<kKeyCount> changed;
    // Once the pointer changed this frame, its later events (moves included, so that a release
    // lands where it was made) wait for the next frame.
    bool pointer_changed = false;
    for (const Injection& item : batch) {
        if (item.kind == Injection::Kind::Tap) {
            s.taps.push_back(item.point);
            continue;
        }
        if (item.kind == Injection::Kind::PointerDown || item.kind == Injection::Kind::PointerUp ||
            item.kind == Injection::Kind::PointerMove) {
            if (pointer_changed) {
                s.carried.push_back(item);
                continue;
            }
            s.pointer_position = item.point;
            if (item.kind == Injection::Kind::PointerMove) continue;
            const bool press = item.kind == Injection::Kind::PointerDown;
            if (s.pointer_held == press) continue;
            s.pointer_held = press;
            (press ? s.pointer_down : s.pointer_up) = true;
            pointer_changed = true;
            continue;
        }
        const auto i = static_cast<std::size_t>(item.key);
        if (changed[i]) {
            s.carried.push_back(item);
            continue;
        }
        const bool press = item.kind == Injection::Kind::Down;
        if (s.held[i] == press) continue;  // already in that state: no repeat, no stray release
        s.held[i] = press;
        (press ? s.down : s.up).set(i);
        changed.set(i);
    }
}

void Enqueue(std::initializer_list<Injection> items) {
    Pending& p = ThePending();
    std::lock_guard lock(p.mutex);
    p.items.insert(p.items.end(), items);
    p.has_items.store(true, std::memory_order_release);
}

bool CheckKey(KeyCode key, const char* where) {
    if (ValidKey(key)) return true;
    Log::Warning(std::string("Input.") + where + ": ignored a key with no key code (" +
                 std::to_string(static_cast<long long>(key)) + ")");
    return false;
}

bool Query(const std::bitset<kKeyCount>& set, KeyCode key) {
    return ValidKey(key) && set[static_cast<std::size_t>(key)];
}

const bool kInputRegistered = [] {
    StaticReset::Register(StaticReset::Layer::EngineInput, [] {
        {
            Pending& p = ThePending();
            std::lock_guard lock(p.mutex);
            p.items.clear();
            p.has_items.store(false, std::memory_order_relaxed);
        }
        TheFrame() = FrameState{};
    });
    // Linked whenever anything uses Input: the hook is in place before main.
    World::RegisterSystem(FramePhase::BeginFrame, &ApplyInjections);
    return true;
}();

}  // namespace

std::string_view KeyCodeName(KeyCode key) {
    const auto i = static_cast<std::size_t>(key);
    return i < kKeyCount ? kKeyNames[i] : std::string_view();
}

bool ParseKeyCode(std::string_view name, KeyCode& key) {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (EqualsIgnoreCase(name, kKeyNames[i])) {
            key = static_cast<KeyCode>(i);
            return true;
        }
    }
    return false;
}

void Input::Install() {
    (void)kInputRegistered;
    World::RegisterSystem(FramePhase::BeginFrame, &ApplyInjections);
}

bool Input::GetKeyDown(KeyCode key) { return Query(TheFrame().down, key); }
bool Input::GetKey(KeyCode key) { return Query(TheFrame().held, key); }
bool Input::GetKeyUp(KeyCode key) { return Query(TheFrame().up, key); }
bool Input::anyKeyDown() { return TheFrame().down.any(); }
const std::vector<Vector2>& Input::pointerTaps() { return TheFrame().taps; }
const std::string& Input::inputString() { return TheFrame().typed; }
bool Input::GetMouseButtonDown(int button) { return button == 0 && TheFrame().pointer_down; }
bool Input::GetMouseButton(int button) { return button == 0 && TheFrame().pointer_held; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && TheFrame().pointer_up; }
Vector2 Input::mousePosition() { return TheFrame().pointer_position; }

void Input::InjectKeyDown(KeyCode key) {
    if (CheckKey(key, "InjectKeyDown")) Enqueue({{Injection::Kind::Down, key, {}}});
}

void Input::InjectKeyUp(KeyCode key) {
    if (CheckKey(key, "InjectKeyUp")) Enqueue({{Injection::Kind::Up, key, {}}});
}

void Input::InjectKeyPress(KeyCode key) {
    // The up waits a frame behind the down by the one-change-per-frame rule.
    if (CheckKey(key, "InjectKeyPress"))
        Enqueue({{Injection::Kind::Down, key, {}}, {Injection::Kind::Up, key, {}}});
}

void Input::InjectTap(Vector2 screen_pixels) {
    if (!std::isfinite(screen_pixels.x) || !std::isfinite(screen_pixels.y)) {
        Log::Warning("Input.InjectTap: ignored a tap at a non-finite position");
        return;
    }
    Enqueue({{Injection::Kind::Tap, KeyCode::None, screen_pixels}});
}

namespace {
void InjectPointer(Injection::Kind kind, Vector2 point, const char* where) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        Log::Warning(std::string("Input.") + where +
                     ": ignored a pointer at a non-finite position");
        return;
    }
    Enqueue({{kind, KeyCode::None, point}});
}
}  // namespace

void Input::InjectPointerDown(Vector2 p) {
    InjectPointer(Injection::Kind::PointerDown, p, "InjectPointerDown");
}
void Input::InjectPointerMove(Vector2 p) {
    InjectPointer(Injection::Kind::PointerMove, p, "InjectPointerMove");
}
void Input::InjectPointerUp(Vector2 p) {
    InjectPointer(Injection::Kind::PointerUp, p, "InjectPointerUp");
}

}  // namespace engine
