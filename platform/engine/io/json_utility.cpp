/*
 * Holds the parts of the JSON mapping that need no templates: reading and writing single values,
 * parsing, dumping and error reports. A reader that fails describes the problem in a ReadError and
 * returns false; on the way back up, each level puts its field name or index in front of the path,
 * and LogReadError prints the result. Numbers are checked against the target's range before they
 * are narrowed.
 */
#include "engine/io/json_utility.h"

#include <charconv>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "engine/core/log.h"

namespace engine::json_detail {

namespace {

// Reads one optional float member of a small object (colour, vector).
bool ReadMember(const nlohmann::json& j, const char* key, float& out, ReadError& error) {
    const auto it = j.find(key);
    // Success with `out` untouched, which is how an absent or null member keeps its default.
    if (it == j.end() || it->is_null()) return true;
    if (ReadFloat(*it, out, error)) return true;
    PrependField(error, key);
    return false;
}

// Each key is a pair of member name and destination. The fold runs left to right and stops at the
// first failure, with earlier members already written; the JsonUtility functions read into a
// separate record, so their callers do not see such a half-read value.
template <class... Keys>
bool ReadFloats(const nlohmann::json& j, ReadError& error, Keys... keys) {
    if (!j.is_object()) return Fail(error, "object", j);
    return (ReadMember(j, keys.first, *keys.second, error) && ...);
}

bool ReadNumber(const nlohmann::json& j, std::string_view type_name, double& out,
                ReadError& error) {
    // Whole numbers are accepted too, so 3 is fine for a float field.
    if (!j.is_number()) return Fail(error, type_name, j);
    out = j.get<double>();
    return true;
}

std::string OutOfRange(std::string_view type_name, const nlohmann::json& j) {
    return fmt::format("{} is out of range for {}", j.dump(), type_name);
}

}  // namespace

// The result is false in every case, so that a reader can report and leave in one statement.
bool Fail(ReadError& error, std::string_view expected, const nlohmann::json& found) {
    error.problem = fmt::format("expected {}, found {}", expected, found.type_name());
    return false;
}

bool FailText(ReadError& error, std::string problem) {
    error.problem = std::move(problem);
    return false;
}

// The path grows from the inside out: "price", then "[2].price", then "cars[2].price". A name is
// joined by a dot unless a bracket follows.
void PrependField(ReadError& error, std::string_view name) {
    if (error.path.empty() || error.path.front() == '[') {
        error.path.insert(0, name);
    } else {
        error.path.insert(0, std::string(name) + ".");
    }
}

void PrependIndex(ReadError& error, std::size_t index) {
    // Formatted rather than concatenated: g++ 12 reports a false overflow for "[" + to_string.
    std::string step = fmt::format("[{}]", index);
    // A dot goes in only before a field name: "[2].price", but "[1][0]" for nested arrays.
    if (!error.path.empty() && error.path.front() != '[') step += '.';
    error.path.insert(0, step);
}

bool ReadBool(const nlohmann::json& j, bool& out, ReadError& error) {
    if (!j.is_boolean()) return Fail(error, "bool", j);
    out = j.get<bool>();
    return true;
}

// The parser stores whole numbers from zero up as unsigned, negative ones as signed, and those
// with a fraction or exponent as floating point, hence the three branches. `min` must be a
// negative power of two for the floating-point range test to be exact.
bool ReadSigned(const nlohmann::json& j, std::int64_t min, std::int64_t max,
                std::string_view type_name, std::int64_t& out, ReadError& error) {
    // Must be asked first, because is_number_integer is true for unsigned values as well, and a
    // value above the int64 range would then turn negative.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max)) return FailText(error, OutOfRange(type_name, j));
        out = static_cast<std::int64_t>(v);
        return true;
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < min || v > max) return FailText(error, OutOfRange(type_name, j));
        out = v;
        return true;
    }
    if (j.is_number_float()) {
        // A whole number written with a fraction part ("3.0") is still that number.
        const double d = j.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) {
            return FailText(error,
                            fmt::format("{} is not a whole number for {}", j.dump(), type_name));
        }
        // -min is a power of two, exact as a double, where max itself may round up.
        if (d < static_cast<double>(min) || d >= -static_cast<double>(min)) {
            return FailText(error, OutOfRange(type_name, j));
        }
        // The range test makes this cast well defined. For 64 bits `max` would round up to 2^63 as
        // a double, and a plain comparison with it would let 2^63 through; for int, 2147483647.0
        // passes and 2147483648.0 is refused.
        out = static_cast<std::int64_t>(d);
        return out <= max || FailText(error, OutOfRange(type_name, j));
    }
    return Fail(error, type_name, j);
}

