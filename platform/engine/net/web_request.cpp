/*
 * Runs HTTP and HTTPS requests through libcurl on one background thread and delivers their results
 * on the main thread. Send() checks the URL, then either takes a recorded answer from a replaying
 * journal or builds a Transfer and hands it to the worker. There the curl callbacks gather headers
 * and body, Classify turns the end state into an Outcome, and a posted task applies it to the
 * request. Settings have to be made before Send(), which freezes them. The two threads share the
 * mutex-guarded queues of the worker and the atomics behind progress reports.
 */
#include "engine/net/web_request.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/run_journal.h"
#include "engine/core/static_reset.h"
#include "engine/core/text.h"

// [SECTION] Helpers: names, header checks, URL check
// [SECTION] Transfer: one request's curl handle and what the worker collects for it
// [SECTION] TransferWorker: the thread that runs every transfer
// [SECTION] WebRequest

namespace engine {

// Lets the transfer thread's code reach the request's private completion path.
class WebTransferAccess {
public:
    using Outcome = WebRequest::Outcome;
    // Journals the outcome before applying it, because ApplyOutcome consumes the moved value. The
    // journal therefore holds what the transfer produced, even when a pending abort then turns the
    // request's own result into Aborted.
    static void Complete(WebRequest& request, Outcome outcome) {
        if (RunJournal* journal = RunJournal::installed()) {
            journal->WebResponse(request.method(), request.url(), ToJournal(outcome));
        }
        request.ApplyOutcome(std::move(outcome));
    }
    // The values are positional, so their order has to follow the fields of JournalWebResponse.
    // The logged flag is left out, and FromJournal leaves it at its default.
    static JournalWebResponse ToJournal(const Outcome& o) {
        return {static_cast<int>(o.result), o.response_code, o.body, o.error, o.headers,
                o.downloaded_bytes};
    }
    static Outcome FromJournal(JournalWebResponse r) {
        Outcome o;
        // InProgress is excluded because a finished request cannot carry it. The test treats
        // InProgress and Aborted as the ends of the enum's range, so a new result has to lie
        // between them or it is read back as ConnectionError.
        const bool known = r.result > static_cast<int>(WebRequest::Result::InProgress) &&
                           r.result <= static_cast<int>(WebRequest::Result::Aborted);
        o.result =
            known ? static_cast<WebRequest::Result>(r.result) : WebRequest::Result::ConnectionError;
        o.response_code = r.response_code;
        o.body = std::move(r.body);
        o.error = std::move(r.error);
        o.headers = std::move(r.headers);
        o.downloaded_bytes = r.downloaded_bytes;
        return o;
    }
    static void Progress(WebRequest& request, std::uint64_t received, std::uint64_t total) {
        request.ApplyProgress(received, total);
    }
};

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------------------------

// RFC 9110 token characters; anything else in a header name could split or forge headers.
bool IsHeaderToken(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char holding a non-ASCII byte
        // can be.
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// Rejects line breaks and NUL, which could end the header early or start another one. The explicit
// length 3 keeps the NUL in the search set; without it the literal would stop before it. An empty
// value passes.
bool IsHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The front loses just spaces and tabs, while the back loses all whitespace, including the CRLF
// that ends a header line: " text/html\r\n" becomes "text/html". The result is a view into the
// caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Must run before other curl calls. Both Send() and the worker's constructor call it, and
// whichever comes first does the work.
void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Empty on success, else why the URL cannot be requested.
std::string CheckUrl(const std::string& url) {
    if (url.empty()) return "Empty URL";
    CURLU* handle = curl_url();
    if (handle == nullptr) return "Out of memory parsing the URL";
    std::string problem;
    // With no flags set, libcurl does not guess a missing scheme, so "example.com/a" is reported
    // as malformed instead of being taken for http.
    if (CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        problem = fmt::format("Malformed URL '{}': {}", url, curl_url_strerror(rc));
    } else {
        char* scheme = nullptr;
        char* host = nullptr;
        curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(handle, CURLUPART_HOST, &host, 0);
        const std::string lower_scheme = scheme ? ToLower(scheme) : std::string();
        // libcurl may parse other schemes it was built with, such as ftp, so the two accepted ones
        // are checked by name, ignoring case.
        if (lower_scheme != "http" && lower_scheme != "https") {
            problem = fmt::format("Unsupported URL scheme in '{}': only http and https", url);
        } else if (host == nullptr || *host == '\0') {
            problem = fmt::format("Malformed URL '{}': no host", url);
        }
        // Either string may still be null here, which curl_free accepts.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(handle);
    return problem;
}

// Loopback traffic never goes through a proxy (the environment's no_proxy list is kept).
std::string NoProxyList() {
    std::string list = "127.0.0.1,localhost,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            list += ',';
            list += value;
            break;
        }
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Transfer
// ---------------------------------------------------------------------------------------------

// Progress flows to the main thread through atomics; at most one progress call is queued at a
// time, so a fast transfer cannot flood the next-frame queue.
struct ProgressState {
    // The two counters are stored one after the other, not as a pair, so a reader can briefly see
    // a new count beside an old total.
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> total{0};
    // Set by the transfer thread when it posts a progress task and cleared by that task on the
    // main thread.
    std::atomic<bool> queued{false};
};

// Built on the main thread by Send(), then owned by the transfer thread alone.
struct Transfer {
    // Key in the worker's active_ map and the handle by which Abort() names a transfer.
    std::uint64_t id = 0;
    std::shared_ptr<WebRequest> owner;  // keeps a dropped request alive until it completes
    // Used by progress tasks, so a queued report does not extend the request's life.
    std::weak_ptr<WebRequest> weak_owner;
    // libcurl reads the POST body from this string without copying it, so it must stay unchanged
    // until the easy handle is gone.
    std::string upload;
    double timeout_seconds = 0;
    std::size_t max_body_size = 0;
    bool https_only = false;  // started on https: redirects may only go to https

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};

    std::string body;
    // Counts the body bytes delivered by libcurl, including a chunk that OnBody then refuses.
    std::uint64_t received = 0;
    bool oversize = false;
    std::size_t header_bytes = 0;
    bool headers_oversize = false;
    std::vector<std::pair<std::string, std::string>> response_headers;
    std::shared_ptr<ProgressState> progress = std::make_shared<ProgressState>();
    // Starts at the largest value so that the first report, even one of 0 bytes, counts as a
    // change.
    std::uint64_t last_reported = ~std::uint64_t{0};

    // The easy handle keeps raw pointers to this object and its error buffer, so it can be neither
    // copied nor moved; ownership travels by unique_ptr instead.
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The easy handle refers to the header list, so it goes first. By then Finish has already
    // taken it out of the multi handle.
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

// Far above any real response's headers; this libcurl has no limit on their total, so a hostile
// server could otherwise grow them without end.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// Appends one chunk, or refuses it before the body can exceed the limit. With a limit of 1000 and
// 900 bytes held, a chunk of 200 would make 1100, so nothing is appended. Returning a count other
// than n makes libcurl fail the transfer, and the flag tells Classify why.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->received += n;
    if (t->body.size() + n > t->max_body_size) {
        // Refuse as it streams: libcurl of this era checks only an announced Content-Length.
        t->oversize = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

// libcurl calls this once per header line. Names are stored in lower case, which GetResponseHeader
// and the redirect branch of Classify rely on. The size limit applies to one response at a time,
// since a status line restarts the count.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or an interim response): only the final
        // response's headers count.
        t->response_headers.clear();
        t->header_bytes = 0;
    }
    t->header_bytes += n;
    if (t->header_bytes > kMaxHeaderBytes) {
        t->headers_oversize = true;
        return 0;
    }
    // The status line counts towards the size but is not a header, and must not be split at a
    // colon in its reason text.
    if (line.rfind("HTTP/", 0) == 0) return n;
    const size_t colon = line.find(':');
    // Skips lines with no name, such as the blank line that closes the headers.
    if (colon == std::string_view::npos || colon == 0) return n;
    std::string name = ToLower(Trim(line.substr(0, colon)));
    std::string value(Trim(line.substr(colon + 1)));
    auto it = std::find_if(t->response_headers.begin(), t->response_headers.end(),
                           [&](const auto& h) { return h.first == name; });
    // Repeated headers are joined in order of arrival: "A: 1" and "a: 2" are stored as a with the
    // value "1, 2".
    if (it != t->response_headers.end()) {
        it->second += ", ";
        it->second += value;
    } else {
        t->response_headers.emplace_back(std::move(name), std::move(value));
    }
    return n;
}

// Returning 0 lets the transfer go on; other values could make libcurl abort it.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    // A recorded run reports progress only at the end: how the bytes trickle in is not
    // something its replay could repeat.
    if (RunJournal::installed() != nullptr) return 0;
    auto* t = static_cast<Transfer*>(user);
    const auto now = static_cast<std::uint64_t>(std::max<curl_off_t>(dlnow, 0));
    const auto total = static_cast<std::uint64_t>(std::max<curl_off_t>(dltotal, 0));
    // libcurl calls this often without new data, so unchanged numbers end here.
    if (now == t->last_reported && total == t->progress->total.load()) return 0;
    t->last_reported = now;
    t->progress->received.store(now);
    t->progress->total.store(total);
    // exchange returns the previous value, so a task is posted just when none is waiting. A
    // waiting task picks up the numbers stored above when it runs.
    if (!t->progress->queued.exchange(true)) {
        MainThread::Post([weak = t->weak_owner, state = t->progress] {
            // Cleared before the counters are read. In the opposite order, an update stored
            // between the read and the clear would find queued still set, post nothing, and stay
            // unseen until the next change.
            state->queued.store(false);
            if (auto request = weak.lock()) {
                WebTransferAccess::Progress(*request, state->received.load(), state->total.load());
            }
        });
    }
    return 0;
}

// Turns the end of a transfer into an Outcome, moving headers and body out of it. The order of the
// branches matters: an abort comes first because Finish then gets a placeholder code, and the two
// size flags come before the curl code because a refusing callback surfaces there as a plain write
// error.
WebTransferAccess::Outcome Classify(Transfer& t, CURLcode code, bool aborted) {
    WebTransferAccess::Outcome out;
    // Stays 0 when no response arrived.
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &out.response_code);
    out.downloaded_bytes = t.received;
    out.headers = std::move(t.response_headers);
    // The error buffer holds the more specific text when libcurl filled it; otherwise the generic
    // text for the code is used.
    const std::string detail =
        t.error_buffer[0] != '\0' ? std::string(t.error_buffer) : curl_easy_strerror(code);

