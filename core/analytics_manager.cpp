/*
 * Carries analytics events from game code to subscribed handlers, and reports a screen view when
 * the active scene changes. The Log and LogEvent overloads narrow down to the one Log that takes a
 * field list; it checks the name and, on a mobile platform, passes the event to the handlers in
 * turn. The first Log call or subscription also hooks up the scene event, on the main thread, so
 * screen views start only after that. Handler lists and hook-up flags share one state object,
 * which a static reset empties so that the hook-up can happen again.
 */
#include "core/analytics_manager.h"

#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

#include "core/brumo_debug.h"
#include "engine/core/guard.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/utf8.h"
#include "engine/input/device.h"

namespace Brumo {

namespace {

struct AnalyticsManagerState {
    AtomicHandlerList<AnalyticsManager::LogEventSignature> log_event;
    AtomicHandlerList<AnalyticsManager::ScreenViewSignature> screen_view;
    std::atomic<bool> subscribed{false};
    std::atomic<bool> hookup_posted{false};  // one hand-over to the main thread is enough
};

void OnActiveSceneChanged(engine::Scene* previous, engine::Scene* next);

AnalyticsManagerState& TheAnalyticsManagerState() {
    static AnalyticsManagerState state;
    static const bool reset =
        engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore, [] {
            AnalyticsManagerState& s = TheAnalyticsManagerState();
            s.log_event.Clear();
            s.screen_view.Clear();
            // Read and cleared in one step, so the scene handler is removed only if it was added,
            // and the next EnsureInitialised can hook it up again.
            if (s.subscribed.exchange(false)) {
                engine::SceneManager::activeSceneChanged().Remove(&OnActiveSceneChanged);
            }
            s.hookup_posted.store(false);
            AnalyticsManager::game_mode = 0;
        });
    (void)reset;
    return state;
}

// Calls a handler; a failure is logged under `context` and ends the walk (false).
template <typename F>
bool CallHandler(const char* context, F&& call) {
    // Failures are caught here and turned into a log entry, so a throwing handler does not break
    // the code that raised the event.
    return engine::Guarded(std::forward<F>(call), [context](const engine::CaughtError& error) {
        BrumoDebugExtensions::Exception(BrumoDebug::Analytics, context, error.AsException());
    });
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Cuts at each separator and keeps only non-empty pieces, which are views into `text` and must not
// outlive it. For "a,,b" cut at commas, `start` goes 0, 2, 3, 5 and the result is "a" and "b".
std::vector<std::string_view> SplitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Plain digits with at most one "." become a number; a sign, letters, a second "." or a failed
// parse leave the text as it is.
AnalyticsValue ParseValue(std::string_view value) {
    if (value.empty()) return std::string();
    int dots = 0;
    for (const char c : value) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return std::string(value);
        }
    }
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    // "12" becomes the integer 12 and "2.5" a float; "." alone, or "99999999999", too large for a
    // 32-bit int, fails the parse and stays text.
    if (dots == 1) {
        float f = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, f);
        if (ec == std::errc() && ptr == end) return f;
    } else if (dots == 0) {
        int i = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, i);
        if (ec == std::errc() && ptr == end) return i;
    }
    return std::string(value);
}

// The screen name joins the scene name and a positive game mode: "Level" in mode 2 gives
// "Level_2". A scene named "None" is not reported at all.
void DispatchScreen(engine::Scene& scene) {
    std::string message = scene.name();
    if (message == "None") return;
    if (AnalyticsManager::game_mode > 0)
        message += "_" + std::to_string(AnalyticsManager::game_mode);
    const AtomicHandlerList<AnalyticsManager::ScreenViewSignature>::Reader reader(
        TheAnalyticsManagerState().screen_view);
    if (const auto* handlers = reader.list()) {
        for (const auto& handler : *handlers) {
            // A failing handler stops the walk over the screen handlers, but the LogScreen event
            // below is still logged.
            if (!CallHandler("OnScreenViewLog", [&] { handler(message, &scene); })) break;
        }
    }
    if (!message.empty()) {
        AnalyticsManager::Log(ToString(AnalyticsEvents::LogScreen),
                              AnalyticsFields{{AnalyticsManager::default_field_name, message}});
    }
}

