// The automation script.
// [words]     splitting a line, numbers and their bounds, escaped texts
// [answers]   answer helpers shared by the commands
// [commands]  one function per command
// [table]     name, usage and handler of every command
// [execute]   one line: find the command, run it

#include "automation.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "engine/core/component_name.h"
#include "engine/core/game_object.h"
#include "engine/core/run_journal.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/wall_clock.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "engine/ui/immediate_gui.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "purchases/billing_manager_base.h"
#include "replay.h"
#include "sim/services.h"
#include "sim/store.h"

namespace brumo_app {

// ---------------------------------------------------------------------------------------------
// [words]

namespace {

// Script lines split on the same characters everywhere, so that the words a command sees and
// the rest-of-line texts it takes agree.
constexpr std::string_view kSpace = " \t\v\f\r\n";

// Cuts the line at runs of blanks, so no word is ever empty: "  tap   A/B " gives "tap" and "A/B".
// After a last word that touches the end of the line, pos becomes npos and the next search ends
// the loop.
std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(kSpace, pos)) != std::string_view::npos) {
        const std::size_t end = line.find_first_of(kSpace, pos);
        words.emplace_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end;
    }
    return words;
}

// The rest of the line after the first `skip` words, as typed (texts with spaces).
std::string_view RestAfter(std::string_view line, int skip) {
    std::size_t pos = 0;
    // Each round passes the blanks before a word and then the word itself. A line that ends within
    // the skipped words has no rest, so the result is empty.
    for (int i = 0; i < skip; ++i) {
        pos = line.find_first_not_of(kSpace, pos);
        if (pos == std::string_view::npos) return {};
        pos = line.find_first_of(kSpace, pos);
        if (pos == std::string_view::npos) return {};
    }
    // Blanks before the text are dropped, but those inside and after it stay: skipping one word of
    // "type  a  b " leaves "a  b ". A text taken this way cannot begin with a plain blank.
    pos = line.find_first_not_of(kSpace, pos);
    return pos == std::string_view::npos ? std::string_view() : line.substr(pos);
}

// OutOfRange is kept apart from NotANumber so that a caller can tell a well-formed but huge number
// from a typing error; Frames gives each its own answer.
enum class Parsed { Number, NotANumber, OutOfRange };

Parsed ParseInt64(const std::string& text, std::int64_t& out) {
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // Tested before the range, because from_chars moves ptr past all the digits even on overflow.
    // Twenty nines are OutOfRange, while twenty nines followed by "x" are NotANumber. A leading
    // plus sign is not accepted either.
    if (ptr != end || text.empty()) return Parsed::NotANumber;
    if (ec == std::errc::result_out_of_range) return Parsed::OutOfRange;
    return ec == std::errc() ? Parsed::Number : Parsed::NotANumber;
}

// Any number strtod reads, "inf" and "nan" included: the callers say what they accept.
bool ParseDouble(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole word must be consumed: for "1.5s" strtod stops at the "s" and the word is refused.
    // On failure out may still have been overwritten, so callers use it only after true.
    return !text.empty() && end == text.c_str() + text.size();
}

