// The recording file: chunks with a checksum, frame records in a compact binary form.
// [bytes]   little-endian numbers, varints, CRC-32
// [writer]  RecordingWriter, WriteRecording
// [reader]  ReadRecording

#include "recording.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace brumo_app {

// ---------------------------------------------------------------------------------------------
// [bytes]

namespace {

// CRC-32 (the polynomial of zip and PNG), four bytes a step: a chunk's checksum is computed as
// the recording runs.
std::uint32_t Crc32(std::uint32_t crc, const char* data, std::size_t size) {
    // Built once, on the first call. t[0] is the usual table for one byte; t[k][i] is the effect
    // of byte i once k zero bytes have followed it, which lets four bytes be looked up
    // independently and combined with XOR.
    static const auto kTables = [] {
        std::array<std::array<std::uint32_t, 256>, 4> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (std::size_t k = 1; k < 4; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
        return t;
    }();
    // The cast through uint8_t keeps a char of 0x80 or above from being sign-extended and spilling
    // ones into the higher bytes.
    const auto byte = [data](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[i]));
    };
    // Inverting on entry and again on exit makes calls chain: Crc32(Crc32(0, a), b) equals the
    // checksum of a followed by b. Chunk and ParseRecording use this to cover the type byte and
    // the payload without joining them.
    crc = ~crc;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        // The first of the four bytes lands in the low bits and has three more bytes behind it, so
        // it takes table 3; the last one takes table 0.
        crc ^= byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24;
        crc = kTables[3][crc & 0xFF] ^ kTables[2][(crc >> 8) & 0xFF] ^
              kTables[1][(crc >> 16) & 0xFF] ^ kTables[0][crc >> 24];
    }
    // The one to three bytes left over go through the plain table one at a time.
    for (; i < size; ++i) crc = kTables[0][(crc ^ byte(i)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Low byte first whatever the machine's own order: 180 becomes B4 00 00 00. Bytes::U32 is the
// inverse.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutF32(std::string& out, float v) { PutU32(out, std::bit_cast<std::uint32_t>(v)); }
// Seven bits a byte, lowest first, with the top bit set on every byte but the last. 300 becomes AC
// 02: its low seven bits are 2C, marked with 80, and 300 >> 7 is 2. Zero still takes one byte.
void PutVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}
// The length counts bytes, not characters, and comes first, so the text may hold any byte
// including zero.
void PutText(std::string& out, const std::string& text) {
    PutVarint(out, text.size());
    out += text;
}

// Reads from a payload; any read past its end marks it bad (and reads zeros).
class Bytes {
public:
    // Keeps a view, so the payload must outlive this object.
    explicit Bytes(std::string_view data) : data_(data) {}
    [[nodiscard]] bool done() const { return pos_ >= data_.size(); }
    [[nodiscard]] bool bad() const { return bad_; }
    std::uint8_t U8() {
        if (pos_ >= data_.size()) return Fail();
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(U8()) << (8 * i);
        return v;
    }
    std::uint64_t U64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(U8()) << (8 * i);
        return v;
    }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }
    // Takes at most ten bytes (shifts 0 to 63); if the tenth still says that more follow, the
    // number is bad. At the end of the data U8 gives 0, which ends the loop normally, so only
    // bad() tells a cut-off number from a real one.
    std::uint64_t Varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = U8();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        return Fail();
    }
    std::string Text() {
        const std::uint64_t n = Varint();
        // Compares with the bytes that remain instead of adding n to pos_, since a huge n could
        // wrap the sum around and pass.
        if (n > data_.size() - std::min(pos_, data_.size())) return Fail(), std::string();
        std::string text(data_.substr(pos_, static_cast<std::size_t>(n)));
        pos_ += static_cast<std::size_t>(n);
        return text;
    }
    // Moving to the end makes done() true and every later read fail as well, so a caller can read
    // a whole record and test bad() once afterwards. The returned 0 serves as the value of the
    // failed read.
    std::uint8_t Fail() {
        bad_ = true;
        pos_ = data_.size();
        return 0;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    bool bad_ = false;
};

// Three seconds of frames at 60 a second: what a crash may lose, against the cost of a write
// (a system call) per chunk, which every frame of a recorded run shares.
// Frame times the recorder rounds to whole microseconds read back as exactly this double.
double FromMicros(std::uint64_t micros) { return static_cast<double>(micros) / 1e6; }

