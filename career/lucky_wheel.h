#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "career/career_records.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/physics2d.h"
#include "engine/io/audio_clip.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace career {

class DataManager;
class MenuManagement;
class CarUpgradesAndPurchase;
class TimeManager;

enum class RewardType : int { Coin = 0, Car = 1 };

// One prize of the wheel; its name is the object name of its segment's collider. One coin prize
// is named "5000": it is paid when a car segment wins and no car is left to win.
struct Rewards {
    std::string rewardName;
    RewardType rewardType = RewardType::Coin;
    int rewardAmount = 0;
};

// The garage's prize wheel of eight segments. The first spin of a cycle is free, the second
// (granted through RewardedSpin) starts a one-hour cooldown that survives restarts. While the
// wheel turns its animator slows from speed 2 to 0 in 5.4 s; then both animators' objects are
// switched off and on, which puts the wheel back at its chosen angle and lets the pointer's
// trigger meet the segment under it, whose prize the detector resolves. Main thread only.
class LuckyWheel final : public engine::Component {
public:
    [[nodiscard]] static LuckyWheel* instance();

    std::vector<Rewards> rewards;
    std::vector<engine::Ref<engine::BoxCollider2D>> rewardColliders;
    engine::Ref<engine::Animator> wheel_Animator;
    engine::Ref<engine::Animator> imlec_Animator;
    engine::Ref<engine::Transform> wheelImage;
    bool isCanSpin = true;
    bool isStart = false;
    bool isButtonPressed = false;
    bool isTimerStartForNextSpin = false;
    int spinCount = 0;
    float lerpValue = 0;
    static inline float maxTimer = 3600;
    std::string format;
    engine::Ref<engine::GameObject> spinButtonLarge;
    engine::Ref<engine::Button> spinButtonRightCorner;
    engine::Ref<engine::Button> backButton;
    engine::Ref<engine::Button> leftCurrencyButton;
    engine::Ref<engine::Button> iapButton;
    engine::Ref<engine::Text> spinAgainText;
    engine::Ref<engine::GameObject> videoIcon;
    engine::Ref<engine::GameObject> freeIcon;
    engine::Ref<engine::GameObject> coinWinAnim;
    engine::Ref<TimeManager> timeManager;
    // The segment the last spin chose (1 to 8; 8 is the segment of 0).
    int chosenSegment = 0;

    void SpinButton();
    void SpinStop();
    void IncreaseSpinCount();
    // The second spin of a cycle: allowed once the free spin was made and no cooldown runs.
    void RewardedSpin();
    [[nodiscard]] const Rewards* UserEarnedReward(const std::string& rewardName) const;
    // Segment 2 with probability 5/71, each of the other seven with 66/497.
    [[nodiscard]] static int ChooseSegment();
    // The countdown text of `seconds` left, hours modulo 24: 3725 gives "1:02:05".
    [[nodiscard]] static std::string CountdownText(float seconds);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetButtonsInteractable(bool interactable);
    void ResetAnimator(const engine::Ref<engine::Animator>& animator);
    float pointer_angle_ = 0;
};

// The pointer's trigger: ticks on the pegs ("dot" colliders) while the wheel turns and resolves
// the prize of the segment it meets when the wheel has stopped. A prize is paid only when the
// player claims it; a car prize is never a car the player owns by then (another car not owned
// is given, or else the coin prize "5000"). Main thread only.
class LuckyWheelDetector final : public engine::Component {
public:
    engine::Ref<LuckyWheel> luckyWheel;
    engine::Ref<MenuManagement> menuManagement;
    engine::Ref<DataManager> dataManager;
    engine::Ref<CarUpgradesAndPurchase> carUpgrades;
    bool isCarAvailable = false;
    engine::Ref<engine::GameObject> carObject;
    engine::Ref<engine::GameObject> nonCarObject;
    engine::Ref<engine::GameObject> rewardPanel;
    engine::Ref<engine::GameObject> carRewardPanel;
    engine::Ref<engine::GameObject> coinRewardPanel;
    engine::Ref<engine::Text> coinRewardText;
    engine::Ref<engine::Text> carRewardText;
    engine::Ref<engine::Image> carRewardImage;
    engine::Ref<engine::AudioSource> audioSource;
    std::shared_ptr<engine::AudioClip> sounds;
    float Amount = 0;
    int CarIndex = -1;

    // The cars that can be won: the player's own not-owned list (empty without a store).
    [[nodiscard]] std::vector<Car>& availableCars();
    void CheckCar();
    void GetRewardCoin();
    void GetRewardCar();
    void OpenRewardPanel(RewardType type, const Car* car, int carIndex, int RewardedCoin);
    // What the pointer's trigger calls with the collider that entered it.
    void OnTriggerEnter2D(engine::BoxCollider2D& other);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    [[nodiscard]] int FallbackCoins() const;
    void NoCarLeft();
    std::vector<Car> empty_;
};

// The wheel's cooldown clock. It counts down with the program's frame time and remembers the
// wall-clock instant (UTC) of the last pause or quit, so a restart subtracts the time spent
// closed: never less than nothing (a clock moved back does not lengthen the cooldown) and never
// more than was left. Main thread only.
class TimeManager final : public engine::Component {
public:
    [[nodiscard]] static TimeManager* instance();

    float luckyWheelTimer = 0;
    bool isLuckyWheelTimerStarted = false;
    std::int64_t oneHourTime = 0;  // UTC seconds
    std::int64_t lastRecord = 0;   // UTC seconds
    std::int64_t expectedResult = 0;
    int spinCount = 0;

    void InitLuckyWheelTimer(float MaxTimer, bool isStart);
    // Stores the seconds left and now (what a pause or a quit stores) while the cooldown runs.
    void StoreClock();

    // UTC instants as stored: "2026-12-24T04:30:00Z"; nullopt for text that is not one.
    [[nodiscard]] static std::string InstantText(std::int64_t utc_seconds);
    [[nodiscard]] static std::optional<std::int64_t> ParseInstant(const std::string& text);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
};

}  // namespace career
