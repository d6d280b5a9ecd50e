#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace career {

class LuckyWheel;
class MenuManagement;
class TutorialSystem;

// Routes the device's back key (Escape) to the menu's on-screen back buttons. Entry i of
// `panelsWithBackButton` is a panel and entry i of `backButtons` the button that closes it; one
// press clicks the back button of the first open panel in list order, when that button is the
// panel or inside it. While the tutorial runs, or while the wheel turns on the lucky-wheel
// panel, nothing is clicked. Before that panel, each entry checked clicks `specialBackButton`
// when the career map is open without its season pages. Back buttons beyond the panels are
// ignored (logged at start). The first live component registers as `instance`. Main thread only.
class BackButtonManager final : public engine::Component {
public:
    [[nodiscard]] static BackButtonManager* instance();

    std::vector<engine::Ref<engine::GameObject>> panelsWithBackButton;
    std::vector<engine::Ref<engine::Button>> backButtons;
    engine::Ref<engine::GameObject> carrierPanel;
    engine::Ref<engine::GameObject> seasonPanel;
    engine::Ref<engine::GameObject> luckyWheelPanel;
    engine::Ref<engine::Button> specialBackButton;
    engine::Ref<TutorialSystem> tutorialSystem;
    engine::Ref<MenuManagement> menuManagement;
    engine::Ref<LuckyWheel> luckyWheel;

    // One press of the back key, as the frame tick handles it.
    void HandleBackKey();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    [[nodiscard]] std::size_t PairCount() const;
};

}  // namespace career