// 180 / 60 = 3 seconds. This is the upper limit for a chunk: a web response or Finish flushes
// sooner.
constexpr int kFramesPerChunk = 180;

// Headers become an array of [name, value] pairs, not an object, which keeps their order and
// repeated names. The keys must match those ReadWeb looks up.
nlohmann::json WebJson(const RecordedWebResponse& w) {
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : w.response.headers) headers.push_back({name, value});
    return {{"method", w.method},          {"url", w.url},
            {"result", w.response.result}, {"code", w.response.response_code},
            {"body", w.response.body},     {"error", w.response.error},
            {"headers", headers},          {"bytes", w.response.downloaded_bytes}};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [writer]

bool RecordingWriter::Open(const std::string& path, const nlohmann::json& header,
                           std::string& error) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) {
        error = "cannot write the recording " + path;
        return false;
    }
    out_.write(kRecordingMagic, sizeof kRecordingMagic);
    out_.put(static_cast<char>(kRecordingFormat));
    // The eight magic bytes and the format byte; Chunk adds its own bytes from here on.
    written_ = sizeof kRecordingMagic + 1;
    Chunk('H', header.dump());
    // Puts the header out at once, so a run that stops before its first frame chunk still leaves a
    // readable file.
    out_.flush();
    return static_cast<bool>(out_);
}

// Adds nine bytes around the payload: type, four of length, four of checksum. The length itself is
// not in the checksum, but a wrong length makes the reader take other bytes for payload and
// checksum.
void RecordingWriter::Chunk(char type, const std::string& payload) {
    std::string head(1, type);
    PutU32(head, static_cast<std::uint32_t>(payload.size()));
    std::uint32_t crc = Crc32(0, &type, 1);
    crc = Crc32(crc, payload.data(), payload.size());
    std::string tail;
    PutU32(tail, crc);
    out_.write(head.data(), static_cast<std::streamsize>(head.size()));
    out_.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    out_.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    written_ += head.size() + payload.size() + tail.size();
}

void RecordingWriter::Event(const RecordedEvent& e) {
    // The enum values are the record tags themselves, so changing one changes the file format.
    // ReadFrames casts the tag straight back to the kind.
    frames_ += static_cast<char>(e.kind);
    switch (e.kind) {
        case RecordedEvent::Kind::App:
        case RecordedEvent::Kind::Orientation:
            frames_ += static_cast<char>(e.a);
            break;
        case RecordedEvent::Kind::Screen:
            PutVarint(frames_, static_cast<std::uint64_t>(e.a));
            PutVarint(frames_, static_cast<std::uint64_t>(e.b));
            break;
        case RecordedEvent::Kind::SafeArea:
            for (const float v : e.area) PutF32(frames_, v);
            break;
        case RecordedEvent::Kind::Command:
            PutText(frames_, e.text);
            break;
        case RecordedEvent::Kind::Layout:
            break;
    }
}

// Writes a record even for an empty list: tag and a zero count, which reads back the same as no
// record.
void RecordingWriter::Foreign(const std::vector<engine::JournalForeignCall>& calls) {
    frames_ += '\x14';
    PutVarint(frames_, calls.size());
    for (const engine::JournalForeignCall& c : calls) {
        PutVarint(frames_, c.place);
        frames_ += static_cast<char>(c.origin);
    }
}

// Events keep their order, as a key down and up within one frame depend on it. Typed text follows
// as one record, and an input with neither adds no bytes.
void RecordingWriter::Input(const engine::JournalInput& input) {
    for (const auto& e : input.events) {
        switch (e.kind) {
            case engine::JournalInput::Kind::KeyDown:
            case engine::JournalInput::Kind::KeyUp:
                frames_ += e.kind == engine::JournalInput::Kind::KeyDown ? '\x10' : '\x11';
                PutVarint(frames_, static_cast<std::uint64_t>(e.key));
                break;
            case engine::JournalInput::Kind::Tap:
                frames_ += '\x12';
                PutF32(frames_, e.point.x);
                PutF32(frames_, e.point.y);
                break;
        }
    }
    if (!input.typed.empty()) {
        frames_ += '\x13';
        PutText(frames_, input.typed);
    }
}

