/*
 * Decides which log categories are on, builds the tagged lines and passes them to the engine log.
 * An information line goes through IsEnabled, which reads the category's debugMode byte and falls
 * back to DefaultEnabled when nothing is forced. Warnings and errors skip that test, and
 * exceptions are first wrapped in a CatchedException that puts prefix, type name and message into
 * one text.
 */
#include "core/brumo_debug.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

#include "core/brumo_settings.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"

namespace Brumo {

namespace {

// Runs during static initialisation. A reset writes 0 to every byte, so forced categories follow
// their defaults again.
const bool kReset = engine::StaticReset::Register(engine::StaticReset::Layer::FrameworkCore, [] {
    for (auto& mode : BrumoDebugExtensions::debugMode) mode = 0;
});

std::string Demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
    // name comes back unchanged.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

bool DefaultEnabled(BrumoDebug type) {
    switch (type) {
        case BrumoDebug::Game:
        case BrumoDebug::ADS:
        case BrumoDebug::AssetBundles:
        case BrumoDebug::Localization:
            return engine::Application::isDevelopmentBuild();
        case BrumoDebug::Audio:
            return BrumoSettings::settings().audio_controller_debug;
        case BrumoDebug::Analytics:
            return false;
        case BrumoDebug::IAB:
            return BrumoSettings::settings().billing_manager_debug;
        case BrumoDebug::SceneLoader:
            return BrumoSettings::settings().scene_loader_debug;
    }
    return false;
}

// Keeps the array access in bounds. A value outside 0 to 7 shares slot 0 with Game, so SetEnabled
// with 9 would switch Game.
int Index(BrumoDebug type) {
    const int i = static_cast<int>(type);
    return i >= 0 && i < 8 ? i : 0;
}

}  // namespace

std::string_view BrumoDebugExtensions::CategoryName(BrumoDebug type) {
    switch (type) {
        case BrumoDebug::Game:
            return "Game";
        case BrumoDebug::ADS:
            return "ADS";
        case BrumoDebug::Audio:
            return "Audio";
        case BrumoDebug::Analytics:
            return "Analytics";
        case BrumoDebug::AssetBundles:
            return "AssetBundles";
        case BrumoDebug::IAB:
            return "IAB";
        case BrumoDebug::SceneLoader:
            return "SceneLoader";
        case BrumoDebug::Localization:
            return "Localization";
    }
    return "Game";
}

std::string BrumoDebugExtensions::GetTag(BrumoDebug type) {
    (void)kReset;
    return "Brumo " + std::string(CategoryName(type)) + " \u25BA ";
}

std::string BrumoDebugExtensions::GetColoredTag(std::string_view tag, std::string_view color) {
    return "<color=#" + std::string(color) + "><b>" + std::string(tag) + " \u25BA </b></color>";
}

bool BrumoDebugExtensions::IsEnabled(BrumoDebug type) {
    switch (debugMode[Index(type)]) {
        case 1:
            return true;
        case 2:
            return false;
        default:
            return DefaultEnabled(type);
    }
}

void BrumoDebugExtensions::SetEnabled(BrumoDebug type, bool enabled) {
    // Stores 1 or 2 but not 0, so passing false forces the category off rather than returning it
    // to its default.
    debugMode[Index(type)] = enabled ? 1 : 2;
}

void BrumoDebugExtensions::Log(BrumoDebug type, std::string_view message) {
    if (IsEnabled(type)) engine::Log::Info(GetTag(type) + std::string(message));
}

// Does not test IsEnabled itself; the Log template does so before it works out the type name.
void BrumoDebugExtensions::LogWithType(BrumoDebug type, const std::string& type_name,
                                       std::string_view message) {
    engine::Log::Info(GetTag(type) + type_name + std::string(message));
}

void BrumoDebugExtensions::Warning(BrumoDebug type, std::string_view message) {
    engine::Log::Warning(GetTag(type) + std::string(message));
}

void BrumoDebugExtensions::Error(BrumoDebug type, std::string_view message) {
    engine::Log::Error(GetTag(type) + std::string(message));
}

void BrumoDebugExtensions::Exception(BrumoDebug type, std::string_view message,
                                     const std::exception& e) {
    CatchedException::Log(GetTag(type) + std::string(message), e);
}

std::string BrumoDebugExtensions::ShortTypeName(const std::type_info& type) {
    std::string full = Demangle(type.name());
    // Drop template arguments' effect on the search, then namespaces.
    const auto angle = full.find('<');
    // Searching backwards from the first "<" skips any "::" inside template arguments:
    // "Foo::Bar<A::B>" gives "Bar<A::B>", not "B>".
    const auto colon = full.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

// std::exception is polymorphic, so typeid gives the type of the object thrown, not of the
// reference.
std::string ErrorTypeName(const std::exception& e) { return Demangle(typeid(e).name()); }

CatchedException::CatchedException(std::string_view prefix, const std::exception& e)
    : type_name_(ErrorTypeName(e)) {
    message_ = std::string(prefix) + " " + type_name_ + " - " + e.what();
    // There are no managed stack traces here; the marker still ends the trace as the log expects.
    std::string trace;
    // An error that is already wrapped passes its trace on, and each wrapping adds a marker:
    // wrapped twice, it reads "\n^^^\n^^^".
    if (const auto* inner = dynamic_cast<const CatchedException*>(&e)) trace = inner->StackTrace();
    const std::string noise = " (at <00000000000000000000000000000000>:0)";
    for (auto pos = trace.find(noise); pos != std::string::npos; pos = trace.find(noise))
        trace.erase(pos, noise.size());
    stack_trace_ = trace + "\n^^^";
}

// Adds no tag and tests no category; BrumoDebugExtensions::Exception puts the tag into the prefix
// beforehand.
void CatchedException::Log(std::string_view prefix, const std::exception& e) {
    const CatchedException wrapped(prefix, e);
    engine::Log::Exception("CatchedException", wrapped.message());
}

}  // namespace Brumo