std::string FormatFloat(double value) {
    // A stream's default precision is six significant digits, so answers are rounded: 0.0166666667
    // is written 0.0166667 and 1234567 becomes 1.23457e+06. A script should not expect to get the
    // exact value back.
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// Keeps a text on one answer line. The backslash is doubled too, so that a real line break,
// written as backslash and n, stays distinct from those two characters in the text, written with
// two backslashes. UnescapeText reverses it exactly.
std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The strict inverse of EscapeText. Nothing is returned when a backslash ends the text or comes
// before a character other than a backslash, n or r, so a mistyped escape gives the script an
// error and is not stored as typed.
std::optional<std::string> UnescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The step moves onto the character after the backslash; the loop's own increment then
        // passes it, so a doubled backslash is read as one pair.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// [answers]

namespace {

// What a command works on: the program's back end and log, and the script's state.
struct Session {
    engine::headless::HeadlessBackend& backend;
    engine::CaptureSink* log;  // may be null: `log` answers nothing
    // This and restart refer to the Automation object's own members: the Session lasts for one
    // command, but what a command sets here remains after Execute returns.
    bool& finished;
    bool& restart;
    const Automation::Limits& limits;
    RunRecorder* recorder;  // null unless the run is recorded
    // While true, Type only applies its text and leaves out the frame it would otherwise step.
    bool replaying;
};

// One script line: the words (words[0] names the command) and the text as typed.
struct Line {
    std::string_view text;
    std::vector<std::string> words;

    // Needs at least one word, or the subtraction wraps round to a huge count. Execute ensures
    // this by returning early for blank lines.
    [[nodiscard]] std::size_t args() const { return words.size() - 1; }
    // Arguments count from 0 after the command name: in "pref get KEY", arg(0) is "get" and arg(1)
    // is "KEY". The index is not checked, so a command tests args() first.
    [[nodiscard]] const std::string& arg(std::size_t i) const { return words[i + 1]; }
};

std::string Error(std::string_view reason) { return "error " + std::string(reason); }
std::string Usage(std::string_view usage) { return "error usage: " + std::string(usage); }

std::string Bool(bool value) { return value ? "ok true" : "ok false"; }

// The count comes first so that a reader knows how many lines follow: two entries give "ok 2" and
// then two lines, none gives "ok 0". An entry must therefore hold no line break of its own.
std::string Lines(const std::vector<std::string>& lines) {
    std::string answer = "ok " + std::to_string(lines.size());
    for (const auto& l : lines) answer += "\n" + l;
    return answer;
}

std::string NotFinite(const std::string& text) { return Error("not a finite number: " + text); }

// A wait of `seconds` is over once the elapsed time reaches it, within a sliver of a frame, so
// that the rounding of summed frame times never costs a frame.
bool Reached(double elapsed, double seconds, double frame_seconds) {
    // The slack is a millionth of a frame. Ten frames of 0.1 s add up to 0.9999999999999999 in
    // doubles; a plain comparison with 1 would step an eleventh frame, while the limit here is
    // 0.9999999.
    return elapsed >= seconds - frame_seconds * 1e-6;
}

// Null when `seconds` (finite, not negative) fits in what one command may step; else the error.
std::optional<std::string> TooLong(const Session& s, double seconds, const std::string& text) {
    const double dt = s.backend.frameSeconds();
    // Compares as doubles, without converting the quotient to an integer, which could overflow for
    // a huge but finite number of seconds. At 0.02 s a frame, 10 s count as 500 frames.
    if (seconds / dt <= static_cast<double>(s.limits.max_step_frames)) return std::nullopt;
    return Error("too long: " + text + " s at " + FormatFloat(dt) +
                 " s a frame (one command steps at most " +
                 std::to_string(s.limits.max_step_frames) + " frames)");
}

// Writes one line per object, parents before children, two spaces deeper at each level: "  Name
// [inactive] (A, B)" is a child with two components. The mark shows the object's own switch only,
// so an active child of an inactive parent does not carry it.
void Tree(const engine::GameObject& go, int depth, std::vector<std::string>& lines) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += EscapeText(go.name());
    if (!go.activeSelf()) line += " [inactive]";
    std::string types;
    for (const auto& c : go.components()) {
        if (!types.empty()) types += ", ";
        types += engine::ComponentClassName(*c);
    }
    line += " (" + types + ")";
    lines.push_back(line);
    const engine::Transform& t = go.transform();
    for (int i = 0; i < t.childCount(); ++i) Tree(t.GetChild(i)->gameObject(), depth + 1, lines);
}

// ---------------------------------------------------------------------------------------------
// [commands]

std::string Frames(Session& s, const Line& l, std::string_view usage) {
    std::int64_t n = 0;
    if (l.args() != 1) return Usage(usage);
    const Parsed parsed = ParseInt64(l.arg(0), n);
    // Taken from the text and not from n, because n holds no usable value after an overflow. A
    // huge negative number so gets the usage answer and not "too many frames"; "-0" is refused as
    // well.
    const bool negative = l.arg(0).front() == '-';
    if (parsed == Parsed::NotANumber || negative) return Usage(usage);
    if (parsed == Parsed::OutOfRange || n > s.limits.max_step_frames) {
        return Error("too many frames: " + l.arg(0) + " (one command steps at most " +
                     std::to_string(s.limits.max_step_frames) + " frames)");
    }
    s.backend.StepFrames(n);
    return "ok";
}

std::string Seconds(Session& s, const Line& l, std::string_view usage) {
    double seconds = 0;
    if (l.args() != 1 || !ParseDouble(l.arg(0), seconds)) return Usage(usage);
    // Must come before the sign test: a comparison with NaN is false, so "nan" would pass as not
    // negative and go on to the stepping.
    if (!std::isfinite(seconds)) return NotFinite(l.arg(0));
    if (seconds < 0) return Usage(usage);
    if (auto error = TooLong(s, seconds, l.arg(0))) return *error;
    s.backend.StepSeconds(seconds);
    return "ok";
}

std::string UntilScene(Session& s, const Line& l, std::string_view usage) {
    double max_seconds = 30;
    if (l.args() < 1 || l.args() > 2) return Usage(usage);
    if (l.args() == 2) {
        if (!ParseDouble(l.arg(1), max_seconds)) return Usage(usage);
        if (!std::isfinite(max_seconds)) return NotFinite(l.arg(1));
        if (max_seconds < 0) return Usage(usage);
        if (auto error = TooLong(s, max_seconds, l.arg(1))) return *error;
    }
    // Unscaled time is measured, so a time scale of 0 set by the script or the game does not stop
    // the wait from running out.
    const double start = engine::Time::unscaledTimeAsDouble();
    // The frame count bounds the wait as well: a clock this far on may no longer move by a frame.
    for (std::int64_t stepped = 0;; ++stepped) {
        const engine::Scene* active = engine::SceneManager::GetActiveScene();
        const double elapsed = engine::Time::unscaledTimeAsDouble() - start;
        // Tested before the time limit and before any step: a scene that is already active answers
        // at once even with a limit of 0, and one that becomes active on the last permitted frame
        // still counts as found.
        if (active != nullptr && active->name() == l.arg(0)) return "ok " + FormatFloat(elapsed);
        // A quit request ends the wait too, and gives the same timeout answer, since the loop
        // would otherwise go on stepping a program that is about to close.
        if (Reached(elapsed, max_seconds, s.backend.frameSeconds()) ||
            stepped >= s.limits.max_step_frames || engine::Application::quitRequested()) {
            return Error("timeout: active scene is '" +
                         EscapeText(active != nullptr ? active->name() : std::string()) + "'");
        }
        s.backend.StepFrame();
    }
}

std::string SceneName(Session&, const Line& l, std::string_view usage) {
    if (l.args() != 0) return Usage(usage);
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    return "ok " + EscapeText(active != nullptr ? active->name() : std::string());
}

// The object named by the one argument, or the answer to give instead.
engine::GameObject* Find(const Line& l, std::string_view usage, std::string& answer) {
    if (l.args() != 1) {
        answer = Usage(usage);
        return nullptr;
    }
    engine::GameObject* go = engine::GameObject::FindByPath(l.arg(0));
    // The answer is written only when null is returned, so callers must look at the pointer first
    // and use the answer only without an object.
    if (go == nullptr) answer = Error("no object at " + l.arg(0));
    return go;
}

std::string Exists(Session&, const Line& l, std::string_view usage) {
    if (l.args() != 1) return Usage(usage);
    // A missing object is a normal result here, "ok false", while Active, TextOf and Tap go
    // through Find and answer an error for it.
    return Bool(engine::GameObject::FindByPath(l.arg(0)) != nullptr);
}

std::string Active(Session&, const Line& l, std::string_view usage) {
    std::string answer;
    const engine::GameObject* go = Find(l, usage, answer);
    // Reports the state that counts in the scene: an object that is switched on itself but sits
    // under an inactive parent gives false.
    return go != nullptr ? Bool(go->activeInHierarchy()) : answer;
}

std::string TextOf(Session&, const Line& l, std::string_view usage) {
    std::string answer;
    const engine::GameObject* go = Find(l, usage, answer);
    if (go == nullptr) return answer;
    const auto* text = go->GetComponent<engine::Text>();
    if (text == nullptr) return Error("no text on " + l.arg(0));
    return "ok " + EscapeText(text->text);
}

std::string Tap(Session& s, const Line& l, std::string_view usage) {
    std::string answer;
    const engine::GameObject* go = Find(l, usage, answer);
    if (go == nullptr) return answer;
    const engine::RectTransform* rect = go->rectTransform();
    if (rect == nullptr) return Error(l.arg(0) + " is not a user interface object");
    // The recorder is told before the forced layout below, because that layout runs outside a
    // frame step and would otherwise be missing from the recording.
    if (s.recorder != nullptr) s.recorder->Layout();
    engine::Canvas::ForceUpdateCanvases();
    // Read after the canvases are updated, so changes made since the last frame count. Only this
    // screen point is injected; the object itself is not passed on, so the tap goes wherever input
    // at that point leads.
    const engine::Vector2 centre = rect->GetScreenRect().center();
    engine::Input::InjectTap(centre);
    // Injected input needs a frame to be handled. Stepping it here lets the script's next line
    // already see what the tap did.
    s.backend.StepFrame();
    return "ok " + FormatFloat(centre.x) + " " + FormatFloat(centre.y);
}

std::string Key(Session& s, const Line& l, std::string_view usage) {
    engine::KeyCode key{};
    if (l.args() != 1 || !engine::ParseKeyCode(l.arg(0), key)) return Usage(usage);
    // A complete press in one command, unlike KeyDown and KeyUp, which inject the two halves
    // separately so that other commands can run while the key is held.
    engine::Input::InjectKeyPress(key);
    s.backend.StepFrame();
    return "ok";
}

// Held keys: down (or up) from the frame this steps on, until the matching keyup (or keydown).
std::string KeyDown(Session& s, const Line& l, std::string_view usage) {
    engine::KeyCode key{};
    if (l.args() != 1 || !engine::ParseKeyCode(l.arg(0), key)) return Usage(usage);
    engine::Input::InjectKeyDown(key);
    s.backend.StepFrame();
    return "ok";
}

std::string KeyUp(Session& s, const Line& l, std::string_view usage) {
    engine::KeyCode key{};
    if (l.args() != 1 || !engine::ParseKeyCode(l.arg(0), key)) return Usage(usage);
    engine::Input::InjectKeyUp(key);
    s.backend.StepFrame();
    return "ok";
}

std::string App(Session& s, const Line& l, std::string_view usage) {
    if (l.args() != 1) return Usage(usage);
    const std::string& what = l.arg(0);
    if (what == "pause") {
        s.backend.Pause(true);
    } else if (what == "resume") {
        s.backend.Pause(false);
    } else if (what == "focus") {
        s.backend.Focus(true);
    } else if (what == "unfocus") {
        s.backend.Focus(false);
    } else if (what == "quit") {
        // Only marks the script as finished; nothing is shut down inside the command, so the
        // answer is still returned. A restart sets both flags, since the present run has to end
        // first.
        s.finished = true;
    } else if (what == "restart") {
        s.finished = true;
        s.restart = true;
    } else {
        return Usage(usage);
    }
    return "ok";
}

std::string PrefSet(const Line& l) {
    const std::string& key = l.arg(1);
    const std::string& type = l.arg(2);
    if (type == "string") {
        // The value is the rest of the line, escapes read; nothing after the type is "".
        const std::optional<std::string> value = UnescapeText(RestAfter(l.text, 4));
        if (!value) return Error("bad escape in string (use \\\\, \\n or \\r)");
        engine::Prefs::SetString(key, *value);
        return "ok";
    }
    // A number is exactly one word, unlike a string, which takes the rest of the line. Extra words
    // give the usage answer and nothing is stored.
    if (l.args() != 4) return Usage("pref set KEY int|float VALUE");
    const std::string& text = l.arg(3);
    if (type == "int") {
        std::int64_t v = 0;
        // Parsed in 64 bits and then held to the range of int, so 2147483648 is refused and does
        // not wrap to a negative value in the cast below.
        if (ParseInt64(text, v) != Parsed::Number || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max()) {
            return Error("not an int: " + text);
        }
        engine::Prefs::SetInt(key, static_cast<int>(v));
        return "ok";
    }
    if (type == "float") {
        double v = 0;
        if (!ParseDouble(text, v)) return Error("not a float: " + text);
        // An overflow in ParseDouble also ends here: "1e999" is read as infinity, so it is
        // reported as not finite and never reaches the range test.
        if (!std::isfinite(v)) return Error("not a float: " + text + " (not finite)");
        // A finite double can still be too large for a float, for example 1e39, and converting
        // such a value is undefined, so it is refused before the cast.
        if (std::fabs(v) > std::numeric_limits<float>::max())
            return Error("not a float: " + text + " (out of range)");
        engine::Prefs::SetFloat(key, static_cast<float>(v));
        return "ok";
    }
    return Error("type must be int, float or string");
}

std::string Pref(Session&, const Line& l, std::string_view usage) {
    if (l.args() < 1) return Usage(usage);
    const std::string& op = l.arg(0);
    if (op == "get" && l.args() == 2) {
        const auto value = engine::Prefs::GetValue(l.arg(1));
        // A key that does not exist is a normal answer, "ok none", and differs from a stored empty
        // string, which is answered with the type "string".
        if (!value) return "ok none";
        if (const int* i = std::get_if<int>(&*value)) return "ok int " + std::to_string(*i);
        if (const float* f = std::get_if<float>(&*value)) return "ok float " + FormatFloat(*f);
        return "ok string " + EscapeText(std::get<std::string>(*value));
    }
    // Three arguments are enough only for a string, which then stores an empty text. "pref set KEY
    // int" without a value falls through to the usage answer.
    if (op == "set" && (l.args() >= 4 || (l.args() == 3 && l.arg(2) == "string"))) {
        return PrefSet(l);
    }
    if (op == "delete" && l.args() == 2) {
        engine::Prefs::DeleteKey(l.arg(1));
        return "ok";
    }
    if (op == "save" && l.args() == 1)
        return engine::Prefs::Save() ? "ok" : Error("save failed (see log)");
    return Usage(
        "pref get KEY | pref set KEY int|float|string VALUE | pref delete KEY | pref save");
}

std::string TimeScale(Session&, const Line& l, std::string_view usage) {
    if (l.args() == 1) {
        double scale = 0;
        if (!ParseDouble(l.arg(0), scale)) return Usage("timescale [SCALE >= 0]");
        if (!std::isfinite(scale)) return NotFinite(l.arg(0));
        if (scale < 0) return Usage("timescale [SCALE >= 0]");
        // Checked as a double before the cast, because a value beyond the largest float, about
        // 3.40282e+38, cannot be converted to one.
        if (scale > std::numeric_limits<float>::max()) {
            return Error("out of range: " + l.arg(0) + " (at most " +
                         FormatFloat(std::numeric_limits<float>::max()) + ")");
        }
        engine::Time::set_timeScale(static_cast<float>(scale));
    } else if (l.args() != 0) {
        return Usage(usage);
    }
    // Reads the scale back from the engine, so setting and asking share one answer and the script
    // sees the value in force.
    return "ok " + FormatFloat(engine::Time::timeScale());
}

// A whole number in [low, high] from a script word, or nothing.
std::optional<int> IntArg(const std::string& text, int low, int high) {
    std::int64_t v = 0;
    // The limits are compared in 64 bits before the cast, so a large number cannot wrap into the
    // permitted range. Both ends are included.
    if (ParseInt64(text, v) != Parsed::Number || v < low || v > high) return std::nullopt;
    return static_cast<int>(v);
}

// 65536. The usage text of the screen command in the table names this limit too, so the two must
// be changed together.
constexpr int kMaxScreenSide = 1 << 16;

std::string ScreenSize(Session& s, const Line& l, std::string_view usage) {
    if (l.args() == 2) {
        // Both sides are checked before either is applied, so a bad height leaves the width as it
        // was.
        const auto w = IntArg(l.arg(0), 1, kMaxScreenSide);
        const auto h = IntArg(l.arg(1), 1, kMaxScreenSide);
        if (!w || !h) return Usage(usage);
        // Like a device turning: the size, the whole screen as the safe area and the
        // orientation that goes with the proportions.
        s.backend.SetScreenSize(*w, *h);
    } else if (l.args() != 0) {
        return Usage(usage);
    }
    return "ok " + std::to_string(engine::Screen::width()) + " " +
           std::to_string(engine::Screen::height());
}

std::string SafeArea(Session& s, const Line& l, std::string_view usage) {
    if (l.args() == 4) {
        double v[4] = {};
        for (std::size_t i = 0; i < 4; ++i) {
            // All four numbers are read before anything is set. Each must be finite, because NaN
            // would slip through the comparisons of the bounds test below.
            if (!ParseDouble(l.arg(i), v[i])) return Usage(usage);
            if (!std::isfinite(v[i])) return NotFinite(l.arg(i));
        }
        // The far edges must fit as well as the corner. On a 1080 x 1920 screen "0 100 1080 1800"
        // ends at 1900 and is accepted, while "0 200 1080 1800" would end at 2000 and is refused.
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0 || v[0] + v[2] > engine::Screen::width() ||
            v[1] + v[3] > engine::Screen::height()) {
            return Error("safe area outside the screen (" +
                         std::to_string(engine::Screen::width()) + " x " +
                         std::to_string(engine::Screen::height()) + ")");
        }
        s.backend.SetSafeArea({static_cast<float>(v[0]), static_cast<float>(v[1]),
                               static_cast<float>(v[2]), static_cast<float>(v[3])});
    } else if (l.args() != 0) {
        return Usage(usage);
    }
    const engine::Rect a = engine::Screen::safeArea();
    return "ok " + FormatFloat(a.x) + " " + FormatFloat(a.y) + " " + FormatFloat(a.width) + " " +
           FormatFloat(a.height);
}

