/*
 * Decides from preference keys and the player's owned car classes which seasons are open, and
 * shows the result on the menu's season pages. SeasonManager evaluates each season when the menu
 * starts and again on request, then fills the totals, the progress bars and the hell-mode state.
 * The page carousel, stageChange, keeps the selected page, asks the manager to reveal that page's
 * season and slides the pages a little each frame. Revealing reads the isOpened flags, so the
 * seasons have to be evaluated before a page is checked. The two components reach each other
 * through refs and static instances, which may be null.
 */
#include "career/season_manager.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "career/career_hooks.h"
#include "career/career_records.h"
#include "career/data_manager.h"
#include "career/menu_management.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"

namespace career {

namespace {

using engine::Prefs;

engine::Ref<SeasonManager> g_seasons;
engine::Ref<stageChange> g_stage;
// The flag exists for its initialiser, which registers the reset at static initialisation. The
// reset drops both refs, so neither keeps pointing at a component from before it.
[[maybe_unused]] const bool kSeasonReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] {
        g_seasons.reset();
        g_stage.reset();
    });

void WriteSeasonKey(const std::string& key, int value) {
    Prefs::SetInt(key, value);
    Brumo::NextFrameCall::SavePrefs();
}

// The cast goes by number, so ReqCarClass and CarClass must keep the same order of values.
std::string ClassName(ReqCarClass c) { return std::string(CarClassName(static_cast<CarClass>(c))); }

bool OwnsClass(const std::vector<std::string>& classes, const std::string& name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

// The player's owned-class lists, or empty ones without a store.
const PlayerData& Player() {
    // Static, so that the returned reference stays valid when there is no store. Its empty lists
    // make OwnsClass answer false for each class.
    static const PlayerData kNone;
    const DataManager* store = DataManager::instance();
    return store != nullptr ? store->playerData : kNone;
}

void ShowText(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (engine::Text* t = text.get()) t->text = value;
}

void Opaque(const engine::Ref<engine::Image>& image) {
    if (engine::Image* i = image.get()) i->color.a = 1;
}

void SetAnimator(engine::GameObject* object, bool enabled) {
    if (object == nullptr) return;
    if (auto* animator = object->GetComponent<engine::Animator>()) animator->set_enabled(enabled);
}

// The limits are set before the value, so the percentage is placed on a 0 to 100 scale whatever
// range the scene gave the slider.
void ShowPercent(const engine::Ref<engine::Slider>& slider, float value) {
    engine::Slider* s = slider.get();
    if (s == nullptr) return;
    s->set_minValue(0);
    s->set_maxValue(100);
    s->set_value(value);
}

}  // namespace

// ---- Season ------------------------------------------------------------------------------------

void Season::OpenSeason(int starCount) {
    // Stars still missing: a requirement of 20 with 12 collected gives 8, and a negative result
    // means more than enough. WriteValues builds its text from this, so OpenSeason has to run
    // first.
    calculatedReqStar = requirementStarToUnlock - starCount;
    const std::string name = ClassName(reqCarClass);
    carMainList = OwnsClass(Player().userOwnedCarClasses, name);
    carRewardedList = OwnsClass(Player().userOwnedCarClassesFromReward, name);
    carYes = carMainList || carRewardedList;
    // Reaching the requirement exactly counts as enough. With one condition met, only that
    // condition's image is lit; with neither met, nothing changes.
    if (starCount < requirementStarToUnlock) {
        if (carYes) Opaque(carDoneImage);
    } else if (carYes) {
        isOpened = true;
    } else {
        Opaque(starDoneImage);
    }
}

