/*
 * Tests the conversion of records to JSON text and back. A record lists its fields through a
 * macro, and reading and writing both follow that list. FromJson starts from a default record and
 * replaces the target only if the whole text is accepted, while FromJsonOverwrite starts from the
 * target's present values. A rejected text leaves the target as it was and logs an error naming
 * the type and the path to the field. Car carries one field of nearly each supported kind, so most
 * tests work on it.
 */
#include "engine/io/json_utility.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/world_fixture.h"

namespace {

// Stored in JSON as its integer, so these numbers are part of the text format: changing the value
// of D would change what an existing 3 means.
enum class CarClass { A = 0, B = 1, C = 2, D = 3, E = 4 };

struct Upgrade {
    std::string name;
    int level = 0;
    // Lets the tests compare whole records, lists and nested records included, with one
    // expectation.
    bool operator==(const Upgrade&) const = default;
};
// The macro takes the member names as JSON keys, and their order here is the order in which ToJson
// writes them.
BRUMO_JSON_RECORD(Upgrade, name, level)

struct Car {
    // Several defaults are not zero, so a field that kept its default can be told apart from one
    // that was zeroed.
    std::string carName = "none";
    bool isBought = false;
    float price = 100;
    int crashCount = 1;
    CarClass carClass = CarClass::A;
    engine::Color tint = engine::Color::white();
    engine::Vector2 offset;
    engine::Vector3 position;
    std::vector<Upgrade> upgrades;
    std::vector<int> colorIndex;
    std::vector<engine::Color> colors;
    std::vector<std::string> tags;
    std::vector<bool> flags;
    double precise = 0;
    // Often an alias of a character type, so it must be handled as a number from 0 to 255.
    std::uint8_t small = 0;
    std::int64_t big = 0;
    // Has a fixed size, unlike the lists: a shorter JSON array fills the front and a longer one is
    // an error.
    std::array<int, 3> slots{7, 7, 7};
    bool operator==(const Car&) const = default;
};
// Must be kept in step with the struct, since a member not named here is neither read nor written.
BRUMO_JSON_RECORD(Car, carName, isBought, price, crashCount, carClass, tint, offset, position,
                  upgrades, colorIndex, colors, tags, flags, precise, small, big, slots)

struct CarData {
    std::vector<Car> cars;
    Upgrade best;
    bool operator==(const CarData&) const = default;
};
BRUMO_JSON_RECORD(CarData, cars, best)

// Fields may be private when declared inside the record.
class Secretive {
public:
    [[nodiscard]] int code() const { return code_; }

private:
    int code_ = 5;
    // Placed inside the class so the generated code can reach private members. The JSON key is the
    // member's exact name, underscore included: "code_".
    BRUMO_JSON_RECORD_INTRUSIVE(Secretive, code_)
};

struct Empty {};
// A record without fields is allowed and is written as "{}".
BRUMO_JSON_RECORD(Empty)

using engine::LogType;
using engine::JsonUtility::FromJson;
using engine::JsonUtility::ToJson;

using JsonUtilityTest = testing_support::LogFixture;

TEST_F(JsonUtilityTest, ReadsFieldsByTheMappingRules) {
    struct Row {
        const char* name;
        const char* text;
        std::function<void(const Car&)> check;
    };
    const Row rows[] = {
        {"missing fields keep their defaults", R"({"carName": "Bus"})",
         [](const Car& c) {
             EXPECT_EQ(c.carName, "Bus");
             EXPECT_EQ(c.price, 100);
             EXPECT_EQ(c.crashCount, 1);
             EXPECT_EQ(c.tint, engine::Color::white());
             EXPECT_EQ(c.slots, (std::array<int, 3>{7, 7, 7}));
         }},
        {"unknown fields are ignored", R"({"carName": "x", "wheels": 4, "more": {"a": [1]}})",
         [](const Car& c) { EXPECT_EQ(c.carName, "x"); }},
        {"null keeps the default", R"({"price": null, "carName": null})",
         [](const Car& c) {
             EXPECT_EQ(c.price, 100);
             EXPECT_EQ(c.carName, "none");
         }},
        {"enumeration as integer", R"({"carClass": 3})",
         [](const Car& c) { EXPECT_EQ(c.carClass, CarClass::D); }},
        {"colour object", R"({"tint": {"r": 0.5, "g": 0.25, "b": 0, "a": 0.75}})",
         [](const Car& c) {
             EXPECT_EQ(c.tint, (engine::Color{0.5f, 0.25f, 0, 0.75f}));
         }},
        {"colour lacking channels keeps them", R"({"tint": {"r": 0}})",
         [](const Car& c) {
             // Only r is given; g, b and a keep the 1 they have in the field's default, white.
             EXPECT_EQ(c.tint, (engine::Color{0, 1, 1, 1}));
         }},
        {"vectors", R"({"offset": {"x": 1, "y": 2}, "position": {"x": 1, "y": 2, "z": 3}})",
         [](const Car& c) {
             EXPECT_EQ(c.offset, (engine::Vector2{1, 2}));
             EXPECT_EQ(c.position, (engine::Vector3{1, 2, 3}));
         }},
        {"nested list of records",
         R"({"upgrades": [{"name": "rim", "level": 2}, {"name": "paint"}]})",
         [](const Car& c) {
             // The second entry lacks a level and gets the default 0 of Upgrade.
             EXPECT_EQ(c.upgrades, (std::vector<Upgrade>{{"rim", 2}, {"paint", 0}}));
         }},
        {"lists of scalars and colours",
         R"({"colorIndex": [3, 1], "tags": ["a", ""], "flags": [true, false],
             "colors": [{"r": 1, "g": 0, "b": 0, "a": 1}, {}]})",
         [](const Car& c) {
             EXPECT_EQ(c.colorIndex, (std::vector<int>{3, 1}));
             EXPECT_EQ(c.tags, (std::vector<std::string>{"a", ""}));
             EXPECT_EQ(c.flags, (std::vector<bool>{true, false}));
             // The empty object becomes {0, 0, 0, 1}, because a new list element starts from a
             // default Color and not from the white that Car gives its tint.
             EXPECT_EQ(c.colors, (std::vector<engine::Color>{{1, 0, 0, 1}, {0, 0, 0, 1}}));
         }},
        {"whole numbers written as floats", R"({"crashCount": 3.0, "small": 2e2, "big": -4.0})",
         [](const Car& c) {
             EXPECT_EQ(c.crashCount, 3);
             // 2e2 is 200, a whole number within 0 to 255, so the exponent form is accepted for an
             // integer field.
             EXPECT_EQ(c.small, 200);
             EXPECT_EQ(c.big, -4);
         }},
        {"integer limits",
         R"({"crashCount": -2147483648, "small": 255, "big": 9223372036854775807})",
         [](const Car& c) {
             // These are the outermost values that still fit; the rows for bad input go one step
             // further.
             EXPECT_EQ(c.crashCount, INT32_MIN);
             EXPECT_EQ(c.small, 255);
             EXPECT_EQ(c.big, INT64_MAX);
         }},
        {"integers for floats", R"({"price": 5, "precise": 1e300})",
         [](const Car& c) {
             EXPECT_EQ(c.price, 5.0f);
             EXPECT_EQ(c.precise, 1e300);
         }},
        {"a short array keeps the rest", R"({"slots": [1]})",
         [](const Car& c) {
             // Only the first slot is given, and the other two keep their default 7.
             EXPECT_EQ(c.slots, (std::array<int, 3>{1, 7, 7}));
         }},
        {"an empty list empties", R"({"upgrades": []})",
         [](const Car& c) { EXPECT_TRUE(c.upgrades.empty()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Car car;
        car.upgrades = {{"old", 1}};  // a read replaces the whole record, lists included
        ASSERT_TRUE(FromJson(row.text, car));
        // The two rows named here have "upgrades" in their text and check the list themselves. In
        // the others the old entry must be gone. The match is by row name, so renaming a row means
        // changing it here too.
        if (std::string_view(row.name) != "an empty list empties" &&
            std::string_view(row.name) != "nested list of records") {
            EXPECT_TRUE(car.upgrades.empty());
        }
        row.check(car);
        const std::optional<Car> fresh = FromJson<Car>(row.text);
        ASSERT_TRUE(fresh);
        // The car that held an old entry and a newly made one must end up equal, which shows that
        // nothing of the target's earlier content survives a read.
        EXPECT_EQ(*fresh, car);
    }
    // Checked once for the whole table: unknown fields, nulls and missing fields are accepted
    // without any message.
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(JsonUtilityTest, BadInputFailsLogsAndLeavesTheRecordAlone) {
    struct Row {
        const char* text;
        // The part of the message after the type name; some rows give only its beginning.
        const char* problem;
    };
    // Types are not converted, so "3" is no int and 1 is no bool. Null keeps the default for a
    // field, but inside a list it is an error. 2147483648.0 and 9223372036854775808 lie one past
    // the largest int and 64-bit integer. 1e39 fits a double but not a float, so the field is
    // blamed; 1e400 does not even fit a double, so the text as a whole is refused.
    const Row rows[] = {
        {R"({"crashCount": "3"})", "field 'crashCount': expected int, found string"},
        {R"({"isBought": 1})", "field 'isBought': expected bool, found number"},
        {R"({"carName": 7})", "field 'carName': expected string, found number"},
        {R"({"carClass": "B"})", "field 'carClass': expected int, found string"},
        {R"({"crashCount": 2.5})", "field 'crashCount': 2.5 is not a whole number for int"},
        {R"({"crashCount": 3000000000})", "field 'crashCount': 3000000000 is out of range"},
        {R"({"crashCount": 2147483648.0})", "field 'crashCount': 2147483648.0 is out of range"},
        {R"({"small": 256})", "field 'small': 256 is out of range"},
        {R"({"small": -1})", "field 'small': -1 is out of range"},
        {R"({"big": 9223372036854775808})", "field 'big': 9223372036854775808 is out of range"},
        {R"({"price": 1e39})", "field 'price': 1e+39 is out of range for float"},
        {R"({"tint": [1, 0, 0, 1]})", "field 'tint': expected object, found array"},
        {R"({"tint": {"r": "red"}})", "field 'tint.r': expected float, found string"},
        {R"({"colorIndex": 5})", "field 'colorIndex': expected array, found number"},
        {R"({"colorIndex": [1, null]})", "field 'colorIndex[1]': expected int, found null"},
        {R"({"flags": [true, 0]})", "field 'flags[1]': expected bool, found number"},
        {R"({"upgrades": [{"name": "a"}, {"level": "x"}]})",
         "field 'upgrades[1].level': expected int, found string"},
        {R"({"slots": [1, 2, 3, 4]})", "field 'slots': expected at most 3 elements, found 4"},
        {"carName: x", "the text is not JSON"},
        {R"({"carName": "x"} {})", "the text is not JSON"},
        {R"({"price": 1e400})", "the text is not JSON"},
        {"", "the text is empty"},
        {" \n\t", "the text is empty"},
        {R"([{"carName": "x"}])", "expected object, found array"},
        {R"("Bus")", "expected object, found string"},
        {"null", "expected object, found null"},
    };
    Car original;
    original.carName = "keep";
    original.upgrades = {{"rim", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Without this, an error logged by an earlier row could satisfy the check of a later one.
        log_->Clear();
        Car car = original;
        EXPECT_FALSE(FromJson(row.text, car));
        // The target already holds data, so this would reveal a read that stored part of its
        // result before failing.
        EXPECT_EQ(car, original);
        EXPECT_FALSE(FromJson<Car>(row.text));
        EXPECT_TRUE(log_->Contains(LogType::Error,
                                   std::string("JsonUtility.FromJson<Car>: ") + row.problem))
            << (log_->Entries().empty() ? "nothing logged" : log_->Entries().front().message);
    }
}

TEST_F(JsonUtilityTest, NestedFailuresNameTheWholePath) {
    CarData data;
    // The first car is an empty object and valid, so the failure lies in element 1, and the path
    // must join list indexes and field names through every level.
    EXPECT_FALSE(FromJson(R"({"cars": [{}, {"upgrades": [{"level": true}]}]})", data));
    EXPECT_TRUE(log_->Contains(LogType::Error,
                               "JsonUtility.FromJson<CarData>: field 'cars[1].upgrades[0].level': "
                               "expected int, found boolean"));
}

TEST_F(JsonUtilityTest, OverwriteKeepsWhatTheTextLacks) {
    Car car;
    car.carName = "Bus";
    car.price = 7;
    // The name is absent from the text and stays "Bus", where FromJson would have put it back to
    // "none".
    ASSERT_TRUE(engine::JsonUtility::FromJsonOverwrite(R"({"price": 9})", car));
    EXPECT_EQ(car.carName, "Bus");
    EXPECT_EQ(car.price, 9);
    EXPECT_FALSE(engine::JsonUtility::FromJsonOverwrite(R"({"price": "x"})", car));
    // The failed overwrite leaves the 9 from the successful one before it.
    EXPECT_EQ(car.price, 9);
}

TEST_F(JsonUtilityTest, WritesFieldsInDeclaredOrder) {
    EXPECT_EQ(ToJson(Upgrade{"rim", 2}), R"({"name":"rim","level":2})");
    Car car;
    // Must appear as 0.1 in the text. Widened to double first, it would come out as
    // 0.10000000149011612.
    car.price = 0.1f;
    car.carClass = CarClass::C;
    car.tint = {1, 0.5f, 0, 1};
    car.small = 65;  // a number, not the character 'A'
    EXPECT_EQ(ToJson(car),
              R"({"carName":"none","isBought":false,"price":0.1,"crashCount":1,"carClass":2,)"
              R"("tint":{"r":1.0,"g":0.5,"b":0.0,"a":1.0},"offset":{"x":0.0,"y":0.0},)"
              R"("position":{"x":0.0,"y":0.0,"z":0.0},"upgrades":[],"colorIndex":[],"colors":[],)"
              R"("tags":[],"flags":[],"precise":0.0,"small":65,"big":0,"slots":[7,7,7]})");
    EXPECT_EQ(ToJson(Empty{}), "{}");
    // The second argument selects the indented form, with four spaces per level and one field per
    // line.
    EXPECT_EQ(ToJson(Upgrade{"a", 1}, true), "{\n    \"name\": \"a\",\n    \"level\": 1\n}");
}

TEST_F(JsonUtilityTest, WrittenRecordsReadBackEqual) {
    CarData data;
    Car a;
    // Quotes have to be escaped and restored, and the accented letter has to survive as UTF-8.
    a.carName = "Jeep \"quoted\" \u00e9";
    a.isBought = true;
    a.price = 1234.5678f;
    a.crashCount = -3;
    a.carClass = CarClass::E;
    a.tint = {0.1f, 0.2f, 0.3f, 0.4f};
    a.offset = {-1.5f, 1e-7f};
    // Close to the largest and smallest normal float values, where lost digits or a too narrow
    // range check would show.
    a.position = {3.4e38f, -3.4e38f, 1.17549435e-38f};
    a.upgrades = {{"rim", 1}, {"", -2}};
    a.colorIndex = {0, 4, 2};
    a.colors = {{1, 1, 1, 0}};
    a.tags = {"x", "y"};
    a.flags = {false, true};
    // A double must keep its full precision; passing through float would change this value.
    a.precise = 0.1;
    a.small = 255;
    a.big = INT64_MIN;
    a.slots = {1, 2, 3};
    // The second car has only defaults, so empty lists and untouched fields make the round trip as
    // well.
    data.cars = {a, Car{}};
    data.best = {"best", 9};
    for (bool pretty : {false, true}) {
        SCOPED_TRACE(pretty);
        const std::optional<CarData> back = FromJson<CarData>(ToJson(data, pretty));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, data);
    }

    Secretive secretive;
    ASSERT_TRUE(FromJson(R"({"code_": 42})", secretive));
    EXPECT_EQ(secretive.code(), 42);
    EXPECT_EQ(ToJson(secretive), R"({"code_":42})");
}

TEST_F(JsonUtilityTest, UnwritableValuesDoNotThrow) {
    Car car;
    // JSON has no way to write NaN, so the field becomes null, and null on reading means the
    // default, here 100.
    car.price = std::nanf("");
    // The byte 0xff never occurs in valid UTF-8. The writer puts the replacement character U+FFFD
    // in its place, the bytes ef bf bd expected at the end of this test, so this text does not
    // read back unchanged.
    car.carName = std::string("bad \xff utf-8");
    std::string text;
    ASSERT_NO_THROW(text = ToJson(car));
    EXPECT_NE(text.find(R"("price":null)"), std::string::npos);
    // Reading it back keeps the default where JSON could not hold the value.
    const std::optional<Car> back = FromJson<Car>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->price, 100);
    EXPECT_EQ(back->carName, "bad \xef\xbf\xbd utf-8");
}

}  // namespace
