// Groups, streams, pooling, fades, solo and the handle of a playing sound.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_controller.h"
#include "audio_fixture.h"
#include "core/audio_core_bridge.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"

namespace audio_streams {

using audio_testing::AudioFixture;
using Brumo::Audio::AudioControllerBase;
using Brumo::Audio::ClipList;
using Brumo::Audio::PlayingSound;
using engine::LogType;

// Checks what happens to a sound after it has started: how streams are pooled and reused, how
// fades and solo stop them, and what a handle reads once its stream is gone. Each test starts
// sounds through the controller, steps frames of 1/64 s or 0.05 s, and compares the handle with
// the group's own stream list. A handle that outlives its sound turns into the empty one, and
// reading most of its values then logs the message below. Tests that repeat with different
// settings reset the static state on each pass.
constexpr const char* kAccess = "Can not access the stream because it is already completed!";

class AudioStreamsTest : public AudioFixture {};

TEST_F(AudioStreamsTest, SoundThatEndsRunsOnStopThenOnCompleteAndAStoppedOneOnlyOnStop) {
    std::vector<std::string> order;
    // OnComplete is registered before OnStop on purpose: the order seen below is set by the stream
    // and not by the order of these calls.
    PlayingSound ended = AudioControllerBase::Play(ClipList{Clip("a", 8)})
                             ->OnComplete([&] { order.push_back("complete"); })
                             .OnStop([&] { order.push_back("stop"); })
                             .Start();
    // Added through the handle after the start, this action runs after the handler's own stop
    // action but still before completion.
    ended.OnStop([&] { order.push_back("handle stop"); });
    Frames(7);
    EXPECT_TRUE(ended.IsPlaying());
    EXPECT_TRUE(order.empty());
    Frames(1);  // the clip's length is reached on its eighth frame
    EXPECT_FALSE(ended.IsPlaying());
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "handle stop", "complete"}));

    order.clear();
    PlayingSound stopped = AudioControllerBase::Play(ClipList{Clip("b", 8)})
                               ->OnComplete([&] { order.push_back("complete"); })
                               .OnStop([&] { order.push_back("stop"); })
                               .Start();
    Frames(2);
    stopped.Stop();
    Frames(10);
    // Ten more frames would have carried the clip past its end, so this also shows that completion
    // does not arrive late after a stop.
    EXPECT_EQ(order, (std::vector<std::string>{"stop"}));
}

TEST_F(AudioStreamsTest, PooledStreamIsReusedAndTheOldHandleReadsEmpty) {
    PlayingSound first = AudioControllerBase::Play(ClipList{Clip("a", 4)})->Start();
    // Kept to compare with the next sound's stream, since the handle itself lets go of it when the
    // clip ends.
    const auto stream = first.stream();
    ASSERT_NE(stream, nullptr);
    PlayingSound copy = first;
    EXPECT_EQ(copy, first);
    Frames(4);

    log_->Clear();
    // Asking whether a sound plays is the normal way to test an old handle, so it logs nothing.
    // Reading its volume gives the default 1 and logs once.
    EXPECT_FALSE(first.IsPlaying());  // no warning for this one
    EXPECT_FALSE(Logged(LogType::Info, kAccess));
    EXPECT_EQ(first.Volume(), 1.0f);
    EXPECT_EQ(Count(LogType::Info, kAccess), 1u);
    EXPECT_EQ(first, PlayingSound::Empty());
    // The copy goes empty too, although only the first handle was used after the end.
    EXPECT_EQ(copy, PlayingSound::Empty());

    PlayingSound second = AudioControllerBase::Play(ClipList{Clip("b", 8)})->Volume(0.7f).Start();
    EXPECT_EQ(second.stream(), stream);  // the idle pooled stream, not a new one
    EXPECT_EQ(Group(0).elements.size(), 1u);
    // The old handle's stream now plays another sound, so these calls must do nothing; otherwise
    // the new sound would be turned down and stopped.
    first.Volume(0.1f).Stop();
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_FLOAT_EQ(second.Volume(), 0.7f);
    EXPECT_FALSE(first == second);

    log_->Clear();
    // The shared empty handle gives its defaults without the message, unlike a handle that once
    // had a stream.
    EXPECT_EQ(PlayingSound::Empty().Volume(), 1.0f);
    EXPECT_EQ(PlayingSound::Empty().TimeLeft(), 0.1f);
    EXPECT_FALSE(Logged(LogType::Info, kAccess));

    // Callbacks handed to a detached handle still run, next frame.
    bool ran = false;
    // The sound is already over, so the action is put off to the next frame; code waiting for
    // completion still gets its call.
    first.OnComplete([&] { ran = true; });
    EXPECT_FALSE(ran);
    Frames(1);
    EXPECT_TRUE(ran);
}

