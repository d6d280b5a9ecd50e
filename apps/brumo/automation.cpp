#include "automation.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"

namespace brumo_app {

namespace {

std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// The rest of the line after the first `skip` words, as typed (texts with spaces).
std::string RestAfter(std::string_view line, int skip) {
    std::size_t pos = 0;
    for (int i = 0; i < skip; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) return "";
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string_view::npos) return "";
    }
    pos = line.find_first_not_of(" \t", pos);
    return pos == std::string_view::npos ? "" : std::string(line.substr(pos));
}

bool ParseInt64(const std::string& text, std::int64_t& out) {
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool ParseDouble(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && out == out;
}

std::string FormatFloat(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string TypeName(const engine::Component& c) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && name ? name.get() : typeid(c).name();
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

void Tree(const engine::GameObject& go, int depth, std::vector<std::string>& lines) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += go.name();
    if (!go.activeSelf()) line += " [inactive]";
    std::string types;
    for (const auto& c : go.components()) {
        if (!types.empty()) types += ", ";
        types += TypeName(*c);
    }
    line += " (" + types + ")";
    lines.push_back(line);
    const engine::Transform& t = go.transform();
    for (int i = 0; i < t.childCount(); ++i) Tree(t.GetChild(i)->gameObject(), depth + 1, lines);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string answer = "ok " + std::to_string(lines.size());
    for (const auto& l : lines) answer += "\n" + l;
    return answer;
}

std::string Error(std::string reason) { return "error " + reason; }

}  // namespace

Automation::Automation(engine::headless::HeadlessBackend& backend,
                       std::shared_ptr<engine::CaptureSink> log)
    : backend_(backend), log_(std::move(log)) {}

