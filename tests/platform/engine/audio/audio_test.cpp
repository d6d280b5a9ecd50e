/*
 * Checks the playback clock and state of audio sources by stepping the world in fixed frames and
 * reading position, play state and one-shot count, without looking at mixed samples. Clips are
 * measured in frames, so an expected time is a frame count times kFrame and can be compared
 * exactly. A source moves only when the world steps; calls made between steps change its state at
 * once and are heard from the next step on. Listener volume and pause are static and shared by all
 * sources, so tests that loop over rows set or reset them.
 */
#include "engine/audio/audio.h"

#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "testing/world_fixture.h"

namespace {

using engine::AudioClip;
using engine::AudioListener;
using engine::AudioMixerGroup;
using engine::AudioSource;
using engine::GameObject;

// Frames of 1/64 s and clips at 6400 Hz: 100 samples a frame, and every sum exact in binary.
constexpr double kFrame = 1.0 / 64;
constexpr int kRate = 6400;

class AudioTest : public testing_support::LogFixture {
protected:
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(kFrame);
    }
    // A clip that lasts `frames` frames.
    static std::shared_ptr<AudioClip> ClipOfFrames(int frames) {
        // Passes a sample count where the mixing tests pass data, as only the length matters here.
        // 16 frames make 1600 samples, or 0.25 s.
        return AudioClip::Create("clip" + std::to_string(frames), frames * 100, 1, kRate);
    }
    static AudioSource& Source(std::shared_ptr<AudioClip> clip = nullptr) {
        auto& source = GameObject::Create("Speaker").AddComponent<AudioSource>();
        // Keeps a source stopped until the test calls Play. With no argument the source has no
        // clip, which the one-shot and missing-clip tests rely on.
        source.playOnAwake = false;
        source.set_clip(std::move(clip));
        return source;
    }
};

// Position is frames * kFrame * pitch: 3 frames at pitch 0.5 give 3 / 64 * 0.5 = 0.0234375 s,
// which is sample 150. Pitches 0 and -1 hold the place at 0, yet the source still counts as
// playing.
TEST_F(AudioTest, PlaybackAdvancesByFrameTimeTimesPitch) {
    struct Row {
        float pitch;
        int frames;
        double time;
        int samples;
    };
    const Row rows[] = {
        {1, 16, 0.25, 1600}, {2, 16, 0.5, 3200}, {0.5f, 3, 0.0234375, 150},
        {1, 1, kFrame, 100}, {0, 10, 0, 0},      {-1, 10, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "pitch " << row.pitch << ", " << row.frames << " frames");
        // Comes before Source, so that each row's speaker is created after the reset.
        engine::StaticReset::ResetAll();
        AudioSource& source = Source(ClipOfFrames(64));
        source.set_pitch(row.pitch);
        source.Play();
        Frames(row.frames);
        EXPECT_TRUE(source.isPlaying());
        EXPECT_DOUBLE_EQ(source.time(), row.time);
        EXPECT_EQ(source.timeSamples(), row.samples);
    }
}

// A clip that ends without looping stops and reports time 0, while a looping one keeps the
// remainder: 20 frames over a 16-frame clip leave 4, and at pitch 3 the 60 frames leave 60 - 48 =
// 12.
TEST_F(AudioTest, ClipEndEitherWrapsOrStops) {
    struct Row {
        bool loop;
        float pitch;
        int frames;
        bool playing;
        double time;
    };
    // The clip lasts 16 frames.
    const Row rows[] = {
        {false, 1, 15, true, 15 * kFrame},
        {false, 1, 16, false, 0},  // ends on the frame its length is reached
        {false, 2, 8, false, 0},
        {true, 1, 16, true, 0},
        {true, 1, 20, true, 4 * kFrame},
        {true, 3, 20, true, 12 * kFrame},  // 60 frames of clip: three wraps in all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "loop " << row.loop << ", pitch " << row.pitch << ", "
                                        << row.frames << " frames");
        engine::StaticReset::ResetAll();
        AudioSource& source = Source(ClipOfFrames(16));
        source.loop = row.loop;
        source.set_pitch(row.pitch);
        source.Play();
        Frames(row.frames);
        EXPECT_EQ(source.isPlaying(), row.playing);
        EXPECT_DOUBLE_EQ(source.time(), row.time);
    }
}

