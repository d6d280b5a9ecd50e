#pragma once

#include <memory>
#include <vector>

#include "career/button_click.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/io/audio_clip.h"
#include "engine/ui/ui.h"

namespace career {

class BackButtonManager;

// The menu's button sounds and its music switch. At start it gives every button of `allButtons`
// that carries a ButtonClick marker the click hook of the marker's type; the hooks play nothing
// (the menu has no click or effect sounds, the clips are only configured). The music follows
// "Music": 1 leaves `musicSource` audible, any other value mutes it. The first live component
// registers as `instance`. Main thread only.
class UISoundManager final : public engine::Component {
public:
    [[nodiscard]] static UISoundManager* instance();

    std::vector<engine::Ref<engine::Button>> allButtons;
    std::vector<engine::Ref<engine::Button>> specialButtons;
    std::shared_ptr<engine::AudioClip> backClickSound;
    std::shared_ptr<engine::AudioClip> deActiveClickSound;
    std::shared_ptr<engine::AudioClip> specialClickSound;
    std::shared_ptr<engine::AudioClip> standardClickSound;
    std::shared_ptr<engine::AudioClip> purchaseSound;
    std::shared_ptr<engine::AudioClip> paintSound;
    std::shared_ptr<engine::AudioClip> lockedSound;
    std::shared_ptr<engine::AudioClip> tickSound;
    std::shared_ptr<engine::AudioClip> useSound;
    std::shared_ptr<engine::AudioClip> popUpOpenedSound;
    std::shared_ptr<engine::AudioClip> coinGainSound;
    std::shared_ptr<engine::AudioClip> upgradeClip;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::AudioSource> musicSource;
    engine::Ref<engine::GameObject> buyButton;
    engine::Ref<engine::GameObject> tickImage;
    engine::Ref<engine::Text> buyButtonText;
    engine::Ref<BackButtonManager> buttonManager;

    // Appends every button of the loaded scenes, inactive ones included, to `allButtons`.
    void GetAllButtonsInScene();
    // Click hooks for the career map's level buttons of type DeactiveClick or SpecialClick.
    void AddErrorButton();
    void ToggleMenuMusic();
    // True when "Music" is 1 (the name is the switch's, not what it answers).
    [[nodiscard]] bool isMusicMute() const;
    // Un-mutes the music source.
    void StopMusic();
    // Mutes the music source.
    void PlayMusic();
    void SendUIClick(engine::GameObject& button) { (void)button; }

    // Sound hooks: nothing is played.
    void BackClick() {}
    void DeactiveClick() {}
    void SpecialClick() {}
    void StandardClick() {}
    void UpgradeClick() {}
    void PurchesClick() {}
    void PaintClick() {}
    void PlayBuySoundException() {}
    void BuyButtonClick() {}
    void OnPopupOpened() {}
    void ErrorClick() {}
    void PlayGainCoin() {}

    // The hook of a marker type (StandardClick for a value outside the enumeration).
    using Hook = void (UISoundManager::*)();
    [[nodiscard]] static Hook HookFor(ButtonType type);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void AttachHook(engine::Button& button, ButtonType type);
};

}  // namespace career
