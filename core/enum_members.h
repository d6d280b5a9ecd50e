#pragma once

#include <algorithm>
#include <cctype>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/text.h"

namespace Brumo {

// The members of an enumeration by name. C++ has no reflection, so an enumeration that is parsed
// or listed by name declares its members once, next to its definition, in its own namespace:
//
//     enum class Scenes { InitScene, MainMenu, Level_1 };
//     BRUMO_ENUM_MEMBERS(Scenes, InitScene, MainMenu, Level_1)
//
// The table is built once, on first use, and never changes.
template <typename T>
class EnumMembers {
public:
    EnumMembers(std::initializer_list<T> values, std::string_view names) {
        std::size_t i = 0;
        for (T value : values) {
            // The names arrive as the macro's argument text: "A, B, C".
            while (i < names.size() &&
                   (names[i] == ',' || std::isspace(static_cast<unsigned char>(names[i]))))
                ++i;
            std::size_t end = i;
            while (end < names.size() && names[end] != ',' &&
                   !std::isspace(static_cast<unsigned char>(names[end])))
                ++end;
            members_.emplace_back(value, std::string(names.substr(i, end - i)));
            i = end;
        }
    }

    [[nodiscard]] const std::vector<std::pair<T, std::string>>& all() const { return members_; }

    // The member named `name`, ignoring letter case.
    [[nodiscard]] std::optional<T> Parse(std::string_view name) const {
        for (const auto& [value, member] : members_) {
            if (engine::EqualsIgnoreCase(member, name)) return value;
        }
        return std::nullopt;
    }

    // The member's name, or "" for a value that is no member.
    [[nodiscard]] std::string_view Name(T value) const {
        for (const auto& [member_value, member] : members_)
            if (member_value == value) return member;
        return {};
    }

private:
    std::vector<std::pair<T, std::string>> members_;
};

template <typename T>
concept ListedEnum = std::is_enum_v<T> && requires(const T* p) {
    { BrumoEnumMembers(p) } -> std::same_as<const EnumMembers<T>&>;
};

template <ListedEnum T>
[[nodiscard]] const EnumMembers<T>& MembersOf() {
    return BrumoEnumMembers(static_cast<const T*>(nullptr));
}

}  // namespace Brumo

#define BRUMO_ENUM_MEMBERS(Type, ...)                                                         \
    [[maybe_unused]] inline const ::Brumo::EnumMembers<Type>& BrumoEnumMembers(const Type*) { \
        using enum Type;                                                                      \
        static const ::Brumo::EnumMembers<Type> members({__VA_ARGS__}, #__VA_ARGS__);         \
        return members;                                                                       \
    }
