#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"

// JSON mapping of plain records: one JSON object per record, keys equal to the field names, in
// the order declared. Declare a record's fields after the struct, in the struct's namespace:
//
//     struct Car { std::string carName; float price = 0; CarClass carClass{}; };
//     BRUMO_JSON_RECORD(Car, carName, price, carClass)
//
// or inside the struct (also reaches private fields) with BRUMO_JSON_RECORD_INTRUSIVE(Car, ...).
// Fields may be bool, integers, float, double, enumerations (as their integer values),
// std::string, engine::Color ({"r","g","b","a"}), Vector2 ({"x","y"}), Vector3 ({"x","y","z"}),
// other records, and std::vector / std::array / C arrays of any of these.
//
// Reading: a missing field, or one that is null, keeps its default; an unknown field is ignored.
// A value of the wrong type is a failure, also a fractional or out-of-range number for an
// integer field and a number beyond float's range for a float field. Any thread may call.

namespace engine {

namespace json_detail {

template <class C, class M>
struct Field {
    const char* name;
    M C::*member;
};

template <class C, class M>
constexpr Field<C, M> MakeField(const char* name, M C::*member) {
    return {name, member};
}

template <class T>
concept Record = requires(const T* p) {
    BrumoJsonFields(p);
    { BrumoJsonName(p) } -> std::convertible_to<std::string_view>;
};

template <class T>
struct IsStdVector : std::false_type {};
template <class E, class A>
struct IsStdVector<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsStdArray : std::false_type {};
template <class E, std::size_t N>
struct IsStdArray<std::array<E, N>> : std::true_type {};

template <class>
inline constexpr bool kUnsupported = false;

// Where reading failed: the path is built on the way back up ("cars[2].price").
struct ReadError {
    std::string path;
    std::string problem;
};

// Non-template pieces, in json_utility.cpp.
bool Fail(ReadError& error, std::string_view expected, const nlohmann::json& found);
bool FailText(ReadError& error, std::string problem);
void PrependField(ReadError& error, std::string_view name);
void PrependIndex(ReadError& error, std::size_t index);
bool ReadBool(const nlohmann::json& j, bool& out, ReadError& error);
bool ReadSigned(const nlohmann::json& j, std::int64_t min, std::int64_t max,
                std::string_view type_name, std::int64_t& out, ReadError& error);
bool ReadUnsigned(const nlohmann::json& j, std::uint64_t max, std::string_view type_name,
                  std::uint64_t& out, ReadError& error);
bool ReadFloat(const nlohmann::json& j, float& out, ReadError& error);
bool ReadDouble(const nlohmann::json& j, double& out, ReadError& error);
bool ReadString(const nlohmann::json& j, std::string& out, ReadError& error);
bool ReadColor(const nlohmann::json& j, Color& out, ReadError& error);
bool ReadVector2(const nlohmann::json& j, Vector2& out, ReadError& error);
bool ReadVector3(const nlohmann::json& j, Vector3& out, ReadError& error);
void WriteFloat(nlohmann::ordered_json& j, float value);
void WriteColor(nlohmann::ordered_json& j, const Color& value);
void WriteVector2(nlohmann::ordered_json& j, const Vector2& value);
void WriteVector3(nlohmann::ordered_json& j, const Vector3& value);
std::optional<nlohmann::json> Parse(std::string_view text, std::string_view record_name);
void LogReadError(std::string_view record_name, const ReadError& error);
std::string Dump(const nlohmann::ordered_json& j, bool pretty);

template <class I>
constexpr std::string_view IntegerName() {
    if constexpr (std::is_same_v<I, int>)
        return "int";
    else if constexpr (std::is_same_v<I, unsigned>)
        return "unsigned int";
    else if constexpr (std::is_same_v<I, long> || std::is_same_v<I, long long>)
        return "long";
    else
        return "integer";
}

template <class T>
bool Read(const nlohmann::json& j, T& out, ReadError& error);

template <class E, class Out>
bool ReadSequence(const nlohmann::json& j, Out& out, std::size_t max_size, ReadError& error) {
    if (!j.is_array()) return Fail(error, "array", j);
    if (j.size() > max_size) {
        return FailText(error, "expected at most " + std::to_string(max_size) +
                                   " elements, found " + std::to_string(j.size()));
    }
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!Read(j[i], out[i], error)) {
            PrependIndex(error, i);
            return false;
        }
    }
    return true;
}