void Season::WriteValues(int index) {
    // The limit matches the five counters that the index selects from below.
    if (index < 0 || index > 4) return;
    seasonOneCount = seasonTwoCount = seasonThreeCount = seasonFourCount = seasonFiveCount = 0;
    int sum = 0;
    // Each season owns ten consecutive level numbers: index 0 sums "LevelScore1" to
    // "LevelScore10", index 2 sums 21 to 30.
    for (int n = index * 10 + 1; n <= index * 10 + 10; ++n) {
        sum += Prefs::GetInt("LevelScore" + std::to_string(n));
    }
    // All five counters were cleared above, so only the one belonging to this season's own index
    // can be non-zero.
    int* counts[] = {&seasonOneCount, &seasonTwoCount, &seasonThreeCount, &seasonFourCount,
                     &seasonFiveCount};
    *counts[index] = sum;
    ShowText(seasonStarText, std::to_string(sum) + "/" + std::to_string(maxStar));
    // The first season shows its star sum and no requirement texts.
    if (index == 0) return;
    if (calculatedReqStar > 0) {
        ShowText(requireStarText, "COLLECT " + std::to_string(calculatedReqStar) + " more stars!");
    } else if (calculatedReqStar < 0) {
        ShowText(requireStarText, "ALL STARS COLLECTED!");
    }
    ShowText(requireCarClassText, ClassName(reqCarClass) + " Class Car!");
}

// ---- HellSeason --------------------------------------------------------------------------------

void HellSeason::OpenSeason() {
    const std::string name = ClassName(reqCarClass);
    // A class counts whether the car was bought or won; the levels from 10 on need this result.
    isCarsOpened = OwnsClass(Player().userOwnedCarClasses, name) ||
                   OwnsClass(Player().userOwnedCarClassesFromReward, name);
    // Levels 1 to 10 do not ask for a car. Each level overwrites isOpened, so the last one checked
    // decides: with level 9 unfinished and level 10 finished, the flag ends up true if
    // maxLevelCount is above 10.
    for (int n = 1; n <= 10; ++n) {
        if (n >= maxLevelCount) break;
        if (Prefs::GetInt("HellModeLevel" + std::to_string(n)) == 1) {
            isOpened = true;
            // Asks for the hell tutorial for as long as "isCompleteHell" is 0. The write repeats
            // for each finished level and stores the same value.
            if (Prefs::GetInt("isCompleteHell") == 0) WriteSeasonKey("IsHellTut", 1);
        } else {
            isOpened = false;
            ShowText(requireText, "FINISH ALL LEVELS IN S1!");
        }
    }
    // The ranges overlap at 10, 20 and 30: the last level that takes part decides.
    const char* const texts[] = {"FINISH ALL LEVELS IN S2!", "FINISH ALL LEVELS IN S3!",
                                 "FINISH ALL LEVELS IN S4!"};
    // With maxLevelCount 21, the first range checks levels 10 to 20 and the second checks level 20
    // again. If level 20 is unfinished, the S2 text is therefore replaced by the S3 text.
    for (int range = 0; range < 3; ++range) {
        const int from = 10 * (range + 1);
        for (int n = from; n <= from + 10; ++n) {
            if (n >= maxLevelCount) break;
            if (Prefs::GetInt("HellModeLevel" + std::to_string(n)) == 1) {
                // A finished level in these ranges without a car of the class closes the season at
                // once. The return keeps later levels from changing the flag or the text.
                if (!isCarsOpened) {
                    isOpened = false;
                    engine::Log::Info(seasonName + ": " + name + " Sınıfı araç gerekli açman için");
                    return;
                }
                isOpened = true;
            } else {
                isOpened = false;
                ShowText(requireText, texts[range]);
            }
        }
    }
}

// ---- BonusModes --------------------------------------------------------------------------------

void BonusModes::CheckBonusLevel(int LevelID) {
    // Evaluate passes 10, 20, 30 and so on, so the fifth entry asks for "FinishedLevel49" instead
    // of "FinishedLevel50".
    const int number = LevelID == 50 ? 49 : LevelID;
    if (Prefs::GetInt("FinishedLevel" + std::to_string(number)) == 1) isLocked = true;
}

// ---- SeasonManager -----------------------------------------------------------------------------

SeasonManager* SeasonManager::instance() { return g_seasons.get(); }

void SeasonManager::Awake() {
    // The newer manager wins: the live one (of a menu being left) goes.
    if (SeasonManager* live = g_seasons.get(); live != nullptr && live != this) {
        engine::Destroy(live);
        return;
    }
    g_seasons = this;
}

