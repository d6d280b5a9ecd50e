#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/safe_event.h"
#include "engine/core/delegate.h"

namespace engine {
class Scene;
}

namespace Brumo {

// Events with a name of their own; the member names are the event names.
enum class AnalyticsEvents : std::int32_t {
    StartApplication = 0,
    CloseApplication = 1,
    LogScreen = 2,
    Promo = 3,
    VersionApplication = 4,
    Custom = 7,
    LevelComplete = 10,
    DownloadFromServer = 11,
    Notification = 12,
};

// The member's name ("LogScreen"); a value outside the enumeration gives its number as text.
[[nodiscard]] std::string ToString(AnalyticsEvents event);

// One field value of an event.
using AnalyticsValue = std::variant<std::string, int, std::int64_t, float, double>;
// The fields of an event, in the order they were given; names are unique.
using AnalyticsFields = std::vector<std::pair<std::string, AnalyticsValue>>;

// The value as text: strings as they are, numbers in their shortest exact form ("2.5").
[[nodiscard]] std::string ToString(const AnalyticsValue& value);

// Lock-free list of handlers. Subscribing (any thread) builds a new list and swaps it in with a
// compare-and-swap loop; a dispatch (main thread only) walks the list it loaded, untouched by
// subscriptions that happen meanwhile. Replaced lists are freed later on the main thread, at a
// moment when no dispatch runs and no subscriber is between reading and swapping, so neither can
// still be looking at them. Duplicates are allowed; Remove drops the last equal handler.
template <typename Signature>
class AtomicHandlerList {
    struct Block;

public:
    using Handler = engine::Delegate<Signature>;
    using List = std::vector<Handler>;

    AtomicHandlerList() = default;
    AtomicHandlerList(const AtomicHandlerList&) = delete;
    AtomicHandlerList& operator=(const AtomicHandlerList&) = delete;
    ~AtomicHandlerList() {
        delete current_.load();
        FreeChain(retired_.exchange(nullptr));
    }

    // Any thread.
    void Add(Handler handler) {
        if (!handler) return;
        Update([&](const Block* current) -> std::unique_ptr<Block> {
            auto next = std::make_unique<Block>();
            if (current != nullptr) next->handlers = current->handlers;
            next->handlers.push_back(handler);
            return next;
        });
    }

    // Any thread.
    void Remove(const Handler& handler) {
        Update([&](const Block* current) -> std::unique_ptr<Block> {
            if (current == nullptr) return nullptr;
            const List& list = current->handlers;
            const auto it = std::find(list.rbegin(), list.rend(), handler);
            if (it == list.rend()) return nullptr;
            auto next = std::make_unique<Block>();
            next->handlers = list;
            next->handlers.erase(next->handlers.begin() + (std::distance(it, list.rend()) - 1));
            next->empty_after_remove = next->handlers.empty();
            return next;
        });
    }

    // Main thread: drops every handler.
    void Clear() {
        if (Block* old = current_.exchange(nullptr)) Retire(old);
        if (readers_ == 0) Reclaim();
    }

    // A dispatch's view of the handlers, valid while the Reader lives. Main thread only.
    class Reader {
    public:
        explicit Reader(AtomicHandlerList& owner) : owner_(owner) {
            if (owner_.readers_ == 0) owner_.Reclaim();
            ++owner_.readers_;
            block_ = owner_.current_.load();
        }
        ~Reader() { --owner_.readers_; }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        [[nodiscard]] const List* list() const {
            return block_ != nullptr ? &block_->handlers : nullptr;
        }

    private:
        AtomicHandlerList& owner_;
        const Block* block_ = nullptr;
    };

private:
    struct Block {
        List handlers;
        bool empty_after_remove = false;  // swap in "no list" rather than an empty one
        Block* next_retired = nullptr;
    };

    // `make` builds the replacement for the current block, or null when nothing changes.
    template <typename Make>
    void Update(Make&& make) {
        writers_.fetch_add(1);
        Block* current = current_.load();
        while (true) {
            std::unique_ptr<Block> next = make(current);
            if (!next) break;
            Block* desired = next->empty_after_remove ? nullptr : next.get();
            if (current_.compare_exchange_weak(current, desired)) {
                if (desired != nullptr) (void)next.release();
                if (current != nullptr) Retire(current);
                break;
            }
            // Lost the race: `current` now holds the winner's block; build again from it.
        }
        writers_.fetch_sub(1);
    }

    void Retire(Block* block) {
        block->next_retired = retired_.load();
        while (!retired_.compare_exchange_weak(block->next_retired, block)) {
        }
    }