    if (aborted) {
        out.result = WebRequest::Result::Aborted;
        out.error = "Request aborted";
    } else if (t.oversize || code == CURLE_FILESIZE_EXCEEDED) {
        out.result = WebRequest::Result::DataProcessingError;
        out.error =
            fmt::format("Response body is larger than the limit of {} bytes", t.max_body_size);
    } else if (t.headers_oversize) {
        out.result = WebRequest::Result::DataProcessingError;
        out.error = fmt::format("Response headers are larger than {} bytes", kMaxHeaderBytes);
    } else if (code == CURLE_PARTIAL_FILE || code == CURLE_BAD_CONTENT_ENCODING) {
        out.result = WebRequest::Result::DataProcessingError;
        out.error = fmt::format("Response body incomplete: {}", detail);
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && t.https_only && out.response_code >= 300 &&
               out.response_code < 400) {
        // libcurl refused to follow the redirect, so nothing went out in the clear.
        std::string target = "unknown";
        // The headers are those of the redirect response itself, because no later response
        // replaced them.
        for (const auto& [name, value] : out.headers) {
            if (name == "location") target = value;
        }
        out.result = WebRequest::Result::ConnectionError;
        out.error = fmt::format(
            "Refused a redirect from https to a non-https address ('{}'): a request that starts "
            "on https stays on https",
            target);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        out.result = WebRequest::Result::ConnectionError;
        out.error = fmt::format("Request timed out after {} s: {}", t.timeout_seconds, detail);
    } else if (code != CURLE_OK) {
        out.result = WebRequest::Result::ConnectionError;
        out.error = fmt::format("{}: {}", curl_easy_strerror(code), detail);
    } else if (out.response_code >= 400) {
        // The body is kept so the caller can read the server's error page or message. The failures
        // above drop theirs, as it may be partial.
        out.result = WebRequest::Result::ProtocolError;
        out.error = fmt::format("HTTP error {}", out.response_code);
        out.body = std::move(t.body);
    } else {
        // Reached with CURLE_OK and a code below 400, so an answer such as 304 also counts as
        // success.
        out.result = WebRequest::Result::Success;
        out.body = std::move(t.body);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] TransferWorker
// ---------------------------------------------------------------------------------------------

// One thread with one curl multi handle serves every request. A game has a handful of requests
// in flight at most; multiplexing them on one thread keeps a single connection cache, costs one
// thread however many requests there are, and makes shutdown a single join. The main thread hands
// over work under a mutex and wakes the poll with curl_multi_wakeup.
class TransferWorker {
public:
    // The shutdown hook is registered once, on first use, and passes true so that requests cut off
    // by a reset still complete.
    static TransferWorker& Instance() {
        static TransferWorker worker;
        static const bool registered =
            StaticReset::Register(StaticReset::Layer::EngineNet, [] { Instance().Shutdown(true); });
        (void)registered;
        return worker;
    }

    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;