void RecordingWriter::Frame(double seconds, std::uint32_t digest) {
    // One append a frame: this runs every frame of a recorded run.
    char record[14];
    std::size_t n = 0;
    const double micros = std::round(seconds * 1e6);
    // Exact equality, since the reader reuses the previous double unchanged. last_seconds_ starts
    // at -1, which no valid frame time equals, so the first frame spells its time out. With a
    // fixed 1/60 the rounded 0.016667 differs from the true value, so the first frame stores the
    // raw double in 13 bytes and each following frame needs only 5.
    if (seconds == last_seconds_) {
        record[n++] = '\x01';
    } else if (micros >= 0 && micros < 1e12 &&
               FromMicros(static_cast<std::uint64_t>(micros)) == seconds) {
        // A real clock's frame times, rounded to the microsecond as they are taken: a varint.
        record[n++] = '\x03';
        for (auto v = static_cast<std::uint64_t>(micros);; v >>= 7) {
            record[n++] = static_cast<char>(v >= 0x80 ? (v & 0x7F) | 0x80 : v);
            if (v < 0x80) break;
        }
        last_seconds_ = seconds;
    } else {
        record[n++] = '\x02';
        // The raw bits, low byte first, bring back exactly the same double; replay depends on
        // that.
        const auto bits = std::bit_cast<std::uint64_t>(seconds);
        for (int i = 0; i < 8; ++i) record[n++] = static_cast<char>((bits >> (8 * i)) & 0xFF);
        last_seconds_ = seconds;
    }
    // The digest closes the record in all three forms, and the record closes the frame: events or
    // input added after it belong to the next one.
    for (int i = 0; i < 4; ++i) record[n++] = static_cast<char>((digest >> (8 * i)) & 0xFF);
    frames_.append(record, n);
    if (++buffered_frames_ >= kFramesPerChunk) FlushFrames();
}

// May run in the middle of a frame, when a web response arrives. The frame's records are then
// split over two 'F' chunks, and ReadFrames joins them again through its `open` argument. With
// nothing buffered no empty chunk is written.
void RecordingWriter::FlushFrames() {
    if (frames_.empty() || !out_.is_open()) return;
    Chunk('F', frames_);
    frames_.clear();
    buffered_frames_ = 0;
    out_.flush();
}

void RecordingWriter::Web(const RecordedWebResponse& response) {
    if (!out_.is_open()) return;
    // The frames before it go first, so a cut-off file holds whole frames.
    FlushFrames();
    Chunk('W', WebJson(response).dump());
}

// Returns false when the file is not open, so also on a second call. Events noted since the last
// frame go out with this flush without a frame record behind them; the reader returns them as
// Recording::after.
bool RecordingWriter::Finish(const std::optional<nlohmann::json>& end) {
    if (!out_.is_open()) return false;
    FlushFrames();
    if (end) Chunk('E', end->dump());
    out_.flush();
    const bool ok = static_cast<bool>(out_);
    out_.close();
    return ok;
}

