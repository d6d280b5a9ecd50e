// The loopback automation port: the thread that talks to clients and the main thread that runs
// their commands.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "automation_port.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "game_builds.h"
#include "program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The program sets the log level for the process and the static reset keeps it: put it back,
// so that later cases see their errors.
struct LogLevelRestore {
    ~LogLevelRestore() { engine::Log::SetMinimumLevel(engine::LogType::Info); }
};
using namespace std::chrono_literals;

// A test client on 127.0.0.1.
class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The program may still be starting: try for a while.
        for (int i = 0; i < 200; ++i) {
            if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                connected_ = true;
                return;
            }
            ::close(fd_);
            fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
            std::this_thread::sleep_for(50ms);
        }
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    void Send(const std::string& data) const {
        std::string_view rest = data;
        while (!rest.empty()) {
            const ssize_t sent = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent <= 0) return;
            rest.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    // The next answer line, or nullopt when none comes within `wait` (or the port closed).
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait = 10s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left <= 0ms) return std::nullopt;
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Everything until the port closes the connection.
    std::string ReadAll() {
        std::string all;
        while (auto line = ReadLine(60s)) all += *line + "\n";
        return all;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Serves on the test's main thread until `stop`, answering "ok LINE" for each line.
void ServeUntil(brumo_app::AutomationPort& port, const std::atomic<bool>& stop,
                std::vector<std::string>* seen = nullptr) {
    while (!stop) {
        port.Serve(
            [seen](std::string_view line) {
                if (seen != nullptr) seen->emplace_back(line);
                return "ok " + std::string(line);
            },
            20ms);
    }
}

// This machine's first IPv4 address that is not loopback, or 0.
in_addr_t OtherAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    in_addr_t found = 0;
    for (const ifaddrs* a = list; a != nullptr && found == 0; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) != 127) found = address;
    }
    ::freeifaddrs(list);
    return found;
}

TEST(AutomationPortTest, ListensOnLoopbackOnly) {
    const LogLevelRestore restore_level;
    std::string error;
    auto port = brumo_app::AutomationPort::Listen(0, error);
    ASSERT_NE(port, nullptr) << error;
    EXPECT_TRUE(Client(port->port()).connected());
    for (const int bad : {-1, 65536}) {
        EXPECT_EQ(brumo_app::AutomationPort::Listen(bad, error), nullptr);
        EXPECT_NE(error.find("out of range"), std::string::npos);
    }
    const in_addr_t other = OtherAddress();
    if (other == 0) GTEST_SKIP() << "no address but loopback on this machine";
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port->port()));
    address.sin_addr.s_addr = other;
    EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(AutomationPortTest, LongLinesAndPartialLinesAreHandledAndTheNextClientWaits) {
    const LogLevelRestore restore_level;
    std::string error;
    auto port = brumo_app::AutomationPort::Listen(0, error);
    ASSERT_NE(port, nullptr) << error;
    std::atomic<bool> stop{false};
    std::vector<std::string> seen;
    std::thread clients([&] {
        {
            Client first(port->port());
            ASSERT_TRUE(first.connected());
            first.Send("scene\n");
            EXPECT_EQ(first.ReadLine(), "ok scene");
            // Over 64 KiB: an error, and the client goes on.
            first.Send(std::string(brumo_app::AutomationPort::kMaxLine + 10, 'x') + "\nnext\n");
            EXPECT_EQ(first.ReadLine(), "error line too long (over 65536 bytes)");
            EXPECT_EQ(first.ReadLine(), "ok next");

            // One client at a time: the second is answered once the first has gone.
            Client second(port->port());
            ASSERT_TRUE(second.connected());
            second.Send("waiting\n");
            EXPECT_EQ(second.ReadLine(300ms), std::nullopt);
            // The first leaves in the middle of a line, which is never run.
            first.Send("half a li");
            first.Close();
            EXPECT_EQ(second.ReadLine(), "ok waiting");
        }
        stop = true;
    });
    ServeUntil(*port, stop, &seen);
    clients.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"scene", "next", "waiting"}));
}