template <class T>
bool Read(const nlohmann::json& j, T& out, ReadError& error) {
    if constexpr (std::is_same_v<T, bool>) {
        return ReadBool(j, out, error);
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (!Read(j, raw, error)) return false;
        out = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        std::int64_t v = 0;
        if (!ReadSigned(j, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                        IntegerName<T>(), v, error)) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        std::uint64_t v = 0;
        if (!ReadUnsigned(j, std::numeric_limits<T>::max(), IntegerName<T>(), v, error)) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(j, out, error);
    } else if constexpr (std::is_same_v<T, double>) {
        return ReadDouble(j, out, error);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return ReadString(j, out, error);
    } else if constexpr (std::is_same_v<T, Color>) {
        return ReadColor(j, out, error);
    } else if constexpr (std::is_same_v<T, Vector2>) {
        return ReadVector2(j, out, error);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return ReadVector3(j, out, error);
    } else if constexpr (IsStdVector<T>::value) {
        using E = typename T::value_type;
        if (!j.is_array()) return Fail(error, "array", j);
        // Every element starts from its default, like a record read on its own.
        T result(j.size());
        if constexpr (std::is_same_v<E, bool>) {
            for (std::size_t i = 0; i < j.size(); ++i) {
                bool b = false;
                if (!ReadBool(j[i], b, error)) {
                    PrependIndex(error, i);
                    return false;
                }
                result[i] = b;
            }
        } else if (!ReadSequence<E>(j, result, result.size(), error)) {
            return false;
        }
        out = std::move(result);
        return true;
    } else if constexpr (IsStdArray<T>::value) {
        // Fewer elements than the array holds leave the rest at their defaults.
        return ReadSequence<typename T::value_type>(j, out, out.size(), error);
    } else if constexpr (std::is_array_v<T>) {
        return ReadSequence<std::remove_extent_t<T>>(j, out, std::extent_v<T>, error);
    } else if constexpr (Record<T>) {
        if (!j.is_object()) return Fail(error, "object", j);
        bool ok = true;
        std::apply(
            [&](const auto&... field) {
                // Stops at the first failing field.
                ok = ([&] {
                    const auto it = j.find(field.name);
                    if (it == j.end() || it->is_null()) return true;
                    if (Read(*it, out.*(field.member), error)) return true;
                    PrependField(error, field.name);
                    return false;
                }() && ...);
            },
            BrumoJsonFields(static_cast<const T*>(nullptr)));
        return ok;
    } else {
        static_assert(kUnsupported<T>,
                      "JsonUtility cannot map this field type; declare records with "
                      "BRUMO_JSON_RECORD");
        return false;
    }
}

template <class T>
void Write(nlohmann::ordered_json& j, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        j = value;
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::underlying_type_t<T>;
        // Widened so that char-sized enumerations are written as numbers.
        if constexpr (std::is_signed_v<U>)
            j = static_cast<std::int64_t>(value);
        else
            j = static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>)
            j = static_cast<std::int64_t>(value);
        else
            j = static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        WriteFloat(j, value);
    } else if constexpr (std::is_same_v<T, double>) {
        j = value;
    } else if constexpr (std::is_same_v<T, std::string>) {
        j = value;
    } else if constexpr (std::is_same_v<T, Color>) {
        WriteColor(j, value);
    } else if constexpr (std::is_same_v<T, Vector2>) {
        WriteVector2(j, value);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        WriteVector3(j, value);
    } else if constexpr (IsStdVector<T>::value || IsStdArray<T>::value || std::is_array_v<T>) {
        using E = std::remove_cvref_t<decltype(*std::begin(value))>;
        j = nlohmann::ordered_json::array();
        for (const auto& element : value)
            Write<E>(j.emplace_back(), static_cast<const E&>(element));
    } else if constexpr (Record<T>) {
        j = nlohmann::ordered_json::object();
        std::apply(
            [&](const auto&... field) { (Write(j[field.name], value.*(field.member)), ...); },
            BrumoJsonFields(static_cast<const T*>(nullptr)));
    } else {
        static_assert(kUnsupported<T>,
                      "JsonUtility cannot map this field type; declare records with "
                      "BRUMO_JSON_RECORD");
    }
}

template <Record T>
bool ReadTop(std::string_view text, T& target) {
    const std::string_view name = BrumoJsonName(static_cast<const T*>(nullptr));
    const std::optional<nlohmann::json> parsed = Parse(text, name);
    if (!parsed) return false;
    ReadError error;
    if (!Read(*parsed, target, error)) {
        LogReadError(name, error);
        return false;
    }
    return true;
}

}  // namespace json_detail