    // Frees the retired blocks unless a subscriber may still hold one (it loaded the block
    // before it was replaced and has not finished yet); they then wait for the next chance.
    void Reclaim() {
        if (retired_.load() == nullptr) return;
        Block* chain = retired_.exchange(nullptr);
        if (writers_.load() == 0) {
            FreeChain(chain);
            return;
        }
        while (chain != nullptr) {
            Block* next = chain->next_retired;
            Retire(chain);
            chain = next;
        }
    }

    static void FreeChain(Block* chain) {
        while (chain != nullptr) {
            Block* next = chain->next_retired;
            delete chain;
            chain = next;
        }
    }

    std::atomic<Block*> current_{nullptr};
    std::atomic<Block*> retired_{nullptr};
    std::atomic<int> writers_{0};  // subscribers between loading current_ and finishing
    int readers_ = 0;              // dispatches in progress (main thread only)
};

// The one analytics dispatcher: checks event names, turns screen changes into "LogScreen"
// events and hands every event to the loggers subscribed to OnLogEvent.
//
// Subscribing and unsubscribing (OnLogEvent, OnScreenViewLog) is safe from any thread. Logging
// and everything else runs on the main thread. Handler failures are logged, never thrown.
// Events reach the loggers only on phones and tablets.
class AnalyticsManager {
public:
    AnalyticsManager() = delete;

    static constexpr char field_separator = ';';
    static constexpr char value_separator = ':';
    static constexpr int event_name_limit = 40;
    static constexpr const char* default_field_name = "message";
    // Editor preference that switches the Analytics log category on in the editor.
    static constexpr const char* debug_mode_editor_prefs = "analyticsdebugmodeeditro";

    using LogEventSignature = void(const std::string& event_name, const AnalyticsFields& fields);
    // The handler may change or clear the message; a cleared message logs no screen event.
    using ScreenViewSignature = void(std::string& message, engine::Scene* scene);

private:
    static void AddLogEvent(engine::Delegate<LogEventSignature> handler);
    static void RemoveLogEvent(const engine::Delegate<LogEventSignature>& handler);
    static void AddScreenViewLog(engine::Delegate<ScreenViewSignature> handler);
    static void RemoveScreenViewLog(const engine::Delegate<ScreenViewSignature>& handler);

public:
    static constexpr EventAccessor<LogEventSignature> OnLogEvent{&AddLogEvent, &RemoveLogEvent};
    static constexpr EventAccessor<ScreenViewSignature> OnScreenViewLog{&AddScreenViewLog,
                                                                        &RemoveScreenViewLog};

    // Appended as "_" + game_mode to screen names when above 0. Main thread.
    static inline int game_mode = 0;

    // The central operation: checks the name (1 to 40 characters), then, on phones and tablets,
    // calls every OnLogEvent handler in subscription order. A handler that throws is logged
    // ("Log Event") and the handlers after it miss this event.
    static void Log(std::string_view event_name, const AnalyticsFields& fields);
    // Fields {"message": value}, or none when `value` is empty.
    static void Log(std::string_view event_name, std::string_view value);
    static void Log(AnalyticsEvents event_name, std::string_view value);
    // One field.
    static void Log(std::string_view event_name, std::string_view field_name, AnalyticsValue value);
    static void Log(AnalyticsEvents event_name, std::string_view field_name, AnalyticsValue value);
    // Older forms: the fields are parsed from the message text (ConvertStringToFieldss).
    static void LogEvent(AnalyticsEvents event_name, std::string_view message);
    static void LogEvent(std::string_view event_name, std::string_view message);
    static void LogStartApplication();

    // "name:value" for every field, joined with ";"; empty for no fields.
    [[nodiscard]] static std::string ConvertFieldsToString(const AnalyticsFields& fields);
    // Parses "a:1;b:2.5;c:x;hello": ints and floats where the value is plain digits (at most one
    // "."), text otherwise, a piece without ":" as the field "message". A repeated name keeps its
    // first value (the repeat is logged).
    [[nodiscard]] static AnalyticsFields ConvertStringToFieldss(std::string_view message);
    // False, with a logged error, for a name holding a space, a colon or a full stop.
    [[nodiscard]] static bool validateParam(std::string_view name);

    // Subscribes to the engine's active-scene change; done on first use, so games need not
    // call it. Main thread.
    static void EnsureInitialised();
};

// Level events of the games, sent as "LogScreen" with one "message" field.
class AnalyticsCollection {
public:
    AnalyticsCollection() = delete;
    // Logs "LogScreen" with "message" = scene + "_" + level.
    static void SaveAnalitics(std::string_view scene, std::string_view level);
};

}  // namespace Brumo
