// The controller and the play-request builder: name lists, the duplicate rule, the play gate,
// master volume and persistence, refused requests, and what reaches the audio output.

#include "audio/audio_controller.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "core/ads_interop.h"
#include "core/hidden_menu_extensions.h"
#include "engine/core/static_reset.h"
#include "localization/localization_manager.h"
#include "localization/localization_resources.h"
#include "scenes/scene_loader_base.h"

namespace audio_controller {

using audio_testing::AudioFixture;
using Brumo::AudioController;
using Brumo::Audio::AudioControllerBase;
using Brumo::Audio::ClipList;
using Brumo::Audio::PlayingSound;
using engine::LogType;

// Exercises the audio controller from request to output. SetUp stores three named clips of 32
// frames, half a second each, so that requests by name can find them. A typical test builds a
// request with Play, adjusts it through chained setters, calls Start and steps frames of 1/64 s.
// It then reads the playing handle, the groups, the log, the preferences or the captured output
// level. Group 0 is FX, 1 is VOICE and 2 is MUSIC.
class AudioControllerTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        Brumo::LocalizationManager::set_storage(
            std::make_shared<Brumo::Localization::LocalizationResources>());
        for (const char* name : {"a", "b", "music"}) {
            Brumo::LocalizationManager::AddSound(Clip(name, 32), false);
        }
    }
};

TEST_F(AudioControllerTest, NameListsWithPauses) {
    // Entries that begin with two bars are pauses in seconds, the rest are clip names.
    auto handler = AudioControllerBase::Play(std::vector<std::string>{"a", "||0.5", "b", "||1"});
    ASSERT_EQ(handler->audio_clips.size(), 2u);
    // Each clip has the pause before it, and a trailing pause adds one more entry: 0 before a, 0.5
    // between a and b, 1 after b.
    EXPECT_EQ(handler->intervals, (std::vector<float>{0, 0.5f, 1}));

    // A missing name is skipped; its pending pause carries over; unparsable pauses add nothing.
    handler = AudioControllerBase::Play(std::vector<std::string>{"||0.25", "nope", "||x", "b"});
    ASSERT_EQ(handler->audio_clips.size(), 1u);
    // The 0.25 s meant for the missing name now stands before b. With no pause after b the list
    // has one entry, not two.
    EXPECT_EQ(handler->intervals, (std::vector<float>{0.25f}));
    EXPECT_TRUE(Logged(LogType::Error, "Sound [nope] not found!"));

    log_->Clear();
    handler = AudioControllerBase::Play(std::vector<std::string>{"x", "y"});
    EXPECT_TRUE(handler->audio_clips.empty());
    EXPECT_EQ(Count(LogType::Error, "not found!"), 2u);
    EXPECT_TRUE(Logged(LogType::Error, "No sound was found for a queue! Sound Names: Length = 2"));
    bool stopped = false;
    handler->OnStop([&] { stopped = true; });
    // A request left without clips still has a usable handler: Start returns the empty handle and
    // logs nothing that a caller must handle.
    EXPECT_EQ(handler->Start(), PlayingSound::Empty());
    // The stop action is put off to the next frame, so a caller is not called back from inside its
    // own Start.
    EXPECT_FALSE(stopped);
    Frames(1);
    EXPECT_TRUE(stopped);
}

