/*
 * Holds the process-wide screen, application, hardware, clipboard and quality state behind static
 * accessors, and puts it all back to defaults on a static reset. Each `state()` owns one object
 * that the header's getters and setters read and write directly. The device identifier takes the
 * longest path: the cached value in `Application::State` first, then the file in the persistent
 * data folder, then a random one that is written back.
 */
#include "engine/input/device.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace engine {

namespace {
// Assigns into the existing objects, so references from `state()` stay valid across a reset. The
// cached device identifier is emptied too, so the next request goes back to the file.
const bool kReset = StaticReset::Register(StaticReset::Layer::EngineInput, [] {
    Screen::state() = Screen::State{};
    Application::state() = Application::State{};
    QualitySettings::state() = QualitySettings::State{};
    SystemInfo::state() = SystemInfo::State{};
    Clipboard::state() = Clipboard::State{};
});
}  // namespace

Screen::State& Screen::state() {
    static State s;
    (void)kReset;
    return s;
}

void Screen::SetSize(int width, int height) {
    State& s = state();
    // Sizes below 1 are raised to 1: (0, 500) becomes 1 x 500, which is Portrait. A square counts
    // as landscape.
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.safe_area = {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
    s.orientation =
        s.width >= s.height ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
}

Application::State& Application::state() {
    static State s;
    return s;
}

void Application::OpenURL(const std::string& url) { state().opened_urls.push_back(url); }

bool SystemInfo::IsIdentifier(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               // The cast matters because `isxdigit` is undefined for negative `char` values.
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

namespace {

std::string RandomIdentifier() {
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    // Four 32-bit words of eight digits give 32, lowest nibble first: 0x12345678 appends
    // "87654321".
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) id += kHex[bits & 0xF];
    }
    return id;
}

std::string ReadIdentifier(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return {};
    // `getline` strips only the '\n'; a '\r' left by a CRLF ending would make 33 characters and
    // fail the form check.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return SystemInfo::IsIdentifier(text) ? text : std::string();
}

// Written whole or not at all: a crash leaves either the old file or none.
bool WriteIdentifier(const std::filesystem::path& file, const std::string& id) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, and the flush brings out buffered
        // write errors while they can still be reported.
        std::ofstream out(temp, std::ios::trunc);
        if (!(out << id << '\n') || !out.flush()) return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

}  // namespace

const std::string& SystemInfo::deviceUniqueIdentifier() {
    // A reference, so the assignments below fill the cache for later calls.
    std::string& id = Application::state().device_unique_identifier;
    if (!id.empty()) return id;
    const std::filesystem::path file =
        std::filesystem::path(Application::persistentDataPath()) / kIdentifierFile;
    id = ReadIdentifier(file);
    if (!id.empty()) return id;
    // A missing file is the normal first run and passes silently; only an existing file without a
    // valid identifier is warned about.
    if (std::error_code ec; std::filesystem::exists(file, ec)) {
        Log::Warning("SystemInfo: " + file.string() +
                     " holds no device identifier; a new one "
                     "replaces it.");
    }
    id = RandomIdentifier();
    if (!WriteIdentifier(file, id)) {
        Log::Warning("SystemInfo: the device identifier cannot be kept in " + file.string() +
                     "; it lasts for this run only.");
    }
    return id;
}

void SystemInfo::SetDeviceUniqueIdentifier(std::string identifier) {
    Application::state().device_unique_identifier = std::move(identifier);
}

SystemInfo::State& SystemInfo::state() {
    static State s;
    (void)kReset;
    return s;
}

Clipboard::State& Clipboard::state() {
    static State s;
    (void)kReset;
    return s;
}

QualitySettings::State& QualitySettings::state() {
    static State s;
    return s;
}

void QualitySettings::SetQualityLevel(int level) { SetQualityLevel(level, true); }

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    State& s = state();
    // Without names the upper bound would be -1, below the lower one, which `std::clamp` does not
    // allow.
    if (s.names.empty()) return;
    // With the six default names, 9 becomes 5 and -2 becomes 0.
    s.level = std::clamp(level, 0, static_cast<int>(s.names.size()) - 1);
    s.last_expensive = applyExpensiveChanges;
}

}  // namespace engine
