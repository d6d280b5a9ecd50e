#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace testing_support {

// A loopback HTTP or HTTPS server for tests, on 127.0.0.1 and a free port. Register handlers,
// then Start(); handlers run on the server's own threads, so what they share with the test needs
// a lock. In HTTPS mode it makes a fresh self-signed certificate for the given host names (IP
// addresses and DNS names) in a temporary folder; certPath() is the PEM file a client trusts.
// Stop() (or the destructor) wakes stalled handlers, stops the server and joins its thread.
class TestServer {
public:
    enum class Mode { Http, Https };
    using Handler = httplib::Server::Handler;

    explicit TestServer(Mode mode = Mode::Http,
                        std::vector<std::string> cert_hosts = {"127.0.0.1", "localhost"});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Handlers must be registered before Start(); `path` is an exact path or a regular
    // expression, as the underlying server takes it.
    TestServer& Get(const std::string& path, Handler handler);
    TestServer& Post(const std::string& path, Handler handler);

    // Canned behaviours for GET `path`:
    // a body of `bytes` bytes of `fill`, with its Content-Length;
    TestServer& ServeBytes(const std::string& path, std::size_t bytes, char fill = 'x');
    // the same without a length, sent in chunks, so a client learns the size only as it streams;
    TestServer& ServeChunked(const std::string& path, std::size_t bytes, char fill = 'x');
    // no answer for `duration` (or until Stop()), then 200 "late";
    TestServer& Stall(const std::string& path, std::chrono::milliseconds duration);
    // announces `announced` bytes, sends `sent` of them, then closes the connection;
    TestServer& CloseMidBody(const std::string& path, std::size_t announced, std::size_t sent);
    // announces `announced` bytes, sends `sent` of them, then waits until Stop().
    TestServer& StallMidBody(const std::string& path, std::size_t announced, std::size_t sent);

    // False if the server could not start (bad certificate, no port); the reason is in error().
    [[nodiscard]] bool Start();
    void Stop();

    [[nodiscard]] bool running() const { return started_; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] Mode mode() const { return mode_; }
    // "http://127.0.0.1:PORT" + path (https in HTTPS mode).
    [[nodiscard]] std::string Url(std::string_view path) const;
    // The same with another host name, e.g. "localhost".
    [[nodiscard]] std::string UrlFor(std::string_view host, std::string_view path) const;
    // The certificate (PEM) in HTTPS mode, empty otherwise.
    [[nodiscard]] const std::string& certPath() const { return cert_path_; }
    [[nodiscard]] const std::string& error() const { return error_; }

    // For handlers: sleeps up to `duration`, returns false early when the server stops.
    bool SleepUnlessStopped(std::chrono::milliseconds duration);
    // Requests that reached a handler so far.
    [[nodiscard]] int requestCount() const;

private:
    Handler Counted(Handler handler);
    bool MakeCertificate();

    Mode mode_;
    std::vector<std::string> cert_hosts_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool started_ = false;
    std::string temp_dir_;
    std::string cert_path_;
    std::string key_path_;
    std::string error_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int request_count_ = 0;
};

}  // namespace testing_support