// Used in both directions: to turn a script word into a value and to name the current value in the
// answer. A new row must also be added to the usage text in the command table.
constexpr std::pair<std::string_view, engine::ScreenOrientation> kOrientations[] = {
    {"portrait", engine::ScreenOrientation::Portrait},
    {"portrait-upside-down", engine::ScreenOrientation::PortraitUpsideDown},
    {"landscape-left", engine::ScreenOrientation::LandscapeLeft},
    {"landscape-right", engine::ScreenOrientation::LandscapeRight},
};

std::string Orientation(Session&, const Line& l, std::string_view usage) {
    if (l.args() == 1) {
        bool known = false;
        for (const auto& [name, value] : kOrientations) {
            if (name == l.arg(0)) {
                engine::Screen::set_orientation(value);
                known = true;
            }
        }
        if (!known) return Usage(usage);
    } else if (l.args() != 0) {
        return Usage(usage);
    }
    for (const auto& [name, value] : kOrientations) {
        if (value == engine::Screen::orientation()) return "ok " + std::string(name);
    }
    // Reached when the screen's current value is none of the four in the table. The word is only
    // an answer; given as an argument it gets the usage text.
    return "ok auto-rotation";
}

std::string Type(Session& s, const Line& l, std::string_view usage) {
    if (l.args() < 1) return Usage(usage);
    // The text comes from the line as typed and not from the words, so runs of blanks inside it
    // survive, and escapes let it contain line breaks.
    const std::optional<std::string> typed = UnescapeText(RestAfter(l.text, 1));
    if (!typed) return Error("bad escape in text (use \\\\, \\n or \\r)");
    engine::EventSystem* events = engine::EventSystem::current();
    engine::GameObject* selected =
        events != nullptr ? events->currentSelectedGameObject() : nullptr;
    auto* field = selected != nullptr ? selected->GetComponent<engine::InputField>() : nullptr;
    // The selected object comes first; this search runs only if it has no input field or its field
    // is not active and enabled.
    if (field == nullptr || !field->isActiveAndEnabled()) {
        // A field that code focused without selecting it (ActivateInputField) takes the text too.
        field = nullptr;
        // Goes through every root object and keeps the first field that is both focused and
        // usable. The pointer was cleared above, so an unusable selected field cannot be left over
        // as the result.
        for (engine::GameObject* root : engine::AllRootObjects()) {
            for (engine::InputField* f : root->GetComponentsInChildren<engine::InputField>()) {
                if (field == nullptr && f->isFocused() && f->isActiveAndEnabled()) field = f;
            }
        }
    }
    if (field == nullptr) return Error("no input field is selected");
    field->AppendTextFromInput(*typed);
    // The text has been applied, but no frame is stepped in a replay; outside one, the step below
    // lets the game react before the field is read for the answer.
    if (s.replaying) return "ok " + EscapeText(field->text());
    s.backend.StepFrame();
    return "ok " + EscapeText(field->text());
}

