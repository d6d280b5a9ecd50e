/*
 * Implements the non-template helpers: the installation identifier, MD5 text, time stamps kept in
 * preferences, canvas-group fades and small calculations. The time helpers form a chain:
 * SetCurrentTimeToPref writes ToBinaryTime's number as decimal text, and HasTimePassed reads it
 * back through ParseTimeStamp and FromBinaryTime. Values written to the preferences are saved by a
 * call deferred to the next frame.
 */
#include "core/utils.h"

#include <charconv>
#include <ctime>
#include <limits>
#include <memory>

#include <openssl/evp.h>
#include <uuid/uuid.h>

#include "core/brumo_debug.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/wall_clock.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"
#include "engine/ui/camera.h"
#include "engine/ui/ui.h"

namespace Brumo {

namespace {

void SavePrefsNextFrame() { NextFrameCall::SavePrefs(); }

// 100-ns ticks from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
// The last tick of 9999-12-31, the end of the stamp's calendar.
constexpr std::int64_t kMaxTicks = 3155378975999999999LL;
// The low 62 bits hold the ticks and the top two hold the kind, so this mask and kKindMask split a
// stamp without overlap.
constexpr std::uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFULL;
constexpr std::uint64_t kLocalFlag = 0x8000000000000000ULL;
constexpr std::uint64_t kKindMask = 0xC000000000000000ULL;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

}  // namespace

// ---- identity and hashing --------------------------------------------------------------

std::string Utils::GetUID() {
    if (engine::Prefs::HasKey("UID")) {
        std::string stored = engine::Prefs::GetString("UID");
        // An empty stored identifier counts as missing and is replaced by a new one.
        if (!stored.empty()) return stored;
    }
    uuid_t id;
    uuid_generate_random(id);
    // Room for 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_lower(id, text);
    engine::Prefs::SetString("UID", text);
    SavePrefsNextFrame();
    return text;
}

std::string Utils::Md5Sum(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Short-circuiting keeps the order of init, update and final, and stops at the first failure.
    // The context is freed on each path by its unique_ptr.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        engine::Log::Error("Md5Sum: the digest could not be computed");
        return "";
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: byte 0x3A becomes "3" and then "a". The 16 bytes of an
        // MD5 digest give 32 characters.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

// ---- time stamps ------------------------------------------------------------------------

std::int64_t Utils::ToBinaryTime(Clock::time_point time) {
    std::int64_t ticks =
        std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + kUnixEpochTicks;
    // The upper bound is below 2^62, so clamped ticks cannot spill into the two kind bits. One
    // second after the Unix epoch gives 621355968010000000 ticks.
    ticks = std::clamp<std::int64_t>(ticks, 0, kMaxTicks);
    // Setting the top bit makes the signed result negative, so the stored text starts with a minus
    // sign.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | kLocalFlag);
}

std::optional<Utils::Clock::time_point> Utils::FromBinaryTime(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    const auto ticks = static_cast<std::int64_t>(bits & kTicksMask);
    // 62 bits can hold numbers beyond the calendar's last tick, so those are refused here.
    if (ticks > kMaxTicks) return std::nullopt;
    const Clock::time_point utc{
        std::chrono::duration_cast<Clock::duration>(Ticks(ticks - kUnixEpochTicks))};
    switch (bits & kKindMask) {
        case kLocalFlag:             // stored as UTC, shown as local time
        case 0x4000000000000000ULL:  // UTC
            return utc;
        case 0: {
            // No zone recorded: the ticks are a local wall-clock time.
            const std::time_t as_utc = Clock::to_time_t(utc);
            std::tm local{};
            if (gmtime_r(&as_utc, &local) == nullptr) return std::nullopt;
            // A negative value lets mktime work out whether daylight saving applies on that date.
            local.tm_isdst = -1;
            const std::time_t t = std::mktime(&local);
            if (t == static_cast<std::time_t>(-1)) return std::nullopt;
            // time_t carries whole seconds, so the fraction lost in the conversion is added back.
            return Clock::from_time_t(t) + (utc - Clock::from_time_t(as_utc));
        }
        default:
            return std::nullopt;
    }
}

std::optional<Utils::Clock::time_point> Utils::ParseTimeStamp(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be one number: "12x" leaves ptr short of the end, and a value too large
    // for 64 bits sets ec. Leading spaces or a plus sign fail too.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return FromBinaryTime(value);
}

void Utils::SetCurrentTimeToPref(const std::string& prefKey) {
    engine::Prefs::SetString(prefKey, std::to_string(ToBinaryTime(engine::WallClock::now())));
    SavePrefsNextFrame();
}

bool Utils::HasTimePassed(const std::string& prefKey, int days, bool defVal) {
    // A day is a fixed 24 hours here, not a calendar day: 2 means 48 hours after the stamp.
    return HasTimePassed(
        prefKey, std::chrono::duration_cast<Clock::duration>(std::chrono::days(days)), defVal);
}

bool Utils::HasTimePassed(const std::string& prefKey, Clock::duration delay, bool defVal) {
    if (!engine::Prefs::HasKey(prefKey)) return defVal;
    const auto stored = ParseTimeStamp(engine::Prefs::GetString(prefKey));
    if (!stored) return defVal;
    // Compared as instants, so a clock change of the time zone or daylight saving does not
    // shift the wait. A stamp later than now (the clock was moved back) counts as passed, so a
    // refresh is never blocked for ever.
    const auto now = engine::WallClock::now();
    if (*stored > now) return true;
    // The comparison is strict: with a stamp of 10:00 and a delay of one hour, the answer is still
    // false at exactly 11:00.
    return now > *stored + delay;
}

// ---- misc -------------------------------------------------------------------------------

void Utils::LogException(const std::exception& e, std::string_view prefix) {
    CatchedException::Log(prefix, e);
}

float Utils::GetClipLength(const engine::Animator* animator, std::string_view clipName) {
    if (animator != nullptr) {
        for (const auto& clip : animator->clips)
            if (clip.name == clipName) return clip.length;
    }
    // A null animator skips the search and ends here as well, reported under the name "null".
    const std::string name = animator != nullptr ? animator->gameObject().name() : "null";
    engine::Log::Error("Animator [" + name + "] have no clip with name: " + std::string(clipName));
    return 0;
}

// The parameters are taken by value because the coroutine goes on using them in later frames, when
// the caller's own objects may be gone.
engine::Routine Utils::FadeAction(engine::Ref<engine::CanvasGroup> group, float target,
                                  float duration, std::function<void()> callback,
                                  bool toggle_object) {
    target = engine::Mathf::Clamp01(target);
    if (!group) co_return;
    if (target > 0.99f && toggle_object) group->gameObject().SetActive(true);
    // Written as a negation so that NaN, like zero and negative durations, sets the target at
    // once.
    if (!(duration > 0)) {
        group->alpha = target;
    } else {
        // The speed is fixed from the opacity at the start: from 0.25 to 1 over 3 seconds it is
        // 0.25 per second. If the opacity already equals the target, the loop is skipped, and the
        // toggle and callback still run.
        const float speed = std::fabs(target - group->alpha) / duration;
        // The group is tested again after each yield, since it may have been destroyed between
        // frames.
        while (group && group->alpha != target) {
            group->alpha = engine::Mathf::MoveTowards(group->alpha, target,
                                                      engine::Time::unscaledDeltaTime() * speed);
            // Leaving before the yield lets the deactivation and callback run in the same frame
            // that reaches the target.
            if (group->alpha == target) break;
            co_yield nullptr;
        }
        if (!group) co_return;
    }
    if (toggle_object && target < 0.01f) group->gameObject().SetActive(false);
    if (callback) callback();
}

float Utils::CalcMultiplier(float current, float target, float duration) {
    return duration == 0 ? 0 : std::fabs(target - current) / duration;
}

float Utils::CalcMultiplier(engine::Vector2 current, engine::Vector2 target, float duration) {
    const engine::Vector2 d = target - current;
    // The distance is the straight-line length, so an offset of (3, 4) over 2 seconds gives 2.5
    // per second.
    return duration == 0 ? 0 : std::sqrt(d.x * d.x + d.y * d.y) / duration;
}

float Utils::CalcMultiplier(engine::Vector3 current, engine::Vector3 target, float duration) {
    const engine::Vector3 d = target - current;
    return duration == 0 ? 0 : std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / duration;
}

float Utils::GetAspectDelta(float min_aspect, float max_aspect) {
    const engine::Camera* camera = engine::Camera::main();
    if (camera == nullptr) return 0;
    const float lo = std::min(min_aspect, max_aspect);
    const float hi = std::max(min_aspect, max_aspect);
    // Equal bounds would divide by zero below. With bounds 1.5 and 2.0, an aspect of 1.75 gives
    // 0.5.
    if (hi == lo) return 0;
    const float aspect = std::clamp(camera->aspect(), lo, hi);
    return (aspect - lo) / (hi - lo);
}

std::string Utils::UnencodeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // Each round copies the text before a reference and resumes after its semicolon, so "a&#39;b"
    // becomes "ab". What stands between the marks is not checked: "a&#b c;d" becomes "ad".
    while (i < text.size()) {
        const auto start = text.find("&#", i);
        if (start == std::string_view::npos) break;
        const auto end = text.find(';', start + 2);
        if (end == std::string_view::npos) break;
        out.append(text.substr(i, start - i));
        i = end + 1;
    }
    // Adds whatever follows the last removed reference, including an unclosed "&#". If the text
    // ended with a reference, i equals its size and substr gives an empty piece.
    out.append(text.substr(i));
    return out;
}

}  // namespace Brumo