// Replays the recording through a RecordingWriter, so the two ways of writing share one format.
// Chunks may be grouped differently from the live run, because all web responses go first; the
// reader gathers them in their own list, so only their order among themselves counts.
bool WriteRecording(const std::string& path, const Recording& recording, std::string& error) {
    RecordingWriter writer;
    if (!writer.Open(path, recording.header, error)) return false;
    for (const RecordedWebResponse& w : recording.web) writer.Web(w);
    for (const RecordedFrame& f : recording.frames) {
        for (const RecordedEvent& e : f.before) writer.Event(e);
        if (!f.foreign.empty()) writer.Foreign(f.foreign);
        writer.Input(f.input);
        writer.Frame(f.seconds, f.digest);
    }
    for (const RecordedEvent& e : recording.after) writer.Event(e);
    if (!writer.Finish(recording.end)) {
        error = "cannot write the recording " + path;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [reader]

namespace {

// Reads one 'F' payload into `r`, continuing the frame that the previous chunk left open.
bool ReadFrames(std::string_view payload, Recording& r, RecordedFrame& open, double& seconds) {
    Bytes in(payload);
    while (!in.done()) {
        const std::uint8_t tag = in.U8();
        switch (tag) {
            case 0x01:
            case 0x02:
            case 0x03:
                if (tag == 0x02) seconds = in.F64();
                if (tag == 0x03) seconds = FromMicros(in.Varint());
                // A first frame must give its time; an hour a frame is more than any clock gives.
                if (!(seconds >= 0 && seconds <= 3600)) return false;
                open.seconds = seconds;
                open.digest = in.U32();
                r.frames.push_back(std::move(open));
                // A moved-from frame has unspecified contents; the next one must start empty.
                open = RecordedFrame{};
                break;
            case 0x10:
            case 0x11: {
                const auto key = in.Varint();
                // Checked while still 64 bits wide, before the cast to int could cut a large value
                // down to a plausible one.
                if (key > 1000) return false;
                open.input.events.push_back({tag == 0x10 ? engine::JournalInput::Kind::KeyDown
                                                         : engine::JournalInput::Kind::KeyUp,
                                             static_cast<int>(key),
                                             {}});
                break;
            }
            case 0x12: {
                const float x = in.F32();
                const float y = in.F32();
                if (!std::isfinite(x) || !std::isfinite(y)) return false;
                open.input.events.push_back({engine::JournalInput::Kind::Tap, 0, {x, y}});
                break;
            }
            case 0x13:
                // Appends, so several text records in one frame join in order.
                open.input.typed += in.Text();
                break;
            case 0x14: {
                const auto n = in.Varint();
                // A call takes at least two bytes, so a count above the payload size cannot be
                // true. The test also bounds the loop, which would otherwise run on reading zeros
                // after the data ends.
                if (n > payload.size()) return false;
                for (std::uint64_t i = 0; i < n; ++i) {
                    const std::uint64_t place = in.Varint();
                    const std::uint8_t origin = in.U8();
                    if (place > 0xFFFFFFFFu) return false;
                    open.foreign.push_back({static_cast<std::uint32_t>(place), origin});
                }
                break;
            }
            case 0x20:
            case 0x23: {
                RecordedEvent e;
                e.kind = static_cast<RecordedEvent::Kind>(tag);
                e.a = in.U8();
                // Application codes run from 0 to 3: event * 2 plus its flag, as
                // RunRecorder::ApplicationEvent makes them.
                if (e.a > (tag == 0x20 ? 3 : 4)) return false;  // app events; orientations
                open.before.push_back(e);
                break;
            }
            case 0x21: {
                RecordedEvent e;
                e.kind = RecordedEvent::Kind::Screen;
                const auto w = in.Varint();
                const auto h = in.Varint();
                // Both sides must be from 1 to 65536, which also makes the casts to int exact.
                if (w < 1 || h < 1 || w > (1u << 16) || h > (1u << 16)) return false;
                e.a = static_cast<int>(w);
                e.b = static_cast<int>(h);
                open.before.push_back(e);
                break;
            }
            case 0x22: {
                RecordedEvent e;
                e.kind = RecordedEvent::Kind::SafeArea;
                for (float& v : e.area) {
                    v = in.F32();
                    if (!std::isfinite(v)) return false;
                }
                open.before.push_back(e);
                break;
            }
            case 0x30: {
                RecordedEvent e;
                e.kind = RecordedEvent::Kind::Command;
                e.text = in.Text();
                open.before.push_back(std::move(e));
                break;
            }
            case 0x31:
                open.before.push_back({RecordedEvent::Kind::Layout, 0, 0, {}, {}});
                break;
            default:
                // Records carry no length of their own, so an unknown tag cannot be skipped: where
                // the next record starts is not known.
                return false;
        }
        // Tested after each record: one that ran past the end was filled with zeros and may
        // already be in `open` or `r`, but false makes the caller discard both.
        if (in.bad()) return false;
    }
    return true;
}

// The parser recurses per level: a hostile file must not run it out of stack.
bool ShallowJson(std::string_view text) {
    constexpr int kMaxDepth = 32;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// A missing key or a wrong type makes the library throw, and the catch turns that into nullopt.
std::optional<RecordedWebResponse> ReadWeb(const nlohmann::json& j) {
    try {
        RecordedWebResponse w;
        w.method = j.at("method").get<std::string>();
        w.url = j.at("url").get<std::string>();
        // Tested beforehand because get() converts between number types: 200.7 would quietly
        // become 200.
        if (!j.at("result").is_number_integer() || !j.at("code").is_number_integer() ||
            !j.at("bytes").is_number_unsigned()) {
            return std::nullopt;
        }
        const auto result = j["result"].get<std::int64_t>();
        const auto code = j["code"].get<std::int64_t>();
        // Range-checked as 64-bit values, before the casts to int and long could shorten them.
        if (result < 0 || result > 100 || code < 0 || code > 999) return std::nullopt;
        w.response.result = static_cast<int>(result);
        w.response.response_code = static_cast<long>(code);
        w.response.body = j.at("body").get<std::string>();
        w.response.error = j.at("error").get<std::string>();
        for (const auto& h : j.at("headers")) {
            w.response.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
        }
        w.response.downloaded_bytes = j.at("bytes").get<std::uint64_t>();
        return w;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Recording> ReadRecording(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the recording " + path;
        return std::nullopt;
    }
    // Binary mode and stream-buffer iterators keep every byte, including line ends and blanks. The
    // whole file is held in memory, so ParseRecording can check each length against what is really
    // there.
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseRecording(data, path, error);
}

std::optional<Recording> ParseRecording(std::string_view data, const std::string& path,
                                        std::string& error) {
    // Tests the size first, so that memcmp and the format byte stay inside the data.
    if (data.size() < sizeof kRecordingMagic + 1 ||
        std::memcmp(data.data(), kRecordingMagic, sizeof kRecordingMagic) != 0) {
        error = path + " is not a Brumo recording";
        return std::nullopt;
    }
    const auto format = static_cast<std::uint8_t>(data[sizeof kRecordingMagic]);
    if (format != kRecordingFormat) {
        error = path + " is a recording of format " + std::to_string(format) +
                "; this program reads format " + std::to_string(kRecordingFormat);
        return std::nullopt;
    }
    Recording r;
    bool has_header = false;
    RecordedFrame open;
    double seconds = -1;
    std::size_t pos = sizeof kRecordingMagic + 1;
    // `pos` moves on only after a chunk has been accepted, so a message raised inside the loop
    // names the first byte of the chunk at fault.
    const auto damaged = [&](const std::string& what) {
        error = path + " is damaged at byte " + std::to_string(pos) + ": " + what;
        return std::nullopt;
    };
    while (pos < data.size()) {
        if (r.end) return damaged("data after the end of the recording");
        // Nine bytes is an empty chunk: 1 type + 4 length + 4 checksum. Passing this test also
        // keeps the subtraction for the length check below from wrapping around.
        if (data.size() - pos < 9) return damaged("a chunk is cut off");
        const char type = data[pos];
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[pos + 1 + i]))
                      << (8 * i);
        }
        if (length > data.size() - pos - 9) return damaged("a chunk is cut off");
        const std::string_view payload(data.data() + pos + 5, length);
        std::uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) {
            stored |=
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[pos + 5 + length + i]))
                << (8 * i);
        }
        // Comes before the payload is interpreted, so accidental damage is reported as such and
        // not as odd frames or JSON.
        if (Crc32(Crc32(0, &type, 1), payload.data(), payload.size()) != stored) {
            return damaged("checksum mismatch");
        }
        if (!has_header && type != 'H') return damaged("the header is missing");
        nlohmann::json json;
        if (type == 'H' || type == 'W' || type == 'E') {
            if (!ShallowJson(payload)) return damaged("JSON nested too deep");
            // With exceptions switched off, a syntax error gives a discarded value, which the next
            // line tests.
            json = nlohmann::json::parse(payload, nullptr, false);
            if (json.is_discarded() || !json.is_object()) return damaged("unreadable JSON");
        }
        switch (type) {
            case 'H':
                if (has_header) return damaged("a second header");
                has_header = true;
                r.header = std::move(json);
                break;
            case 'F':
                if (!ReadFrames(payload, r, open, seconds)) return damaged("unreadable frames");
                break;
            case 'W':
                if (auto w = ReadWeb(json)) {
                    r.web.push_back(std::move(*w));
                } else {
                    return damaged("unreadable web response");
                }
                break;
            case 'E':
                r.end = std::move(json);
                break;
            default:
                return damaged(std::string("unknown chunk type ") +
                               std::to_string(static_cast<std::uint8_t>(type)));
        }
        pos += 9 + length;
    }
    if (!has_header) return damaged("the header is missing");
    // Input or calls with no frame record behind them mean that a frame was cut short. Leftover
    // `before` events are legitimate and become `after` below.
    if (!open.foreign.empty() || !open.input.events.empty() || !open.input.typed.empty()) {
        return damaged("input after the last frame");
    }
    // A recording without an end chunk is accepted as a cut-off run. With one, its count must
    // match: an end saying 600 over 599 frames means that a whole chunk is gone, which the
    // checksums of the others cannot show.
    if (r.end) {
        const auto frames = r.end->find("frames");
        if (frames == r.end->end() || !frames->is_number_unsigned() ||
            frames->get<std::uint64_t>() != r.frames.size()) {
            return damaged("its end does not count the " + std::to_string(r.frames.size()) +
                           " frames it holds");
        }
    }
    r.after = std::move(open.before);
    return r;
}

}  // namespace brumo_app
