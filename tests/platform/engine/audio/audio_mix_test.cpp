// Decoding sound files and mixing the playing sources into the back end's audio output.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "engine/audio/audio.h"
#include "engine/backend.h"
#include "engine/core/world.h"
#include "engine/io/audio_clip.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace audio_mix {

using engine::AudioClip;
using engine::AudioSource;

// Keeps every submitted sample, for checks of levels.
class CaptureOutput final : public engine::backend::AudioOutput {
public:
    // With kFrame this gives a whole number of output frames per step: 6400 / 64 = 100, or 200
    // interleaved floats. LastFrame counts back by that figure, so rate, channel count and kFrame
    // must change together.
    [[nodiscard]] int SampleRate() const override { return 6400; }
    [[nodiscard]] int Channels() const override { return 2; }
    // Appends a copy, since a span owns nothing. The whole history stays available, and the newest
    // block sits at the end, where LastFrame looks for it.
    void Submit(std::span<const float> interleaved) override {
        samples.insert(samples.end(), interleaved.begin(), interleaved.end());
        ++submits;
    }
    std::vector<float> samples;
    int submits = 0;
};

constexpr double kFrame = 1.0 / 64;  // 100 output frames at 6400 Hz

// Writes `frames` frames of a constant `level` in `format` (libsndfile's format codes).
void WriteSound(const std::filesystem::path& path, int format, int channels, int frames,
                float level) {
    SF_INFO info{};
    info.samplerate = 6400;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed assertion returns from this helper only; the calling test runs on and meets the
    // missing file at its next step.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> data(static_cast<std::size_t>(frames * channels), level);
    // The count is in frames, not single samples: 3200 frames of 2 channels take 6400 floats from
    // data.
    sf_writef_float(file, data.data(), frames);
    sf_close(file);
}

// Reads through the stream buffer, so whitespace bytes are kept. A file that cannot be opened
// gives an empty vector.
std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so a caller can read it at once.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

class AudioMixTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Starts from a copy of the installed seams and swaps the audio output alone, so the other
        // seams stay as the base fixture left them. Install hands back the set it replaced, which
        // TearDown needs.
        engine::backend::Seams seams = engine::backend::Installed();
        seams.audio = &output_;
        replaced_ = engine::backend::Install(seams);
    }
    void TearDown() override {
        // Goes before the base TearDown and before output_ is destroyed, as the installed seams
        // point at that member.
        engine::backend::Install(replaced_);
        LogFixture::TearDown();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(kFrame);
    }
    static AudioSource& Source(std::shared_ptr<AudioClip> clip) {
        auto& source = engine::GameObject::Create("Speaker").AddComponent<AudioSource>();
        // Turned off before the clip is set, so a source is silent until a test calls Play.
        source.playOnAwake = false;
        source.set_clip(std::move(clip));
        return source;
    }
    static std::shared_ptr<AudioClip> Level(float level, int frames, int channels = 1) {
        return AudioClip::Create("level", std::vector<float>(frames * channels, level), channels,
                                 6400);
    }
    // The left and right samples of output frame `k` of the last submit.
    [[nodiscard]] std::pair<float, float> LastFrame(int k) const {
        // The last submit holds 100 frames of 2 samples and so begins 200 from the end; k = 99
        // reaches the final pair. At least one step must have run, or the unsigned subtraction
        // wraps.
        const std::size_t base = output_.samples.size() - 200 + static_cast<std::size_t>(k) * 2;
        return {output_.samples[base], output_.samples[base + 1]};
    }

    CaptureOutput output_;
    engine::backend::Seams replaced_;
    testing_support::TempDir dir_{"brumo-audio-mix"};
};

TEST_F(AudioMixTest, FilesDecodeWithTheirSamples) {
    struct Row {
        const char* file;
        int format;
        int channels;
    };
    const Row rows[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
        {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const auto path = dir_.path() / row.file;
        // 3200 frames at 6400 Hz last 0.5 s, the length checked below.
        WriteSound(path, row.format, row.channels, 3200, 0.5f);
        auto clip = AudioClip::LoadFile(path);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->samples(), 3200);
        EXPECT_EQ(clip->channels(), row.channels);
        EXPECT_EQ(clip->frequency(), 6400);
        EXPECT_FLOAT_EQ(clip->length(), 0.5f);
        // data() counts the samples of all channels while samples() counts frames: the stereo rows
        // have 6400 values for 3200 frames.
        ASSERT_EQ(clip->data().size(), static_cast<std::size_t>(3200 * row.channels));
        // Lossy coding leaves the level near, not at, what was written.
        EXPECT_NEAR(clip->Sample(1600, row.channels - 1), 0.5f, 0.02f);
    }
}

