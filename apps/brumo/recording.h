#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/run_journal.h"

namespace brumo_app {

// A recorded play-through, as `brumo run --record FILE` writes it and `--replay FILE` reads it.
//
// File: the 8 bytes "BRUMOREC", a format byte (kRecordingFormat), then chunks. A chunk is a
// type byte, a 4-byte little-endian payload length, the payload and a CRC-32 of type and
// payload, so a damaged byte anywhere is found and a crash loses at most the last chunk.
//   'H' header, JSON: program, version, build, seed, frame time, wall clock, screen, the starting
//       preference store and the simulated store's state. Once, first.
//   'F' frames, binary: the records of about three seconds of frames (below).
//   'W' web response, JSON: method, url and the answer a transfer gave.
//   'E' end, JSON: frame count and the final state's digest. Last; absent when the run was cut.
// Frame records (varint = unsigned LEB128; f32/f64/u32 little-endian): what happened between
// two frames first, then what the frame took in, then the frame itself, which ends its records:
//   0x01 frame, same frame time as the previous one: u32 digest
//   0x02 frame with a frame time of its own: f64 seconds, u32 digest
//   0x03 frame with a frame time in whole microseconds: varint, u32 digest
//   0x10 key down: varint key   0x11 key up: varint key   0x12 tap: f32 x, f32 y
//   0x13 typed text: varint length, UTF-8
//   0x14 calls from other threads in this frame's main-thread drain: varint count, then per call
//        varint place (in run order) and origin byte
//   0x20 application event: byte (0 resume, 1 pause, 2 unfocus, 3 focus)
//   0x21 screen size: varint width, varint height   0x22 safe area: 4 x f32
//   0x23 orientation: byte   0x30 automation command: varint length, text   0x31 layout pass
// Records after the last frame happened after it, before the end.
inline constexpr char kRecordingMagic[8] = {'B', 'R', 'U', 'M', 'O', 'R', 'E', 'C'};
inline constexpr std::uint8_t kRecordingFormat = 1;

// Something that happened between two frames.
struct RecordedEvent {
    enum class Kind : std::uint8_t {
        App = 0x20,
        Screen = 0x21,
        SafeArea = 0x22,
        Orientation = 0x23,
        Command = 0x30,
        Layout = 0x31,
    };
    Kind kind = Kind::Command;
    int a = 0, b = 0;    // app event code / orientation; screen width, height
    float area[4] = {};  // safe area
    std::string text;    // command line
};

struct RecordedFrame {
    std::vector<RecordedEvent> before;
    double seconds = 0;
    std::vector<engine::JournalForeignCall> foreign;
    engine::JournalInput input;
    std::uint32_t digest = 0;
};

struct RecordedWebResponse {
    std::string method, url;
    engine::JournalWebResponse response;
};

struct Recording {
    nlohmann::json header;  // see above
    std::vector<RecordedFrame> frames;
    std::vector<RecordedEvent> after;  // between the last frame and the end
    std::vector<RecordedWebResponse> web;
    std::optional<nlohmann::json> end;  // nullopt for a cut-off recording
};

// Reads a whole recording; nullopt with the reason in `error` for a file that cannot be read,
// is no recording ("... is not a Brumo recording"), has another format or is damaged.
[[nodiscard]] std::optional<Recording> ReadRecording(const std::string& path, std::string& error);
// The same from the file's bytes; `name` begins the messages.
[[nodiscard]] std::optional<Recording> ParseRecording(std::string_view data,
                                                      const std::string& name, std::string& error);

// Writes a recording as it happens: the header at once, frames in chunks, the end on Finish.
// Main thread only.
class RecordingWriter {
public:
    // False, with the reason, when the file cannot be created.
    bool Open(const std::string& path, const nlohmann::json& header, std::string& error);
    // Records of the current frame (or of what happens before the next one).
    void Event(const RecordedEvent& event);
    void Foreign(const std::vector<engine::JournalForeignCall>& calls);
    void Input(const engine::JournalInput& input);
    // Ends the current frame; chunks go to the file every three seconds of play or so.
    void Frame(double seconds, std::uint32_t digest);
    void Web(const RecordedWebResponse& response);
    // Writes what is buffered and the end chunk (none for nullopt: a cut-off run), and closes
    // the file. False when a write failed.
    bool Finish(const std::optional<nlohmann::json>& end);
    [[nodiscard]] bool open() const { return out_.is_open(); }
    [[nodiscard]] std::uint64_t bytesWritten() const { return written_; }

private:
    void Chunk(char type, const std::string& payload);
    void FlushFrames();

    std::ofstream out_;
    std::string frames_;
    int buffered_frames_ = 0;
    double last_seconds_ = -1;
    std::uint64_t written_ = 0;
};

// Writes a whole recording at once (tools and tests that change one); false with the reason.
bool WriteRecording(const std::string& path, const Recording& recording, std::string& error);

}  // namespace brumo_app
