/*
 * Binds menu buttons to a click method chosen by type and applies the stored music setting. Awake
 * registers the first component and publishes two career hooks; Start walks the button list, reads
 * each button's marker, adds the listeners and then sets the music source. AddErrorButton does
 * similar work on request for the level buttons held by MenuManagement. The listeners hold a Ref
 * to the component and test it when they run, so a click that finds it gone does nothing.
 */
#include "career/ui_sound_manager.h"

#include "career/back_button_manager.h"
#include "career/career_hooks.h"
#include "career/menu_management.h"
#include "engine/core/static_reset.h"
#include "engine/io/prefs.h"

namespace career {

namespace {

engine::Ref<UISoundManager> g_sounds;
[[maybe_unused]] const bool kSoundsReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { g_sounds.reset(); });

}  // namespace

UISoundManager* UISoundManager::instance() { return g_sounds.get(); }

void UISoundManager::Awake() {
    // A second component leaves here without touching the hooks, which stay bound to the first.
    if (g_sounds.get() != nullptr) return;
    g_sounds = this;
    engine::Ref<UISoundManager> self(this);
    Hooks().PlayGainCoin = [self] {
        if (UISoundManager* s = self.get()) s->PlayGainCoin();
    };
    Hooks().AddErrorButton = [self] {
        if (UISoundManager* s = self.get()) s->AddErrorButton();
    };
}

void UISoundManager::OnDestroy() {
    // The hooks belong to the registered component, so another one being destroyed must not clear
    // them.
    if (g_sounds.get() != this) return;
    g_sounds.reset();
    Hooks().PlayGainCoin = nullptr;
    Hooks().AddErrorButton = nullptr;
}

UISoundManager::Hook UISoundManager::HookFor(ButtonType type) {
    switch (type) {
        case ButtonType::SpecialClick:
            return &UISoundManager::SpecialClick;
        case ButtonType::BackClick:
            return &UISoundManager::BackClick;
        case ButtonType::DeactiveClick:
            return &UISoundManager::DeactiveClick;
        case ButtonType::UpgradeClick:
            return &UISoundManager::UpgradeClick;
        case ButtonType::PurchesClick:
            return &UISoundManager::PurchesClick;
        case ButtonType::PaintClick:
            return &UISoundManager::PaintClick;
        case ButtonType::BuyButton:
            return &UISoundManager::BuyButtonClick;
        case ButtonType::ErrorClick:
            return &UISoundManager::ErrorClick;
        case ButtonType::StandardClick:
        default:
            return &UISoundManager::StandardClick;
    }
}

void UISoundManager::AttachHook(engine::Button& button, ButtonType type) {
    engine::Ref<UISoundManager> self(this);
    // The type becomes a method pointer here, so changing the marker's type later has no effect on
    // a button already hooked.
    button.onClick.Add([self, hook = HookFor(type)] {
        if (UISoundManager* s = self.get()) (s->*hook)();
    });
}

void UISoundManager::Start() {
    audioSource = GetComponent<engine::AudioSource>();
    for (const auto& ref : allButtons) {
        engine::Button* button = ref.get();
        if (button == nullptr) continue;
        const auto* marker = button->gameObject().GetComponent<ButtonClick>();
        if (marker == nullptr) continue;
        AttachHook(*button, marker->buttonType);
        // A button whose object has a name gets a second listener, which hands that object to
        // SendUIClick. The object is held by Ref as well and tested at the click.
        if (!button->gameObject().name().empty()) {
            engine::Ref<UISoundManager> self(this);
            engine::Ref<engine::GameObject> object(&button->gameObject());
            button->onClick.Add([self, object] {
                UISoundManager* s = self.get();
                engine::GameObject* go = object.get();
                if (s != nullptr && go != nullptr) s->SendUIClick(*go);
            });
        }
    }
    ToggleMenuMusic();
    buttonManager = BackButtonManager::instance();
}

void UISoundManager::GetAllButtonsInScene() {
    for (engine::GameObject* root : engine::AllRootObjects()) {
        for (engine::Button* button : root->GetComponentsInChildren<engine::Button>(true)) {
            // The list is extended, not cleared, so a button already in it is listed twice and
            // Start would hook it twice. Start reads the list once; buttons appended afterwards
            // get no listeners from it.
            allButtons.emplace_back(button);
        }
    }
}

void UISoundManager::AddErrorButton() {
    const MenuManagement* menu = MenuManagement::instance();
    if (menu == nullptr) return;
    for (const auto& ref : menu->levelButtons) {
        engine::Button* button = ref.get();
        if (button == nullptr) continue;
        const auto* marker = button->gameObject().GetComponent<ButtonClick>();
        if (marker == nullptr) continue;
        if (marker->buttonType == ButtonType::DeactiveClick ||
            marker->buttonType == ButtonType::SpecialClick) {
            AttachHook(*button, marker->buttonType);
        }
    }
}

bool UISoundManager::isMusicMute() const { return engine::Prefs::GetInt("Music") == 1; }

// Applies the stored setting rather than flipping it, so a change of "Music" has to be stored
// before the call.
void UISoundManager::ToggleMenuMusic() {
    if (isMusicMute()) {
        StopMusic();
    } else {
        PlayMusic();
    }
}

void UISoundManager::StopMusic() {
    if (engine::AudioSource* music = musicSource.get()) music->mute = false;
}

void UISoundManager::PlayMusic() {
    if (engine::AudioSource* music = musicSource.get()) music->mute = true;
}

}  // namespace career