TEST_F(AudioMixTest, BadFilesAreRefusedAndLogged) {
    const auto good = dir_.path() / "good.wav";
    WriteSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 6400, 0.5f);
    std::vector<char> wav = ReadBytes(good);

    const auto text = dir_.path() / "text.wav";
    WriteBytes(text, std::vector<char>{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});

    // The header stands, the body lost most of its samples.
    const auto truncated = dir_.path() / "truncated.wav";
    // 44 header bytes and 1000 body bytes leave 500 of the 6400 16-bit samples that the header
    // still announces.
    WriteBytes(truncated, std::vector<char>(wav.begin(), wav.begin() + 44 + 1000));

    // A header claiming about 2 GB of samples over a few bytes.
    const auto huge = dir_.path() / "huge.wav";
    std::vector<char> claim(wav.begin(), wav.begin() + 44 + 64);
    const std::uint32_t data_size = 0x7FFFFF00u;
    // The RIFF size counts what follows its own field, which is the other 36 header bytes and the
    // data.
    const std::uint32_t riff_size = data_size + 36;
    for (int i = 0; i < 4; ++i) {
        // Both sizes are stored low byte first, at offsets 4 and 40. For data_size 0x7FFFFF00 the
        // bytes are 00 FF FF 7F.
        claim[4 + i] = static_cast<char>((riff_size >> (8 * i)) & 0xFF);
        claim[40 + i] = static_cast<char>((data_size >> (8 * i)) & 0xFF);
    }
    WriteBytes(huge, claim);

    for (const auto& path : {text, truncated, huge}) {
        SCOPED_TRACE(path.filename().string());
        // Without this, the error logged for an earlier path would satisfy the check for the next
        // one.
        log_->Clear();
        EXPECT_EQ(AudioClip::LoadFile(path), nullptr);
        EXPECT_TRUE(log_->Contains(engine::LogType::Error, "AudioClip: "));
        const std::vector<char> bytes = ReadBytes(path);
        // The same bytes must also be refused from memory, not just by way of LoadFile.
        EXPECT_EQ(AudioClip::Decode(std::as_bytes(std::span(bytes)), "x", path.string()), nullptr);
    }
    // The control: the undamaged bytes decode, so the refusals above come from the damage and not
    // from Decode turning everything down.
    EXPECT_NE(AudioClip::Decode(std::as_bytes(std::span(wav)), "good", "good"), nullptr);
}

// With no source playing the output is still fed: 64 steps of 1/64 s submit one second of zeros,
// one block per step.
TEST_F(AudioMixTest, OutputCarriesEverySampleFrameOfTheClock) {
    Frames(64);
    EXPECT_EQ(output_.samples.size(), static_cast<std::size_t>(6400 * 2));
    EXPECT_EQ(output_.submits, 64);
    for (float sample : output_.samples) ASSERT_EQ(sample, 0.0f);
}

// The clip level of 0.5 is multiplied by the source, group and listener volumes. The grouped row
// gives 0.5 * 1 * 0.5 * 1 = 0.25, and mute gives 0 whatever the volume.
TEST_F(AudioMixTest, PlayingSourceSoundsAtItsLevel) {
    auto group = std::make_shared<engine::AudioMixerGroup>("Music", 0.5f);
    struct Row {
        float volume;
        bool mute;
        bool grouped;
        float listener;
        float expected;
    };
    const Row rows[] = {
        {1, false, false, 1, 0.5f}, {0.5f, false, false, 1, 0.25f}, {1, true, false, 1, 0},
        {1, false, true, 1, 0.25f}, {1, false, false, 0.5f, 0.25f}, {1, false, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "volume " << row.volume << " mute " << row.mute
                                        << " grouped " << row.grouped);
        // Set in every row, because the listener's volume is shared by all sources and would carry
        // over from the row before.
        engine::AudioListener::set_volume(row.listener);
        AudioSource& source = Source(Level(0.5f, 6400));
        source.set_volume(row.volume);
        source.mute = row.mute;
        if (row.grouped) source.outputAudioMixerGroup = group;
        source.Play();
        Frames(2);
        // The first left and last right sample bracket the block, and show that a mono clip
        // reaches both sides.
        EXPECT_FLOAT_EQ(LastFrame(0).first, row.expected);
        EXPECT_FLOAT_EQ(LastFrame(99).second, row.expected);
        // Also keeps this row's source out of the next row's mix, where the two levels would add
        // up.
        source.Stop();
        Frames(1);
        EXPECT_EQ(LastFrame(50).first, 0.0f);
    }
}