// Reads and writes records declared with BRUMO_JSON_RECORD. Failures are logged with
// Log::Error naming the record type and the problem; nothing throws.
namespace JsonUtility {

// A fresh record from `text` (fields it lacks keep the record's defaults) replaces `out`. Text
// that is not JSON, is empty, is not an object, or holds a value of the wrong type: false, `out`
// unchanged.
template <json_detail::Record T>
bool FromJson(std::string_view text, T& out) {
    T fresh{};
    if (!json_detail::ReadTop(text, fresh)) return false;
    out = std::move(fresh);
    return true;
}

template <json_detail::Record T>
std::optional<T> FromJson(std::string_view text) {
    T fresh{};
    if (!json_detail::ReadTop(text, fresh)) return std::nullopt;
    return fresh;
}

// Like FromJson, but the fields `text` lacks keep the values `target` holds now.
template <json_detail::Record T>
bool FromJsonOverwrite(std::string_view text, T& target) {
    T copy = target;
    if (!json_detail::ReadTop(text, copy)) return false;
    target = std::move(copy);
    return true;
}

// Compact, or indented by four spaces when `pretty`. Floats are written in their shortest form
// that reads back exactly; NaN and infinities, which JSON cannot hold, are written as null.
template <json_detail::Record T>
std::string ToJson(const T& value, bool pretty = false) {
    nlohmann::ordered_json j;
    json_detail::Write(j, value);
    return json_detail::Dump(j, pretty);
}

}  // namespace JsonUtility

}  // namespace engine

// Field-list expansion: up to 256 fields per record.
#define BRUMO_JSON_PARENS_ ()
#define BRUMO_JSON_EXPAND_(...) \
    BRUMO_JSON_EXPAND4_(BRUMO_JSON_EXPAND4_(BRUMO_JSON_EXPAND4_(BRUMO_JSON_EXPAND4_(__VA_ARGS__))))
#define BRUMO_JSON_EXPAND4_(...) \
    BRUMO_JSON_EXPAND3_(BRUMO_JSON_EXPAND3_(BRUMO_JSON_EXPAND3_(BRUMO_JSON_EXPAND3_(__VA_ARGS__))))
#define BRUMO_JSON_EXPAND3_(...) \
    BRUMO_JSON_EXPAND2_(BRUMO_JSON_EXPAND2_(BRUMO_JSON_EXPAND2_(BRUMO_JSON_EXPAND2_(__VA_ARGS__))))
#define BRUMO_JSON_EXPAND2_(...) \
    BRUMO_JSON_EXPAND1_(BRUMO_JSON_EXPAND1_(BRUMO_JSON_EXPAND1_(BRUMO_JSON_EXPAND1_(__VA_ARGS__))))
#define BRUMO_JSON_EXPAND1_(...) __VA_ARGS__
#define BRUMO_JSON_FOR_EACH_(macro, type, ...) \
    __VA_OPT__(BRUMO_JSON_EXPAND_(BRUMO_JSON_FOR_EACH_STEP_(macro, type, __VA_ARGS__)))
#define BRUMO_JSON_FOR_EACH_STEP_(macro, type, first, ...) \
    macro(type, first)                                     \
        __VA_OPT__(BRUMO_JSON_FOR_EACH_AGAIN_ BRUMO_JSON_PARENS_(macro, type, __VA_ARGS__))
#define BRUMO_JSON_FOR_EACH_AGAIN_() BRUMO_JSON_FOR_EACH_STEP_
#define BRUMO_JSON_FIELD_(type, field) ::engine::json_detail::MakeField(#field, &type::field),

#define BRUMO_JSON_RECORD(Type, ...)                                                   \
    [[maybe_unused]] inline constexpr std::string_view BrumoJsonName(const Type*) {    \
        return #Type;                                                                  \
    }                                                                                  \
    [[maybe_unused]] inline auto BrumoJsonFields(const Type*) {                        \
        return std::tuple{BRUMO_JSON_FOR_EACH_(BRUMO_JSON_FIELD_, Type, __VA_ARGS__)}; \
    }

#define BRUMO_JSON_RECORD_INTRUSIVE(Type, ...)                                         \
    friend constexpr std::string_view BrumoJsonName(const Type*) { return #Type; }     \
    friend auto BrumoJsonFields(const Type*) {                                         \
        return std::tuple{BRUMO_JSON_FOR_EACH_(BRUMO_JSON_FIELD_, Type, __VA_ARGS__)}; \
    }
