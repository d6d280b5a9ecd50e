// Recording and replaying a run.
// [digest]    hashes of the object tree and the preference store
// [start]     the state a recording starts from
// [recorder]  RunRecorder
// [replayer]  RunReplayer

#include "replay.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/wall_clock.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"

#ifndef BRUMO_PROGRAM_VERSION
// Used when the build does not define the macro; StartingState puts the result in the header as
// "version".
#define BRUMO_PROGRAM_VERSION "0.0.0"
#endif

namespace brumo_app {

std::string_view ProgramVersion() { return BRUMO_PROGRAM_VERSION; }

// ---------------------------------------------------------------------------------------------
// [digest]

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// FNV-1a: XOR the byte in, then multiply. Taking `h` as an argument lets a hash continue over
// several pieces, as PrefChange does with key and value.
std::uint64_t Fnv(std::uint64_t h, std::string_view bytes) {
    for (const char c : bytes) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Folds `value` into `h` so that order matters and one flipped bit changes everything after.
std::uint64_t Mix(std::uint64_t h, std::uint64_t value) {
    std::uint64_t z = h ^ (value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The bit pattern, not the value: 0.0 and -0.0 differ. It fills only the low 32 bits, so two
// floats fit in one word.
std::uint64_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// One cheap step of the tree hash: a multiply and a shift, so the walk costs a few nanoseconds
// an object and can run every frame.
std::uint64_t Step(std::uint64_t h, std::uint64_t value) {
    h = (h ^ value) * 0x9e3779b97f4a7c15ull;
    // A multiply carries changes only upwards; the shift brings the high half back down, so the
    // low bits depend on the whole word.
    return h ^ (h >> 32);
}

// A name by its length and its first and last eight bytes (names differ at their ends: "Enemy",
// "Enemy (1)", "Level_12").
std::uint64_t NameWord(const std::string& name) {
    std::uint64_t head = 0, tail = 0;
    const std::size_t n = name.size();
    std::memcpy(&head, name.data(), std::min<std::size_t>(n, 8));
    // At 10 characters the tail is the last two; from 16 on it is the last eight. Names up to 16
    // characters are thus covered completely, while in longer ones the middle counts only through
    // the length.
    if (n > 8)
        std::memcpy(&tail, name.data() + n - std::min<std::size_t>(n - 8, 8),
                    std::min<std::size_t>(n - 8, 8));
    // The rotation keeps equal head and tail from cancelling out in the XOR; the length goes into
    // the top byte.
    return head ^ (tail << 29 | tail >> 35) ^ (static_cast<std::uint64_t>(n) << 56);
}

// Walks depth first, parent before children, in sibling order, so moving an object changes the
// hash. Name, active flag, component and child counts, local position and anchored position go in;
// rotation, scale and component contents do not.
void HashObject(const engine::GameObject& go, std::uint64_t& h, std::size_t& count) {
    ++count;
    const engine::Transform& t = go.transform();
    const engine::Vector3 p = t.localPosition;
    h = Step(h, NameWord(go.name()));
    // Bit 0 is the active flag, the component count starts at bit 1 and the child count at bit 32:
    // an active object with 3 components and 2 children gives 0x200000007. The child count also
    // separates a child from a following sibling.
    h = Step(h, (go.activeSelf() ? 1u : 0u) | (go.components().size() << 1) |
                    (static_cast<std::uint64_t>(t.childCount()) << 32));
    h = Step(h, Bits(p.x) | (Bits(p.y) << 32));
    h = Step(h, Bits(p.z));
    if (const engine::RectTransform* rect = go.rectTransform()) {
        h = Step(h, Bits(rect->anchoredPosition.x) | (Bits(rect->anchoredPosition.y) << 32));
    }
    for (int i = 0; i < t.childCount(); ++i) HashObject(t.GetChild(i)->gameObject(), h, count);
}

// The leading letter keeps types apart: int 1 is "i1" and string "1" is "s1". Floats go by their
// bits, so 1.0f is "f1065353216" and no decimal rounding can hide a difference.
std::string PrefText(const engine::PrefValue& v) {
    if (const int* i = std::get_if<int>(&v)) return "i" + std::to_string(*i);
    if (const float* f = std::get_if<float>(&v)) {
        return "f" + std::to_string(std::bit_cast<std::uint32_t>(*f));
    }
    return "s" + std::get<std::string>(v);
}

std::uint64_t PrefChange(std::uint64_t h, std::string_view key, std::string_view value,
                         bool deleted) {
    // The deleted flag flips the lowest bit, so removing a key never hashes like storing the same
    // text under it.
    return Mix(h, Fnv(Fnv(kFnvOffset, key), value) ^ (deleted ? 1u : 0u));
}

std::string Hex(std::uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Accepts just what Hex prints: a string of exactly 16 lower-case digits. A missing field arrives
// as null and gives nullopt.
std::optional<std::uint64_t> FromHex(const nlohmann::json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string& text = j.get_ref<const std::string&>();
    if (text.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return v;
}

// The frame hook reaches the session of the moment.
RunRecorder* g_recorder = nullptr;
// The hook is a plain function and cannot carry an object. RunRecorder::Open and the RunReplayer
// constructor set these pointers, Finish and the destructors clear them, and the hook skips a null
// one.
RunReplayer* g_replayer = nullptr;

// One frame's digest: the running hash with the frame's preference changes, and the tree on
// every kTreeDigestFrames-th frame and when the active scene changed. True when the tree was in.
bool FoldFrame(std::uint64_t& running, std::uint64_t& prefs_changes, std::int64_t frame,
               const engine::Scene*& scene) {
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    // The pointer serves only to notice a switch of scene; `scene` must be updated on every call,
    // not only when the tree is hashed.
    const bool tree = frame % kTreeDigestFrames == 0 || active != scene;
    scene = active;
    running = Mix(running, prefs_changes ^ engine::Random::Fingerprint());
    if (tree) running = Mix(running, TreeHash());
    prefs_changes = 0;
    return tree;
}

void EndOfFrameHook() {
    if (g_recorder != nullptr) g_recorder->EndFrame();
    if (g_replayer != nullptr) g_replayer->EndFrame();
}

}  // namespace

std::uint64_t TreeHash(std::size_t* objects) {
    std::uint64_t h = kFnvOffset;
    std::size_t count = 0;
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    // No active scene counts the same as one with an empty name.
    h = Mix(h, Fnv(kFnvOffset, active != nullptr ? active->name() : std::string()));
    // Kept between frames: the walk allocates nothing once it has grown.
    static std::vector<engine::GameObject*> roots;
    engine::AllRootObjects(roots);
    for (const engine::GameObject* root : roots) HashObject(*root, h, count);
    if (objects != nullptr) *objects = count;
    return h;
}

// Covers the whole preference store, unlike the frame digests, which fold in only the changes. The
// entries are chained, so the result depends on the order in which Prefs::All gives them.
StateDigest DigestState() {
    StateDigest d;
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    d.scene = active != nullptr ? active->name() : std::string();
    d.tree = TreeHash(&d.objects);
    std::uint64_t h = kFnvOffset;
    const auto all = engine::Prefs::All();
    for (const auto& [key, value] : all) h = PrefChange(h, key, PrefText(value), false);
    d.prefs = h;
    d.keys = all.size();
    d.combined = Mix(Mix(Fnv(kFnvOffset, d.scene), d.tree), d.prefs);
    return d;
}

nlohmann::json StateDigest::ToJson() const {
    return {{"scene", scene},      {"tree", Hex(tree)}, {"objects", objects},
            {"prefs", Hex(prefs)}, {"keys", keys},      {"digest", Hex(combined)}};
}

std::optional<StateDigest> StateDigest::FromJson(const nlohmann::json& j) {
    // is_object must come first, because value() throws on anything else. The remaining fields
    // default to null when missing, which the checks below refuse.
    if (!j.is_object() || !j.contains("scene") || !j["scene"].is_string()) return std::nullopt;
    const auto tree = FromHex(j.value("tree", nlohmann::json()));
    const auto prefs = FromHex(j.value("prefs", nlohmann::json()));
    const auto combined = FromHex(j.value("digest", nlohmann::json()));
    if (!tree || !prefs || !combined ||
        !j.value("objects", nlohmann::json()).is_number_unsigned() ||
        !j.value("keys", nlohmann::json()).is_number_unsigned()) {
        return std::nullopt;
    }
    StateDigest d;
    d.scene = j["scene"].get<std::string>();
    d.tree = *tree;
    d.objects = j["objects"].get<std::size_t>();
    d.prefs = *prefs;
    d.keys = j["keys"].get<std::size_t>();
    // Taken as stored, not computed again from the other fields.
    d.combined = *combined;
    return d;
}

std::string StateDigest::Text() const {
    return "final scene " + scene + "\nfinal tree " + Hex(tree) + " (" + std::to_string(objects) +
           " objects)\nfinal prefs " + Hex(prefs) + " (" + std::to_string(keys) +
           " keys)\nfinal digest " + Hex(combined);
}

// ---------------------------------------------------------------------------------------------
// [start]

nlohmann::json StartingState(std::string_view program, std::string_view build, double frame_seconds,
                             std::uint32_t seed, const std::string& store_state_file) {
    // Each entry is [key, type, value]. The type is spelled out because a JSON number alone does
    // not say whether it was stored as an int or a float.
    nlohmann::json prefs = nlohmann::json::array();
    for (const auto& [key, value] : engine::Prefs::All()) {
        if (const int* i = std::get_if<int>(&value)) {
            prefs.push_back({key, "int", *i});
        } else if (const float* f = std::get_if<float>(&value)) {
            prefs.push_back({key, "float", *f});
        } else {
            prefs.push_back({key, "string", std::get<std::string>(value)});
        }
    }
    // Stays null when the file cannot be opened, which is distinct from the empty string that an
    // empty file gives.
    nlohmann::json store_state = nullptr;
    if (std::ifstream in(store_state_file, std::ios::binary); in) {
        store_state =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const engine::Rect area = engine::Screen::safeArea();
    const auto clock_us =
        std::chrono::floor<std::chrono::microseconds>(engine::WallClock::now().time_since_epoch())
            .count();
    return {{"program", program},
            {"version", ProgramVersion()},
            {"build", build},
            {"seed", seed},
            {"frame_seconds", frame_seconds},
            {"wall_clock_us", clock_us},
            {"screen", {engine::Screen::width(), engine::Screen::height()}},
            {"safe_area", {area.x, area.y, area.width, area.height}},
            {"orientation", static_cast<int>(engine::Screen::orientation())},
            {"development", engine::Application::isDevelopmentBuild()},
            {"device_id", engine::SystemInfo::deviceUniqueIdentifier()},
            {"prefs", prefs},
            {"store_state", store_state}};
}

// ---------------------------------------------------------------------------------------------
// [recorder]

RunRecorder::RunRecorder() {
    // Registers the hook only; it does nothing for this recorder until Open sets g_recorder.
    engine::World::RegisterSystem(engine::FramePhase::EndOfFrame, &EndOfFrameHook);
}

// Unhooks itself only if it is still the current one, so a later session is left alone. The end
// chunk is not written here; that takes a call to Finish.
RunRecorder::~RunRecorder() {
    if (g_recorder == this) g_recorder = nullptr;
    if (engine::RunJournal::installed() == this) engine::RunJournal::Install(nullptr);
}

bool RunRecorder::Open(const std::string& path, const nlohmann::json& header, std::string& error) {
    if (!writer_.Open(path, header, error)) return false;
    // The screen the header holds is where the first frame starts.
    width_ = engine::Screen::width();
    height_ = engine::Screen::height();
    orientation_ = static_cast<int>(engine::Screen::orientation());
    const engine::Rect area = engine::Screen::safeArea();
    const float now[4] = {area.x, area.y, area.width, area.height};
    std::copy(std::begin(now), std::end(now), std::begin(safe_area_));
    // Done last: once installed, the journal and the hook may call in, and the writer has to be
    // open by then.
    g_recorder = this;
    engine::RunJournal::Install(this);
    return true;
}

void RunRecorder::Command(std::string_view line) {
    writer_.Event({RecordedEvent::Kind::Command, 0, 0, {}, std::string(line)});
}

void RunRecorder::Layout() { writer_.Event({RecordedEvent::Kind::Layout, 0, 0, {}, {}}); }

// Screen changes are noted as the frame that first sees them starts.
void RunRecorder::NoteScreen() {
    if (engine::Screen::width() != width_ || engine::Screen::height() != height_) [[unlikely]] {
        width_ = engine::Screen::width();
        height_ = engine::Screen::height();
        writer_.Event({RecordedEvent::Kind::Screen, width_, height_, {}, {}});
    }
    const engine::Rect a = engine::Screen::safeArea();
    const float now[4] = {a.x, a.y, a.width, a.height};
    if (!std::equal(std::begin(now), std::end(now), std::begin(safe_area_))) {
        std::copy(std::begin(now), std::end(now), std::begin(safe_area_));
        RecordedEvent e{RecordedEvent::Kind::SafeArea, 0, 0, {}, {}};
        std::copy(std::begin(now), std::end(now), std::begin(e.area));
        writer_.Event(e);
    }
    if (static_cast<int>(engine::Screen::orientation()) != orientation_) {
        orientation_ = static_cast<int>(engine::Screen::orientation());
        writer_.Event({RecordedEvent::Kind::Orientation, orientation_, 0, {}, {}});
    }
}

double RunRecorder::FrameSeconds(double live) {
    NoteScreen();
    // A measured 0.0166712345 becomes 16671 microseconds, then 0.016671, which
    // RecordingWriter::Frame can store as a varint and read back exactly. The rounding must
    // precede Advance and the return, so that clock, game and file all get the same number.
    if (real_clock_ && live > 0 && live < 1e6) {
        live = static_cast<double>(std::llround(live * 1e6)) / 1e6;
    }
    seconds_ = live;
    engine::WallClock::Advance(live);
    return live;
}

void RunRecorder::FrameInput(engine::JournalInput& input) {
    if (!input.events.empty() || !input.typed.empty()) writer_.Input(input);
}

bool RunRecorder::ApplicationEvent(int event, bool value) {
    // Quitting ends every run the same way: the replay quits by itself.
    if (event == 2) return true;
    // Event 0 gives codes 0 and 1, event 1 gives 2 and 3, with the odd code for true. ReadFrames
    // refuses anything above 3.
    writer_.Event({RecordedEvent::Kind::App, event * 2 + (value ? 1 : 0), 0, {}, {}});
    return true;
}

void RunRecorder::Drained(const std::vector<engine::JournalForeignCall>& foreign) {
    writer_.Foreign(foreign);
}

void RunRecorder::PrefChanged(std::string_view key, std::string_view value_text, bool deleted) {
    // Gathers the changes of one frame in the order they happen; FoldFrame takes the sum in and
    // resets it.
    prefs_changes_ = PrefChange(prefs_changes_, key, value_text, deleted);
}

void RunRecorder::WebResponse(std::string_view method, std::string_view url,
                              const engine::JournalWebResponse& response) {
    writer_.Web({std::string(method), std::string(url), response});
}

void RunRecorder::EndFrame() {
    // Counted before folding, so the first frame is number 1, the same numbering
    // RunReplayer::EndFrame uses. Otherwise the tree would be hashed on different frames.
    ++frames_;
    (void)FoldFrame(running_, prefs_changes_, frames_, scene_);
    // Only the low 32 bits go to the file; the running hash itself keeps all 64.
    writer_.Frame(seconds_, static_cast<std::uint32_t>(running_));
}

bool RunRecorder::Finish(const StateDigest& final_state) {
    // Detaches first, so nothing is journaled behind the end chunk. The frame count written there
    // must equal the number of frame records, as ParseRecording compares the two.
    if (engine::RunJournal::installed() == this) engine::RunJournal::Install(nullptr);
    g_recorder = nullptr;
    return writer_.Finish(nlohmann::json{{"frames", frames_}, {"final", final_state.ToJson()}});
}

// ---------------------------------------------------------------------------------------------
// [replayer]

RunReplayer::RunReplayer(const Recording& recording)
    : recording_(recording), web_used_(recording.web.size(), false) {
    engine::World::RegisterSystem(engine::FramePhase::EndOfFrame, &EndOfFrameHook);
    g_replayer = this;
    engine::RunJournal::Install(this);
}

RunReplayer::~RunReplayer() {
    if (g_replayer == this) g_replayer = nullptr;
    if (engine::RunJournal::installed() == this) engine::RunJournal::Install(nullptr);
}

double RunReplayer::FrameSeconds(double live) {
    // After the last recorded frame the live time passes through and in_frame_ stays false, so
    // input comes back empty and EndFrame compares nothing.
    if (done()) return live;
    in_frame_ = true;
    drained_ = false;
    const double seconds = recording_.frames[next_].seconds;
    // The clock moves by the recorded time, as it did in RunRecorder::FrameSeconds; the live time
    // is ignored.
    engine::WallClock::Advance(seconds);
    return seconds;
}

void RunReplayer::FrameInput(engine::JournalInput& input) {
    // Replaces whatever live input came in, even with nothing.
    input = in_frame_ ? recording_.frames[next_].input : engine::JournalInput{};
}

// Answers true for quitting and while `injecting_` is set; any other event gets false.
bool RunReplayer::ApplicationEvent(int event, bool) { return event == 2 || injecting_; }

std::vector<engine::JournalForeignCall> RunReplayer::PlannedForeign() {
    if (!in_frame_ || drained_) return {};
    // Hands the frame's calls out once; a second request in the same frame gets an empty list,
    // until FrameSeconds resets the flag.
    drained_ = true;
    return recording_.frames[next_].foreign;
}

void RunReplayer::PrefChanged(std::string_view key, std::string_view value_text, bool deleted) {
    prefs_changes_ = PrefChange(prefs_changes_, key, value_text, deleted);
}

bool RunReplayer::ReplayWebRequest(std::string_view method, std::string_view url,
                                   engine::JournalWebResponse& response) {
    for (std::size_t i = 0; i < recording_.web.size(); ++i) {
        const RecordedWebResponse& w = recording_.web[i];
        // Takes the first unused answer with the same method and URL. If a URL was fetched twice
        // and gave 200, then 500, the replay gives 200, then 500, whatever other requests come
        // between. False means that no such answer is left.
        if (web_used_[i] || w.method != method || w.url != url) continue;
        web_used_[i] = true;
        response = w.response;
        return true;
    }
    return false;
}

void RunReplayer::EndFrame() {
    // Does nothing unless FrameSeconds started a recorded frame.
    if (!in_frame_) return;
    in_frame_ = false;
    const auto frame = static_cast<std::int64_t>(next_ + 1);
    const bool tree = FoldFrame(running_, prefs_changes_, frame, scene_);
    const auto digest = static_cast<std::uint32_t>(running_);
    const std::uint32_t recorded = recording_.frames[next_].digest;
    ++next_;
    // Only the first difference is kept, since the running hash carries it into the frames that
    // follow. Zero can mean "none so far" because frames count from 1.
    if (diverged_at_ != 0) return;
    if (digest != recorded) {
        diverged_at_ = frame;
        expected_ = recorded;
        actual_ = digest;
    } else if (tree) {
        // The tree is hashed only on some frames, so an object may have differed before
        // diverged_at_ shows it. The last frame whose tree was included and matched marks where
        // the search can begin.
        last_tree_match_ = frame;
    }
}

}  // namespace brumo_app