TEST_F(AudioStreamsTest, PoolGrowsOneSourcePerBusyRequestOnTheGroupsHost) {
    // No frame passes between the starts, so each request finds the earlier streams busy and needs
    // one of its own.
    for (int i = 0; i < 3; ++i) AudioControllerBase::Play(ClipList{Clip("a", 50)})->Start();
    auto& group = Group(0);
    ASSERT_EQ(group.elements.size(), 3u);
    for (const auto& stream : group.elements) {
        EXPECT_TRUE(group.IsPooled(*stream));
        // The sources share one host object for the whole group instead of having an object each.
        EXPECT_EQ(stream->src->gameObject().name(), "[FX] AudioSources");
    }
    EXPECT_EQ(Count(LogType::Info, "Creating new stream on group FX"), 3u);
}

TEST_F(AudioStreamsTest, GroupFadeStepsEveryFifthOfARealSecondWhateverTheTimeScale) {
    // At scale 0 game time stands still, so a fade that ran on game time would never move.
    for (float scale : {1.0f, 0.25f, 0.0f}) {
        SCOPED_TRACE(scale);
        // Gives each pass a group at full volume, without the listener of the pass before, whose
        // vector no longer exists.
        engine::StaticReset::ResetAll();
        engine::Prefs::OpenInMemory();
        engine::Time::set_timeScale(scale);
        auto& group = Group(0);
        std::vector<float> seen;
        group.OnGroupVolumeChanged.push_back([&](float v) { seen.push_back(v); });
        group.SetVolume(0, 1, false);
        // Read before any frame has passed: the first step is taken inside SetVolume, which is why
        // the expected list starts at 0.8.
        std::vector<float> volumes{group.volume};
        // Frames of 0.05 s: four to a step.
        for (int i = 0; i < 20; ++i) {
            engine::World::Get().Step(0.05);
            // Taken on the last frame of each group of four, at 0.2 s, 0.4 s and so on up to 1 s.
            if (i % 4 == 3) volumes.push_back(group.volume);
            if (i % 4 != 3 && i % 4 != 0 && i < 16) {
                EXPECT_FLOAT_EQ(group.volume, volumes.back()) << "between steps, frame " << i;
            }
        }
        const std::vector<float> want{0.8f, 0.6f, 0.4f, 0.2f, 0, 0};
        ASSERT_EQ(volumes.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(volumes[i], want[i], 1e-6);
        // Five changes for six readings: the last reading repeats 0, and no change is reported for
        // it.
        ASSERT_EQ(seen.size(), 5u);
        // Listeners get the volume with the FX multiplier of 0.8 applied, so the first step of 0.8
        // is reported as 0.64.
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], want[i] * 0.8f, 1e-6);
        // The fade action is cleared at the end, which marks the group as no longer fading.
        EXPECT_EQ(group.fadeVolumeAction, nullptr);
    }
}

TEST_F(AudioStreamsTest, GroupVolumeImmediateIsUnclampedAndTheFadeClamps) {
    auto& group = Group(0);
    group.SetVolume(1.5f, false);
    EXPECT_FLOAT_EQ(group.volume, 1.5f);
    group.SetVolume(1.5f, 2, false);
    // Ten seconds, well past the 2 s fade. It ends at 1 although 1.5 was asked for.
    for (int i = 0; i < 200; ++i) engine::World::Get().Step(0.05);
    EXPECT_FLOAT_EQ(group.volume, 1.0f);
}