std::string LogLines(Session& s, const Line& l, std::string_view usage) {
    if (l.args() != 0) return Usage(usage);
    std::vector<std::string> lines;
    // Without a log the answer is "ok 0", the same as for a log with no entries, so a script needs
    // no special case.
    if (s.log == nullptr) return Lines(lines);
    for (const auto& entry : s.log->Take()) {
        std::string text = std::string(engine::LogTypeName(entry.type)) + " " + entry.message;
        // One answer line per entry: a message's own line breaks would break the count.
        for (char& c : text) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        lines.push_back(text);
    }
    return Lines(lines);
}

std::string ObjectTree(Session&, const Line& l, std::string_view usage) {
    std::vector<std::string> lines;
    if (l.args() == 1) {
        const engine::GameObject* go = engine::GameObject::FindByPath(l.arg(0));
        if (go == nullptr) return Error("no object at " + l.arg(0));
        Tree(*go, 0, lines);
    } else if (l.args() == 0) {
        // Without a path all root objects are listed one after another, each at depth 0, and the
        // count in front covers the objects of all of them together.
        for (const engine::GameObject* root : engine::AllRootObjects()) Tree(*root, 0, lines);
    } else {
        return Usage(usage);
    }
    return Lines(lines);
}

// The simulated store's tool commands: the words after "store" go to the store as they are.
std::string Store(Session&, const Line& l, std::string_view usage) {
    if (l.args() == 0) return Usage(usage);
    std::string arguments;
    // Puts the words together again with single spaces, so the store gets "outcome ID OUTCOME"
    // however widely the script spaced them.
    for (std::size_t i = 0; i < l.args(); ++i) arguments += (i == 0 ? "" : " ") + l.arg(i);
    return sim::store::RunCommand(arguments);
}