TEST_F(AudioTest, PlaybackIgnoresTheTimeScale) {
    AudioSource& source = Source(ClipOfFrames(64));
    source.Play();
    // A time scale of 0 stops scaled game time, yet the 8 steps still advance the clip by 8
    // frames.
    engine::Time::set_timeScale(0);
    Frames(8);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_DOUBLE_EQ(source.time(), 8 * kFrame);
}

// A Play during a frame (here from the main-thread queue, which drains before the clock runs,
// and from a script's Update, after it) counts from the next frame, so a clip is heard for
// exactly its length.
TEST_F(AudioTest, StartingDuringAFrameCountsFromTheNextFrame) {
    AudioSource& posted = Source(ClipOfFrames(4));
    // Only queued here; the Play runs inside the first step.
    engine::MainThread::Post([&posted] { posted.Play(); });

    struct Starter : engine::Component {
        AudioSource* source = nullptr;
        void Update() override {
            // The frame test limits the start to the first frame. Without it Update would start
            // the clip again as soon as it ended, and the final check would find it playing.
            if (!source->isPlaying() && engine::Time::frameCount() == 1) source->Play();
        }
    };
    AudioSource& scripted = Source(ClipOfFrames(4));
    scripted.gameObject().AddComponent<Starter>().source = &scripted;

    // Both sources are started within this step, so neither has moved by its end. The next three
    // steps bring them to 3 frames, and the fifth reaches the length of 4 and stops them.
    Frames(1);
    EXPECT_DOUBLE_EQ(posted.time(), 0);
    EXPECT_DOUBLE_EQ(scripted.time(), 0);
    Frames(3);
    EXPECT_DOUBLE_EQ(posted.time(), 3 * kFrame);
    EXPECT_DOUBLE_EQ(scripted.time(), 3 * kFrame);
    Frames(1);
    EXPECT_FALSE(posted.isPlaying());
    EXPECT_FALSE(scripted.isPlaying());

    // The same for a resume: the paused frames are not heard.
    posted.Play();
    Frames(2);
    posted.Pause();
    Frames(2);
    // The resume runs inside the next step, which therefore adds nothing: the place stays at 2
    // frames and becomes 3 one step later.
    engine::MainThread::Post([&posted] { posted.UnPause(); });
    Frames(1);
    EXPECT_DOUBLE_EQ(posted.time(), 2 * kFrame);
    Frames(1);
    EXPECT_DOUBLE_EQ(posted.time(), 3 * kFrame);
}

TEST_F(AudioTest, ListenerPauseHoldsAllButSourcesThatIgnoreIt) {
    AudioSource& held = Source(ClipOfFrames(64));
    AudioSource& ignoring = Source(ClipOfFrames(64));
    ignoring.ignoreListenerPause = true;
    held.Play();
    ignoring.Play();
    // Lasts 4 frames: 2 are heard before the listener pauses, none during the 4 paused steps and 2
    // after, so it is gone at the last count.
    held.PlayOneShot(ClipOfFrames(4));
    Frames(2);
    AudioListener::set_pause(true);
    Frames(4);
    // Differs from the source's own Pause, after which isPlaying is false.
    EXPECT_TRUE(held.isPlaying()) << "held in place, not stopped";
    EXPECT_DOUBLE_EQ(held.time(), 2 * kFrame);
    EXPECT_EQ(held.oneShotCount(), 1u) << "its one-shot is held too";
    // The 2 steps before the pause and the 4 during it both count for this source.
    EXPECT_DOUBLE_EQ(ignoring.time(), 6 * kFrame);
    AudioListener::set_pause(false);
    Frames(2);
    EXPECT_DOUBLE_EQ(held.time(), 4 * kFrame);
    EXPECT_EQ(held.oneShotCount(), 0u);
    EXPECT_DOUBLE_EQ(ignoring.time(), 8 * kFrame);
}

