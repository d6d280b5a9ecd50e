// The brawler's shipped sounds and its sound settings driving the audio controller.

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "audio/audio_controller.h"
#include "content/brawler_sounds.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/ui/ui_controls.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"
#include "testing/world_fixture.h"

namespace brawler_sound {

using Brumo::AudioController;
using engine::Prefs;

// The environment variable replaces the folder only when it is not empty; otherwise the path
// starts from this source file's own folder.
std::filesystem::path ContentRoot() {
    if (const char* env = std::getenv("BRUMO_TEST_CONTENT"); env != nullptr && *env != '\0') {
        return env;
    }
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "content" / "Resources";
}

class BrawlerSoundTest : public testing_support::LogFixture {
protected:
    // Sounds are looked up through the LocalizationManager, so it needs its storage and a language
    // before a test asks for a clip.
    void SetUp() override {
        LogFixture::SetUp();
        Prefs::OpenInMemory();
        engine::Resources::SetRoot(ContentRoot().string());
        auto storage = std::make_shared<Brumo::Localization::LocalizationResources>();
        Brumo::LocalizationManager::set_storage(storage);
        storage->InitLanguage(Brumo::Language::English);
    }
    // Steps the world in fixed sixtieths of a second, so Frames(2) is about 33 ms of game time
    // however fast the test runs.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(1.0 / 60);
    }
};

TEST_F(BrawlerSoundTest, ShippedSoundsLoad) {
    for (const char* name :
         {content::brawler_sounds::kMenuMusic, content::brawler_sounds::kPunch,
          content::brawler_sounds::kKick, content::brawler_sounds::kMenuClick, "Button - Click"}) {
        SCOPED_TRACE(name);
        auto clip = Brumo::LocalizationManager::GetSound(name);
        // Ends the test on a missing clip, since the next checks read through the pointer.
        ASSERT_NE(clip, nullptr);
        EXPECT_GT(clip->length(), 0.0f);
        EXPECT_FALSE(clip->data().empty());
    }
}

TEST_F(BrawlerSoundTest, MenuPlaysItsMusicAndTheTogglesDriveTheController) {
    // Stored before the menu sound is added, so the menu has to pick the setting up by itself. 1
    // means music off.
    Prefs::SetInt("MUSIC_KEY", 1);
    auto& canvas = engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
    content::AddBrawlerMenuSound(canvas);
    Frames(2);
    auto* music = AudioController::GetGroup(AudioController::StreamGroup::MUSIC);
    // Playing and muted at once: the setting silences the group but does not keep the track from
    // starting, so switching it on needs no new start.
    EXPECT_TRUE(music->IsSoundPlaying(content::brawler_sounds::kMenuMusic, false));
    EXPECT_TRUE(music->IsMuted());  // the stored brawler setting
    EXPECT_FLOAT_EQ(AudioController::GetVolume(), 1.0f);

    auto* toggles = canvas.transform().Find("MusicToggle");
    ASSERT_NE(toggles, nullptr);
    auto* music_toggle = toggles->gameObject().GetComponent<engine::Toggle>();
    // The toggle shows the opposite of the stored value: MUSIC_KEY 1 gives a toggle that is off,
    // and switching it on writes 0.
    EXPECT_FALSE(music_toggle->isOn());
    music_toggle->set_isOn(true);
    EXPECT_FALSE(music->IsMuted());
    EXPECT_EQ(Prefs::GetInt("MUSIC_KEY", -1), 0);

    auto* audio_toggle =
        canvas.transform().Find("AudioToggle")->gameObject().GetComponent<engine::Toggle>();
    // Nothing was stored for this one, and it starts switched on.
    EXPECT_TRUE(audio_toggle->isOn());
    audio_toggle->set_isOn(false);
    EXPECT_FLOAT_EQ(AudioController::GetVolume(), 0.0f);
    // Inverted like the music key: AudioActive becomes 1 when the sound is switched off. The
    // default of -1 tells a missing key from a stored value.
    EXPECT_EQ(Prefs::GetInt("AudioActive", -1), 1);

    // A second menu joins the music that already plays.
    auto& again = engine::GameObject::Create("Canvas2", engine::TransformKind::Rect);
    content::AddBrawlerMenuSound(again);
    Frames(2);
    // Two menus have asked for the same track, yet only one copy may play.
    EXPECT_EQ(music->GetAllPlaying().size(), 1u);
}

}  // namespace brawler_sound