TEST_F(AudioStreamsTest, SoloSparesStreamsWithCompletionListeners) {
    // An empty completion listener is enough to spare this stream: solo looks at whether one
    // exists, not at what it does.
    PlayingSound kept =
        AudioControllerBase::Play(ClipList{Clip("kept", 100)})->Group(2).OnComplete([] {}).Start();
    // Starting a second sound in the MUSIC group is what triggers solo and tries to stop the
    // first.
    PlayingSound plain = AudioControllerBase::Play(ClipList{Clip("plain", 100)})->Group(2).Start();
    EXPECT_TRUE(Logged(LogType::Error,
                       "[MUSIC] Sound kept cannot be stopped due to SOLO playback, as it has "
                       "listeners for OnComplete."));
    EXPECT_TRUE(kept.IsPlaying());
    EXPECT_TRUE(plain.IsPlaying());

    int stopped_count = -1;
    // A solo stop reports a null name, as it is not aimed at one sound; -2 would show that a name
    // was passed. The listener is added this late so that it hears only the next start.
    Group(2).OnStopSound.push_back(
        [&](const std::string* name, int& n) { stopped_count = name == nullptr ? n : -2; });
    PlayingSound next = AudioControllerBase::Play(ClipList{Clip("next", 100)})->Group(2).Start();
    EXPECT_TRUE(kept.IsPlaying());
    EXPECT_FALSE(plain.IsPlaying());  // no listeners: stopped at once
    EXPECT_TRUE(next.IsPlaying());
    EXPECT_EQ(stopped_count, 1);  // two streams, one spared
}

TEST_F(AudioStreamsTest, StopSoundMatchesNamesIgnoringCaseAndWholeSequences) {
    AudioControllerBase::Play(ClipList{Clip("Boom", 100)})->Start();
    // The match is in the second clip, which is not playing yet, so this sequence is stopped only
    // if the whole list is searched.
    AudioControllerBase::Play(ClipList{Clip("x", 100), Clip("BOOM", 100)})->Start();
    AudioControllerBase::Play(ClipList{Clip("other", 100)})->Start();
    log_->Clear();
    EXPECT_EQ(Group(0).StopSound("", 0), 0);
    EXPECT_FALSE(Logged(LogType::Info, "StopSound"));
    // Two streams are counted: the single clip and the sequence.
    EXPECT_EQ(AudioControllerBase::StopSound("boom", 0.5f), 2);
    EXPECT_TRUE(Logged(LogType::Info, "StopSound boom with fade 0.5"));
    EXPECT_TRUE(Group(0).IsSoundPlaying("other", false));
}

TEST_F(AudioStreamsTest, FadeStopIsShortenedToTheTimeLeft) {
    // 64 frames = 1 s; after 0 frames 1 s left: a fade of 5 s ends with the clip.
    PlayingSound once = AudioControllerBase::Play(ClipList{Clip("once", 64)})->Start();
    PlayingSound loop = AudioControllerBase::Play(ClipList{Clip("loop", 64)})->Loop(true).Start();
    once.Stop(5);
    loop.Stop(5);
    Frames(32);
    // The fade was cut from 5 s to the 1 s that was left, so after 32 frames it is half done.
    EXPECT_NEAR(once.Volume(), 0.5f, 0.02f);
    // A looping sound has no end to fit into and keeps the full 5 s: after 0.5 s a tenth of the
    // volume is gone.
    EXPECT_NEAR(loop.Volume(), 0.9f, 0.02f);
    Frames(33);
    EXPECT_FALSE(once.IsPlaying());
    EXPECT_TRUE(loop.IsPlaying());
    // With the 65 frames before, this makes 321, one more than the 320 frames of a 5 s fade.
    Frames(64 * 4);
    EXPECT_FALSE(loop.IsPlaying());
}