void OnActiveSceneChanged(engine::Scene* /*previous*/, engine::Scene* next) {
    if (next != nullptr) DispatchScreen(*next);
}

}  // namespace

// A value with no name here, such as one made by a cast, comes out as its number, so the event
// still has a name to be logged under.
std::string ToString(AnalyticsEvents event) {
    switch (event) {
        case AnalyticsEvents::StartApplication:
            return "StartApplication";
        case AnalyticsEvents::CloseApplication:
            return "CloseApplication";
        case AnalyticsEvents::LogScreen:
            return "LogScreen";
        case AnalyticsEvents::Promo:
            return "Promo";
        case AnalyticsEvents::VersionApplication:
            return "VersionApplication";
        case AnalyticsEvents::Custom:
            return "Custom";
        case AnalyticsEvents::LevelComplete:
            return "LevelComplete";
        case AnalyticsEvents::DownloadFromServer:
            return "DownloadFromServer";
        case AnalyticsEvents::Notification:
            return "Notification";
    }
    return std::to_string(static_cast<std::int32_t>(event));
}

std::string ToString(const AnalyticsValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else {
                return fmt::format("{}", v);
            }
        },
        value);
}

void AnalyticsManager::AddLogEvent(engine::Delegate<LogEventSignature> handler) {
    EnsureInitialised();
    TheAnalyticsManagerState().log_event.Add(std::move(handler));
}
void AnalyticsManager::RemoveLogEvent(const engine::Delegate<LogEventSignature>& handler) {
    TheAnalyticsManagerState().log_event.Remove(handler);
}
void AnalyticsManager::AddScreenViewLog(engine::Delegate<ScreenViewSignature> handler) {
    EnsureInitialised();
    TheAnalyticsManagerState().screen_view.Add(std::move(handler));
}
void AnalyticsManager::RemoveScreenViewLog(const engine::Delegate<ScreenViewSignature>& handler) {
    TheAnalyticsManagerState().screen_view.Remove(handler);
}

void AnalyticsManager::EnsureInitialised() {
    AnalyticsManagerState& s = TheAnalyticsManagerState();
    if (s.subscribed.load(std::memory_order_acquire)) return;
    // The engine's scene events belong to the main thread; a subscription from another thread
    // hands the hook-up over to it.
    if (!engine::MainThread::IsMainThread()) {
        // Only the first caller posts; the posted call runs this method again on the main thread,
        // where it gets past this branch. Until then scene changes are not reported.
        if (!s.hookup_posted.exchange(true)) engine::MainThread::Post([] { EnsureInitialised(); });
        return;
    }
    if (s.subscribed.exchange(true)) return;
    engine::SceneManager::activeSceneChanged().Add(&OnActiveSceneChanged);
}

void AnalyticsManager::Log(std::string_view event_name, const AnalyticsFields& fields) {
    EnsureInitialised();
    // Length in characters, not bytes, so a name of 40 non-ASCII letters is still accepted.
    const std::size_t length = engine::CodePointCount(event_name);
    if (length == 0 || length > static_cast<std::size_t>(event_name_limit)) {
        BrumoDebugExtensions::Error(BrumoDebug::Analytics,
                                    "Invalid parameter name: Param names can be 1.." +
                                        std::to_string(event_name_limit) + " characters long!");
        return;
    }
    if (engine::Application::isEditor()) {
        if (BrumoDebugExtensions::IsEnabled(BrumoDebug::Analytics)) {
            BrumoDebugExtensions::Log(BrumoDebug::Analytics, std::string(event_name) + " " +
                                                                 ConvertFieldsToString(fields));
        }
        // Name characters are checked in the editor only; one bad event or field name drops the
        // whole event before the handlers see it.
        if (!validateParam(event_name)) return;
        for (const auto& field : fields) {
            if (!validateParam(field.first)) return;
        }
    }
    if (!engine::Application::isMobilePlatform()) return;
    const AtomicHandlerList<LogEventSignature>::Reader reader(TheAnalyticsManagerState().log_event);
    const auto* handlers = reader.list();
    if (handlers == nullptr) return;
    const std::string name(event_name);
    for (const auto& handler : *handlers) {
        // A failure returns at once, so handlers later in the list do not get this event.
        if (!CallHandler("Log Event", [&] { handler(name, fields); })) return;
    }
}

