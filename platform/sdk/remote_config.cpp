/*
 * Parses the text of configuration values and forwards the static calls to whichever
 * implementation is current. Each forwarded call asks DefaultInstance, which holds the slot's lock
 * just long enough to copy a shared pointer, so the implementation runs unlocked and stays alive
 * until the call returns. An installed implementation outranks the fallback until a static reset,
 * which forgets the former and keeps the latter.
 */
#include "sdk/remote_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/core/static_reset.h"

namespace sdk::remote_config {

bool ConfigValue::BooleanValue() const {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "true" || lower == "1" || lower == "yes" || lower == "on";
}

// from_chars skips no whitespace and accepts no plus sign. "12abc" parses as 12 but leaves ptr
// short of end, so it throws, as does "9223372036854775808", one past the maximum.
std::int64_t ConfigValue::LongValue() const {
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc{} || ptr != end || text.empty())
        throw std::invalid_argument("remote value '" + text + "' is not a 64-bit integer");
    return value;
}

namespace {
// Reads may come from the SDK's thread, so the slot is locked.
struct Slot {
    std::mutex mutex;
    std::shared_ptr<RemoteConfigImplementation> installed;
    std::shared_ptr<RemoteConfigImplementation> fallback;
    // Tells an installed null from nothing installed: after Install(nullptr) this is true, so
    // DefaultInstance answers null even when a fallback exists.
    bool chosen = false;
};
Slot& S() {
    static Slot slot;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
            // Declared before the lock so that it is destroyed after it: the reference is dropped
            // with the mutex already free.
            std::shared_ptr<RemoteConfigImplementation> old;
            std::lock_guard lock(slot.mutex);
            old = std::move(slot.installed);
            slot.chosen = false;
        });
    (void)registered;
    return slot;
}
}  // namespace

void RemoteConfig::Install(std::shared_ptr<RemoteConfigImplementation> implementation) {
    Slot& s = S();
    std::lock_guard lock(s.mutex);
    s.installed = std::move(implementation);
    s.chosen = true;
}

void RemoteConfig::SetDefault(std::shared_ptr<RemoteConfigImplementation> implementation) {
    Slot& s = S();
    std::lock_guard lock(s.mutex);
    s.fallback = std::move(implementation);
}

std::shared_ptr<RemoteConfigImplementation> RemoteConfig::DefaultInstance() {
    Slot& s = S();
    std::lock_guard lock(s.mutex);
    return s.chosen ? s.installed : s.fallback;
}

void RemoteConfig::SetDefaults(std::map<std::string, std::string> defaults) {
    // Without an implementation the defaults are dropped, not kept for a later Install.
    if (auto impl = DefaultInstance()) impl->SetDefaults(std::move(defaults));
}

void RemoteConfig::ActivateAsync(Continuation done) {
    if (auto impl = DefaultInstance())
        impl->ActivateAsync(std::move(done));
    else if (done)
        done(false);
}

void RemoteConfig::FetchAndActivateAsync(Continuation done) {
    if (auto impl = DefaultInstance())
        impl->FetchAndActivateAsync(std::move(done));
    else if (done)
        done(false);
}

ConfigValue RemoteConfig::GetValue(const std::string& key) {
    if (auto impl = DefaultInstance()) return impl->GetValue(key);
    return {};
}

}  // namespace sdk::remote_config