    // Starts the thread when it is not running (also again after a reset).
    void Start(std::unique_ptr<Transfer> transfer) {
        // The lifecycle lock is taken before mutex_, in the same order as in Shutdown. It makes
        // Start wait for a shutdown in progress, so work is not queued for a thread that is about
        // to end.
        std::lock_guard life(lifecycle_mutex_);
        std::lock_guard lock(mutex_);
        // Not joinable means the thread has not been started yet or Shutdown has taken it away.
        // The multi handle and flags are set before the thread exists, so its first pass finds
        // them ready.
        if (!thread_.joinable()) {
            multi_ = curl_multi_init();
            stopping_ = false;
            post_on_stop_ = true;
            thread_ = std::thread([this] { Run(); });
        }
        incoming_.push_back(std::move(transfer));
        // Without the wakeup, a worker sitting in its poll could leave the request waiting for up
        // to 1000 ms.
        curl_multi_wakeup(multi_);
    }

    // Queues the id for the transfer thread, which alone touches active_. An id whose transfer has
    // already finished is ignored there, and during a stop nothing is queued because Run aborts
    // whatever is left.
    void Abort(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        if (multi_ == nullptr || stopping_) return;
        aborts_.push_back(id);
        curl_multi_wakeup(multi_);
    }

    // Aborts every transfer and joins the thread. With post_aborted, each request still
    // completes (as Aborted) on a later drain.
    void Shutdown(bool post_aborted) {
        std::lock_guard life(lifecycle_mutex_);
        std::thread thread;
        {
            // mutex_ is held just long enough to signal the stop. Run and Finish need it to wind
            // down, so holding it across the join would deadlock.
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stopping_ = true;
            post_on_stop_ = post_aborted;
            curl_multi_wakeup(multi_);
            thread = std::move(thread_);
        }
        thread.join();
        std::vector<std::shared_ptr<WebRequest>> released;
        {
            std::lock_guard lock(mutex_);
            // The handle is freed after the join, when the thread no longer uses it, and cleared
            // under the same lock so that Abort sees null instead of a dead handle.
            curl_multi_cleanup(multi_);
            multi_ = nullptr;
            released.swap(released_);
        }
        // Requests that were not handed to the main thread end here, on the caller's thread.
        released.clear();
    }

private:
    TransferWorker() {
        // Initialised before this object finishes construction, so their exit-time cleanup runs
        // after this destructor has joined the thread.
        (void)MainThread::IsMainThread();
        EnsureCurlGlobal();
    }
    // Passes false, so requests still in flight at exit are released without a completion being
    // posted.
    ~TransferWorker() { Shutdown(false); }