// Starts a purchase the way a buy button does; its result arrives frames later.
std::string Purchase(Session&, const Line& l, std::string_view usage) {
    if (l.args() != 1) return Usage(usage);
    // The product name is not checked here: "ok" says only that the request was made, not that the
    // product exists or that it was bought.
    Brumo::IAP::BillingManagerBase::Purchase(l.arg(0));
    return "ok";
}

// The service simulations (remote config, attribution, review and update plug-ins): the rest of
// the line is a settings object of the "ServicesSettings" form, applied over the current ones.
std::string Services(Session&, const Line& l, std::string_view usage) {
    // Taken as typed, because joining the split words again would change runs of blanks inside
    // JSON strings.
    const std::string_view json = RestAfter(l.text, 1);
    if (json.empty()) return Usage(usage);
    if (!sim::services::Simulator::ApplySettingsJson(json)) {
        return Error("not a services settings object (see the log)");
    }
    return "ok";
}

// The calendar clock as "YYYY-MM-DDTHH:MM:SSZ" (UTC, whole seconds).
std::string ClockText() {
    const auto now = std::chrono::floor<std::chrono::seconds>(engine::WallClock::now());
    // Rounds down and not towards zero, which matters before 1970: one second before the epoch is
    // day -1 at 23:59:59. Rounding towards zero would give day 0 and a negative time of day.
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

// The wall clock that date rules read (refreshes, cooldowns); the frame clock is not touched.
std::string Clock(Session&, const Line& l, std::string_view usage) {
    if (l.args() == 2 && l.arg(0) == "set") {
        const auto time = engine::WallClock::ParseIso8601(l.arg(1));
        if (!time) return Error("not a UTC time (YYYY-MM-DDTHH:MM:SSZ): " + l.arg(1));
        // A recorded run's clock stays stopped, moved by the frames alone.
        if (engine::RunJournal::installed() != nullptr) {
            engine::WallClock::StopAt(*time);
        } else {
            engine::WallClock::Set(*time);
        }
    } else if (l.args() == 2 && l.arg(0) == "advance") {
        double seconds = 0;
        if (!ParseDouble(l.arg(1), seconds)) return Usage(usage);
        if (!std::isfinite(seconds)) return NotFinite(l.arg(1));
        // A hundred years either way is far more than any date rule needs.
        if (std::fabs(seconds) > 100.0 * 366 * 86400) return Error("too far: " + l.arg(1));
        engine::WallClock::Advance(seconds);
    } else if (l.args() != 0) {
        return Usage(usage);
    }
    return "ok " + ClockText();
}

std::string Restore(Session&, const Line& l, std::string_view usage) {
    if (l.args() != 0) return Usage(usage);
    Brumo::IAP::BillingManagerBase::RestoreProducts();
    return "ok";
}

// Set by a program that links a renderer; null answers an error.
ScreenshotWriter& InstalledScreenshotWriter() {
    // Kept inside a function so that it exists on first use, even if SetScreenshotWriter is called
    // while other statics are still being set up.
    static ScreenshotWriter writer = nullptr;
    return writer;
}

std::string Screenshot(Session& s, const Line& l, std::string_view usage) {
    const std::string_view file = RestAfter(l.text, 1);
    if (file.empty()) return Usage(usage);
    ScreenshotWriter writer = InstalledScreenshotWriter();
    if (writer == nullptr) return Error("no renderer in this program");
    // Told before the forced layout, as in Tap, since this one also happens between frames.
    if (s.recorder != nullptr) s.recorder->Layout();
    // The picture shows the layout as it stands now, as a tap sees it.
    engine::Canvas::ForceUpdateCanvases();
    // The writer reports through its text: empty means the picture was written, anything else is
    // the reason it was not and becomes the error answer.
    const std::string problem = writer(std::string(file));
    return problem.empty() ? "ok" : Error(problem);
}

// The immediate-mode controls of the last frame (the test overlay): they are no scene objects,
// so they are listed and pressed by label. "gui list": one line per control, "KIND LABEL";
// "gui tap LABEL" (the rest of the line) taps the first control with that label.
std::string Gui(Session& s, const Line& l, std::string_view usage) {
    if (l.args() == 1 && l.arg(0) == "list") {
        std::vector<std::string> lines;
        for (const engine::GuiControl& control : engine::GUI::controls()) {
            // A control that is neither a toggle nor a slider is listed as a button, so a new kind
            // in the engine needs its own case here.
            const char* kind = control.kind == engine::GuiDrawCommand::Kind::Toggle   ? "toggle"
                               : control.kind == engine::GuiDrawCommand::Kind::Slider ? "slider"
                                                                                      : "button";
            lines.push_back(std::string(kind) +
                            (control.label.empty() ? "" : " " + EscapeText(control.label)));
        }
        return Lines(lines);
    }
    if (l.args() < 2 || l.arg(0) != "tap") return Usage(usage);
    const std::string label(RestAfter(l.text, 2));
    // The controls are those the last frame drew, so after a change to the overlay a frame must be
    // stepped before a new label can be found.
    const engine::GuiControl* control = engine::GUI::FindControl(label);
    if (control == nullptr) return Error("no gui control labelled " + EscapeText(label));
    // Copied out before the step, because the frame draws the controls anew; neither the pointer
    // nor the list is used after it.
    const engine::Vector2 centre = control->screenRect.center();
    engine::Input::InjectTap(centre);
    s.backend.StepFrame();
    return "ok " + FormatFloat(centre.x) + " " + FormatFloat(centre.y);
}

std::string Quit(Session& s, const Line&, std::string_view) {
    s.finished = true;
    return "ok";
}

// ---------------------------------------------------------------------------------------------
// [table]

struct Command {
    std::string_view name;
    // Answered as "error usage: " + usage for a call of the wrong form.
    std::string_view usage;
    // Execute passes the row's own usage text to the function, so the text stands once in the
    // table and most commands just wrap it.
    std::string (*run)(Session&, const Line&, std::string_view usage);
};

// Commands that change the game between frames without going through engine input: a recording
// keeps them as given and its replay runs them again at the same place.
constexpr std::string_view kRecordedCommands[] = {"pref",    "timescale", "store", "purchase",
                                                  "restore", "services",  "clock", "type"};

// Searched from the top by exact name. A new command needs a row here; if it changes the game
// without going through engine input, its name must also go into kRecordedCommands, or a replay
// would miss it.
constexpr Command kCommands[] = {
    {"frames", "frames N (N >= 0)", Frames},
    {"seconds", "seconds S (S >= 0)", Seconds},
    {"until-scene", "until-scene NAME [MAX_SECONDS]", UntilScene},
    {"scene", "scene", SceneName},
    {"exists", "exists PATH", Exists},
    {"active", "active PATH", Active},
    {"text", "text PATH", TextOf},
    {"tap", "tap PATH", Tap},
    {"key", "key NAME (a known key name)", Key},
    {"keydown", "keydown NAME (a known key name)", KeyDown},
    {"keyup", "keyup NAME (a known key name)", KeyUp},
    {"app", "app pause|resume|focus|unfocus|quit|restart", App},
    {"pref", "pref get|set|delete|save ...", Pref},
    {"timescale", "timescale [SCALE]", TimeScale},
    {"screen", "screen [W H] (whole pixels, 1 to 65536)", ScreenSize},
    {"safearea", "safearea [X Y W H]", SafeArea},
    {"orientation", "orientation [portrait|portrait-upside-down|landscape-left|landscape-right]",
     Orientation},
    {"type", "type TEXT (into the selected input field)", Type},
    {"log", "log", LogLines},
    {"tree", "tree [PATH]", ObjectTree},
    {"store", "store outcome ID OUTCOME|owned|pending|finish", Store},
    {"purchase", "purchase PRODUCT", Purchase},
    {"restore", "restore", Restore},
    {"services", "services {JSON settings object}", Services},
    {"clock", "clock [set YYYY-MM-DDTHH:MM:SSZ | advance SECONDS]", Clock},
    {"screenshot", "screenshot FILE", Screenshot},
    {"gui", "gui list | gui tap LABEL", Gui},
    {"quit", "quit", Quit},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [execute]

void SetScreenshotWriter(ScreenshotWriter writer) { InstalledScreenshotWriter() = writer; }

// Only the first word decides, so "pref get KEY" counts as recorded although it changes nothing.
// The test uses the same list as Execute, so both agree on which lines belong in a recording.
bool IsRecordedCommand(std::string_view line) {
    const std::vector<std::string> words = Split(line);
    return !words.empty() && std::find(std::begin(kRecordedCommands), std::end(kRecordedCommands),
                                       words[0]) != std::end(kRecordedCommands);
}

Automation::Automation(engine::headless::HeadlessBackend& backend,
                       std::shared_ptr<engine::CaptureSink> log)
    : Automation(backend, std::move(log), Limits{}) {}

Automation::Automation(engine::headless::HeadlessBackend& backend,
                       std::shared_ptr<engine::CaptureSink> log, Limits limits)
    : backend_(backend), log_(std::move(log)), limits_(limits) {}

// Runs one script line and returns its answer. Blank lines and lines whose first visible character
// is "#" return an empty text, which sets them apart from a command that ran. The carriage return
// is cut before parsing, since RestAfter keeps trailing blanks and would make it part of a typed
// text or file name.
std::string Automation::Execute(std::string_view raw) {
    std::string_view line = raw;
    // Scripts written on another system end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos || line[first] == '#') return "";
    // The view points into the caller's text and is valid for this call only; the words are
    // copies. At least one word exists here, because a visible character was found above.
    Line parsed{line, Split(line)};
    for (const Command& command : kCommands) {
        if (command.name != parsed.words[0]) continue;
        Session session{backend_, log_.get(), finished_, restart_, limits_, recorder_, replaying_};
        // Written down before the command runs, because a command such as type steps a frame
        // itself and the replay must apply it ahead of that frame. The line is recorded as given,
        // even if the command then answers an error.
        if (recorder_ != nullptr &&
            std::find(std::begin(kRecordedCommands), std::end(kRecordedCommands), command.name) !=
                std::end(kRecordedCommands)) {
            recorder_->Command(line);
        }
        return command.run(session, parsed, command.usage);
    }
    return Error("unknown command: " + parsed.words[0]);
}

}  // namespace brumo_app