void SeasonManager::OnDestroy() {
    // The ref is cleared only by its own holder, so destroying another manager does not unregister
    // the current one.
    if (g_seasons.get() == this) g_seasons.reset();
}

void SeasonManager::Start() { Evaluate(); }

void SeasonManager::CalculateAgain() { Evaluate(); }

// Both totals restart from zero, so the evaluation can be repeated without counting anything
// twice. The seasons come first because the hell-mode unlock and the star total depend on their
// results.
void SeasonManager::Evaluate() {
    menuManagement = MenuManagement::instance();
    userTotalStarCount = Prefs::GetInt("TotalStarCount");
    totalSeasonStarCount = 0;
    userTotalHellLevelCount = 0;
    for (std::size_t i = 0; i < seasons.size(); ++i) {
        // OpenSeason works out the missing stars that WriteValues then prints, so the two calls
        // must stay in this order.
        seasons[i].OpenSeason(userTotalStarCount);
        seasons[i].WriteValues(static_cast<int>(i));
        totalSeasonStarCount += seasons[i].maxStar;
    }
    // Hell mode unlocks with the second season; the size test covers a scene configured with fewer
    // than two.
    if (seasons.size() > 1 && seasons[1].isOpened) HellModeUnlock();
    for (std::size_t i = 0; i < bonusModes.size(); ++i) {
        bonusModes[i].CheckBonusLevel(static_cast<int>(i + 1) * 10);
    }
    ShowText(totalStarText,
             std::to_string(userTotalStarCount) + "/" + std::to_string(totalSeasonStarCount));
    // Multiplying before dividing keeps the integer result useful: 45 of 150 stars gives 4500 /
    // 150 = 30, while 45 / 150 would already be 0. The zero test avoids a division by zero when no
    // season is configured.
    calculatedProgress =
        totalSeasonStarCount == 0 ? 0 : userTotalStarCount * 100 / totalSeasonStarCount;
    ShowText(progressText, "%" + std::to_string(calculatedProgress));
    ShowPercent(progressSlider, static_cast<float>(calculatedProgress));
    for (int n = 0; n < 50; ++n) {
        if (Prefs::GetInt("HellModeLevel" + std::to_string(n)) == 1) ++userTotalHellLevelCount;
    }
    // Each finished level is worth two percent, so 7 finished levels show as 14.
    calculatedHellProgress = userTotalHellLevelCount * 100 / 50;
    ShowPercent(progressHellSlider, static_cast<float>(calculatedHellProgress));
    ShowText(progressHellText, "%" + std::to_string(calculatedHellProgress));
    ShowText(totalLvlText, std::to_string(userTotalHellLevelCount) + "/50");
}

void SeasonManager::HellModeUnlock() {
    engine::GameObject* image = hellModeLockedImage.get();
    // The animator sits on the parent of the lock image. The parent stays null when the image is
    // missing or has no parent, and SetAnimator then does nothing.
    engine::GameObject* parent = image != nullptr && image->transform().parent() != nullptr
                                     ? &image->transform().parent()->gameObject()
                                     : nullptr;
    // The key remembers that the unlock animation has been started. The first call enables the
    // animator and sets the key; later calls clear the lock text, hide the lock image, stop the
    // animator and show the level count and slider.
    if (Prefs::GetInt("HMUnlockAnim") != 0) {
        ShowText(hellModeLockedText, "");
        if (image != nullptr) image->SetActive(false);
        SetAnimator(parent, false);
        if (engine::Text* text = totalLvlText.get()) text->gameObject().SetActive(true);
        if (engine::Slider* slider = progressHellSlider.get()) slider->gameObject().SetActive(true);
    } else {
        SetAnimator(parent, true);
        WriteSeasonKey("HMUnlockAnim", 1);
        WriteSeasonKey("IsHellTut", 1);
    }
    // Set on both paths, because OpenHellModeButton refuses to open the panel without it.
    isHellSeasonOpened = true;
}