    // Each pass takes the queued work, adds new transfers, handles aborts and a stop, lets curl
    // move data, collects finished transfers and then sleeps in the poll.
    void Run() {
        MainThread::SetThreadOrigin(MainThread::kOriginWeb);
        CURLM* multi = nullptr;
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            std::vector<std::uint64_t> aborts;
            bool stop = false;
            bool post = true;
            {
                // Swapping the queues out keeps the lock short: the curl calls below run without
                // it, so the main thread is not held up by network work.
                std::lock_guard lock(mutex_);
                multi = multi_;
                incoming.swap(incoming_);
                aborts.swap(aborts_);
                stop = stopping_;
                post = post_on_stop_;
            }
            // New transfers are added before aborts are handled, so an abort queued right after
            // its Send() finds the id in active_ within the same pass.
            for (auto& transfer : incoming) {
                if (CURLMcode rc = curl_multi_add_handle(multi, transfer->easy); rc != CURLM_OK) {
                    Finish(multi, std::move(transfer), CURLE_FAILED_INIT, false, true);
                    continue;
                }
                const std::uint64_t id = transfer->id;
                active_.emplace(id, std::move(transfer));
            }
            for (std::uint64_t id : aborts) {
                if (auto it = active_.find(id); it != active_.end()) {
                    auto transfer = std::move(it->second);
                    active_.erase(it);
                    Finish(multi, std::move(transfer), CURLE_OK, true, true);
                }
            }
            // Checked after the incoming queue is emptied, so requests handed over just before the
            // stop are aborted too instead of being left behind.
            if (stop) {
                for (auto& [id, transfer] : active_) {
                    Finish(multi, std::move(transfer), CURLE_OK, true, post);
                }
                active_.clear();
                return;
            }

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                // Copied now because msg is no longer valid once Finish removes the handle from
                // the multi handle.
                const CURLcode code = msg->data.result;
                if (raw == nullptr) continue;
                if (auto it = active_.find(raw->id); it != active_.end()) {
                    auto transfer = std::move(it->second);
                    active_.erase(it);
                    Finish(multi, std::move(transfer), code, false, true);
                }
            }
            // Sleeps until there is socket activity, a curl timer or a wakeup, and for at most
            // 1000 ms.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    void Finish(CURLM* multi, std::unique_ptr<Transfer> transfer, CURLcode code, bool aborted,
                bool post) {
        // The easy handle must leave the multi handle before reset() below destroys it.
        curl_multi_remove_handle(multi, transfer->easy);
        auto outcome = Classify(*transfer, code, aborted);
        // Taken out first, so the curl handle and buffers are freed here while the request itself
        // lives on.
        auto owner = std::move(transfer->owner);
        transfer.reset();
        if (owner == nullptr) return;
        if (!post) {
            // This may be the last reference, so it is parked for Shutdown; dropping it here would
            // run the request's destructor on the transfer thread.
            std::lock_guard lock(mutex_);
            released_.push_back(std::move(owner));
            return;
        }
        // The task owns the request until it has completed, even if the caller has dropped every
        // other reference.
        MainThread::Post([owner = std::move(owner), outcome = std::move(outcome)]() mutable {
            WebTransferAccess::Complete(*owner, std::move(outcome));
        });
    }