TEST(AutomationPortTest, StoppingWhileAClientWaitsForAnAnswerEnds) {
    const LogLevelRestore restore_level;
    std::string error;
    auto port = brumo_app::AutomationPort::Listen(0, error);
    ASSERT_NE(port, nullptr) << error;
    Client client(port->port());
    ASSERT_TRUE(client.connected());
    client.Send("never served\n");
    std::this_thread::sleep_for(100ms);
    port.reset();  // joins the thread, which was waiting for the main thread
    EXPECT_EQ(client.ReadLine(1s), std::nullopt);
}

// A free loopback port: the kernel's pick, released for the program to take.
int FreePort() {
    std::string error;
    auto probe = brumo_app::AutomationPort::Listen(0, error);
    return probe ? probe->port() : 0;
}

class ProgramPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("BRUMO_TEST_CONTENT") == nullptr) GTEST_SKIP() << "run by ctest";
        engine::StaticReset::ResetAll();
    }
    void TearDown() override { engine::StaticReset::ResetAll(); }
    testing_support::TempDir dir_{"brumo_port_test"};

    brumo_app::ProgramOptions Options(const std::string& prefs) const {
        brumo_app::ProgramOptions options;
        options.build = "brawler";
        options.content = (fs::path(std::getenv("BRUMO_TEST_CONTENT")).parent_path()).string();
        options.prefs = (dir_.path() / prefs).string();
        options.log_level = "exception";
        return options;
    }
};

// The boot script over the port gives the answers of the script run, line for line.
TEST_F(ProgramPortTest, TheBootScriptAnswersAsTheScriptRunDoes) {
    const LogLevelRestore restore_level;
    const fs::path script_file =
        fs::path(std::getenv("BRUMO_TEST_CONTENT")).parent_path().parent_path() / "tests" /
        "scripts" / "brawler_boot.script";
    std::ifstream file(script_file);
    ASSERT_TRUE(file) << script_file;
    std::stringstream script;
    script << file.rdbuf();

    std::ostringstream by_script;
    {
        std::istringstream in(script.str());
        ASSERT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), Options("a.db"), &in, by_script),
                  0);
    }
    engine::StaticReset::ResetAll();

    brumo_app::ProgramOptions options = Options("b.db");
    options.automation_port = FreePort();
    std::string by_port;
    std::thread client([&] {
        Client c(*options.automation_port);
        ASSERT_TRUE(c.connected());
        c.Send(script.str() + "\nsuch garbage\n");
        by_port = c.ReadAll();
    });
    std::ostringstream nothing;
    EXPECT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, nullptr, nothing), 0);
    client.join();
    EXPECT_FALSE(by_script.str().empty());
    // The script ends with `quit`: the garbage after it is never read.
    EXPECT_EQ(by_port, by_script.str());
}

TEST_F(ProgramPortTest, GarbageLinesAnswerErrors) {
    const LogLevelRestore restore_level;
    brumo_app::ProgramOptions options = Options("c.db");
    options.automation_port = FreePort();
    std::vector<std::string> answers;
    std::thread client([&] {
        Client c(*options.automation_port);
        ASSERT_TRUE(c.connected());
        c.Send("\x01\x02garbage\n   \n# a comment\nframes many\nscene\nquit\n");
        for (int i = 0; i < 4; ++i) answers.push_back(c.ReadLine().value_or("<none>"));
    });
    std::ostringstream nothing;
    EXPECT_EQ(brumo_app::RunProgram(brumo_app::GameBuilds(), options, nullptr, nothing), 0);
    client.join();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].rfind("error ", 0), 0u) << answers[0];
    EXPECT_EQ(answers[1].rfind("error ", 0), 0u) << answers[1];
    EXPECT_EQ(answers[2], "ok InitScene");
    EXPECT_EQ(answers[3], "ok");
}

}  // namespace
