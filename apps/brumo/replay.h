#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/run_journal.h"
#include "recording.h"

namespace engine {
class Scene;
}  // namespace engine

namespace brumo_app {

// The program's version, which a recording carries and a replay checks.
[[nodiscard]] std::string_view ProgramVersion();

// A frame's digest folds in, every frame, the preference changes and the random numbers drawn,
// and the object tree every kTreeDigestFrames frames (and on every frame the active scene
// changes): walking the whole tree every frame would cost a frame of a level more than
// recording may add. A difference in the tree alone therefore shows on the next such frame.
inline constexpr std::int64_t kTreeDigestFrames = 60;

// The state a run ends in, as a replay prints it and a recording keeps it: the active scene, a
// hash of the object tree (names, active flags, components, positions, in hierarchy order) and
// a hash of the whole preference store, with their combination.
struct StateDigest {
    std::string scene;
    std::uint64_t tree = 0;
    std::size_t objects = 0;
    std::uint64_t prefs = 0;
    std::size_t keys = 0;
    std::uint64_t combined = 0;

    [[nodiscard]] nlohmann::json ToJson() const;
    [[nodiscard]] static std::optional<StateDigest> FromJson(const nlohmann::json& json);
    // "final scene ...", "final tree ...", "final prefs ...", "final digest ..." lines.
    [[nodiscard]] std::string Text() const;
    bool operator==(const StateDigest&) const = default;
};

// Hash of the object tree as it stands.
[[nodiscard]] std::uint64_t TreeHash(std::size_t* objects = nullptr);
[[nodiscard]] StateDigest DigestState();

// What a recorded run starts from, taken before the build starts (see Recording's header).
[[nodiscard]] nlohmann::json StartingState(std::string_view program, std::string_view build,
                                           double frame_seconds, std::uint32_t seed,
                                           const std::string& store_state_file);

// The journal of a recorded run: every frame's time, input, other threads' calls and digest go
// to the file. Installs itself (and a frame hook) while it lives. Main thread only.
class RunRecorder final : public engine::RunJournal {
public:
    RunRecorder();
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    bool Open(const std::string& path, const nlohmann::json& header, std::string& error);
    // Frames on a real clock (the window's): their times are rounded to the microsecond as they
    // are taken, so that each is a few bytes in the file. A fixed step is kept as it is.
    void set_realClock(bool real_clock) { real_clock_ = real_clock; }
    // An automation command that changes the game between frames (replayed as it was given).
    void Command(std::string_view line);
    // A layout pass between frames (the automation lays out before it taps).
    void Layout();
    // Ends the file with the final state; false when a write failed.
    bool Finish(const StateDigest& final_state);
    [[nodiscard]] std::int64_t frames() const { return frames_; }
    [[nodiscard]] std::uint64_t bytesWritten() const { return writer_.bytesWritten(); }

    // engine::RunJournal
    [[nodiscard]] bool replaying() const override { return false; }
    double FrameSeconds(double live) override;
    void FrameInput(engine::JournalInput& input) override;
    bool ApplicationEvent(int event, bool value) override;
    void Drained(const std::vector<engine::JournalForeignCall>& foreign) override;
    void PrefChanged(std::string_view key, std::string_view value_text, bool deleted) override;
    void WebResponse(std::string_view method, std::string_view url,
                     const engine::JournalWebResponse& response) override;

    // Called by the frame hook at the end of every frame.
    void EndFrame();

private:
    void NoteScreen();

    RecordingWriter writer_;
    double seconds_ = 0;
    bool real_clock_ = false;
    std::uint64_t running_ = 0;
    std::uint64_t prefs_changes_ = 0;
    std::int64_t frames_ = 0;
    const engine::Scene* scene_ = nullptr;
    int width_ = -1, height_ = -1, orientation_ = -1;
    float safe_area_[4] = {-1, -1, -1, -1};
};

// The journal of a replay: the recorded frame times, input and other threads' calls stand in for
// live ones, and each frame's digest is checked against the recorded one. Installs itself while
// it lives. Main thread only.
class RunReplayer final : public engine::RunJournal {
public:
    explicit RunReplayer(const Recording& recording);
    ~RunReplayer() override;
    RunReplayer(const RunReplayer&) = delete;
    RunReplayer& operator=(const RunReplayer&) = delete;

    // The frame about to run (0-based), and whether one is left.
    [[nodiscard]] std::size_t next() const { return next_; }
    [[nodiscard]] bool done() const { return next_ >= recording_.frames.size(); }
    // The first frame (1-based) whose digest differed, or 0; and the last frame before it whose
    // digest held the object tree (0: none), after which the runs parted.
    [[nodiscard]] std::int64_t divergedAt() const { return diverged_at_; }
    [[nodiscard]] std::int64_t lastTreeMatch() const { return last_tree_match_; }
    [[nodiscard]] std::uint32_t expectedDigest() const { return expected_; }
    [[nodiscard]] std::uint32_t actualDigest() const { return actual_; }
    // While set, application events come from the replay itself (not shut out).
    void set_injecting(bool injecting) { injecting_ = injecting; }

    // engine::RunJournal
    [[nodiscard]] bool replaying() const override { return true; }
    double FrameSeconds(double live) override;
    void FrameInput(engine::JournalInput& input) override;
    bool ApplicationEvent(int event, bool value) override;
    std::vector<engine::JournalForeignCall> PlannedForeign() override;
    [[nodiscard]] int ForeignWaitMilliseconds() const override { return foreign_wait_ms_; }
    void ForeignMissing() override { foreign_wait_ms_ = 0; }
    void PrefChanged(std::string_view key, std::string_view value_text, bool deleted) override;
    bool ReplayWebRequest(std::string_view method, std::string_view url,
                          engine::JournalWebResponse& response) override;

    void EndFrame();

private:
    const Recording& recording_;
    std::vector<bool> web_used_;
    std::size_t next_ = 0;
    bool in_frame_ = false;
    bool drained_ = false;
    bool injecting_ = false;
    int foreign_wait_ms_ = 5000;
    std::uint64_t running_ = 0;
    std::uint64_t prefs_changes_ = 0;
    std::int64_t diverged_at_ = 0;
    std::int64_t last_tree_match_ = 0;
    std::uint32_t expected_ = 0, actual_ = 0;
    const engine::Scene* scene_ = nullptr;
};

}  // namespace brumo_app