std::string Automation::Execute(std::string_view raw) {
    const std::string_view line = raw;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') return "";
    const std::vector<std::string> w = Split(line);
    if (w.empty()) return "";
    const std::string& cmd = w[0];
    const auto need = [&](std::size_t n) { return w.size() == n + 1; };

    if (cmd == "frames") {
        std::int64_t n = 0;
        if (!need(1) || !ParseInt64(w[1], n) || n < 0) return Error("usage: frames N (N >= 0)");
        backend_.StepFrames(n);
        return "ok";
    }
    if (cmd == "seconds") {
        double s = 0;
        if (!need(1) || !ParseDouble(w[1], s) || s < 0) return Error("usage: seconds S (S >= 0)");
        backend_.StepSeconds(s);
        return "ok";
    }
    if (cmd == "until-scene") {
        double max_seconds = 30;
        if (w.size() < 2 || w.size() > 3 ||
            (w.size() == 3 && (!ParseDouble(w[2], max_seconds) || max_seconds < 0))) {
            return Error("usage: until-scene NAME [MAX_SECONDS]");
        }
        const double start = engine::Time::unscaledTimeAsDouble();
        for (;;) {
            const engine::Scene* active = engine::SceneManager::GetActiveScene();
            if (active != nullptr && active->name() == w[1]) {
                return "ok " + FormatFloat(engine::Time::unscaledTimeAsDouble() - start);
            }
            if (engine::Time::unscaledTimeAsDouble() - start >= max_seconds ||
                engine::Application::quitRequested()) {
                return Error("timeout: active scene is '" +
                             (active != nullptr ? active->name() : std::string()) + "'");
            }
            backend_.StepFrame();
        }
    }
    if (cmd == "scene") {
        if (!need(0)) return Error("usage: scene");
        const engine::Scene* active = engine::SceneManager::GetActiveScene();
        return "ok " + (active != nullptr ? active->name() : std::string());
    }
    if (cmd == "exists" || cmd == "active" || cmd == "text" || cmd == "tap") {
        if (!need(1)) return Error("usage: " + cmd + " PATH");
        engine::GameObject* go = engine::GameObject::FindByPath(w[1]);
        if (cmd == "exists") return go != nullptr ? "ok true" : "ok false";
        if (go == nullptr) return Error("no object at " + w[1]);
        if (cmd == "active") return go->activeInHierarchy() ? "ok true" : "ok false";
        if (cmd == "text") {
            const auto* text = go->GetComponent<engine::Text>();
            if (text == nullptr) return Error("no text on " + w[1]);
            return "ok " + text->text;
        }
        const engine::RectTransform* rect = go->rectTransform();
        if (rect == nullptr) return Error(w[1] + " is not a user interface object");
        engine::Canvas::ForceUpdateCanvases();
        const engine::Vector2 centre = rect->GetScreenRect().center();
        engine::Input::InjectTap(centre);
        backend_.StepFrame();
        return "ok " + FormatFloat(centre.x) + " " + FormatFloat(centre.y);
    }
    if (cmd == "key") {
        engine::KeyCode key{};
        if (!need(1) || !engine::ParseKeyCode(w[1], key))
            return Error("usage: key NAME (a known key name)");
        engine::Input::InjectKeyPress(key);
        backend_.StepFrame();
        return "ok";
    }
    if (cmd == "app") {
        if (!need(1)) return Error("usage: app pause|resume|focus|unfocus|quit");
        const std::string& what = w[1];
        if (what == "pause") {
            backend_.Pause(true);
        } else if (what == "resume") {
            backend_.Pause(false);
        } else if (what == "focus") {
            backend_.Focus(true);
        } else if (what == "unfocus") {
            backend_.Focus(false);
        } else if (what == "quit") {
            finished_ = true;
            return "ok";
        } else {
            return Error("usage: app pause|resume|focus|unfocus|quit");
        }
        return "ok";
    }
    if (cmd == "pref") {
        if (w.size() < 2) return Error("usage: pref get|set|delete|save ...");
        const std::string& op = w[1];
        if (op == "get" && need(2)) {
            const auto value = engine::Prefs::GetValue(w[2]);
            if (!value) return "ok none";
            if (const int* i = std::get_if<int>(&*value)) return "ok int " + std::to_string(*i);
            if (const float* f = std::get_if<float>(&*value)) return "ok float " + FormatFloat(*f);
            return "ok string " + std::get<std::string>(*value);
        }
        if (op == "set" && w.size() >= 5) {
            const std::string& key = w[2];
            const std::string& type = w[3];
            if (type == "string") {
                engine::Prefs::SetString(key, RestAfter(raw, 4));
                return "ok";
            }
            if (w.size() != 5) return Error("usage: pref set KEY int|float VALUE");
            if (type == "int") {
                std::int64_t v = 0;
                if (!ParseInt64(w[4], v) || v < INT32_MIN || v > INT32_MAX)
                    return Error("not an int: " + w[4]);
                engine::Prefs::SetInt(key, static_cast<int>(v));
                return "ok";
            }
            if (type == "float") {
                double v = 0;
                if (!ParseDouble(w[4], v)) return Error("not a float: " + w[4]);
                engine::Prefs::SetFloat(key, static_cast<float>(v));
                return "ok";
            }
            return Error("type must be int, float or string");
        }
        if (op == "delete" && need(2)) {
            engine::Prefs::DeleteKey(w[2]);
            return "ok";
        }
        if (op == "save" && need(1))
            return engine::Prefs::Save() ? "ok" : Error("save failed (see log)");
        return Error(
            "usage: pref get KEY | pref set KEY int|float|string VALUE | pref delete KEY | pref "
            "save");
    }
    if (cmd == "timescale") {
        if (need(1)) {
            double scale = 0;
            if (!ParseDouble(w[1], scale) || scale < 0)
                return Error("usage: timescale [SCALE >= 0]");
            engine::Time::set_timeScale(static_cast<float>(scale));
        } else if (!need(0)) {
            return Error("usage: timescale [SCALE]");
        }
        return "ok " + FormatFloat(engine::Time::timeScale());
    }
    if (cmd == "log") {
        if (!need(0)) return Error("usage: log");
        std::vector<std::string> lines;
        for (const auto& entry : log_->Take()) {
            std::string text = std::string(engine::LogTypeName(entry.type)) + " " + entry.message;
            // One answer line per entry: a message's own line breaks would break the count.
            for (char& c : text) {
                if (c == '\n') c = ' ';
            }
            lines.push_back(text);
        }
        return Lines(lines);
    }
    if (cmd == "tree") {
        std::vector<std::string> lines;
        if (need(1)) {
            engine::GameObject* go = engine::GameObject::FindByPath(w[1]);
            if (go == nullptr) return Error("no object at " + w[1]);
            Tree(*go, 0, lines);
        } else if (need(0)) {
            for (engine::GameObject* root : engine::AllRootObjects()) Tree(*root, 0, lines);
        } else {
            return Error("usage: tree [PATH]");
        }
        return Lines(lines);
    }
    if (cmd == "quit") {
        finished_ = true;
        return "ok";
    }
    return Error("unknown command: " + cmd);
}

}  // namespace brumo_app