TEST_F(AudioStreamsTest, LoopsOnAStartedSound) {
    PlayingSound single = AudioControllerBase::Play(ClipList{Clip("a", 8)})->Start();
    // A count cannot be given to a single play that has started without looping: the call logs an
    // error and changes nothing.
    single.Loops(3);
    EXPECT_TRUE(Logged(LogType::Error, "Set repetitions not supported for started single play."));
    EXPECT_FALSE(single.Loop());

    PlayingSound looping = AudioControllerBase::Play(ClipList{Clip("b", 8)})->Loop(true).Start();
    // -1 stands for an endless loop.
    EXPECT_EQ(looping.Loops(), -1);
    // Two passes of 8 frames and 4 frames of the third.
    Frames(20);
    EXPECT_TRUE(looping.IsPlaying());
    looping.Loops(0);  // completes at the end of the current pass
    bool completed = false;
    looping.OnComplete([&] { completed = true; });
    // The 4 frames left of the third pass: completion comes at the end of the pass, not at the
    // call.
    Frames(4);
    EXPECT_TRUE(completed);
}

TEST_F(AudioStreamsTest, SequenceWaitsPlaysAndRepeats) {
    struct Row {
        int repeats;
        int passes;  // -1: endless
    };
    for (const Row row : {Row{0, 1}, Row{2, 2}, Row{-1, -1}}) {
        SCOPED_TRACE(row.repeats);
        // Ends the sound of the row before, which in the endless case would otherwise play on and
        // keep a reference to a flag that is gone.
        engine::StaticReset::ResetAll();
        engine::Prefs::OpenInMemory();
        bool completed = false;
        int frames = 0;
        // a and b last 16 frames (0.25 s); pauses of 0.5 s before a and 1 s after b.
        PlayingSound s = AudioControllerBase::Play(ClipList{Clip("a", 16), Clip("b", 16)})
                             ->Intervals({0.5f, 0, 1})
                             .Loops(row.repeats)
                             .OnComplete([&] { completed = true; })
                             .Start();
        EXPECT_TRUE(s.IsSequence());
        EXPECT_EQ(s.Loop(), row.repeats < 0);
        // Pass: 32 frames of pause, 16 of a, 16 of b, 64 of pause.
        Frames(16);
        // 16 of the 32 frames of pause have passed, and no clip is set during a pause.
        EXPECT_EQ(s.Clip(), nullptr);  // still in the first pause
        // Frame 40 lies 8 frames into a, which runs from 32 to 48. The next 16 frames lead to 56,
        // the middle of b.
        Frames(24);
        ASSERT_NE(s.Clip(), nullptr);
        EXPECT_EQ(s.Clip()->name(), "a");
        Frames(16);
        ASSERT_NE(s.Clip(), nullptr);
        EXPECT_EQ(s.Clip()->name(), "b");
        // The limit ends the endless row. It is more than seven passes, so a finite sequence would
        // long have completed.
        while (!completed && frames < 1000) {
            Frames(1);
            ++frames;
        }
        if (row.passes < 0) {
            EXPECT_FALSE(completed);
            EXPECT_TRUE(s.IsPlaying());
        } else {
            EXPECT_TRUE(completed);
            // 56 frames stepped above; a pass is 128 frames (give or take the frames a clip
            // hand-off takes).
            EXPECT_NEAR(56 + frames, 128 * row.passes, 2 * row.passes + 1);
        }
    }
}

TEST_F(AudioStreamsTest, PausedSoundIsNotCompletedUntilResumed) {
    bool completed = false;
    PlayingSound s = AudioControllerBase::Play(ClipList{Clip("a", 8)})
                         ->OnComplete([&] { completed = true; })
                         .Start();
    Frames(4);
    s.Pause(true);
    EXPECT_TRUE(s.IsPaused());
    // Only 4 frames of the clip were left, so 30 would have ended it if paused time counted.
    Frames(30);
    EXPECT_FALSE(completed);
    s.Pause(false);
    // The 4 remaining frames and two to spare.
    Frames(6);
    EXPECT_TRUE(completed);
}

