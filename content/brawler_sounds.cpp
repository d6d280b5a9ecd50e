/*
 * Turns the brawler's stored sound flags into audio controller calls and builds the menu's two
 * sound toggles. The flags in Prefs are the shared state: the toggles write them, and they are
 * read back when the menu scene starts, before its music is played. A toggle also drives the
 * controller directly, so a tap takes effect without applying all settings again.
 */
#include "content/brawler_sounds.h"

#include "audio/audio_components.h"
#include "audio/audio_controller.h"
#include "core/next_frame_call.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace content {

namespace {

using Brumo::AudioController;
using engine::GameObject;

bool Stored(const char* key) { return engine::Prefs::GetInt(key, 0) != 0; }

// Either key mutes on its own, so turning the music on again has to clear both.
bool MusicOff() { return Stored("MusicActive") || Stored("MUSIC_KEY"); }

// Starts the menu music as the scene runs.
class BrawlerMenuMusic final : public engine::Component {
protected:
    void Start() override {
        // Volume and mutes go in first, so music stored as off is not heard briefly at the start.
        ApplyBrawlerSoundSettings();
        AudioController::PlayMusic(brawler_sounds::kMenuMusic, 1, true);
    }
};

engine::Toggle& MakeToggle(GameObject& canvas, const char* name, engine::Vector2 position,
                           bool on) {
    GameObject& object = GameObject::Create(name, canvas.transform(), engine::TransformKind::Rect);
    auto* rect = object.rectTransform();
    rect->anchorMin = rect->anchorMax = {1.0f, 1.0f};
    rect->anchoredPosition = position;
    rect->sizeDelta = {80, 80};
    object.AddComponent<engine::Image>();
    auto& toggle = object.AddComponent<engine::Toggle>();
    // Set without notifying and before the caller adds its listener, so building the menu writes
    // no setting.
    toggle.SetIsOnWithoutNotify(on);
    object.AddComponent<Brumo::Audio::ButtonClickSound>();
    return toggle;
}

}  // namespace

void ApplyBrawlerSoundSettings() {
    AudioController::SetVolume(Stored("AudioActive") ? 0.0f : 1.0f, false);
    AudioController::MuteStreams(AudioController::StreamGroup::MUSIC, MusicOff(), false);
    AudioController::MuteStreams(AudioController::StreamGroup::FX, Stored("SOUNDS_KEY"), false);
}

void AddBrawlerMenuSound(GameObject& canvas) {
    canvas.AddComponent<BrawlerMenuMusic>();
    engine::Toggle& audio = MakeToggle(canvas, "AudioToggle", {-60, -60}, !Stored("AudioActive"));
    audio.onValueChanged += engine::Delegate<void(bool)>([](bool on) {
        // Stored inverted: on writes 0. A key that was never written also reads as 0, so sound
        // starts out on.
        engine::Prefs::SetInt("AudioActive", on ? 0 : 1);
        Brumo::NextFrameCall::SavePrefs();
        AudioController::SetVolume(on ? 1.0f : 0.0f, false);
    });
    engine::Toggle& music = MakeToggle(canvas, "MusicToggle", {-160, -60}, !MusicOff());
    music.onValueChanged += engine::Delegate<void(bool)>([](bool on) {
        engine::Prefs::SetInt("MusicActive", on ? 0 : 1);
        engine::Prefs::SetInt("MUSIC_KEY", on ? 0 : 1);
        Brumo::NextFrameCall::SavePrefs();
        AudioController::MuteStreams(AudioController::StreamGroup::MUSIC, !on, false);
    });
}

}  // namespace content
