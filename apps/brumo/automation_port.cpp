/*
 * Serves automation commands to one TCP client at a time. A thread runs Loop, which accepts a
 * client and hands it to Talk; Talk cuts the bytes into lines and passes each to Ask. Ask and
 * Serve exchange one question and one answer under mutex_, with changed_ waking both sides, so a
 * line runs on the thread that calls Serve. Setting stopping_ ends the waits, and the destructor
 * joins the thread before it closes the listener.
 */
#include "automation_port.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brumo_app {

namespace {

// How long the thread sleeps in poll before it looks at the stop flag again.
constexpr int kPollMillis = 50;

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the program. A send may take only part of the data, so the loop goes on with the rest.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

std::unique_ptr<AutomationPort> AutomationPort::Listen(int port, std::string& error) {
    if (port < 0 || port > 65535) {
        error = "port " + std::to_string(port) + " is out of range (1-65535)";
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // The kernel's choice for port 0 can only be read back after bind.
    socklen_t length = sizeof address;
    (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Plain new, because make_unique cannot reach the private constructor. The thread starts once
    // the object is complete.
    std::unique_ptr<AutomationPort> server(new AutomationPort(fd, ntohs(address.sin_port)));
    server->thread_ = std::thread([raw = server.get()] { raw->Loop(); });
    return server;
}

AutomationPort::AutomationPort(int listener, int port) : listener_(listener), port_(port) {}

AutomationPort::~AutomationPort() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The listener closes only after the join, since Loop polls it; the thread notices the flag
    // within one poll.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

bool AutomationPort::Serve(const std::function<std::string(std::string_view)>& execute,
                           std::chrono::milliseconds wait) {
    std::string line;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, wait, [this] { return question_.has_value() || stopping_; }) ||
            !question_) {
            return false;
        }
        line = std::move(*question_);
        // Emptied so that the line runs once.
        question_.reset();
    }
    // Runs without the lock, so a slow command does not hold the mutex.
    std::string answer = execute(line);
    {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    changed_.notify_all();
    return true;
}

std::optional<std::string> AutomationPort::Ask(std::string line) {
    std::unique_lock lock(mutex_);
    question_ = std::move(line);
    // Drops an old answer, which would otherwise end the wait below at once.
    answer_.reset();
    changed_.notify_all();
    changed_.wait(lock, [this] { return answer_.has_value() || stopping_; });
    if (!answer_) return std::nullopt;
    std::string answer = std::move(*answer_);
    answer_.reset();
    return answer;
}

void AutomationPort::Loop() {
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMillis) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Talk(client);
        ::close(client);
    }
}

void AutomationPort::Talk(int client) {
    // Outlives one recv, because a line may come in pieces: "ab" and then "c\nde" asks "abc" and
    // keeps "de".
    std::string pending;
    bool too_long = false;  // the current line passed kMaxLine: dropped up to its line feed
    char chunk[4096];
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd waiting{client, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kPollMillis);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return;
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        // Gone (or broken): a partial line is never run.
        if (got <= 0) return;
        std::string_view data(chunk, static_cast<std::size_t>(got));
        while (!data.empty()) {
            const std::size_t end = data.find('\n');
            const std::string_view piece = data.substr(0, end);
            if (!too_long) {
                pending.append(piece);
                // Checked after each piece, so pending never grows past 65536 + 4096 bytes.
                if (pending.size() > kMaxLine) {
                    too_long = true;
                    pending.clear();
                }
            }
            if (end == std::string_view::npos) break;
            data.remove_prefix(end + 1);
            std::string answer;
            if (too_long) {
                answer = "error line too long (over " + std::to_string(kMaxLine) + " bytes)";
                too_long = false;
            } else {
                std::optional<std::string> given = Ask(std::move(pending));
                // A moved-from string has unspecified content, so it is cleared before the next
                // line.
                pending.clear();
                if (!given) return;
                answer = std::move(*given);
            }
            // Comments and blank lines answer nothing, as in a script.
            if (!answer.empty() && !SendAll(client, answer + "\n")) return;
        }
    }
}

}  // namespace brumo_app
