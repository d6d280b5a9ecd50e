/*
 * Turns an Escape press into a click on the back button of the open menu panel. Update filters out
 * frames without the key and frames of a running tutorial, then HandleBackKey walks the panel and
 * button lists in step. Start has to run first, since it fetches the wheel that the walk consults.
 */
#include "career/back_button_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "career/lucky_wheel.h"
#include "career/menu_management.h"
#include "career/tutorial_system.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/input/input.h"

namespace career {

namespace {

engine::Ref<BackButtonManager> g_back;
// The constant exists only for its initialiser, which registers the reset that empties g_back
// along with the other Game-layer statics.
[[maybe_unused]] const bool kBackReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] { g_back.reset(); });

bool IsActive(const engine::Ref<engine::GameObject>& object) {
    const engine::GameObject* go = object.get();
    return go != nullptr && go->activeInHierarchy();
}

}  // namespace

BackButtonManager* BackButtonManager::instance() { return g_back.get(); }

void BackButtonManager::Awake() {
    if (g_back.get() == nullptr) g_back = this;
}

void BackButtonManager::OnDestroy() {
    // A second component that was never registered must not clear the first one's registration
    // when it dies.
    if (g_back.get() == this) g_back.reset();
}

void BackButtonManager::Start() {
    menuManagement = MenuManagement::instance();
    luckyWheel = LuckyWheel::instance();
    // A tutorial wired in the scene is kept, while the two references above are overwritten by the
    // singletons.
    if (tutorialSystem.get() == nullptr) tutorialSystem = TutorialSystem::instance();
    if (backButtons.size() > panelsWithBackButton.size()) {
        engine::Log::Error(fmt::format(
            "BackButtonManager: {} back buttons for {} panels; the last {} are ignored.",
            backButtons.size(), panelsWithBackButton.size(),
            backButtons.size() - panelsWithBackButton.size()));
    }
}

// The shorter list sets the limit, so indexing both lists stays in range: 5 panels and 3 buttons
// give 3 pairs.
std::size_t BackButtonManager::PairCount() const {
    return std::min(backButtons.size(), panelsWithBackButton.size());
}

void BackButtonManager::Update() {
    if (const TutorialSystem* tutorial = tutorialSystem.get(); tutorial && tutorial->isTutorial) {
        return;
    }
    if (!engine::Input::GetKeyDown(engine::KeyCode::Escape)) return;
    HandleBackKey();
}

void BackButtonManager::HandleBackKey() {
    for (std::size_t i = 0; i < PairCount(); ++i) {
        if (IsActive(carrierPanel) && !IsActive(seasonPanel)) {
            if (engine::Button* special = specialBackButton.get()) special->onClick.Invoke();
        }
        const engine::GameObject* panel = panelsWithBackButton[i].get();
        if (panel == nullptr || !panel->activeInHierarchy()) continue;
        engine::Button* button = backButtons[i].get();
        // The button must be the panel's own object or a descendant of it, so a wrongly paired
        // entry does not click a button elsewhere.
        const bool belongs =
            button != nullptr &&
            (&button->gameObject() == panel || button->transform().IsChildOf(panel->transform()));
        const LuckyWheel* wheel = luckyWheel.get();
        const bool wheel_turning = IsActive(luckyWheelPanel) && wheel != nullptr && wheel->isStart;
        if (belongs && !wheel_turning) button->onClick.Invoke();
        // The first open panel ends the walk even when its button was not clicked, so panels later
        // in the list do not react to the same press.
        return;
    }
}

}  // namespace career
