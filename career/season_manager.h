#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace career {

class MenuManagement;
class stageChange;

// The class of car a season asks for; numbered and named as CarClass.
enum class ReqCarClass : int { A = 0, B = 1, C = 2, D = 3, E = 4 };

// One normal season (ten levels), configured with the scene. It opens when the player has
// collected enough stars in total and owns a car of its class (bought or won).
struct Season {
    std::string seasonName;
    int requirementStarToUnlock = 0;
    ReqCarClass reqCarClass = ReqCarClass::E;
    int maxStar = 30;
    engine::Ref<engine::GameObject> lockedScreen;  // carries an animator
    bool isOpened = false;
    engine::Ref<engine::Text> seasonStarText;
    engine::Ref<engine::Text> requireStarText;
    engine::Ref<engine::Text> requireCarClassText;
    engine::Ref<engine::Image> carDoneImage;
    engine::Ref<engine::Image> starDoneImage;

    int calculatedReqStar = 0;
    bool carMainList = false;
    bool carRewardedList = false;
    bool carYes = false;
    int seasonOneCount = 0;
    int seasonTwoCount = 0;
    int seasonThreeCount = 0;
    int seasonFourCount = 0;
    int seasonFiveCount = 0;

    // Opens the season (never closes it) or lights the condition that is met.
    void OpenSeason(int starCount);
    // The star sum of season `index` (0 to 4) and its requirement texts.
    void WriteValues(int index);
};

// One hell season, configured with the scene. Only levels numbered below maxLevelCount take part
// in its evaluation.
struct HellSeason {
    std::string seasonName;
    engine::Ref<engine::GameObject> lockedScreen;  // carries an animator
    engine::Ref<engine::Text> requireText;
    bool isOpened = false;
    bool isCarsOpened = false;
    int maxLevelCount = 0;
    ReqCarClass reqCarClass = ReqCarClass::E;
    engine::Ref<engine::Image> carDoneImage;
    engine::Ref<engine::Image> starDoneImage;

    void OpenSeason();
};

// The bonus level of a season, configured with the scene.
struct BonusModes {
    std::string levelName;
    std::string bonusModeName;
    std::string bonusModeLevelName;
    bool isLocked = false;

    // Sets isLocked once level LevelID (50 is read as 49) is finished.
    void CheckBonusLevel(int LevelID);
};

// Works out, when the menu starts, which seasons are open, the star totals and progress on the
// season pages and the hell-mode progress, and plays each season's unlock animation once. All
// of it is read from the preference store, which the level scenes write. Lives with the menu
// scene; a second one destroys the first. Main thread only.
class SeasonManager final : public engine::Component {
public:
    [[nodiscard]] static SeasonManager* instance();

    std::vector<Season> seasons;
    std::vector<HellSeason> hellSeasons;
    std::vector<BonusModes> bonusModes;
    float closeTime = 2.5f;
    bool isHellSeasonOpened = false;
    int userTotalStarCount = 0;
    int totalSeasonStarCount = 0;
    int calculatedProgress = 0;
    int calculatedHellProgress = 0;
    int userTotalHellLevelCount = 0;

    engine::Ref<engine::Slider> progressSlider;
    engine::Ref<engine::Slider> progressHellSlider;
    engine::Ref<engine::Text> progressText;
    engine::Ref<engine::Text> progressHellText;
    engine::Ref<engine::Text> totalStarText;
    engine::Ref<engine::Text> totalLvlText;
    engine::Ref<engine::Text> hellModeLockedText;
    engine::Ref<engine::GameObject> hellModeLockedImage;  // its parent carries the animator

    engine::Ref<stageChange> stage;
    engine::Ref<MenuManagement> menuManagement;
    engine::Ref<engine::GameObject> GameModesPanel;
    engine::Ref<engine::GameObject> SeasonPanel;

    // The start evaluation again (after a level reported in hell mode).
    void CalculateAgain();
    void CheckSeason(int SeasonID);
    void CheckSeasonHell(int SeasonID);
    void HellModeUnlock();
    void OpenHellModeButton();
    void CheckNormalSeasonIsOpened();
    void CheckHellSeasonIsOpened();
    engine::Routine CloseLockScreen(engine::Ref<engine::GameObject> screen);

protected:
    // The opening of a normal or a hell season: its lock screen plays once ("S<n>Anim<suffix>"
    // remembers it) and `last_key` records the season.
    template <typename SeasonT>
    void RevealSeason(std::vector<SeasonT>& list, int SeasonID, const char* anim_suffix,
                      const char* last_key);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Evaluate();
};

// The carousel of the five season pages (children 0 to 4 of its object) with left and right
// arrows. Lives with the menu scene. Main thread only.
class stageChange final : public engine::Component {
public:
    [[nodiscard]] static stageChange* instance();
    [[nodiscard]] SeasonManager* seasonManager() const { return SeasonManager::instance(); }

    engine::Ref<MenuManagement> menuManagement;
    int selectedPage = 0;
    int yon = 1;
    float sure = 0;
    engine::Ref<engine::GameObject> solOk;
    engine::Ref<engine::GameObject> sagOk;
    int lastSeason = 0;

    void OpenSeason();
    void OpenHell();
    void rightMenu();
    void leftMenu();
    void back();
    void sezonSirala();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    [[nodiscard]] engine::RectTransform* Page(int index) const;
    void MoveTowards(int index, float x);
    void CheckPage();
};

}  // namespace career
