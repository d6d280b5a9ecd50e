// The level's spawn point: the fighter the menu chose, at the spawn point.

#include "brawler/load_character.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/static_reset.h"
#include "engine/core/templates.h"
#include "engine/io/prefs.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using engine::GameObject;
using engine::LogType;
using engine::Prefs;

// Compared with the logged text, so the double space belongs to it.
constexpr const char* kNoTemplate =
    "Please assign a default player prefab in the  playerSpawnPoint";

class LoadCharacterTest : public testing_support::LogFixture {
protected:
    // Also called again by hand for each row of the spawn test, so it has to set up everything
    // that a static reset clears.
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        // The order decides the stored number of each fighter: 0 is Rusty, 1 is Pip, 2 is Marlow.
        for (const char* name : {"Rusty", "Pip", "Marlow"}) {
            engine::Templates::Register(std::string("Fighters/") + name,
                                        engine::TransformKind::Plain,
                                        [](GameObject& root) { root.set_tag("Player"); });
            templates_.push_back(engine::Templates::Load(std::string("Fighters/") + name));
        }
    }

    // A spawn point at (4, 0, -2) with `templates`, after the scene's first frame.
    LoadCharacter& Spawn(std::vector<engine::TemplatePtr> templates) {
        // The template list is filled in after the component is added but before the frame is
        // stepped. Spawning happens in that frame, so it sees the complete list.
        GameObject& point = GameObject::Create("PlayerSpawnPoint");
        point.transform().localPosition = {4, 0, -2};
        auto& spawn = point.AddComponent<LoadCharacter>();
        spawn.PlayerCharacters = std::move(templates);
        testing_support::Frame();
        return spawn;
    }

    std::vector<engine::TemplatePtr> templates_;
};

TEST_F(LoadCharacterTest, SpawnsTheStoredFighterAtTheSpawnPoint) {
    const struct {
        // Empty means that the key is not stored at all, which has to give the first fighter
        // without a warning, unlike a stored number that is out of range.
        std::optional<int> stored;
        const char* fighter;
        bool warned;
    } rows[] = {
        {std::nullopt, "Rusty", false},
        {2, "Marlow", false},
        {1, "Pip", false},
        {3, "Rusty", true},
        {-1, "Rusty", true},
    };
    for (const auto& row : rows) {
        // -100 only labels the row with nothing stored; -1 is already the stored value of another
        // row.
        SCOPED_TRACE(row.stored.value_or(-100));
        engine::StaticReset::ResetAll();
        // SetUp appends. Without clearing, the second row would have six templates: 3 would become
        // a valid number and the warning would no longer speak of 3 templates.
        templates_.clear();
        SetUp();
        if (row.stored) Prefs::SetInt("CurrentCharacter", *row.stored);
        LoadCharacter& spawn = Spawn(templates_);
        ASSERT_NE(spawn.player(), nullptr);
        EXPECT_EQ(spawn.player()->name(), row.fighter);
        // Exactly one fighter is created; the templates themselves must not turn up among the
        // tagged objects.
        EXPECT_EQ(GameObject::FindGameObjectsWithTag("Player").size(), 1u);
        const engine::Vector3 at = spawn.player()->transform().position();
        EXPECT_FLOAT_EQ(at.x, 4);
        EXPECT_FLOAT_EQ(at.z, -2);
        EXPECT_EQ(log_->Contains(LogType::Warning, "is not among the 3 fighter templates"),
                  row.warned);
    }
}

TEST_F(LoadCharacterTest, WithoutTemplatesNothingSpawnsAndTheLogSaysSo) {
    // An empty list leaves nothing to fall back to, so the component logs and carries on without a
    // player.
    LoadCharacter& none = Spawn({});
    EXPECT_EQ(none.player(), nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Info, kNoTemplate));
    EXPECT_TRUE(GameObject::FindGameObjectsWithTag("Player").empty());
}

}  // namespace
