#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/async_operation.h"

namespace engine {

// One HTTP or HTTPS request, run by a background transfer thread and completed on the main
// thread: the transfer ends on the worker, and the request becomes done (result, body, headers,
// OnCompleted callbacks) during the next MainThread::Drain(), never earlier and never on another
// thread. Configure it, Send() it, then read the results once isDone().
//
// Redirects are followed (up to 10); a request that starts on https only follows redirects to
// https, so a redirect to plain http fails it (ConnectionError) before anything is sent in the
// clear.
//
// Every member is for the main thread. Setters after Send() are ignored with a warning. Peer and
// host name verification is always on; SetCaFile() only adds trust. A request the caller drops
// before it finishes still runs to its end (the transfer thread keeps it alive), so a
// fire-and-forget request with an OnCompleted callback works. Failures never throw: they give a
// result other than Success, a human-readable error() and a log warning.
class WebRequest final : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
    struct Key {};

public:
    enum class Result : std::uint8_t {
        InProgress,
        Success,
        ConnectionError,      // no answer: refused, unreachable, time-out, TLS failure, bad URL,
                              // or a redirect that would leave https
        ProtocolError,        // the server answered with an HTTP status >= 400
        DataProcessingError,  // the body is over the size limit, or cut off before its end
        Aborted,
    };

    static constexpr double kDefaultTimeoutSeconds = 30.0;
    static constexpr std::size_t kDefaultMaxBodySize = std::size_t{16} << 20;

    [[nodiscard]] static std::shared_ptr<WebRequest> Get(std::string url);
    // An empty content_type sends the form default (application/x-www-form-urlencoded).
    [[nodiscard]] static std::shared_ptr<WebRequest> Post(std::string url, std::string body,
                                                          std::string content_type);

    WebRequest(Key, std::string method, std::string url);
    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Replaces an earlier value of the same header (names compare case-insensitively). A name
    // that is not an HTTP token, or a value with a line break, is refused with an error.
    void SetRequestHeader(std::string name, std::string value);
    // Limit for the whole transfer, connecting included. Must be positive and finite.
    void SetTimeout(double seconds);
    // A body larger than this (announced or as it streams in) ends the transfer with
    // DataProcessingError. Zero is refused.
    void SetMaxBodySize(std::size_t bytes);
    // Trusts the certificates in this PEM file in addition to the system's, e.g. a test server's
    // self-signed certificate.
    void SetCaFile(std::string path);

    // Starts the transfer. A second Send() is ignored with a warning.
    std::shared_ptr<WebRequest> Send();
    // Stops the transfer; the request completes as Aborted on the next drain. Once Abort() was
    // called the result is Aborted even if the transfer finished in the meantime.
    void Abort();

    [[nodiscard]] Result result() const { return result_; }
    // The last HTTP status received, 0 when there was none.
    [[nodiscard]] long responseCode() const { return response_code_; }
    // The response body; empty unless the body arrived whole (Success or ProtocolError).
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    // The value of a response header of the final response, empty if absent. Repeated headers are
    // joined with ", ".
    [[nodiscard]] std::string GetResponseHeader(std::string_view name) const;
    // -1 before Send(), 0 while the size is unknown, then received / announced; 1 on success.
    [[nodiscard]] float downloadProgress() const { return download_progress_; }
    [[nodiscard]] std::uint64_t downloadedBytes() const { return downloaded_bytes_; }
    // The body size the server announced; 0 while unknown.
    [[nodiscard]] std::uint64_t downloadSize() const { return download_size_; }
    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] const std::string& method() const { return method_; }

private:
    friend class WebTransferAccess;

    // What the transfer thread hands back to the main thread.
    struct Outcome {
        Result result = Result::ConnectionError;
        long response_code = 0;
        std::string body;
        std::string error;
        std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
        std::uint64_t downloaded_bytes = 0;
        bool logged = false;
    };

    bool CheckNotSent(std::string_view what) const;
    void ApplyProgress(std::uint64_t received, std::uint64_t total);
    void ApplyOutcome(Outcome outcome);
    void FailBeforeStart(std::string message);

    std::string method_;
    std::string url_;
    std::string body_;
    std::string content_type_;
    std::vector<std::pair<std::string, std::string>> request_headers_;
    double timeout_seconds_ = kDefaultTimeoutSeconds;
    std::size_t max_body_size_ = kDefaultMaxBodySize;
    std::string ca_file_;

    bool sent_ = false;
    bool abort_requested_ = false;
    std::uint64_t transfer_id_ = 0;

    Result result_ = Result::InProgress;
    long response_code_ = 0;
    std::string text_;
    std::string error_;
    std::vector<std::pair<std::string, std::string>> response_headers_;
    float download_progress_ = -1.0f;
    std::uint64_t downloaded_bytes_ = 0;
    std::uint64_t download_size_ = 0;
};

[[nodiscard]] std::string_view WebRequestResultName(WebRequest::Result result);

}  // namespace engine