TEST_F(AudioStreamsTest, HandleTimeScaleLowersGamePitchButNotInterfaceSounds) {
    engine::Time::set_timeScale(0.5f);
    PlayingSound game = AudioControllerBase::Play(ClipList{Clip("game", 100)})->Start();
    // IgnorePause(true) is what marks this as an interface sound here; the two requests differ in
    // nothing else that matters to the pitch.
    PlayingSound click =
        AudioControllerBase::Play(ClipList{Clip("click", 100)})->IgnorePause(true).Start();
    // Switched on after both sounds have started, so live streams have to take it up.
    Group(0).set_HandleTimeScale(true);
    Frames(1);
    engine::AudioSource* game_src = nullptr;
    engine::AudioSource* click_src = nullptr;
    ASSERT_TRUE(game.TryGetSource(game_src));
    ASSERT_TRUE(click.TryGetSource(click_src));
    EXPECT_FLOAT_EQ(game_src->pitch(), 0.5f);
    EXPECT_FLOAT_EQ(click_src->pitch(), 1.0f);
    // The handle still reports the pitch that was asked for; only the source underneath is slowed.
    EXPECT_FLOAT_EQ(game.Pitch(), 1.0f);
}

TEST_F(AudioStreamsTest, BridgeSwitchesTimeScaleHandlingOfEveryGroup) {
    Brumo::Utility::AudioCoreBridge::ChangeHandleTimeScaleForAudio(true);  // not started: nothing
    AudioControllerBase::EnsureStarted();
    Brumo::Utility::AudioCoreBridge::ChangeHandleTimeScaleForAudio(true);
    for (const auto& group : AudioControllerBase::GetGroups())
        EXPECT_TRUE(group->HandleTimeScale());
    Brumo::Utility::AudioCoreBridge::ChangeHandleTimeScaleForAudio(false);
    for (const auto& group : AudioControllerBase::GetGroups()) {
        EXPECT_FALSE(group->HandleTimeScale());
    }
}

TEST_F(AudioStreamsTest, GroupPreferencesLoadAsStored) {
    // Written before a group is first used, so the groups take these values as they load.
    engine::Prefs::SetInt("brumogroupmutedFX", 2);
    engine::Prefs::SetInt("brumogroupmutedVOICE", 1);
    engine::Prefs::SetFloat("brumogroupvolumeMUSIC", 0.25f);
    // Only a stored 1 means muted. The 2 in this key leaves the group audible.
    EXPECT_FALSE(Group(0).IsMuted());
    EXPECT_TRUE(Group(1).IsMuted());
    EXPECT_FLOAT_EQ(Group(2).Volume(), 0.25f);
    // No volume is stored for FX, so it falls back to 1.
    EXPECT_FLOAT_EQ(Group(0).Volume(), 1.0f);
    // An index past the three named groups gets a name made from its number.
    EXPECT_EQ(Brumo::Audio::AudioGroupSettings::GetDefaultNameGroup(3), "Id 3");
}

}  // namespace audio_streams

namespace audio_streams {

// A stream on the caller's own source leaves its group when it stops; its handle gives no source.
TEST_F(AudioStreamsTest, CustomSourceStreamLeavesItsGroupWhenItStops) {
    auto& own = engine::GameObject::Create("Speaker").AddComponent<engine::AudioSource>();
    PlayingSound s = AudioControllerBase::Play(ClipList{Clip("own", 8)})->StartOn(&own);
    ASSERT_TRUE(s.IsPlaying());
    EXPECT_EQ(Group(0).elements.size(), 1u);
    // Set to a real source first, so the null below shows that the failed call clears its
    // argument.
    engine::AudioSource* source = &own;
    EXPECT_FALSE(s.TryGetSource(source));
    EXPECT_EQ(source, nullptr);
    Frames(8);
    EXPECT_FALSE(s.IsPlaying());
    // A pooled stream would stay in the list, idle, for the next request. This one is removed,
    // since its source belongs to the caller.
    EXPECT_TRUE(Group(0).elements.empty());
}

}  // namespace audio_streams
