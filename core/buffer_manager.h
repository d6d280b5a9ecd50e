#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace Brumo {

// A process-wide scratch table from keys (text or integers, enums included) to values of any
// type. GetVar answers the stored value only when it was stored as exactly that type, else the
// default. Text values are kept as std::string, so a stored literal never dangles.
// The table is created by the first SetVar and dropped again when it becomes empty.
// Main thread only.
class BufferManager {
public:
    BufferManager() = delete;

    // Text keys and integer keys are distinct: "1" is not 1.
    class Key {
    public:
        Key(std::string_view text) : value_(std::string(text)) {}  // NOLINT
        Key(const char* text) : value_(std::string(text)) {}       // NOLINT
        Key(const std::string& text) : value_(text) {}             // NOLINT
        template <typename T,
                  typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
        Key(T value) : value_(static_cast<std::int64_t>(value)) {}  // NOLINT
        friend bool operator==(const Key&, const Key&) = default;
        struct Hash {
            std::size_t operator()(const Key& key) const {
                return std::hash<std::variant<std::string, std::int64_t>>{}(key.value_);
            }
        };

    private:
        std::variant<std::string, std::int64_t> value_;
    };

    template <typename T>
    static void SetVar(const Key& key, T&& value) {
        using V = std::decay_t<T>;
        if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*> ||
                      std::is_same_v<V, std::string_view>) {
            Store(key, std::any(std::string(value)));
        } else {
            Store(key, std::any(std::forward<T>(value)));
        }
    }
    static void RemoveVar(const Key& key);
    [[nodiscard]] static bool HasVar(const Key& key);

    template <typename T>
    [[nodiscard]] static T GetVar(const Key& key) {
        return GetVar<T>(key, T{});
    }
    template <typename T>
    [[nodiscard]] static T GetVar(const Key& key, T defVar) {
        const std::any* stored = Find(key);
        if (stored == nullptr) return defVar;
        if (const T* value = std::any_cast<T>(stored)) return *value;
        return defVar;
    }

    // Whether the table exists (it does only while it holds something).
    [[nodiscard]] static bool exists();

private:
    static void Store(const Key& key, std::any value);
    static const std::any* Find(const Key& key);
};

}  // namespace Brumo
