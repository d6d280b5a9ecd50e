#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// What a recording keeps of one frame's input: the key changes and taps injected since the last
// frame, in order, and the typed text.
struct JournalInput {
    enum class Kind : std::uint8_t { KeyDown, KeyUp, Tap };
    struct Event {
        Kind kind = Kind::KeyDown;
        int key = 0;  // a KeyCode
        Vector2 point;
    };
    std::vector<Event> events;
    std::string typed;
};

// A web response as a recording keeps it: what the transfer handed to the main thread.
struct JournalWebResponse {
    int result = 0;  // a WebRequest::Result
    long response_code = 0;
    std::string body;
    std::string error;
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t downloaded_bytes = 0;
};

// A call another thread posted to the main thread, as a drain ran it: its place in the drain's
// run order and the posting thread's origin (MainThread::SetThreadOrigin; 0 when unnamed).
struct JournalForeignCall {
    std::uint32_t place = 0;
    std::uint8_t origin = 0;
    bool operator==(const JournalForeignCall&) const = default;
};

// The engine's side of recording and replaying a run (the program's --record and --replay): the
// places where something from outside reaches the engine ask the installed journal, which either
// notes what happened (recording) or puts the recorded thing in its place (replay). Without a
// journal every hook is one pointer test. Main thread only, except where a method says so.
class RunJournal {
public:
    virtual ~RunJournal() = default;

    // True in a replay: live input, live application events and the network are shut out.
    [[nodiscard]] virtual bool replaying() const = 0;

    // The unscaled time the frame about to run covers: the live one, or the recorded one.
    virtual double FrameSeconds(double live) { return live; }

    // One frame's input, taken at the start of the frame. Recording: `input` is what arrived.
    // Replay: `input` is replaced by the recorded one (what arrived live is dropped).
    virtual void FrameInput(JournalInput& input) { (void)input; }

    // An application notification about to be delivered (0 pause, 1 focus, 2 quit). False
    // drops it (a live one during a replay).
    virtual bool ApplicationEvent(int event, bool value) {
        (void)event;
        (void)value;
        return true;
    }

    // The main-thread queue's drain. Recording: `foreign` holds, in run order, the calls that
    // other threads posted. Replay: PlannedForeign gives the places those calls must take in
    // this drain, each filled by the first waiting call of the same origin (the queue waits a
    // while for calls that have not arrived yet).
    virtual void Drained(const std::vector<JournalForeignCall>& foreign) { (void)foreign; }
    virtual std::vector<JournalForeignCall> PlannedForeign() { return {}; }
    // How long a replay's drain waits for planned calls; told when they did not come (a replay
    // that parted from its recording need not wait again).
    [[nodiscard]] virtual int ForeignWaitMilliseconds() const { return 5000; }
    virtual void ForeignMissing() {}

    // A preference changed (`value_text` empty and `deleted` for a removal; an empty key with
    // `deleted` for DeleteAll).
    virtual void PrefChanged(std::string_view key, std::string_view value_text, bool deleted) {
        (void)key;
        (void)value_text;
        (void)deleted;
    }

    // A web request is about to go out. Recording: false (it goes out). Replay: true and
    // `response` filled with the recorded answer, which then stands in for the transfer.
    virtual bool ReplayWebRequest(std::string_view method, std::string_view url,
                                  JournalWebResponse& response) {
        (void)method;
        (void)url;
        (void)response;
        return false;
    }
    // A web request's answer reached the main thread (recording).
    virtual void WebResponse(std::string_view method, std::string_view url,
                             const JournalWebResponse& response) {
        (void)method;
        (void)url;
        (void)response;
    }

    // The installed journal, or null; any thread may ask. Install(nullptr) removes it. The
    // journal must outlive its installation.
    // engine::StaticReset removes it as well.
    static void Install(RunJournal* journal);
    [[nodiscard]] static RunJournal* installed() {
        return installed_.load(std::memory_order_acquire);
    }

private:
    static inline std::atomic<RunJournal*> installed_{nullptr};
};

}  // namespace engine
