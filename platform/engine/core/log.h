#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The engine log: information, warning, error and logged error objects ("exceptions").
// Any thread may write; sinks are called under the log's lock, one entry at a time.
enum class LogType : std::uint8_t { Info = 0, Warning = 1, Error = 2, Exception = 3 };

[[nodiscard]] std::string_view LogTypeName(LogType type);

struct LogEntry {
    LogType type = LogType::Info;
    std::string message;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogEntry& entry) = 0;
};

// Writes "[warning] text" lines to standard error.
class StderrSink final : public LogSink {
public:
    void Write(const LogEntry& entry) override;
};

// Appends lines to a file; the file is flushed after every entry so a crash keeps the log.
class FileSink final : public LogSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }
    void Write(const LogEntry& entry) override;

private:
    std::FILE* file_ = nullptr;
};

// Keeps entries in memory, for tests and for the automation script's `log` command.
class CaptureSink final : public LogSink {
public:
    void Write(const LogEntry& entry) override;
    [[nodiscard]] std::vector<LogEntry> Entries() const;
    // Entries since the last Take(), removed from the sink.
    std::vector<LogEntry> Take();
    void Clear();
    [[nodiscard]] bool Contains(LogType type, std::string_view text) const;
    [[nodiscard]] std::size_t Count(LogType type, std::string_view text) const;

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

namespace Log {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
// A logged error object: `type_name` is the error's type, `message` its text.
void Exception(std::string_view type_name, std::string_view message);
void Write(LogType type, std::string_view message);

void AddSink(std::shared_ptr<LogSink> sink);
void RemoveSink(const std::shared_ptr<LogSink>& sink);
void ClearSinks();
// Entries below this level reach no sink (default: Info, everything).
void SetMinimumLevel(LogType level);
[[nodiscard]] LogType MinimumLevel();
// Parses "info", "warning", "error", "exception"; false on anything else.
[[nodiscard]] bool ParseLevel(std::string_view text, LogType& level);
}  // namespace Log

}  // namespace engine