TEST_F(AudioMixTest, SoundsAddUpAndClipAtFullScale) {
    AudioSource& a = Source(Level(0.75f, 6400));
    AudioSource& b = Source(Level(0.75f, 6400));
    a.Play();
    // Only the one-shot of b sounds at first; its own 0.75 clip waits for the Play below. The sum
    // is 0.75 - 0.25 = 0.5.
    b.PlayOneShot(Level(-0.25f, 6400));
    Frames(2);
    EXPECT_FLOAT_EQ(LastFrame(10).first, 0.5f);
    // Starting the clip leaves the running one-shot in the mix.
    b.Play();
    Frames(1);
    EXPECT_FLOAT_EQ(LastFrame(10).first, 1.0f);  // 0.75 + 0.75 - 0.25, clamped
}

TEST_F(AudioMixTest, ClipEndsMidFrameAndPausedSourcesAreSilent) {
    // 150 samples: the first mixed frame is full, the second half sound, half silence.
    AudioSource& source = Source(Level(0.5f, 150));
    source.Play();
    Frames(1);
    EXPECT_FLOAT_EQ(LastFrame(99).first, 0.5f);
    Frames(1);
    // The second block begins at clip sample 100, so output frame 49 carries sample 149, the last
    // one, and frame 50 is already past the end.
    EXPECT_FLOAT_EQ(LastFrame(49).first, 0.5f);
    EXPECT_EQ(LastFrame(50).first, 0.0f);

    AudioSource& held = Source(Level(0.5f, 6400));
    held.Play();
    Frames(2);
    held.Pause();
    Frames(1);
    EXPECT_EQ(LastFrame(0).first, 0.0f);
    engine::AudioListener::set_pause(true);
    // The source's own pause is lifted while the listener's still holds, so the silence below is
    // due to the listener alone.
    held.UnPause();
    Frames(2);
    EXPECT_EQ(LastFrame(0).first, 0.0f);
    // Takes effect on a source that is already being held, without another Play.
    held.ignoreListenerPause = true;
    Frames(1);
    EXPECT_FLOAT_EQ(LastFrame(0).first, 0.5f);
}

TEST_F(AudioMixTest, StereoClipKeepsItsSides) {
    std::vector<float> data;
    // Samples are interleaved, left before right.
    for (int i = 0; i < 6400; ++i) {
        data.push_back(0.25f);
        data.push_back(-0.5f);
    }
    AudioSource& source = Source(AudioClip::Create("stereo", std::move(data), 2, 6400));
    source.Play();
    Frames(2);
    EXPECT_FLOAT_EQ(LastFrame(3).first, 0.25f);
    EXPECT_FLOAT_EQ(LastFrame(3).second, -0.5f);
}

TEST_F(AudioMixTest, ClipsAtAnotherRateAreInterpolated) {
    // 3200 Hz into a 6400 Hz output: every other output sample lies halfway between two.
    std::vector<float> data;
    // Output frame k reads clip position k * 3200 / 6400 = k / 2. Frame 1 falls midway between
    // samples 0 and 0.5 and gives 0.25, frame 2 hits the 0.5, and frame 4 hits the next 0.
    for (int i = 0; i < 3200; ++i) data.push_back(i % 2 == 0 ? 0.0f : 0.5f);
    AudioSource& source = Source(AudioClip::Create("half", std::move(data), 1, 3200));
    source.Play();
    Frames(1);
    const float want[] = {0, 0.25f, 0.5f, 0.25f, 0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(LastFrame(k).first, want[k], 1e-6) << k;
}

}  // namespace audio_mix
