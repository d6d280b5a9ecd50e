#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_controller.h"
#include "core/brumo_debug.h"
#include "engine/backend.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/audio_clip.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"

namespace audio_testing {

// Frames of 1/64 s and clips at 6400 Hz: 100 samples a frame, every sum exact in binary.
inline constexpr double kFrame = 1.0 / 64;
inline constexpr int kRate = 6400;

// Keeps every submitted sample, mono, for checks of levels.
class CaptureOutput final : public engine::backend::AudioOutput {
public:
    [[nodiscard]] int SampleRate() const override { return kRate; }
    [[nodiscard]] int Channels() const override { return 1; }
    void Submit(std::span<const float> interleaved) override {
        last.assign(interleaved.begin(), interleaved.end());
    }
    std::vector<float> last;  // the last frame's samples
};

// A clean world with an in-memory preference store, no resources, the Audio log category on and
// the mixed output captured.
class AudioFixture : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Resources::SetRoot(no_resources_.path());
        Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::Audio, true);
        engine::backend::Seams seams = engine::backend::Installed();
        seams.audio = &output_;
        replaced_ = engine::backend::Install(seams);
    }
    void TearDown() override {
        engine::backend::Install(replaced_);
        LogFixture::TearDown();
    }

    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(kFrame);
    }
    // A clip of `frames` frames at a constant level.
    static std::shared_ptr<engine::AudioClip> Clip(const std::string& name, int frames,
                                                   float level = 0.5f) {
        return engine::AudioClip::Create(name, std::vector<float>(frames * 100, level), 1, kRate);
    }
    // The level of the last mixed frame (its first sample).
    [[nodiscard]] float Level() const { return output_.last.empty() ? -1 : output_.last.front(); }
    [[nodiscard]] bool Logged(engine::LogType type, const std::string& text) const {
        return log_->Contains(type, text);
    }
    [[nodiscard]] std::size_t Count(engine::LogType type, const std::string& text) const {
        return log_->Count(type, text);
    }

    static Brumo::Audio::AudioStreamContainer& Group(int i) {
        return *Brumo::Audio::AudioControllerBase::GetGroup(i);
    }

    CaptureOutput output_;
    engine::backend::Seams replaced_;
    testing_support::TempDir no_resources_{"brumo-audio-none"};
};

}  // namespace audio_testing
