#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/editor_bridge.h"
#include "core/enum_members.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/input/device.h"

namespace engine {
class Animator;
class CanvasGroup;
}  // namespace engine

namespace Brumo {

// Small operations shared by the framework: collections and random choices (all drawn from
// engine::Random, so a seeded test is repeatable), time stamps in the preference store, the
// installation's identity, hashing, canvas-group fading and enumeration parsing. Main thread
// only, like the preference store and the scene objects they touch.
class Utils {
public:
    // ---- collections ---------------------------------------------------------------------

    // Swaps the element at n - 1 with one at a random index in [0, n), for n = length down to 2.
    template <typename T>
    static void ShuffleThis(std::span<T> list) {
        for (std::size_t n = list.size(); n > 1; --n) {
            const auto k = static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(n)));
            std::swap(list[n - 1], list[k]);
        }
    }
    template <typename T>
    static void ShuffleThis(std::vector<T>& list) {
        ShuffleThis(std::span<T>(list));
    }

    // Shuffles `list` in place, or a copy of it when `create_copy`; answers the shuffled sequence.
    template <typename T>
    static std::vector<T> Shuffle(std::vector<T>& list, bool create_copy) {
        if (create_copy) {
            std::vector<T> copy = list;
            ShuffleThis(copy);
            return copy;
        }
        ShuffleThis(list);
        return list;
    }
    template <typename T, std::size_t N>
    static std::array<T, N> Shuffle(std::array<T, N>& array, bool create_copy) {
        if (create_copy) {
            std::array<T, N> copy = array;
            ShuffleThis(std::span<T>(copy));
            return copy;
        }
        ShuffleThis(std::span<T>(array));
        return array;
    }

    // A new sequence with `element` appended (one element for an empty one).
    template <typename T>
    [[nodiscard]] static std::vector<T> CopyAndAddToEnd(const std::vector<T>& array, T element) {
        std::vector<T> copy;
        copy.reserve(array.size() + 1);
        copy.insert(copy.end(), array.begin(), array.end());
        copy.push_back(std::move(element));
        return copy;
    }
    // A new sequence without the element at `index`; an index out of range gives a plain copy.
    template <typename T>
    [[nodiscard]] static std::vector<T> CopyAndRemoveAt(const std::vector<T>& array, int index) {
        std::vector<T> copy = array;
        if (index >= 0 && static_cast<std::size_t>(index) < copy.size())
            copy.erase(copy.begin() + index);
        return copy;
    }
    template <typename C>
    [[nodiscard]] static std::vector<typename C::value_type> CopyList(const C& collection) {
        return std::vector<typename C::value_type>(collection.begin(), collection.end());
    }
    template <typename T>
    [[nodiscard]] static std::vector<T> CopyArray(const std::vector<T>& array) {
        return array;
    }

    // The element at a random index; an empty list raises std::invalid_argument.
    template <typename T>
    [[nodiscard]] static const T& GetRandomElement(const std::vector<T>& list) {
        if (list.empty()) throw std::invalid_argument("Get Random Element from empty list");
        return list[static_cast<std::size_t>(
            engine::Random::Range(0, static_cast<int>(list.size())))];
    }
    // From a random start, walks forward cyclically to the first element that satisfies
    // `predicate`; the start itself when none does. An empty list raises std::invalid_argument.
    template <typename T, typename P>
    [[nodiscard]] static int GetRandomIndex(const std::vector<T>& list, P&& predicate) {
        if (list.empty()) throw std::invalid_argument("Get Random Element from empty list");
        const int n = static_cast<int>(list.size());
        const int start = engine::Random::Range(0, n);
        for (int step = 0; step < n; ++step) {
            const int i = (start + step) % n;
            if (predicate(list[static_cast<std::size_t>(i)])) return i;
        }
        return start;
    }
    template <typename T, typename P>
    [[nodiscard]] static const T& GetRandomElement(const std::vector<T>& list, P&& predicate) {
        return list[static_cast<std::size_t>(GetRandomIndex(list, std::forward<P>(predicate)))];
    }
    // Over the children of `container`, from a random child, cyclically: the first non-null
    // answer of `predicate`, or null (also without children).
    template <typename R>
    [[nodiscard]] static R* GetRandomElement(
        const engine::Transform& container,
        const std::function<R*(engine::Transform&)>& predicate) {
        const int n = container.childCount();
        if (n == 0) return nullptr;
        const int start = engine::Random::Range(0, n);
        for (int step = 0; step < n; ++step) {
            if (R* found = predicate(*container.GetChild((start + step) % n))) return found;
        }
        return nullptr;
    }

    template <ListedEnum T>
    [[nodiscard]] static T GetRandomEnum() {
        const auto& all = MembersOf<T>().all();
        if (all.empty()) return T{};
        return all[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(all.size())))]
            .first;
    }

    // "Length = N\n" then "index:\telement\n" per element.
    template <typename T>
    [[nodiscard]] static std::string ConvertToString(const std::vector<T>& list) {
        return "Length = " + std::to_string(list.size()) + "\n" + EnumerableToString(list);
    }
    // "Length = N\n" then "key:\tvalue\n" per entry.
    template <typename M>
    requires requires { typename M::mapped_type; }
    [[nodiscard]] static std::string ConvertToString(const M& dictionary) {
        std::string out = "Length = " + std::to_string(dictionary.size()) + "\n";
        for (const auto& [key, value] : dictionary) out += Text(key) + ":\t" + Text(value) + "\n";
        return out;
    }
    template <typename C>
    [[nodiscard]] static std::string EnumerableToString(const C& collection) {
        std::string out;
        std::size_t i = 0;
        for (const auto& element : collection)
            out += std::to_string(i++) + ":\t" + Text(element) + "\n";
        return out;
    }
    // Adds the member name of `value`.
    template <ListedEnum T>
    static void Add(std::set<std::string>& names, T value) {
        names.emplace(MembersOf<T>().Name(value));
    }

    // ---- platform and misc ---------------------------------------------------------------

    [[nodiscard]] static bool isEditor() { return EditorBridge::isEditor(); }
    [[nodiscard]] static engine::RuntimePlatform GetTargetPlatform() {
        return EditorBridge::GetTargetPlatform();
    }
    [[nodiscard]] static std::string GetApplicationBundle(engine::RuntimePlatform platform) {
        return EditorBridge::GetApplicationBundle(platform);
    }

    [[nodiscard]] static bool RandomBool() { return engine::Random::value() > 0.5f; }

    // The stored "UID", or a new random identifier (36 characters, lower-case hexadecimal with
    // hyphens) stored under "UID" and saved on the next frame.
    [[nodiscard]] static std::string GetUID();
    // MD5 of the text's bytes as 32 lower-case hexadecimal characters.
    [[nodiscard]] static std::string Md5Sum(std::string_view text);

    // Time stamps: a signed 64-bit number whose low 62 bits are 100-ns ticks since 0001-01-01
    // 00:00 UTC and whose top bit marks the value as local time, stored as decimal text.
    using Clock = std::chrono::system_clock;
    [[nodiscard]] static std::int64_t ToBinaryTime(Clock::time_point time);
    // The instant of a stored number, or nullopt for one that names no time.
    [[nodiscard]] static std::optional<Clock::time_point> FromBinaryTime(std::int64_t value);
    [[nodiscard]] static std::optional<Clock::time_point> ParseTimeStamp(std::string_view text);
    // Stores the current time stamp under `prefKey` and saves on the next frame.
    static void SetCurrentTimeToPref(const std::string& prefKey);
    // `defVal` when nothing readable is stored; otherwise whether now (the engine's wall clock)
    // is later than the stored time + `delay`. A stamp in the future counts as passed.
    [[nodiscard]] static bool HasTimePassed(const std::string& prefKey, int days, bool defVal);
    [[nodiscard]] static bool HasTimePassed(const std::string& prefKey, Clock::duration delay,
                                            bool defVal);

    // Logs a CatchedException(prefix, e).
    static void LogException(const std::exception& e, std::string_view prefix);

    // The length of the animator's first clip named `clipName`; otherwise an error and 0.
    [[nodiscard]] static float GetClipLength(const engine::Animator* animator,
                                             std::string_view clipName);

    // Fades the group's opacity to `target` (clamped to [0, 1]) at a constant speed over
    // `duration` seconds of unscaled time; with `toggle_object` the object is activated first
    // when fading in and deactivated at the end when fading out. Then `callback`. A group
    // destroyed meanwhile ends the fade without the callback.
    [[nodiscard]] static engine::Routine FadeAction(engine::Ref<engine::CanvasGroup> group,
                                                    float target, float duration,
                                                    std::function<void()> callback,
                                                    bool toggle_object);

    // Distance over duration; 0 for a zero duration.
    [[nodiscard]] static float CalcMultiplier(float current, float target, float duration);
    [[nodiscard]] static float CalcMultiplier(engine::Vector2 current, engine::Vector2 target,
                                              float duration);
    [[nodiscard]] static float CalcMultiplier(engine::Vector3 current, engine::Vector3 target,
                                              float duration);

    // Where the main camera's aspect (clamped) lies between the smaller and the larger
    // argument, 0 at the smaller, 1 at the larger; 0 without a main camera.
    [[nodiscard]] static float GetAspectDelta(float min_aspect, float max_aspect);

    // Removes every character reference "&#...;". An "&#" with no ";" after it stays as it is.
    [[nodiscard]] static std::string UnencodeHtml(std::string_view text);

    // The member named `value`, ignoring letter case; `defaultValue` when none is.
    template <ListedEnum T>
    [[nodiscard]] static T ToEnum(std::string_view value, T defaultValue = T{}) {
        return MembersOf<T>().Parse(value).value_or(defaultValue);
    }

    // A record with its defaults. In the running program there is no asset database: no dialog
    // is shown and nothing is saved; a record class named by text is the record type itself.
    template <typename T>
    [[nodiscard]] static T CreateScriptableAsset(std::string_view path, bool askCreateAsset) {
        (void)path;
        (void)askCreateAsset;
        return T{};
    }
    template <typename T>
    [[nodiscard]] static T CreateScriptableAsset(std::string_view path, std::string_view typeName) {
        (void)typeName;
        return CreateScriptableAsset<T>(path, false);
    }
    template <typename T>
    [[nodiscard]] static T CreateScriptableAssetWithType(std::string_view path,
                                                         std::string_view fullTypeName) {
        (void)fullTypeName;
        return CreateScriptableAsset<T>(path, false);
    }

private:
    template <typename V>
    static std::string Text(const V& value) {
        if constexpr (ListedEnum<V>) {
            return std::string(MembersOf<V>().Name(value));
        } else if constexpr (std::is_enum_v<V>) {
            return std::to_string(static_cast<std::underlying_type_t<V>>(value));
        } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
            return std::string(std::string_view(value));
        } else {
            return fmt::format("{}", value);
        }
    }
};

}  // namespace Brumo