// Keeps `value` as text under the default field name, even when it looks like a number; LogEvent
// is the variant that parses its message into fields.
void AnalyticsManager::Log(std::string_view event_name, std::string_view value) {
    if (value.empty()) {
        Log(event_name, AnalyticsFields{});
    } else {
        Log(event_name, AnalyticsFields{{default_field_name, std::string(value)}});
    }
}

void AnalyticsManager::Log(AnalyticsEvents event_name, std::string_view value) {
    Log(ToString(event_name), value);
}

void AnalyticsManager::Log(std::string_view event_name, std::string_view field_name,
                           AnalyticsValue value) {
    Log(event_name, AnalyticsFields{{std::string(field_name), std::move(value)}});
}

void AnalyticsManager::Log(AnalyticsEvents event_name, std::string_view field_name,
                           AnalyticsValue value) {
    Log(ToString(event_name), field_name, std::move(value));
}

void AnalyticsManager::LogEvent(AnalyticsEvents event_name, std::string_view message) {
    LogEvent(ToString(event_name), message);
}

void AnalyticsManager::LogEvent(std::string_view event_name, std::string_view message) {
    Log(event_name, message.empty() ? AnalyticsFields{} : ConvertStringToFieldss(message));
}

void AnalyticsManager::LogStartApplication() {
    Log(ToString(AnalyticsEvents::StartApplication), AnalyticsFields{});
}

// Writes each field as name, value separator, value, with a field separator between fields. Types
// are not marked, so a text "5" under a name reads back through ConvertStringToFieldss as an
// integer.
std::string AnalyticsManager::ConvertFieldsToString(const AnalyticsFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += field_separator;
        out += name;
        out += value_separator;
        out += ToString(value);
    }
    return out;
}

// Cuts the message into pieces at the field separator, then each piece into name and value; order
// is kept, and a message of field separators alone gives no fields.
AnalyticsFields AnalyticsManager::ConvertStringToFieldss(std::string_view message) {
    AnalyticsFields fields;
    for (const std::string_view piece : SplitDroppingEmpty(message, field_separator)) {
        std::string name;
        AnalyticsValue value;
        if (piece.find(value_separator) == std::string_view::npos) {
            name = default_field_name;
            // A piece without a value separator stays text, so "12" on its own is not turned into
            // a number.
            value = std::string(piece);
        } else {
            const auto parts = SplitDroppingEmpty(piece, value_separator);
            if (parts.empty()) continue;  // nothing but separators
            name = std::string(parts[0]);
            // Parts after the second are dropped, and a name with nothing after it gets an empty
            // text. Only the value is trimmed, so " 12 " becomes the integer 12 while spaces
            // around the name stay.
            value = ParseValue(parts.size() > 1 ? Trim(parts[1]) : std::string_view());
        }
        // Two pieces without a value separator both take the default name, so the second of them
        // counts as a repeat and is dropped.
        const bool repeated = std::any_of(fields.begin(), fields.end(),
                                          [&](const auto& field) { return field.first == name; });
        if (repeated) {
            BrumoDebugExtensions::Warning(BrumoDebug::Analytics,
                                          "Field name used twice, first value kept: " + name);
            continue;
        }
        fields.emplace_back(std::move(name), std::move(value));
    }
    return fields;
}

// Refuses a name that holds a space, a colon or a dot: "level_2" passes, "level 2" is logged as an
// error. Other characters are not looked at.
bool AnalyticsManager::validateParam(std::string_view name) {
    if (name.find_first_of(" :.") == std::string_view::npos) return true;
    BrumoDebugExtensions::Error(
        BrumoDebug::Analytics,
        "Invalid parameter name: Param names may only contain alphanumeric characters and "
        "underscores '_', and must start with an alphabetic character.\nName: " +
            std::string(name));
    return false;
}

// Logs a LogScreen event in the form DispatchScreen uses, "Menu" and "3" giving "Menu_3", but
// without calling the screen view handlers.
void AnalyticsCollection::SaveAnalitics(std::string_view scene, std::string_view level) {
    AnalyticsManager::Log(ToString(AnalyticsEvents::LogScreen),
                          AnalyticsFields{{AnalyticsManager::default_field_name,
                                           std::string(scene) + "_" + std::string(level)}});
}

}  // namespace Brumo