TEST_F(AudioTest, PauseHoldsThePlaceAndUnPauseResumes) {
    AudioSource& source = Source(ClipOfFrames(64));
    source.Play();
    Frames(4);
    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    Frames(4);
    EXPECT_DOUBLE_EQ(source.time(), 4 * kFrame);
    source.UnPause();
    EXPECT_TRUE(source.isPlaying());
    Frames(4);
    EXPECT_DOUBLE_EQ(source.time(), 8 * kFrame);

    // Pausing first shows that Play does not act as a resume: the 8 frames already played are
    // dropped.
    source.Pause();
    source.Play();
    EXPECT_TRUE(source.isPlaying());
    EXPECT_DOUBLE_EQ(source.time(), 0) << "Play starts over, also from a pause";

    // Stop leaves nothing to hold, so the UnPause that follows has nothing to resume.
    source.Stop();
    source.Pause();
    source.UnPause();
    EXPECT_FALSE(source.isPlaying()) << "pausing a stopped source starts nothing";
}

TEST_F(AudioTest, PlayStartsFromASetTimeAndRestartsWhilePlaying) {
    AudioSource& source = Source(ClipOfFrames(64));
    // A seek on a stopped source is kept and used by the next Play: 0.5 s * 6400 Hz is sample
    // 3200.
    source.set_time(0.5f);
    EXPECT_EQ(source.timeSamples(), 3200);
    source.Play();
    Frames(2);
    EXPECT_DOUBLE_EQ(source.time(), 0.5 + 2 * kFrame);
    source.set_timeSamples(100);
    EXPECT_DOUBLE_EQ(source.time(), kFrame);
    // On a source that is already playing, Play goes back to 0 and ignores the seek made just
    // before.
    source.Play();
    EXPECT_DOUBLE_EQ(source.time(), 0);

    // The clip lasts 64 frames, exactly 1 s, so seeks end up in the range 0 to 1 s, or 0 to 6400
    // samples, with the end itself allowed.
    source.set_time(99);
    EXPECT_DOUBLE_EQ(source.time(), 1) << "seeks clamp to the clip";
    source.set_time(-1);
    EXPECT_DOUBLE_EQ(source.time(), 0);
    source.set_timeSamples(1 << 30);
    EXPECT_EQ(source.timeSamples(), 6400);
}

TEST_F(AudioTest, OneShotsAreCountedUntilTheyEnd) {
    AudioSource& source = Source();
    source.PlayOneShot(ClipOfFrames(2));
    source.PlayOneShot(ClipOfFrames(4), 0.5f);
    EXPECT_EQ(source.oneShotCount(), 2u);
    EXPECT_TRUE(source.isPlaying()) << "one-shots sound without a clip of its own";
    // Ends the 2-frame one-shot and leaves the other with 2 of its 4 frames.
    Frames(2);
    EXPECT_EQ(source.oneShotCount(), 1u);
    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    // Longer than the 2 frames that remain, so the one-shot would be gone if the pause did not
    // hold it.
    Frames(4);
    EXPECT_EQ(source.oneShotCount(), 1u) << "a paused source holds its one-shots";
    source.UnPause();
    Frames(2);
    EXPECT_EQ(source.oneShotCount(), 0u);
    EXPECT_FALSE(source.isPlaying());

    source.set_clip(ClipOfFrames(64));
    source.Play();
    source.PlayOneShot(ClipOfFrames(2));
    source.Stop();
    EXPECT_EQ(source.oneShotCount(), 0u) << "Stop silences the one-shots too";
    EXPECT_FALSE(source.isPlaying());

    // A null clip adds no one-shot and logs a warning.
    source.PlayOneShot(nullptr);
    EXPECT_EQ(source.oneShotCount(), 0u);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "PlayOneShot"));
}

TEST_F(AudioTest, WithoutAClipPlayDoesNothing) {
    AudioSource& source = Source();
    source.Play();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "has no clip"));
    // With no clip there is nothing to seek in, so the time stays 0 rather than being kept for a
    // later clip.
    source.set_time(1);
    Frames(2);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0);
    EXPECT_EQ(source.timeSamples(), 0);
}