void SeasonManager::OpenHellModeButton() {
    if (!isHellSeasonOpened) {
        engine::Log::Info("hell season is not opened yet!");
        return;
    }
    if (engine::GameObject* panel = GameModesPanel.get()) panel->SetActive(false);
    if (engine::GameObject* panel = SeasonPanel.get()) panel->SetActive(true);
    if (MenuManagement* menu = MenuManagement::instance()) menu->ChangeMode(1);
    // The hell seasons must be evaluated before OpenHell, which reveals the last hell page only if
    // its isOpened flag is set.
    CheckHellSeasonIsOpened();
    if (stageChange* pages = stage.get()) pages->OpenHell();
}

void SeasonManager::CheckNormalSeasonIsOpened() {
    userTotalStarCount = Prefs::GetInt("TotalStarCount");
    for (std::size_t i = 0; i < seasons.size(); ++i) {
        seasons[i].OpenSeason(userTotalStarCount);
        seasons[i].WriteValues(static_cast<int>(i));
        totalSeasonStarCount += seasons[i].maxStar;
    }
}

void SeasonManager::CheckHellSeasonIsOpened() {
    for (HellSeason& season : hellSeasons) season.OpenSeason();
}

// Season 0 has no reveal, so valid IDs run from 1 to 4 and must also lie inside the list. The two
// callers keep separate keys: season 2 uses "S2Anim" in normal mode and "S2AnimHell" in hell mode.
template <typename SeasonT>
void SeasonManager::RevealSeason(std::vector<SeasonT>& list, int SeasonID, const char* anim_suffix,
                                 const char* last_key) {
    if (SeasonID < 1 || SeasonID > 4 || static_cast<std::size_t>(SeasonID) >= list.size()) return;
    SeasonT& season = list[static_cast<std::size_t>(SeasonID)];
    if (!season.isOpened) return;
    const std::string key = "S" + std::to_string(SeasonID) + anim_suffix;
    // A reveal that was already played hides the lock screen at once and leaves the last-season
    // key unchanged.
    if (Prefs::GetInt(key) != 0) {
        if (engine::GameObject* screen = season.lockedScreen.get()) screen->SetActive(false);
        return;
    }
    SetAnimator(season.lockedScreen.get(), true);
    // The key is written when the animation starts, not when it ends, so leaving the menu halfway
    // does not replay it next time.
    WriteSeasonKey(key, 1);
    StartCoroutine(CloseLockScreen(season.lockedScreen));
    WriteSeasonKey(last_key, SeasonID);
}

void SeasonManager::CheckSeason(int SeasonID) {
    RevealSeason(seasons, SeasonID, "Anim", "LastSeason");
}

void SeasonManager::CheckSeasonHell(int SeasonID) {
    RevealSeason(hellSeasons, SeasonID, "AnimHell", "LastHellSeason");
}

// The ref is taken by value so that the coroutine holds its own copy while it waits. It is
// resolved only after closeTime seconds, when the object may no longer be there.
engine::Routine SeasonManager::CloseLockScreen(engine::Ref<engine::GameObject> screen) {
    co_yield engine::WaitForSeconds{closeTime};
    if (engine::GameObject* go = screen.get()) go->SetActive(false);
}

// ---- stageChange -------------------------------------------------------------------------------

stageChange* stageChange::instance() { return g_stage.get(); }

void stageChange::Awake() {
    if (stageChange* live = g_stage.get(); live != nullptr && live != this) {
        engine::Destroy(live);
        return;
    }
    g_stage = this;
    menuManagement = MenuManagement::instance();
}

void stageChange::OnDestroy() {
    if (g_stage.get() == this) g_stage.reset();
}

// Null for an index outside the children, so callers can ask for the neighbour of the first or
// last page without a range test of their own.
engine::RectTransform* stageChange::Page(int index) const {
    const engine::Transform& t = gameObject().transform();
    if (index < 0 || index >= t.childCount()) return nullptr;
    return t.GetChild(index)->gameObject().rectTransform();
}

