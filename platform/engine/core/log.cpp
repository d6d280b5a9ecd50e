/*
 * Passes log messages to the registered sinks under one process-wide lock. The Info, Warning,
 * Error and Exception helpers all end in Write, which drops entries below the minimum level and
 * hands the rest to the sinks in the order they were added. Sinks run on the logging thread with
 * that lock held, so a slow sink delays other logging threads, and a sink must not call back into
 * Log.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    LogType minimum = LogType::Info;
};

// Constructed on first use, so static initialisers elsewhere can already log.
LogState& State() {
    static LogState state;
    return state;
}

std::string FormatLine(const LogEntry& entry) {
    std::string line = "[";
    line += LogTypeName(entry.type);
    line += "] ";
    line += entry.message;
    line += '\n';
    return line;
}

}  // namespace

std::string_view LogTypeName(LogType type) {
    switch (type) {
        case LogType::Info:
            return "info";
        case LogType::Warning:
            return "warning";
        case LogType::Error:
            return "error";
        case LogType::Exception:
            return "exception";
    }
    return "info";
}

void StderrSink::Write(const LogEntry& entry) {
    const std::string line = FormatLine(entry);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Append mode keeps what the file already holds. If opening fails, file_ is null and Write drops
// its entries silently.
FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileSink::~FileSink() {
    if (file_ != nullptr) std::fclose(file_);
}

void FileSink::Write(const LogEntry& entry) {
    if (file_ == nullptr) return;
    const std::string line = FormatLine(entry);
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed per entry, so lines written before a crash are not lost in the stdio buffer.
    std::fflush(file_);
}

void CaptureSink::Write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> CaptureSink::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<LogEntry> CaptureSink::Take() {
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> taken;
    // Copying and emptying happen under one lock, so an entry written by another thread lands in
    // this result or the next, never in both.
    taken.swap(entries_);
    return taken;
}

void CaptureSink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

bool CaptureSink::Contains(LogType type, std::string_view text) const {
    return Count(type, text) > 0;
}

// Matches a substring of the message; an empty text counts every entry of the type.
std::size_t CaptureSink::Count(LogType type, std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
            return e.type == type && e.message.find(text) != std::string::npos;
        }));
}

namespace Log {

void Write(LogType type, std::string_view message) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Relies on the declared order of the LogType values; an entry equal to the minimum passes.
    if (type < state.minimum) return;
    const LogEntry entry{type, std::string(message)};
    for (const auto& sink : state.sinks) sink->Write(entry);
}

void Info(std::string_view message) { Write(LogType::Info, message); }
void Warning(std::string_view message) { Write(LogType::Warning, message); }
void Error(std::string_view message) { Write(LogType::Error, message); }

// A thrown int caught in OnEnable arrives from LogCaught as "int" and "int thrown (in OnEnable)"
// and is logged as "int: int thrown (in OnEnable)".
void Exception(std::string_view type_name, std::string_view message) {
    std::string text(type_name);
    text += ": ";
    text += message;
    Write(LogType::Exception, text);
}

void AddSink(std::shared_ptr<LogSink> sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.push_back(std::move(sink));
}

void RemoveSink(const std::shared_ptr<LogSink>& sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Drops every equal pointer, so a sink added twice is gone after one call.
    std::erase(state.sinks, sink);
}

void ClearSinks() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.clear();
}

void SetMinimumLevel(LogType level) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.minimum = level;
}

LogType MinimumLevel() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.minimum;
}

// Accepts only the exact lower-case names; on false, `level` keeps its value, so a caller can
// preset a default.
bool ParseLevel(std::string_view text, LogType& level) {
    static constexpr std::pair<std::string_view, LogType> kLevels[] = {
        {"info", LogType::Info},
        {"warning", LogType::Warning},
        {"error", LogType::Error},
        {"exception", LogType::Exception}};
    for (const auto& [name, value] : kLevels) {
        if (name == text) {
            level = value;
            return true;
        }
    }
    return false;
}

}  // namespace Log
}  // namespace engine
