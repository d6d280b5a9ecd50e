// The settings toggles for sound and the button-click sound.

#include "audio/audio_components.h"

#include <cstdint>
#include <memory>
#include <variant>

#include <gtest/gtest.h>

#include "audio/audio_controller.h"
#include "audio/vibration.h"
#include "audio_fixture.h"
#include "engine/input/device.h"
#include "engine/ui/ui_controls.h"
#include "headless/headless.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"
#include "sim/vibration.h"

namespace audio_components {

using audio_testing::AudioFixture;
using Brumo::Audio::AudioControllerBase;
using Brumo::Audio::AudioToggle;

// Checks that the settings toggles and the button-click sound act on the audio groups, the master
// volume, vibration and the stored preferences. MakeToggle puts an engine toggle and an
// AudioToggle of the wanted kind on one object and hands back both, so a test can flip the first
// and watch the second. An on toggle here stands for a muted or disabled setting. The results are
// read from the group, the preference store or the simulated vibration calls.
class AudioComponentsTest : public AudioFixture {
protected:
    static AudioToggle& MakeToggle(AudioToggle::Toggles type, engine::Toggle*& toggle) {
        // The engine toggle is added before the AudioToggle, so it is already on the object when
        // the AudioToggle arrives.
        auto& object = engine::GameObject::Create("Toggle", engine::TransformKind::Rect);
        toggle = &object.AddComponent<engine::Toggle>();
        return object.AddComponent<AudioToggle>(type);
    }
};

TEST_F(AudioComponentsTest, MusicToggleShowsOnWhileMutedAndUnmutesWithoutSaving) {
    // Muted without saving, so the missing key checked at the end also shows that the toggle wrote
    // nothing.
    Group(2).Mute(true, false);
    engine::Toggle* toggle = nullptr;
    AudioToggle& music = MakeToggle(AudioToggle::Toggles::Music, toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(music.active);
    EXPECT_TRUE(Group(2).IsMuted());  // reading the state acted on nothing
    toggle->set_isOn(false);
    EXPECT_FALSE(Group(2).IsMuted());
    EXPECT_FALSE(engine::Prefs::HasKey("brumogroupmutedMUSIC"));
}

TEST_F(AudioComponentsTest, SoundsToggleMutesTheMasterVolumeAndSavesIt) {
    engine::Toggle* toggle = nullptr;
    MakeToggle(AudioToggle::Toggles::Sounds, toggle);
    EXPECT_FALSE(toggle->isOn());
    toggle->set_isOn(true);
    EXPECT_TRUE(AudioControllerBase::IsMuted());
    // The fallback of -1 tells a stored volume of 0 from a key that was never written.
    EXPECT_FLOAT_EQ(engine::Prefs::GetFloat("BrumoMainVolume", -1), 0.0f);
}

TEST_F(AudioComponentsTest, VibroToggleHidesOffAndroidAndSwitchesVibration) {
    engine::Toggle* toggle = nullptr;
    AudioToggle& shown = MakeToggle(AudioToggle::Toggles::Vibro, toggle);  // Android by default
    EXPECT_TRUE(shown.gameObject().activeSelf());
    // On means no vibration: the stored flag becomes 0 while the toggle itself is on.
    toggle->set_isOn(true);
    EXPECT_FALSE(Brumo::Vibration::IsEnabled());
    EXPECT_EQ(engine::Prefs::GetInt("vibroEnabled", -1), 0);
}

TEST_F(AudioComponentsTest, VibroAndDeprecatedTogglesHideThemselves) {
    engine::headless::HeadlessBackend backend;
    // The platform is set before the toggle is made, because the object is expected to be inactive
    // as soon as MakeToggle returns.
    backend.SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    engine::Toggle* toggle = nullptr;
    EXPECT_FALSE(MakeToggle(AudioToggle::Toggles::Vibro, toggle).gameObject().activeSelf());
    // Back on Android, the platform can no longer be the reason for hiding, so the deprecated kind
    // must hide by itself.
    backend.SetPlatform(engine::RuntimePlatform::Android);
    EXPECT_FALSE(
        MakeToggle(AudioToggle::Toggles::MusicDeprecated, toggle).gameObject().activeSelf());
}

TEST_F(AudioComponentsTest, ClickPlaysTheSettingsSoundIgnoringPauseAndBuzzes) {
    Brumo::LocalizationManager::set_storage(
        std::make_shared<Brumo::Localization::LocalizationResources>());
    // The click sound is found by this name, so the clip has to be registered before Play.
    Brumo::LocalizationManager::AddSound(Clip("Button - Click", 8), false);
    auto& button = engine::GameObject::Create("Button", engine::TransformKind::Rect)
                       .AddComponent<Brumo::Audio::ButtonClickSound>();
    button.Play();
    ASSERT_EQ(Group(0).elements.size(), 1u);
    const auto& stream = Group(0).elements.front();
    EXPECT_TRUE(stream->playing);
    EXPECT_EQ(stream->GetClipName(), "Button - Click");
    EXPECT_TRUE(stream->src->ignoreListenerPause);
    const auto& calls = sim::Vibration::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "Vibrate");
    // std::get throws if the argument is held as another type, so this checks the 64-bit integer
    // type as well as the value 20.
    EXPECT_EQ(std::get<std::int64_t>(calls[0].argument), 20);
}

}  // namespace audio_components