TEST_F(AudioControllerTest, EmptyRequestsAreRefusedAlike) {
    struct Row {
        const char* what;
        std::function<Brumo::Audio::AudioHandlerPtr()> make;
        const char* error;
    };
    const Row rows[] = {
        {"Play clips", [] { return AudioControllerBase::Play(ClipList{}); },
         "ArgumentNull - AudioClips can not be empty!"},
        {"PlayRandom clips", [] { return AudioControllerBase::PlayRandom(ClipList{}); },
         "ArgumentNull - AudioClips can not be empty!"},
        {"Play null clip", [] { return AudioControllerBase::Play(ClipList{nullptr}); },
         "You're trying to play a NULL AudioClip! Check it."},
        {"Play names", [] { return AudioControllerBase::Play(std::vector<std::string>{}); },
         "ArgumentNull - Audio clip names can not be empty!"},
        {"PlayRandom names",
         [] { return AudioControllerBase::PlayRandom(std::vector<std::string>{}); },
         "ArgumentNull - Audio clip names can not be empty!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared for each row, so the error found below comes from this row's request and not
        // from an earlier one with the same text.
        log_->Clear();
        auto handler = row.make();
        EXPECT_TRUE(Logged(LogType::Error, row.error));
        // The refused request still gives a handler that is not null, so chained calls on it work
        // up to Start.
        EXPECT_EQ(handler->Start(), PlayingSound::Empty());
    }
    // A one-element list always plays that element.
    for (int i = 0; i < 5; ++i) {
        // Five tries, since the pick is random and a single right answer could be luck.
        auto h = AudioControllerBase::PlayRandom(std::vector<std::string>{"b"});
        ASSERT_EQ(h->audio_clips.size(), 1u);
        EXPECT_EQ(h->audio_clips[0]->name(), "b");
    }
}

TEST_F(AudioControllerTest, GroupOutsideTheGroupsIsALoggedErrorAndARefusal) {
    // 3 is the first index past the three groups, -1 lies below them and 1000 far above.
    for (int index : {3, -1, 1000}) {
        SCOPED_TRACE(index);
        log_->Clear();
        bool stopped = false;
        PlayingSound s = AudioControllerBase::Play(ClipList{Clip("a", 8)})
                             ->Group(index)
                             .OnStop([&] { stopped = true; })
                             .Start();
        EXPECT_EQ(s, PlayingSound::Empty());
        EXPECT_TRUE(Logged(LogType::Error, "Audio group " + std::to_string(index) +
                                               " does not exist: there are 3 groups"));
        // As with an empty request, the stop action runs on the next frame, so code that waits for
        // the sound to end is not left hanging.
        Frames(1);
        EXPECT_TRUE(stopped);
    }
    EXPECT_EQ(AudioControllerBase::GetGroup(3), nullptr);
}

TEST_F(AudioControllerTest, PitchZeroHoldsTheSoundForEver) {
    auto handler = AudioControllerBase::Play(ClipList{Clip("a", 8)});
    handler->Pitch(0);
    // At pitch 0 the clip never advances, so its length divided by the pitch is infinite.
    EXPECT_TRUE(std::isinf(handler->CalculateFullLength()));
    PlayingSound s = handler->Start();
    // Far more than the clip's 8 frames, so a sound that ignored the pitch would have ended.
    Frames(100);
    EXPECT_TRUE(s.IsPlaying());
    // The sign is checked too, because isinf also accepts minus infinity.
    EXPECT_TRUE(std::isinf(s.Length()) && s.Length() > 0);
    EXPECT_TRUE(std::isinf(s.TimeLeft()) && s.TimeLeft() > 0);
    EXPECT_FALSE(s.Loop());
    EXPECT_EQ(s.Loops(), 0);
    s.Stop(2);  // a fade is not shortened to an unbounded time left
    // The 2 s fade takes 128 frames. After 64 the sound is half-way and still playing; after 134
    // it has stopped.
    Frames(64);
    EXPECT_TRUE(s.IsPlaying());
    Frames(70);
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioControllerTest, CalculateFullLengthAddsFramesPausesAndScaledClips) {
    Frames(1);  // a frame time to read
    const float ft = engine::Time::deltaTime();
    // Clips of 1 s and 2 s at pitch 2, intervals 0.5 and 0.5.
    auto one = engine::AudioClip::Create("one", 6400, 1, 6400);
    auto two = engine::AudioClip::Create("two", 12800, 1, 6400);
    auto handler = AudioControllerBase::Play(ClipList{one, two});
    handler->Pitch(2).Intervals({0.5f, 0.5f});
    // The sum is 0.1 s, then for each clip a frame, its pause and its length divided by the pitch.
    // Pitch 2 makes the clips 0.5 s and 1 s, so with frames of 1/64 s the total is 0.1 + 1.015625
    // + 1.515625 = 2.63125 s.
    EXPECT_FLOAT_EQ(handler->CalculateFullLength(), 0.1f + (ft + 0.5f + 0.5f) + (ft + 0.5f + 1));
    handler->DisableWarning();
}

TEST_F(AudioControllerTest, DuplicateRequestJoinsTheRunningSound) {
    bool joined_stop = false;
    PlayingSound first = AudioControllerBase::PlayMusic("music", 1, true);
    Frames(5);
    const float time = first.Time();
    // The name differs from the running sound only in case and still counts as the same one.
    // AllowDuplicate(false) asks to join it instead of starting a second stream.
    PlayingSound again = AudioControllerBase::Play(std::vector<std::string>{"MUSIC"})
                             ->Group(2)
                             .Volume(0.5f)
                             .AllowDuplicate(false)
                             .Loop(false)
                             .OnStop([&] { joined_stop = true; })
                             .Start();
    EXPECT_EQ(again, first);
    // No second stream was added. The new volume and loop setting went to the running one, as the
    // next checks show.
    EXPECT_EQ(Group(2).elements.size(), 1u);
    EXPECT_FLOAT_EQ(first.Volume(), 0.5f);
    EXPECT_FALSE(first.Loop());
    EXPECT_FLOAT_EQ(first.Time(), time);  // keeps its position
    first.Stop();
    // The stop action given to the joining request now belongs to the shared sound and runs within
    // Stop, without waiting for a frame.
    EXPECT_TRUE(joined_stop);
}

TEST_F(AudioControllerTest, BeforeStartSettersRefuseAStartedHandlerAndLiveOnesChangeTheSound) {
    auto handler = AudioControllerBase::Play(ClipList{Clip("a", 64)});
    PlayingSound s = handler->Start();
    // The group decides which stream plays the sound, so it is fixed once started: the call logs
    // an error and leaves 0 in place.
    handler->Group(2);
    EXPECT_TRUE(Logged(LogType::Error, "Can't be changed Group after start"));
    EXPECT_EQ(handler->stream_group_id, 0);
    // Volume, unlike the group, may change after the start and goes straight through to the
    // playing sound.
    handler->Volume(0.5f);
    EXPECT_FLOAT_EQ(s.Volume(), 0.5f);
    handler->Volume(-3);
    // A negative volume is not clamped to silence but gives full volume.
    EXPECT_FLOAT_EQ(s.Volume(), 1.0f);
    // Ended: counts as not started again; Playing() starts it once more.
    s.Stop();
    EXPECT_FALSE(handler->isSoundStarted());
    // The same call that was refused above is accepted now that the sound has ended.
    handler->Group(1);
    EXPECT_EQ(handler->stream_group_id, 1);
    // The restart uses the changed setting, so the stream appears in group 1.
    EXPECT_TRUE(handler->Playing().IsPlaying());
    EXPECT_EQ(Group(1).elements.size(), 1u);
}

TEST_F(AudioControllerTest, PhraseInAMutedVoiceGroupPlaysNothing) {
    Group(1).Mute(true, false);
    int calls = 0;
    auto handler = AudioControllerBase::Play(ClipList{Clip("line", 8)});
    EXPECT_FALSE(handler->StartPhrase([&](bool) { ++calls; }).IsLive());
    // Neither the start nor the end of talking is reported for a phrase that never played.
    EXPECT_EQ(calls, 0);
    Group(1).Mute(false, false);
    std::vector<bool> talking;
    auto h2 = AudioControllerBase::Play(ClipList{Clip("line", 8)});
    EXPECT_TRUE(h2->StartPhrase([&](bool on) { talking.push_back(on); }).IsLive());
    Frames(8);
    // The callback gets true as the phrase starts and false as it ends, here after the clip's 8
    // frames.
    EXPECT_EQ(talking, (std::vector<bool>{true, false}));
}

// The play gate through real scene changes: the loader covers the screen, raises the event and
// reports its progress.
TEST_F(AudioControllerTest, ScreenObscuredStopsSoundsAndRefusesNewOnesUntilHalfLoaded) {
    using Brumo::SceneManagement::SceneLoaderBase;
    engine::SceneManager::SetBuildList({{"InitScene", nullptr, 3}, {"Next", nullptr, 40}});
    engine::SceneManager::LoadSceneAsync("InitScene");
    Frames(10);
    // Looped and very long, so this sound can only end because something stops it.
    PlayingSound fx = AudioControllerBase::Play(ClipList{Clip("a", 6400)})->Loop(true).Start();
    PlayingSound music = AudioControllerBase::PlayMusic(Clip("m", 6400), 1, true);
    ASSERT_TRUE(AudioControllerBase::IsValidPlay());

    SceneLoaderBase::SwitchToScene("Next", -1);
    // The frame limit turns a stop that never comes into a failed assertion instead of an endless
    // loop.
    int frames = 0;
    while (fx.IsPlaying() && frames++ < 500) Frames(1);
    ASSERT_FALSE(fx.IsPlaying());
    EXPECT_TRUE(music.IsPlaying());  // music-like groups play on
    EXPECT_FALSE(AudioControllerBase::IsValidPlay());
    // With the gate closed, Start gives the empty handle although the request itself is valid.
    EXPECT_EQ(AudioControllerBase::Play(ClipList{Clip("b", 8)})->Start(), PlayingSound::Empty());

    // Refused until the load has passed half-way, then the gate opens.
    float progress = 0;
    SceneLoaderBase::OnLoadProgressChange +=
        engine::Delegate<void(float)>([&](float p) { progress = p; });
    frames = 0;
    while (!AudioControllerBase::IsValidPlay() && frames++ < 500) {
        // Checked on each frame the gate is still closed, so a gate that stayed shut past half-way
        // would fail here.
        EXPECT_LE(progress, 0.5f);
        Frames(1);
    }
    // Together with the check in the loop this brackets the opening: closed up to 0.5, open only
    // above it.
    EXPECT_GT(progress, 0.5f);
    EXPECT_TRUE(AudioControllerBase::Play(ClipList{Clip("c", 8)})->Start().IsPlaying());
    EXPECT_TRUE(music.IsPlaying());
}

TEST_F(AudioControllerTest, RefusedRequestRunsItsStopActionASecondLater) {
    using Brumo::SceneManagement::SceneLoaderBase;
    engine::SceneManager::SetBuildList({{"InitScene", nullptr, 3}});
    engine::SceneManager::LoadSceneAsync("InitScene");
    Frames(10);
    // A long transition that changes no scene (a scene change would drop the delayed call).
    AudioControllerBase::EnsureStarted();
    SceneLoaderBase::SimulateTransition([] {}, [] {}, 5);
    SceneLoaderBase::ScreenObscured();
    ASSERT_FALSE(AudioControllerBase::IsValidPlay());

    bool stopped = false;
    bool completed = false;
    PlayingSound refused = AudioControllerBase::Play(ClipList{Clip("b", 8)})
                               ->OnStop([&] { stopped = true; })
                               .OnComplete([&] { completed = true; })
                               .Start();
    EXPECT_EQ(refused, PlayingSound::Empty());
    // One second is 64 frames. After 63 the action must not have run, and after 65 it must have.
    Frames(63);
    EXPECT_FALSE(stopped);
    Frames(2);
    EXPECT_TRUE(stopped);  // one second of game time later
    // A refused sound counts as stopped, not as completed, so OnComplete stays silent.
    EXPECT_FALSE(completed);
}

TEST_F(AudioControllerTest, MasterVolumeAndMute) {
    EXPECT_FLOAT_EQ(AudioControllerBase::GetVolume(), 1.0f);
    EXPECT_FALSE(AudioControllerBase::IsPaused());
    EXPECT_FALSE(Brumo::ADS::Core::AdsInterop::muteSounds());
    // The second argument asks for saving: muting is stored as a master volume of 0.
    AudioControllerBase::Mute(true, true);
    EXPECT_FLOAT_EQ(engine::Prefs::GetFloat("BrumoMainVolume", -1), 0.0f);
    // The advertising side is told to mute as well, so ads follow the game's sound setting.
    EXPECT_TRUE(Brumo::ADS::Core::AdsInterop::muteSounds());
    EXPECT_TRUE(AudioControllerBase::IsMuted());
    EXPECT_FALSE(AudioControllerBase::IsEnabledSounds());
    AudioControllerBase::Mute(false, false);
    // Unmuting brings back the volume from before the mute.
    EXPECT_FLOAT_EQ(AudioControllerBase::GetVolume(), 1.0f);
    // Not saved this time, so the store still holds the 0 written by the mute and differs from the
    // live volume.
    EXPECT_FLOAT_EQ(engine::Prefs::GetFloat("BrumoMainVolume", -1), 0.0f);
    EXPECT_TRUE(AudioControllerBase::IsEnabledSounds());
}

TEST_F(AudioControllerTest, VolumeAndMuteAreRestoredAtTheNextStart) {
    // Declared first, so the directory outlives the store that is opened in it.
    testing_support::TempDir dir("brumo-audio-prefs");
    const std::string file = (dir.path() / "prefs.db").string();
    ASSERT_TRUE(engine::Prefs::OpenFile(file));
    AudioControllerBase::SetVolume(0.4f, true);
    Group(0).SetVolume(0.25f, true);
    Group(2).Mute(true, true);
    AudioController::MuteStreams(AudioController::StreamGroup::VOICE, true, false);  // not saved
    Frames(2);                                                                       // saved

    // Drops the state held in memory, so the values read below can only come from the reopened
    // file.
    engine::StaticReset::ResetAll();
    ASSERT_TRUE(engine::Prefs::OpenFile(file));
    EXPECT_FLOAT_EQ(AudioControllerBase::GetVolume(), 0.4f);
    EXPECT_FLOAT_EQ(Group(0).Volume(), 0.25f);
    EXPECT_TRUE(Group(2).IsMuted());
    // VOICE was muted without saving, so the mute is lost in the restart.
    EXPECT_FALSE(Group(1).IsMuted());
    // Closed while the temporary directory still exists; the directory goes when the test returns.
    engine::Prefs::Close();
}

TEST_F(AudioControllerTest, HiddenMenuToggleEnablesMusicWithoutSaving) {
    AudioControllerBase::EnsureStarted();
    Brumo::Utility::RecordingMenuParent parent;
    Brumo::Utility::HiddenMenuExtensions::AttachControls(
        Brumo::Utility::HiddenMenuExtension::Utility, parent);
    const auto* toggle = parent.Find("Enable Music");
    ASSERT_NE(toggle, nullptr);
    // This toggle reads the opposite way to the settings one: on means that music is heard, so
    // switching it off mutes group 2.
    EXPECT_TRUE(toggle->is_on);
    ASSERT_TRUE(parent.SetToggle("Enable Music", false));
    EXPECT_TRUE(Group(2).IsMuted());
    EXPECT_FALSE(engine::Prefs::HasKey("brumogroupmutedMUSIC"));
}

// What reaches the back end's output: 0.5 clips, FX multiplier 0.8, music 0.3.
TEST_F(AudioControllerTest, OutputLevelsFollowGroupsMuteAndFades) {
    PlayingSound fx = AudioControllerBase::Play(ClipList{Clip("fx", 6400)})->Volume(0.5f).Start();
    Frames(1);
    // Clip level 0.5 times stream volume 0.5 times the FX multiplier 0.8 gives 0.2.
    EXPECT_FLOAT_EQ(Level(), 0.2f);
    Group(0).Mute(true, false);
    Frames(1);
    EXPECT_EQ(Level(), 0.0f);
    Group(0).Mute(false, false);
    // Stopped so that only the music is left in the mix, which then gives 0.5 * 0.3 = 0.15.
    fx.Stop();
    PlayingSound music = AudioControllerBase::PlayMusic(Clip("m", 6400), 1, true);
    Frames(2);
    EXPECT_FLOAT_EQ(Level(), 0.15f);
    AudioControllerBase::SetVolume(0.5f, false);
    Frames(1);
    // The master volume scales the whole mix: half of 0.15.
    EXPECT_FLOAT_EQ(Level(), 0.075f);
    AudioControllerBase::SetVolume(1, false);

    // Group fade 1 -> 0 over 1 s: the output drops a fifth every 0.2 s of real time (a frame
    // mixes what the frame before set).
    Group(2).SetVolume(0, 1, false);
    Frames(1);
    // The first fifth is taken when the fade begins, so the first reading is already 0.8 of the
    // full level, not 1.
    std::vector<float> levels{Level()};
    for (int i = 0; i < 5; ++i) {
        // Twelve frames are 0.1875 s, just short of a step, so the level must hold still through
        // all of them.
        for (int f = 0; f < 12; ++f) {
            Frames(1);
            ASSERT_FLOAT_EQ(Level(), levels.back()) << "between steps";
        }
        Frames(1);  // 0.2 s is reached on the thirteenth frame
        levels.push_back(Level());
    }
    // One reading at the start and five after it. The fifth step reaches 0, and the last reading
    // shows that it stays there.
    const std::vector<float> want{0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(levels[i], want[i] * 0.15f, 1e-5) << i;
    }

    // Stream fade over 1 s of game time: a 64th of the way each frame.
    Group(2).SetVolume(1, false);
    music.FadeVolume(0, 1);
    Frames(32);
    // Half of the 64 frames have passed, so half of 0.15 is left. A frame moves the level by about
    // 0.0023, so the tolerance allows for one frame of lag.
    EXPECT_NEAR(Level(), 0.075f, 0.003f);
    // 72 frames in all, past the 64 of the fade, so the output must be exactly silent.
    Frames(40);
    EXPECT_EQ(Level(), 0.0f);
}

}  // namespace audio_controller