// Picks the season list by the menu's current mode; without a menu it falls back to the normal
// seasons.
void stageChange::CheckPage() {
    SeasonManager* seasons = seasonManager();
    MenuManagement* menu = MenuManagement::instance();
    if (seasons == nullptr) return;
    if (menu != nullptr && menu->gameModes == CurrentGameMode::HellSeason) {
        seasons->CheckSeasonHell(selectedPage);
    } else {
        seasons->CheckSeason(selectedPage);
    }
}

void stageChange::OpenSeason() {
    // Starts on the season that RevealSeason recorded last in normal mode; OpenHell does the same
    // with the hell key.
    selectedPage = lastSeason = Prefs::GetInt("LastSeason");
    if (SeasonManager* seasons = seasonManager()) seasons->CheckSeason(selectedPage);
    sezonSirala();
}

void stageChange::OpenHell() {
    selectedPage = lastSeason = Prefs::GetInt("LastHellSeason");
    if (SeasonManager* seasons = seasonManager()) seasons->CheckSeasonHell(selectedPage);
    sezonSirala();
}

void stageChange::sezonSirala() {
    if (selectedPage < 0 || selectedPage > 4) return;
    for (int i = 0; i < 5; ++i) {
        if (engine::RectTransform* page = Page(i)) {
            // The selected page is parked on the right as well, and Update then slides it in. With
            // page 2 selected, pages 0 and 1 go to -850 and pages 2 to 4 go to 850.
            page->anchoredPosition = {i < selectedPage ? -850.0f : 850.0f, -19.0f};
        }
    }
}

void stageChange::rightMenu() {
    // On the last page the selection and direction stay as they are, but the arrows are still
    // hidden for a moment and the page is checked again.
    if (selectedPage < gameObject().transform().childCount() - 1) {
        ++selectedPage;
        yon = 1;
    }
    // Seconds for which Update keeps both arrows hidden, so the next click has to wait for most of
    // the slide.
    sure = 0.8f;
    CheckPage();
}

void stageChange::leftMenu() {
    if (selectedPage > 0) {
        --selectedPage;
        yon = -1;
    }
    sure = 0.8f;
    CheckPage();
}

void stageChange::back() {
    if (engine::RectTransform* page = Page(selectedPage)) page->anchoredPosition = {850, -19};
}

void stageChange::MoveTowards(int index, float x) {
    engine::RectTransform* page = Page(index);
    if (page == nullptr) return;
    // Moves a fraction of the remaining distance, so the slide slows down as it nears its target.
    // At 60 frames per second the fraction is about 0.1: from 850 towards 0, the first frame lands
    // near 765.
    const float t = engine::Time::deltaTime() * 6;
    page->anchoredPosition = {engine::Mathf::Lerp(page->anchoredPosition.x, x, t), -19};
}

void stageChange::Update() {
    // Each hook is tested before its call because it may be unset.
    if (Hooks().IsTutorialRunning && Hooks().IsTutorialRunning()) {
        if (Hooks().OpenChoosePanel) Hooks().OpenChoosePanel();
        if (Hooks().ClearTutorialInstance) Hooks().ClearTutorialInstance();
    }
    // The direction tells which neighbour is leaving: after a step right the previous page goes to
    // -850, after a step left the next page goes to 850. It stays set after the slide, so the
    // pages keep being drawn towards their places each frame.
    if (yon == 1) {
        MoveTowards(selectedPage - 1, -850);
        MoveTowards(selectedPage, 0);
    } else if (yon == -1) {
        MoveTowards(selectedPage + 1, 850);
        MoveTowards(selectedPage, 0);
    }
    const int last = gameObject().transform().childCount() - 1;
    // Counts down by frame time while both arrows are hidden; once it reaches zero, the arrows are
    // set from the selected page on each frame.
    if (sure > 0) {
        if (engine::GameObject* left = solOk.get()) left->SetActive(false);
        if (engine::GameObject* right = sagOk.get()) right->SetActive(false);
        sure -= engine::Time::deltaTime();
    } else {
        if (engine::GameObject* right = sagOk.get()) right->SetActive(selectedPage != last);
        if (engine::GameObject* left = solOk.get()) {
            left->SetActive(selectedPage == last || selectedPage > 0);
        }
    }
}

}  // namespace career
