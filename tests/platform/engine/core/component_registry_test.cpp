/*
 * Exercises the registry that maps text names to component classes, so that components can be
 * added and found by string. Names are registered first, aliases then point at them, and adding,
 * finding and type checks go through either. Refused calls return false or null and leave an error
 * in the log, which the tests search by text. The last test shows that a static reset empties the
 * registry.
 */
#include "engine/core/component_registry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "testing/world_fixture.h"

namespace registry_test {

class Horn : public engine::Component {};
// Derives from Horn so that the tests can tell an is-a match from an exact one.
class LoudHorn final : public Horn {};
class Lamp final : public engine::Component {};

namespace R = engine::ComponentRegistry;

class ComponentRegistryTest : public testing_support::LogFixture {
protected:
    // Looks through the whole log for an error containing the text, so it tells that such a
    // refusal happened, not which call caused it.
    [[nodiscard]] bool Refused(const std::string& text) const {
        return log_->Contains(engine::LogType::Error, text);
    }
};

TEST_F(ComponentRegistryTest, NamesAndAliasesAddAndFindTheSameClass) {
    ASSERT_TRUE(R::Register<Horn>("Horn"));
    ASSERT_TRUE(R::Register<LoudHorn>("LoudHorn"));
    // The third argument marks the alias as deprecated. Left out, as in the next call, the alias
    // is an ordinary one.
    ASSERT_TRUE(R::RegisterAlias("Old.Horn", "Horn", true));
    ASSERT_TRUE(R::RegisterAlias("Old.Beeper", "Horn"));
    EXPECT_EQ(R::Resolve("Old.Horn"), "Horn");
    EXPECT_EQ(R::Resolve("Horn"), "Horn");
    EXPECT_EQ(R::AliasesOf("Horn"), (std::vector<std::string>{"Old.Horn", "Old.Beeper"}));
    EXPECT_TRUE(R::IsDeprecated("Old.Horn"));
    EXPECT_FALSE(R::IsDeprecated("Old.Beeper"));

    engine::GameObject& car = engine::GameObject::Create("Car");
    engine::Component* added = R::AddComponent(car, "Old.Horn");
    ASSERT_NE(added, nullptr);
    // Compares the dynamic type, so a LoudHorn created by mistake would fail here even though it
    // is a Horn.
    EXPECT_EQ(typeid(*added), typeid(Horn));
    EXPECT_EQ(R::GetComponent(car, "Horn"), added);
    // The relation goes one way: the car has a plain Horn, which does not answer for the derived
    // LoudHorn.
    EXPECT_EQ(R::GetComponent(car, "LoudHorn"), nullptr);
    // A derived class is one of its base's, as GetComponent<T> sees it.
    engine::GameObject& truck = engine::GameObject::Create("Truck");
    engine::Component* loud = R::AddComponent(truck, "LoudHorn");
    EXPECT_EQ(R::GetComponent(truck, "Old.Horn"), loud);
    EXPECT_TRUE(R::Is(*loud, "Horn"));
    EXPECT_FALSE(R::Is(*added, "LoudHorn"));
    // Using a deprecated alias logs nothing, and neither does a search that finds no component.
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(ComponentRegistryTest, ConflictingNamesAreRefusedAndTheFirstStays) {
    ASSERT_TRUE(R::Register<Horn>("Horn"));
    EXPECT_TRUE(R::Register<Horn>("Horn")) << "the same registration again";
    EXPECT_TRUE(log_->Entries().empty());

    // The calls run while the array is filled, from top to bottom, and later rows build on earlier
    // ones. Old.Horn becomes an alias of Horn in the third row, so the fifth can try to register a
    // class under it and the sixth can try to move it. The comma expressions do a preparing call
    // first and keep only the result of the second. Lamp is registered in the sixth row so that
    // the refusal there is about the alias, not about a missing class.
    const struct {
        const char* what;
        bool ok;
        const char* error;
    } rows[] = {
        {"another class under a taken name", R::Register<Lamp>("Horn"), "names another class"},
        {"an alias of nothing", R::RegisterAlias("Old.Lamp", "Lamp"), "no registered class"},
        {"an alias of an alias",
         (R::RegisterAlias("Old.Horn", "Horn"), R::RegisterAlias("Older.Horn", "Old.Horn")),
         "no registered class"},
        {"an alias over a class name", R::RegisterAlias("Horn", "Horn"), "own name already"},
        {"a class over an alias", R::Register<Lamp>("Old.Horn"), "is an alias already"},
        {"an alias moved to another class",
         (R::Register<Lamp>("Lamp"), R::RegisterAlias("Old.Horn", "Lamp")), "stands for Horn"},
        {"an empty name", R::Register<Lamp>(""), "is empty"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(row.ok);
        EXPECT_TRUE(Refused(row.error));
    }
    engine::GameObject& car = engine::GameObject::Create("Car");
    // After all the refused calls the name still creates a Horn and not a Lamp, so a refusal
    // changes nothing.
    engine::Component* added = R::AddComponent(car, "Horn");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(typeid(*added), typeid(Horn));
    EXPECT_EQ(R::Resolve("Old.Horn"), "Horn");
    // An alias of an alias was refused above, so the name is unknown here and nothing is added.
    EXPECT_EQ(R::AddComponent(car, "Older.Horn"), nullptr);
    EXPECT_TRUE(Refused("no component class is named Older.Horn (on Car)"));
}

TEST_F(ComponentRegistryTest, RecordsResolveButAreNotAddedAndAResetForgetsEverything) {
    // A record has a name but no component class behind it. It can be resolved and can have
    // aliases, while adding it is refused with an error and finding it gives null.
    ASSERT_TRUE(R::RegisterRecord("SettingsData"));
    ASSERT_TRUE(R::RegisterAlias("Old.SettingsContainer", "SettingsData"));
    EXPECT_EQ(R::Resolve("Old.SettingsContainer"), "SettingsData");
    engine::GameObject& object = engine::GameObject::Create("Settings");
    EXPECT_EQ(R::AddComponent(object, "Old.SettingsContainer"), nullptr);
    EXPECT_TRUE(Refused("is no component"));
    EXPECT_EQ(R::GetComponent(object, "SettingsData"), nullptr);

    // Clears names and aliases alike: afterwards the alias resolves to an empty string.
    engine::StaticReset::ResetAll();
    EXPECT_FALSE(R::Contains("SettingsData"));
    EXPECT_EQ(R::Resolve("Old.SettingsContainer"), "");
}

}  // namespace registry_test
