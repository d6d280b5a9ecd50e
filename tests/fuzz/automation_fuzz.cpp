// fuzz-links: brumo_app
// fuzz-instrument: apps/brumo/automation.cpp
// fuzz-seconds: 15
// The automation script reader: any text, one command a line, against a tiny build of two scenes.
// Every line must answer by the protocol (nothing for a comment, else one line beginning "ok" or
// "error", or "ok N" and N more lines), texts read back through `pref get` as they were stored,
// and no command may step more than its limit: the script always ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "headless/headless.h"

namespace {

using engine::GameObject;
using engine::TransformKind;

// Small, so that a run of many stepping commands stays quick.
constexpr std::int64_t kLimit = 8;
constexpr std::size_t kMaxLines = 32;
constexpr std::string_view kSpace = " \t\v\f\r\n";

void BuildStart(engine::Scene&) {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    GameObject& canvas = GameObject::Create("Canvas", TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    GameObject& play = GameObject::Create("Play", canvas.transform(), TransformKind::Rect);
    play.rectTransform()->sizeDelta = {300, 90};
    play.AddComponent<engine::Image>();
    play.AddComponent<engine::Button>().onClick.Add(
        [] { engine::SceneManager::LoadSceneAsync("Next"); });
    GameObject& label = GameObject::Create("Label", play.transform(), TransformKind::Rect);
    auto& text = label.AddComponent<engine::Text>();
    text.text = "Play\nnow \\ here";
    text.raycastTarget = false;
    GameObject::Create("Hidden\nName", canvas.transform(), TransformKind::Rect).SetActive(false);
}

void BuildNext(engine::Scene&) {
    GameObject& title = GameObject::Create("Title", TransformKind::Rect);
    title.AddComponent<engine::Text>().text = "Next";
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < kMaxLines) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(kSpace, pos)) != std::string_view::npos) {
        const std::size_t end = line.find_first_of(kSpace, pos);
        words.emplace_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end;
    }
    return words;
}

bool StartsWithWord(std::string_view answer, std::string_view word) {
    return answer.substr(0, word.size()) == word &&
           (answer.size() == word.size() || answer[word.size()] == ' ');
}

// The protocol: "" only for a blank line or comment; one line, or "ok N" and N lines.
void CheckAnswer(std::string_view line, const std::string& answer) {
    if (answer.find('\r') != std::string::npos) __builtin_trap();
    std::string_view trimmed = line;
    if (!trimmed.empty() && trimmed.back() == '\r') trimmed.remove_suffix(1);
    const std::size_t first = trimmed.find_first_not_of(kSpace);
    const bool silent = first == std::string_view::npos || trimmed[first] == '#';
    if (silent != answer.empty()) __builtin_trap();
    if (silent) return;
    if (!StartsWithWord(answer, "ok") && !StartsWithWord(answer, "error")) __builtin_trap();
    const std::size_t breaks =
        static_cast<std::size_t>(std::count(answer.begin(), answer.end(), '\n'));
    if (breaks == 0) return;
    const std::string_view head = std::string_view(answer).substr(0, answer.find('\n'));
    if (head != "ok " + std::to_string(breaks)) __builtin_trap();
}

// Resets the world and builds the tiny game, its first scene active.
void StartWorld(engine::headless::HeadlessBackend& backend,
                const std::shared_ptr<engine::CaptureSink>& log) {
    engine::StaticReset::ResetAll();
    engine::MainThread::BindToCurrentThread();
    engine::MainThread::Clear();
    engine::Log::ClearSinks();
    engine::Log::AddSink(log);
    engine::Input::Install();
    engine::Prefs::OpenInMemory();
    engine::SceneManager::SetBuildList({{"Start", BuildStart, 0}, {"Next", BuildNext, 1}});
    engine::SceneManager::LoadSceneAsync(0);
    backend.StepFrames(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(bytes), size);
    engine::headless::HeadlessBackend backend;
    auto log = std::make_shared<engine::CaptureSink>();
    StartWorld(backend, log);
    brumo_app::Automation automation(backend, log, brumo_app::Automation::Limits{kLimit});

    for (const std::string_view line : SplitLines(script)) {
        if (automation.finished()) break;
        const std::int64_t before = engine::Time::frameCount();
        const std::string answer = automation.Execute(line);
        CheckAnswer(line, answer);
        // `tap` and `key` step one frame of their own; nothing steps more than the limit.
        if (engine::Time::frameCount() - before > kLimit + 1) __builtin_trap();
        log->Clear();

        const std::vector<std::string> w = Words(line);
        if (answer == "ok" && w.size() >= 4 && w[0] == "pref" && w[1] == "set" &&
            w[3] == "string") {
            const std::string get = automation.Execute("pref get " + w[2]);
            const std::string_view prefix = "ok string ";
            if (get.compare(0, prefix.size(), prefix) != 0) __builtin_trap();
            const auto value = brumo_app::UnescapeText(std::string_view(get).substr(prefix.size()));
            if (!value || *value != engine::Prefs::GetString(w[2])) __builtin_trap();
        }
    }
    // Escaping is undone exactly, whatever the text.
    const auto back = brumo_app::UnescapeText(brumo_app::EscapeText(script));
    if (!back || *back != script) __builtin_trap();
    engine::Log::ClearSinks();
    engine::StaticReset::ResetAll();
    return 0;
}