bool ReadUnsigned(const nlohmann::json& j, std::uint64_t max, std::string_view type_name,
                  std::uint64_t& out, ReadError& error) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > max) return FailText(error, OutOfRange(type_name, j));
        out = v;
        return true;
    }
    if (j.is_number_integer()) return FailText(error, OutOfRange(type_name, j));  // negative
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) {
            return FailText(error,
                            fmt::format("{} is not a whole number for {}", j.dump(), type_name));
        }
        // max + 1 is a power of two, exact as a double.
        if (d < 0 || d >= static_cast<double>(max) + 1.0) {
            return FailText(error, OutOfRange(type_name, j));
        }
        // For a `max` of 255 the bound is 256, so 255.0 passes and 256.0 does not. For 64 bits
        // `max` already rounds up to 2^64 and adding 1 leaves it there, which is still the right
        // bound.
        out = static_cast<std::uint64_t>(d);
        return true;
    }
    return Fail(error, type_name, j);
}

bool ReadFloat(const nlohmann::json& j, float& out, ReadError& error) {
    double d = 0;
    if (!ReadNumber(j, "float", d, error)) return false;
    // Tested before narrowing, since converting a double beyond float's range is undefined: 1e39
    // is reported, not stored.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        return FailText(error, OutOfRange("float", j));
    }
    out = static_cast<float>(d);
    return true;
}

bool ReadDouble(const nlohmann::json& j, double& out, ReadError& error) {
    return ReadNumber(j, "double", out, error);
}

bool ReadString(const nlohmann::json& j, std::string& out, ReadError& error) {
    if (!j.is_string()) return Fail(error, "string", j);
    out = j.get_ref<const std::string&>();
    return true;
}

// Members may be missing: {"r": 1} sets `r` and leaves the other three as they were in `out`.
bool ReadColor(const nlohmann::json& j, Color& out, ReadError& error) {
    return ReadFloats(j, error, std::pair{"r", &out.r}, std::pair{"g", &out.g},
                      std::pair{"b", &out.b}, std::pair{"a", &out.a});
}

bool ReadVector2(const nlohmann::json& j, Vector2& out, ReadError& error) {
    return ReadFloats(j, error, std::pair{"x", &out.x}, std::pair{"y", &out.y});
}

bool ReadVector3(const nlohmann::json& j, Vector3& out, ReadError& error) {
    return ReadFloats(j, error, std::pair{"x", &out.x}, std::pair{"y", &out.y},
                      std::pair{"z", &out.z});
}

void WriteFloat(nlohmann::ordered_json& j, float value) {
    // Reading null back keeps the field's default, so a NaN or infinity does not survive a round
    // trip.
    if (!std::isfinite(value)) {
        j = nullptr;
        return;
    }
    // Through the float's shortest decimal form, so 0.1f is written "0.1" rather than the
    // double nearest to it ("0.10000000149011612"); it reads back as the same float.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The plain widened value is the fallback should the formatting fail.
    double widened = value;
    if (ec == std::errc()) std::from_chars(buffer, end, widened);
    j = widened;
}

void WriteColor(nlohmann::ordered_json& j, const Color& value) {
    // Starting from a fresh object drops earlier content, and ordered_json keeps the members in
    // the order they are added here.
    j = nlohmann::ordered_json::object();
    WriteFloat(j["r"], value.r);
    WriteFloat(j["g"], value.g);
    WriteFloat(j["b"], value.b);
    WriteFloat(j["a"], value.a);
}

void WriteVector2(nlohmann::ordered_json& j, const Vector2& value) {
    j = nlohmann::ordered_json::object();
    WriteFloat(j["x"], value.x);
    WriteFloat(j["y"], value.y);
}

void WriteVector3(nlohmann::ordered_json& j, const Vector3& value) {
    j = nlohmann::ordered_json::object();
    WriteFloat(j["x"], value.x);
    WriteFloat(j["y"], value.y);
    WriteFloat(j["z"], value.z);
}

std::optional<nlohmann::json> Parse(std::string_view text, std::string_view record_name) {
    // Text of nothing but white space gets its own message, clearer than the parser's.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        Log::Error(fmt::format("JsonUtility.FromJson<{}>: the text is empty", record_name));
        return std::nullopt;
    }
    try {
        // The parser throws on malformed text; catching it here turns that into a log entry and an
        // empty result.
        return nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("JsonUtility.FromJson<{}>: the text is not JSON: {}", record_name,
                               e.what()));
    }
    return std::nullopt;
}

void LogReadError(std::string_view record_name, const ReadError& error) {
    // An empty path means the outermost value itself was wrong: the text [1] gives "expected
    // object, found array".
    if (error.path.empty()) {
        Log::Error(fmt::format("JsonUtility.FromJson<{}>: {}", record_name, error.problem));
    } else {
        Log::Error(fmt::format("JsonUtility.FromJson<{}>: field '{}': {}", record_name, error.path,
                               error.problem));
    }
}

// An indent of -1 puts everything on one line, and the `false` keeps non-ASCII characters as UTF-8
// instead of escaping them.
std::string Dump(const nlohmann::ordered_json& j, bool pretty) {
    // Invalid UTF-8 in a string field is replaced rather than thrown about.
    return j.dump(pretty ? 4 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace engine::json_detail