TEST_F(AudioTest, ChangingTheClipStopsTheOldOne) {
    AudioSource& source = Source(ClipOfFrames(64));
    source.Play();
    Frames(3);
    // Replacing the clip stops playback and drops the old position; the new clip needs its own
    // Play.
    source.set_clip(ClipOfFrames(32));
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0);
}

TEST_F(AudioTest, EnableAndDisableFollowPlayOnAwake) {
    GameObject& speaker = GameObject::Create("Speaker");
    // The clip is passed at creation and playOnAwake is left at its default, unlike in Source, so
    // the sound starts without a call to Play.
    auto& source = speaker.AddComponent<AudioSource>(ClipOfFrames(64));
    EXPECT_TRUE(source.isPlaying()) << "a clip given at creation plays on awake";
    Frames(3);
    speaker.SetActive(false);
    EXPECT_FALSE(source.isPlaying()) << "deactivating stops the sound";
    speaker.SetActive(true);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.time(), 0) << "and enabling plays it again from the start";

    source.playOnAwake = false;
    // With playOnAwake off, enabling again starts nothing.
    source.set_enabled(false);
    source.set_enabled(true);
    EXPECT_FALSE(source.isPlaying());
    source.set_enabled(false);
    // Refused with a warning, as a disabled source cannot play.
    source.Play();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning, "disabled or inactive"));
}

// The result is the product of the factors, each held to 0..1: three factors of 0.5 give 0.125, a
// source volume of 1.5 or a group volume of 2 counts as 1, and -1 counts as 0.
TEST_F(AudioTest, EffectiveVolumeCombinesMuteSourceGroupAndListener) {
    struct Row {
        float volume;
        bool mute;
        float group;  // negative: no group
        float listener;
        float expected;
    };
    const Row rows[] = {
        {1, false, -1, 1, 1},
        {0.5f, false, -1, 1, 0.5f},
        {0.5f, false, 0.5f, 1, 0.25f},
        {0.5f, false, 0.5f, 0.5f, 0.125f},
        {1, true, 1, 1, 0},
        {1.5f, false, -1, 1, 1},
        {-1, false, -1, 1, 0},
        {1, false, 2, 1, 1},
        {1, false, -1, 3, 1},
        {1, false, 0, 1, 0},
    };
    // One source serves all rows, so every row sets all four inputs and nothing is left over from
    // the row before.
    AudioSource& source = Source();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.volume << " " << row.mute << " " << row.group << " " << row.listener);
        source.set_volume(row.volume);
        source.mute = row.mute;
        // Only a negative value means no group. The last row has a group at volume 0, which
        // silences the source.
        source.outputAudioMixerGroup =
            row.group < 0 ? nullptr : std::make_shared<AudioMixerGroup>("Music", row.group);
        AudioListener::set_volume(row.listener);
        EXPECT_FLOAT_EQ(source.effectiveVolume(), row.expected);
    }
}

TEST_F(AudioTest, NotANumberIsRefusedAndNegativePitchClamps) {
    AudioSource& source = Source(ClipOfFrames(64));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Set to something other than the default, so the check below shows that a refused value
    // leaves the old one, not that it resets to 1.
    source.set_volume(0.25f);
    source.set_volume(nan);
    source.set_pitch(nan);
    source.set_pitch(std::numeric_limits<float>::infinity());
    AudioListener::set_volume(nan);
    EXPECT_EQ(source.volume(), 0.25f);
    EXPECT_EQ(source.pitch(), 1);
    EXPECT_EQ(AudioListener::volume(), 1);
    // Two refused volumes and two refused pitches, one of them infinite, make four warnings.
    // Counted before the negative pitch below, which is clamped to 0 instead of refused.
    EXPECT_EQ(log_->Count(engine::LogType::Warning, "not a"), 4u);
    source.set_pitch(-2);
    EXPECT_EQ(source.pitch(), 0);
}

TEST_F(AudioTest, ResetRestoresTheListener) {
    // Both settings are moved off their defaults first, or the reset would have nothing to show.
    AudioListener::set_volume(0.3f);
    AudioListener::set_pause(true);
    engine::StaticReset::ResetAll();
    EXPECT_EQ(AudioListener::volume(), 1);
    EXPECT_FALSE(AudioListener::pause());
}

}  // namespace
