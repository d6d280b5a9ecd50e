#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace brumo_app {

// The automation commands over a socket: listens on 127.0.0.1 only, so only programs on this
// machine reach it, and talks to one client at a time (the next waits until the first leaves).
// A thread of its own accepts and reads; each complete line waits until the main thread runs it
// (Serve, between frames) and then gets its answer line(s) back, exactly as the script would.
// A line over kMaxLine bytes answers an error and is dropped; a client that leaves mid-line is
// dropped with its partial line. Serve is main thread only; the rest is safe from any thread.
class AutomationPort {
public:
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Listens on 127.0.0.1:`port` (0 picks a free port, see port()); null with `error` set when
    // it cannot.
    static std::unique_ptr<AutomationPort> Listen(int port, std::string& error);
    // Stops the thread and drops the client.
    ~AutomationPort();
    AutomationPort(const AutomationPort&) = delete;
    AutomationPort& operator=(const AutomationPort&) = delete;

    [[nodiscard]] int port() const { return port_; }

    // Runs the line waiting, if one arrives within `wait`, through `execute` and hands its
    // answer back to the client. True when a line was run.
    bool Serve(const std::function<std::string(std::string_view)>& execute,
               std::chrono::milliseconds wait);

private:
    AutomationPort(int listener, int port);
    void Loop();
    void Talk(int client);
    // Hands `line` to the main thread; the answer, or nullopt when the port is stopping.
    std::optional<std::string> Ask(std::string line);

    int listener_;
    int port_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::optional<std::string> question_;
    std::optional<std::string> answer_;
    std::thread thread_;
};

}  // namespace brumo_app