    // Run and Finish do not take this one, which lets Shutdown hold it while joining.
    std::mutex lifecycle_mutex_;  // serialises Start and Shutdown
    std::mutex mutex_;            // guards everything below but active_
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::vector<std::uint64_t> aborts_;
    bool stopping_ = false;
    bool post_on_stop_ = true;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::vector<std::shared_ptr<WebRequest>> released_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active_;  // transfer thread only
};

// Counting starts at 1, which leaves 0 free to mean that a request has no transfer, as
// WebRequest::Abort() tests.
std::uint64_t NextTransferId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] WebRequest
// ---------------------------------------------------------------------------------------------

std::string_view WebRequestResultName(WebRequest::Result result) {
    switch (result) {
        case WebRequest::Result::InProgress:
            return "InProgress";
        case WebRequest::Result::Success:
            return "Success";
        case WebRequest::Result::ConnectionError:
            return "ConnectionError";
        case WebRequest::Result::ProtocolError:
            return "ProtocolError";
        case WebRequest::Result::DataProcessingError:
            return "DataProcessingError";
        case WebRequest::Result::Aborted:
            return "Aborted";
    }
    // Reached just for a value outside the enum, such as one made by a cast.
    return "Unknown";
}

WebRequest::WebRequest(Key, std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(Key{}, "GET", std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body,
                                             std::string content_type) {
    auto request = std::make_shared<WebRequest>(Key{}, "POST", std::move(url));
    request->body_ = std::move(body);
    // This type is a default: a Content-Type given through SetRequestHeader takes its place in
    // Send().
    request->content_type_ =
        content_type.empty() ? "application/x-www-form-urlencoded" : std::move(content_type);
    return request;
}

// Guards the setters. After Send() their values have already been copied into the transfer or its
// curl handle, so a later change could not take effect.
bool WebRequest::CheckNotSent(std::string_view what) const {
    if (!sent_) return true;
    Log::Warning(fmt::format("WebRequest {}: {} after Send() is ignored", url_, what));
    return false;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (!CheckNotSent("SetRequestHeader")) return;
    if (!IsHeaderToken(name) || !IsHeaderValue(value)) {
        Log::Error(fmt::format("WebRequest {}: invalid request header '{}'", url_, name));
        return;
    }
    // The transfer computes these from the body; a caller's value would desynchronise framing.
    if (EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding")) {
        Log::Error(fmt::format("WebRequest {}: header '{}' is set by the transfer", url_, name));
        return;
    }
    auto it = std::find_if(request_headers_.begin(), request_headers_.end(),
                           [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
    // A repeated name replaces the earlier value and keeps the first spelling: setting "Accept"
    // and then "accept" sends one "Accept" header with the second value.
    if (it != request_headers_.end()) {
        it->second = std::move(value);
    } else {
        request_headers_.emplace_back(std::move(name), std::move(value));
    }
}

void WebRequest::SetTimeout(double seconds) {
    if (!CheckNotSent("SetTimeout")) return;
    // NaN fails every comparison, so isfinite is what catches it. A refused value leaves the
    // earlier timeout in place.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1e7) {
        Log::Error(fmt::format("WebRequest {}: invalid timeout {}", url_, seconds));
        return;
    }
    timeout_seconds_ = seconds;
}

void WebRequest::SetMaxBodySize(std::size_t bytes) {
    if (!CheckNotSent("SetMaxBodySize")) return;
    // With a limit of 0, OnBody would refuse the first byte of a response.
    if (bytes == 0) {
        Log::Error(fmt::format("WebRequest {}: a maximum body size of 0 is refused", url_));
        return;
    }
    max_body_size_ = bytes;
}

// The path is stored without being checked. An empty one leaves libcurl's default CA settings in
// use.
void WebRequest::SetCaFile(std::string path) {
    if (!CheckNotSent("SetCaFile")) return;
    ca_file_ = std::move(path);
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    // Stored names are already in lower case, so lowering the key makes the lookup ignore case. An
    // empty result can mean either a missing header or one with an empty value.
    const std::string key = ToLower(name);
    for (const auto& [header, value] : response_headers_) {
        if (header == key) return value;
    }
    return {};
}

std::shared_ptr<WebRequest> WebRequest::Send() {
    // Requires the request to be held by a shared_ptr, which Get and Post ensure.
    auto self = shared_from_this();
    if (sent_) {
        Log::Warning(fmt::format("WebRequest {}: Send() called twice", url_));
        return self;
    }
    // Set before the checks below, so a request that fails them cannot be changed or sent again.
    sent_ = true;
    download_progress_ = 0.0f;
    EnsureCurlGlobal();

    // Runs ahead of the replay branch, so a bad URL fails the same way in a replay without needing
    // a recorded answer.
    if (std::string problem = CheckUrl(url_); !problem.empty()) {
        Log::Error(fmt::format("WebRequest {} failed: {}", method_, problem));
        FailBeforeStart(std::move(problem));
        return self;
    }
    if (RunJournal* journal = RunJournal::installed(); journal != nullptr && journal->replaying()) {
        // A replay makes no request: the recorded answer arrives as the transfer's would.
        JournalWebResponse recorded;
        if (!journal->ReplayWebRequest(method_, url_, recorded)) {
            Log::Error(fmt::format("WebRequest {} {} failed: the recording holds no answer for it",
                                   method_, url_));
            FailBeforeStart("No recorded answer");
            return self;
        }
        // Carries the same origin tag that Run sets for the transfer thread. transfer_id_ stays 0
        // on this path, so an abort made meanwhile takes effect when ApplyOutcome sees the flag.
        MainThread::PostAsOtherThread(
            [self, outcome = WebTransferAccess::FromJournal(std::move(recorded))]() mutable {
                WebTransferAccess::Complete(*self, std::move(outcome));
            },
            MainThread::kOriginWeb);
        return self;
    }

    auto t = std::make_unique<Transfer>();
    t->id = NextTransferId();
    t->owner = self;
    t->weak_owner = self;
    t->timeout_seconds = timeout_seconds_;
    t->max_body_size = max_body_size_;
    t->https_only = EqualsIgnoreCase(std::string_view(url_).substr(0, 6), "https:");
    t->easy = curl_easy_init();
    if (t->easy == nullptr) {
        Log::Error(fmt::format("WebRequest {} {} failed: cannot create a transfer", method_, url_));
        FailBeforeStart("Cannot create a transfer");
        return self;
    }

    bool has_content_type = false;
    // An empty Expect stops libcurl from waiting for "100 Continue" before larger uploads.
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const auto& [name, value] : request_headers_) {
        has_content_type = has_content_type || EqualsIgnoreCase(name, "Content-Type");
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (method_ == "POST" && !has_content_type) {
        const std::string line = "Content-Type: " + content_type_;
        t->headers = curl_slist_append(t->headers, line.c_str());
    }

    CURL* easy = t->easy;
    // 2.5 s becomes 2500 ms. A tiny value such as 0.0004 s rounds to 0, which libcurl takes as no
    // limit, so it is raised to 1 ms.
    const long timeout_ms = std::max(1L, std::lround(timeout_seconds_ * 1000.0));
    // Built at the first request to get this far, so later changes to the environment have no
    // effect.
    static const std::string no_proxy = NoProxyList();
    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    // Lets Run find the Transfer again from the easy handle in a completion message.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error_buffer);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on https must not be downgraded by a redirect to plain http.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, t->https_only ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy.c_str());
    // Certificate and host name checks are always on; a CA file only adds trust (the system's
    // certificate folder stays in use beside it).
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
    // libcurl's own connect limit is 300 s and would otherwise cut short a longer timeout while
    // connecting.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    // Stops a response early when its announced length is too large; OnBody covers the bytes that
    // actually arrive.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body_size_));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    // Progress callbacks are off by default in libcurl, so OnProgress would not be called without
    // this.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
    if (method_ == "POST") {
        t->upload = std::move(body_);
        body_.clear();
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The explicit size lets a body with NUL bytes go out whole; otherwise libcurl would
        // measure it with strlen.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t->upload.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->upload.data());
    }

    // Read before the move below gives the transfer away; from then on this thread knows it by its
    // id alone.
    transfer_id_ = t->id;
    TransferWorker::Instance().Start(std::move(t));
    return self;
}

// Records the wish to abort and leaves completion to a posted task. Repeated calls and calls on a
// finished request do nothing.
void WebRequest::Abort() {
    if (isDone() || abort_requested_) return;
    abort_requested_ = true;
    if (!sent_) {
        // Makes a later Send() just warn and return. The failure posted below starts as
        // ConnectionError, and ApplyOutcome turns it into Aborted because abort_requested_ is
        // already set.
        sent_ = true;
        FailBeforeStart("Request aborted");
        return;
    }
    if (transfer_id_ != 0) TransferWorker::Instance().Abort(transfer_id_);
}

// Completes the request through a posted task, not inside Send() or Abort(). It goes straight to
// ApplyOutcome, past the journal, and marks the outcome as logged so that ApplyOutcome does not
// warn about it again.
void WebRequest::FailBeforeStart(std::string message) {
    Outcome outcome;
    outcome.result = Result::ConnectionError;
    outcome.error = std::move(message);
    outcome.logged = true;
    MainThread::Post([self = shared_from_this(), outcome = std::move(outcome)]() mutable {
        self->ApplyOutcome(std::move(outcome));
    });
}

void WebRequest::ApplyProgress(std::uint64_t received, std::uint64_t total) {
    // A progress task that runs after completion must not overwrite the final byte count.
    if (isDone()) return;
    downloaded_bytes_ = received;
    download_size_ = total;
    // 512 of 2048 bytes gives 0.25. An unknown size arrives as 0 and reports 0, which also avoids
    // the division, and the clamp covers more bytes arriving than were announced.
    download_progress_ =
        total > 0 ? std::clamp(static_cast<float>(received) / static_cast<float>(total), 0.0f, 1.0f)
                  : 0.0f;
    SetProgress(download_progress_);
}

// Stores the final state once; a second outcome is ignored.
void WebRequest::ApplyOutcome(Outcome outcome) {
    if (isDone()) return;
    // The transfer may have finished before the abort reached it. The caller still sees Aborted
    // and no body, while the response code and headers stay as received.
    if (abort_requested_) {
        outcome.result = Result::Aborted;
        outcome.error = "Request aborted";
        outcome.body.clear();
    }
    result_ = outcome.result;
    response_code_ = outcome.response_code;
    text_ = std::move(outcome.body);
    error_ = std::move(outcome.error);
    response_headers_ = std::move(outcome.headers);
    downloaded_bytes_ = outcome.downloaded_bytes;
    // Other results keep the last reported fraction.
    if (result_ == Result::Success) download_progress_ = 1.0f;
    if (result_ != Result::Success && result_ != Result::Aborted && !outcome.logged) {
        Log::Warning(fmt::format("WebRequest {} {} failed: {}", method_, url_, error_));
    }
    // Comes last, so whatever it sets off finds the result fields already in place.
    Complete();
}

}  // namespace engine
