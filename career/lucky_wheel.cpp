/*
 * Turns a button press into a slowing wheel, a prize found by a trigger and, after the second
 * turn, a timed wait kept in the preferences. SpinButton picks the segment and sets isStart;
 * LuckyWheel::Update runs the turn to its end, counts it and restarts the pointer's trigger.
 * OnTriggerEnter2D then notes the prize in Amount or CarIndex until GetRewardCoin or GetRewardCar
 * pays it. TimeManager counts the wait down while LuckyWheel::Update watches for its end. Both
 * read "SpinCount" at start, and the presence of "ExpectedResult" tells a resumed wait from a
 * fresh one.
 */
#include "career/lucky_wheel.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "career/car_upgrades.h"
#include "career/data_manager.h"
#include "career/menu_management.h"
#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/wall_clock.h"
#include "engine/input/input.h"
#include "engine/io/prefs.h"

namespace career {

namespace {

using engine::GameObject;
using engine::Prefs;

engine::Ref<LuckyWheel> g_wheel;
engine::Ref<TimeManager> g_time;
// Registered during static initialisation. maxTimer is a changeable static, so it goes back to its
// 3600 seconds together with the two instances.
[[maybe_unused]] const bool kWheelReset =
    engine::StaticReset::Register(engine::StaticReset::Layer::Game, [] {
        g_wheel.reset();
        g_time.reset();
        LuckyWheel::maxTimer = 3600;
    });

// An empty reference is skipped, so a scene may leave out parts of the wheel's display.
void WheelShow(const engine::Ref<GameObject>& object, bool shown) {
    if (GameObject* go = object.get()) go->SetActive(shown);
}

void WheelText(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (engine::Text* t = text.get()) t->text = value;
}

void WheelSave() { Brumo::NextFrameCall::SavePrefs(); }

bool CarOwned(const Car& car) { return Prefs::GetInt(PurchasedCarKey(car.carName)) == 1; }

}  // namespace

// ---- LuckyWheel ----

LuckyWheel* LuckyWheel::instance() { return g_wheel.get(); }

// The first wheel to wake becomes the instance; a later one leaves it alone, and OnDestroy clears
// the pointer for that same wheel only.
void LuckyWheel::Awake() {
    if (g_wheel.get() == nullptr) g_wheel = this;
}

void LuckyWheel::OnDestroy() {
    if (g_wheel.get() == this) g_wheel.reset();
}

void LuckyWheel::Start() {
    if (engine::Animator* a = wheel_Animator.get()) a->speed = 2;
    if (engine::Animator* a = imlec_Animator.get()) a->speed = 2;
    // The count survives a restart: 1 means the free spin is used and a rewarded one is due, 2
    // means the cooldown runs. With 0 the field defaults stand and the free spin is open.
    spinCount = Prefs::GetInt("SpinCount");
    if (spinCount == 1) {
        WheelShow(videoIcon, true);
        WheelShow(freeIcon, false);
        isCanSpin = false;
        isTimerStartForNextSpin = false;
    } else if (spinCount == 2) {
        isTimerStartForNextSpin = true;
        isCanSpin = false;
    }
    // A clock set beforehand is kept. Otherwise this needs TimeManager::Awake to have run, since
    // that fills the instance.
    if (timeManager.get() == nullptr) timeManager = TimeManager::instance();
}

// The upper bound is exclusive: 0 to 4 out of 0 to 70 give segment 2. Otherwise 1 to 8 is drawn
// until it is not 2, which leaves the other seven equally likely.
int LuckyWheel::ChooseSegment() {
    if (engine::Random::Range(0, 71) < 5) return 2;
    int a = 2;
    while (a == 2) a = engine::Random::Range(1, 9);
    return a;
}

// Each part is cut down, not rounded: 59.9 gives "0:00:59". A value just below 0, as the last
// frame of a cooldown can leave, still gives "0:00:00".
std::string LuckyWheel::CountdownText(float seconds) {
    const auto hours = static_cast<long long>(seconds / 3600) % 24;
    const auto minutes = static_cast<long long>(seconds / 60) % 60;
    const auto secs = static_cast<long long>(std::fmod(seconds, 60.0f));
    return fmt::format("{}:{:02}:{:02}", hours, minutes, secs);
}

// Three cases: a spin is open and starts, the cooldown runs and a popup tells so, or neither holds
// (a turn is running or the rewarded spin is not yet granted) and the press starts nothing.
void LuckyWheel::SpinButton() {
    if (isCanSpin && !isTimerStartForNextSpin) {
        isStart = true;
        // Stays set after the wheel has stopped, until the detector has found a prize; it ties one
        // prize to one press.
        isButtonPressed = true;
        chosenSegment = ChooseSegment();
        if (engine::Transform* image = wheelImage.get()) {
            // Eight segments of 45 degrees, plus a fixed offset of 23.5: segment 3 gives 158.5,
            // and segment 8 gives 383.5, the same angle as 23.5.
            image->localRotation =
                engine::Quaternion::Euler(0, 0, static_cast<float>(chosenSegment) * 45 + 23.5f);
        }
        WheelShow(spinButtonLarge, false);
        if (engine::Button* b = spinButtonRightCorner.get()) b->interactable = false;
        // The prize colliders must be active by the time the wheel stops, or the pointer's trigger
        // has no segment to meet.
        for (const auto& c : rewardColliders) {
            if (engine::BoxCollider2D* box = c.get()) box->gameObject().SetActive(true);
        }
        // Closed at once, so a second press during the turn cannot draw another segment.
        isCanSpin = false;
    } else if (!isCanSpin && isTimerStartForNextSpin) {
        if (MenuManagement* menu = MenuManagement::instance()) menu->OpenTimerFailPopup();
    }
    WheelShow(coinWinAnim, false);
}

// Refused before the free spin is used, during a turn and during the cooldown, so a reward that
// arrives at the wrong moment opens nothing.
void LuckyWheel::RewardedSpin() {
    if (spinCount == 1 && !isStart && !isTimerStartForNextSpin) isCanSpin = true;
}

void LuckyWheel::SetButtonsInteractable(bool interactable) {
    for (const auto* b : {&backButton, &leftCurrencyButton, &iapButton}) {
        if (engine::Button* button = b->get()) button->interactable = interactable;
    }
}

void LuckyWheel::ResetAnimator(const engine::Ref<engine::Animator>& animator) {
    engine::Animator* a = animator.get();
    if (a == nullptr) return;
    // The animator stays disabled until Update enables the wheel's again in the next turn. Its
    // speed must return to 2 here, because Update has counted it down to 0.
    a->set_enabled(false);
    a->speed = 2;
    // Off and on again: the clip starts over and triggers meet what lies under them anew.
    GameObject& go = a->gameObject();
    go.SetActive(false);
    go.SetActive(true);
}

// Saved with each spin, so closing the program does not give a used spin back.
void LuckyWheel::IncreaseSpinCount() {
    ++spinCount;
    Prefs::SetInt("SpinCount", spinCount);
    WheelSave();
}

// Ends a turn without counting it, so no cooldown starts. Unlike the normal end in Update it
// switches the prize colliders off, which leaves the pointer no segment to resolve.
void LuckyWheel::SpinStop() {
    isStart = false;
    SetButtonsInteractable(true);
    ResetAnimator(wheel_Animator);
    ResetAnimator(imlec_Animator);
    WheelShow(spinButtonLarge, true);
    if (engine::Button* b = spinButtonRightCorner.get()) b->interactable = true;
    for (const auto& c : rewardColliders) {
        if (engine::BoxCollider2D* box = c.get()) box->gameObject().SetActive(false);
    }
    WheelShow(coinWinAnim, false);
}

void LuckyWheel::Update() {
    const float dt = engine::Time::deltaTime();
    if (isStart) {
        // Repeated in each frame of the turn, so a button that something else enables meanwhile is
        // locked again.
        SetButtonsInteractable(false);
        engine::Animator* wheel = wheel_Animator.get();
        if (wheel != nullptr) {
            wheel->set_enabled(true);
            // Scaled by frame time, so the length of the turn does not depend on the frame rate: a
            // frame of 0.027 s takes 0.01 off, and about 200 of them bring the speed from 2 to 0.
            wheel->speed -= dt / 2.7f;
        }
        // Without a wheel animator the turn ends in its first frame and still counts as a spin.
        // The prize colliders are left active here, since the pointer has yet to meet one.
        if (wheel == nullptr || wheel->speed <= 0) {
            SetButtonsInteractable(true);
            // The pointer first, then the wheel: the wheel's reset puts the chosen segment under
            // the pointer before the pointer's trigger looks again at the end of the frame.
            ResetAnimator(wheel_Animator);
            ResetAnimator(imlec_Animator);
            WheelShow(spinButtonLarge, true);
            if (engine::Text* t = spinAgainText.get()) t->gameObject().SetActive(false);
            WheelShow(videoIcon, true);
            WheelShow(freeIcon, false);
            // The smoothed angle is cleared along with the rotation; otherwise the code at the end
            // of this method would turn the pointer back to the old angle.
            pointer_angle_ = 0;
            if (engine::Animator* pointer = imlec_Animator.get()) {
                pointer->transform().localRotation = engine::Quaternion::identity();
            }
            IncreaseSpinCount();
            if (spinCount == 2) {
                isTimerStartForNextSpin = true;
                if (TimeManager* clock = timeManager.get()) {
                    // Must come before StoreClock, which does nothing while the clock is stopped.
                    // It must also see "ExpectedResult" still empty: written earlier, that key
                    // would make this new cooldown count as a resumed one.
                    clock->InitLuckyWheelTimer(maxTimer, true);
                }
                Prefs::SetFloat("SpinTimer", maxTimer);
                // The start instant too: an app killed before its next pause or quit keeps
                // counting from here.
                if (TimeManager* clock = timeManager.get()) clock->StoreClock();
                WheelSave();
                isCanSpin = false;
            } else if (spinCount == 1) {
                isCanSpin = false;
            }
            // Cleared in the same frame as the resets, so that the trigger they cause takes the
            // prize branch of OnTriggerEnter2D and not the ticking one.
            isStart = false;
        }
    }
    if (isTimerStartForNextSpin) {
        TimeManager* clock = timeManager.get();
        // Without a clock the time left is 0 and the cooldown ends in this frame. luckyWheelTimer
        // itself starts at 0, so TimeManager::Start must have restored it before a resumed
        // cooldown is first checked here.
        const float t = clock != nullptr ? clock->luckyWheelTimer : 0;
        format = CountdownText(t);
        if (engine::Text* text = spinAgainText.get()) {
            text->gameObject().SetActive(true);
            text->resizeTextForBestFit = true;
            text->text = format;
        }
        WheelShow(videoIcon, false);
        WheelShow(freeIcon, false);
        if (t <= 0) {
            // Removing this key marks the next cooldown as fresh. Removing "SpinCount" with it
            // starts a new cycle, whose first spin is free.
            Prefs::DeleteKey("ExpectedResult");
            Prefs::DeleteKey("SpinCount");
            spinCount = 0;
            Prefs::SetFloat("SpinTimer", maxTimer);
            WheelSave();
            isTimerStartForNextSpin = false;
            isCanSpin = true;
            if (engine::Text* text = spinAgainText.get()) text->gameObject().SetActive(false);
            WheelShow(videoIcon, false);
            WheelShow(freeIcon, true);
            if (clock != nullptr) {
                // Stops the clock as well as refilling it. While it is stopped StoreClock returns
                // early, so a later pause cannot write "ExpectedResult" back.
                clock->InitLuckyWheelTimer(maxTimer, false);
                clock->luckyWheelTimer = maxTimer;
            }
        }
    }
    if (engine::Animator* pointer = imlec_Animator.get()) {
        // Moves the pointer part of the way to lerpValue: at 0.01 s per frame 40 percent of the
        // gap, from 0.025 s on all of it. The cap at 1 keeps a long frame from overshooting.
        pointer_angle_ += (lerpValue - pointer_angle_) * std::min(1.0f, dt * 40);
        pointer->transform().localRotation = engine::Quaternion::Euler(0, 0, pointer_angle_);
    }
    // The pull back to 0 grows with the program's running time: a tenth of the value per frame
    // after 10 s, all of it from 100 s on. It comes after the pointer has moved, so a peg's push
    // acts for at least one frame.
    const float factor = std::clamp(engine::Time::realtimeSinceStartup() / 100, 0.0f, 1.0f);
    lerpValue += (0 - lerpValue) * factor;
}

// The first prize with this name wins if there are two. The result points into rewards, so it
// holds only until that list changes.
const Rewards* LuckyWheel::UserEarnedReward(const std::string& rewardName) const {
    for (const Rewards& r : rewards) {
        if (r.rewardName == rewardName) return &r;
    }
    return nullptr;
}

// ---- LuckyWheelDetector ----

void LuckyWheelDetector::Awake() {
    // The callback asks a Ref on each call instead of using this directly, and does nothing when
    // the Ref is empty.
    engine::Ref<LuckyWheelDetector> self(this);
    if (auto* trigger = gameObject().GetComponent<engine::BoxCollider2D>()) {
        trigger->onTriggerEnter2D = [self](engine::BoxCollider2D& other) {
            if (LuckyWheelDetector* d = self.get()) d->OnTriggerEnter2D(other);
        };
    }
}

// References already set are kept. CheckCar comes last because it reads the list through
// dataManager; before that it would see no cars.
void LuckyWheelDetector::Start() {
    if (menuManagement.get() == nullptr) menuManagement = MenuManagement::instance();
    if (dataManager.get() == nullptr) dataManager = DataManager::instance();
    if (luckyWheel.get() == nullptr) luckyWheel = LuckyWheel::instance();
    CheckCar();
}

// This is a reference to the player's own list, so erasing from it changes playerData. Without a
// store the member list is emptied on each call, and callers need no null check.
std::vector<Car>& LuckyWheelDetector::availableCars() {
    if (DataManager* store = dataManager.get()) return store->playerData.userNotOwnedCars;
    empty_.clear();
    return empty_;
}

void LuckyWheelDetector::NoCarLeft() {
    isCarAvailable = false;
    engine::Log::Info("there is no more car..");
    WheelShow(nonCarObject, true);
    WheelShow(carObject, false);
}

void LuckyWheelDetector::CheckCar() {
    std::vector<Car>& cars = availableCars();
    // Cars of other types are taken out of the list itself, so a later draw by index cannot land
    // on one of them.
    std::erase_if(cars, [](const Car& c) { return c.carType != CarType::Normal; });
    if (!cars.empty()) {
        isCarAvailable = true;
        WheelShow(nonCarObject, false);
        WheelShow(carObject, true);
        engine::Log::Info("user can win random car..");
    } else {
        NoCarLeft();
    }
}

// With no such prize the amount is 0, and GetRewardCoin treats that as nothing to pay.
int LuckyWheelDetector::FallbackCoins() const {
    const LuckyWheel* wheel = luckyWheel.get();
    const Rewards* r = wheel != nullptr ? wheel->UserEarnedReward("5000") : nullptr;
    if (r == nullptr) {
        engine::Log::Warning(
            "The wheel has no prize named 5000; a car segment without a car pays "
            "nothing.");
        return 0;
    }
    return r->rewardAmount;
}

void LuckyWheelDetector::OnTriggerEnter2D(engine::BoxCollider2D& other) {
    LuckyWheel* wheel = luckyWheel.get();
    if (wheel == nullptr) return;
    const std::string& name = other.gameObject().name();
    // While the wheel turns, prize segments passing the pointer are ignored; pegs alone have an
    // effect.
    if (wheel->isStart) {
        if (name.find("dot") != std::string::npos) {
            // The target angle for the pointer's kick; LuckyWheel::Update turns towards it and
            // then lets it fall back to 0.
            wheel->lerpValue = 80;
            if (engine::AudioSource* source = audioSource.get(); source != nullptr && sounds) {
                source->PlayOneShot(sounds);
            }
        }
        return;
    }
    if (!wheel->isButtonPressed) return;
    const Rewards* prize = wheel->UserEarnedReward(name);
    if (prize == nullptr) {
        if (name.find("dot") == std::string::npos) {
            engine::Log::Warning(fmt::format("The wheel has no prize named {}.", name));
        }
        // isButtonPressed stays set, so touching a peg or an unnamed object first does not use up
        // the prize; the segment can still come after it.
        return;
    }
    if (prize->rewardType == RewardType::Car) {
        // Cars bought since the list was made are not prizes any more.
        std::erase_if(availableCars(), CarOwned);
        // The flag keeps the log line and the switch of display from being repeated once the cars
        // are known to be gone.
        if (availableCars().empty() && isCarAvailable) NoCarLeft();
    }
    if (prize->rewardType == RewardType::Car && isCarAvailable && !availableCars().empty()) {
        // The upper bound is exclusive, so three cars give 0 to 2. The index is kept for
        // GetRewardCar; nothing is given yet.
        CarIndex = engine::Random::Range(0, static_cast<int>(availableCars().size()));
        OpenRewardPanel(RewardType::Car, nullptr, CarIndex, 0);
    } else if (prize->rewardType == RewardType::Car) {
        // A car segment without a car becomes a coin prize, and the panel shows the same amount
        // that GetRewardCoin will pay.
        Amount = static_cast<float>(FallbackCoins());
        OpenRewardPanel(RewardType::Coin, nullptr, 0, static_cast<int>(Amount));
    } else {
        Amount = static_cast<float>(prize->rewardAmount);
        OpenRewardPanel(RewardType::Coin, nullptr, 0, prize->rewardAmount);
    }
    if (MenuManagement* menu = menuManagement.get()) menu->UpdateUserUI();
    // One prize per press: further colliders the pointer meets are ignored until the next spin.
    wheel->isButtonPressed = false;
}

void LuckyWheelDetector::OpenRewardPanel(RewardType type, const Car*, int carIndex,
                                         int RewardedCoin) {
    WheelShow(rewardPanel, true);
    if (type == RewardType::Car) {
        std::vector<Car>& cars = availableCars();
        if (carIndex < 0 || static_cast<std::size_t>(carIndex) >= cars.size()) {
            engine::Log::Error(fmt::format("OpenRewardPanel: no car at {}.", carIndex));
            return;
        }
        const Car& car = cars[static_cast<std::size_t>(carIndex)];
        WheelShow(coinRewardPanel, false);
        WheelShow(carRewardPanel, true);
        if (engine::Image* image = carRewardImage.get()) image->sprite = car.carSprite;
        WheelText(carRewardText, car.carName + " Unlocked And Purchased!");
        // Comes after the texts and the picture, because car refers into the list that CheckCar
        // filters.
        CheckCar();
    } else {
        WheelShow(carRewardPanel, false);
        WheelShow(coinRewardPanel, true);
        WheelText(coinRewardText, fmt::format("You earned {} C !", RewardedCoin));
    }
}

// Clearing Amount after paying makes a second claim do nothing. 0 also stands for no open coin
// prize.
void LuckyWheelDetector::GetRewardCoin() {
    if (Amount == 0) return;
    if (DataManager* store = dataManager.get()) store->playerData.GainCoin(Amount);
    if (MenuManagement* menu = menuManagement.get()) menu->UpdateUserUI();
    Amount = 0;
}

void LuckyWheelDetector::GetRewardCar() {
    if (CarIndex == -1) return;
    std::vector<Car>& cars = availableCars();
    // A car bought since the list was made is still in it: it is never given twice. Another
    // car not owned takes its place, or the coin prize when none is left.
    std::erase_if(cars, CarOwned);
    // The list may have shrunk since the draw. With index 2 of three cars and one of them bought,
    // two are left, 2 is past the end and a new index from 0 to 1 is drawn.
    if (CarIndex < 0 || static_cast<std::size_t>(CarIndex) >= cars.size() ||
        CarOwned(cars[static_cast<std::size_t>(CarIndex)])) {
        if (cars.empty()) {
            CarIndex = -1;
            NoCarLeft();
            Amount = static_cast<float>(FallbackCoins());
            // Pays at once through the coin path, as the player has already made the claim.
            GetRewardCoin();
            return;
        }
        CarIndex = engine::Random::Range(0, static_cast<int>(cars.size()));
    }
    // A copy, not a reference: the erase below moves cars within the list, which would change the
    // name it compares with halfway through.
    const Car won = cars[static_cast<std::size_t>(CarIndex)];
    if (CarUpgradesAndPurchase* shop = carUpgrades.get()) {
        shop->GiveCarReward(CarIndex, won.carClass, cars);
    } else if (DataManager* store = dataManager.get()) {
        store->playerData.BuyCarFromReward(CarIndex, cars);
    }
    if (MenuManagement* menu = menuManagement.get()) {
        menu->WriteCarGasolineValues();
        menu->UpdateUserUI();
    }
    // Matched by name because positions may have changed in the call above; if the car is already
    // gone from the list this removes nothing.
    std::erase_if(cars, [&won](const Car& c) { return c.carName == won.carName; });
    if (cars.empty()) NoCarLeft();
    // -1 means no open car prize, so a second claim returns at the top.
    CarIndex = -1;
}

void LuckyWheelDetector::Update() {
    // Developer key: a random car prize. Ignored when no car is left to win.
    if (!engine::Input::GetKeyDown(engine::KeyCode::G)) return;
    std::vector<Car>& cars = availableCars();
    if (cars.empty()) return;
    CarIndex = engine::Random::Range(0, static_cast<int>(cars.size()));
    OpenRewardPanel(RewardType::Car, nullptr, CarIndex, 0);
}

// ---- TimeManager ----

TimeManager* TimeManager::instance() { return g_time.get(); }

void TimeManager::Awake() {
    if (g_time.get() == nullptr) g_time = this;
}

void TimeManager::OnDestroy() {
    if (g_time.get() == this) g_time.reset();
}

// The clock is restored for a count of 2 only; otherwise it stays stopped at 0. The stored seconds
// go in as the start value, from which InitLuckyWheelTimer takes the time spent closed.
void TimeManager::Start() {
    spinCount = Prefs::GetInt("SpinCount");
    if (spinCount == 2) {
        luckyWheelTimer = Prefs::GetFloat("SpinTimer");
        InitLuckyWheelTimer(luckyWheelTimer, true);
    }
}

void TimeManager::Update() {
    // Runs on below 0 until LuckyWheel::Update sees it and stops the clock, so readers must treat
    // a negative value as finished.
    if (isLuckyWheelTimerStarted) luckyWheelTimer -= engine::Time::deltaTime();
}

std::string TimeManager::InstantText(std::int64_t utc_seconds) {
    const auto t = static_cast<std::time_t>(utc_seconds);
    std::tm parts{};
    // gmtime_r splits the time in UTC, matching the Z in the text and timegm in ParseInstant;
    // local time would shift a stored instant by the zone's offset.
    gmtime_r(&t, &parts);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, n);
}

std::optional<std::int64_t> TimeManager::ParseInstant(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // The last %c catches text after the Z: it would make seven conversions instead of six, and
    // the instant is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%c", &year, &month, &day, &hour, &minute,
                    &second, &tail) != 6) {
        return std::nullopt;
    }
    // Second 60, a leap second, is let through; timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&parts));
}

namespace {

// The sign is taken off first, so the remainders below are not negative: 90061 gives "1.01:01:01"
// and -90 gives "-00:01:30". InitLuckyWheelTimer tests the stored text just for being empty and
// does not read it back.
std::string SpanText(std::int64_t seconds) {
    const char* sign = seconds < 0 ? "-" : "";
    const std::int64_t s = seconds < 0 ? -seconds : seconds;
    const std::int64_t days = s / 86400;
    const std::string hms =
        fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60);
    return days > 0 ? fmt::format("{}{}.{}", sign, days, hms) : sign + hms;
}

}  // namespace

// Stopping touches no preference. Starting sets the full time first, which stands for a fresh
// cooldown and is replaced below for a resumed one.
void TimeManager::InitLuckyWheelTimer(float MaxTimer, bool isStart) {
    if (!isStart) {
        isLuckyWheelTimerStarted = false;
        luckyWheelTimer = MaxTimer;
        return;
    }
    luckyWheelTimer = MaxTimer;
    isLuckyWheelTimerStarted = true;
    const std::int64_t now = engine::WallClock::NowUtcSeconds();
    const std::string stored = Prefs::GetString("DateTimeNow");
    const std::optional<std::int64_t> parsed = ParseInstant(stored);
    if (!stored.empty() && !parsed) {
        engine::Log::Warning(fmt::format(
            "DateTimeNow \"{}\" is not a UTC instant; no time is taken off the cooldown.", stored));
    }
    // With no readable record the time away counts as none.
    lastRecord = parsed.value_or(now);
    // StoreClock writes this key while a cooldown runs and LuckyWheel::Update deletes it at the
    // end, so empty means a fresh cooldown.
    if (Prefs::GetString("ExpectedResult").empty()) {
        oneHourTime = now + 3600;
        expectedResult = oneHourTime - lastRecord;
    } else {
        expectedResult = now - lastRecord;
        // Time spent closed counts from nothing (a clock moved back) to what was left.
        const float left = std::clamp(Prefs::GetFloat("SpinTimer"), 0.0f, LuckyWheel::maxTimer);
        const float elapsed =
            std::clamp(static_cast<float>(parsed ? expectedResult : 0), 0.0f, left);
        engine::Log::Info(fmt::format("Gecen süre sn: {}", elapsed));
        luckyWheelTimer = left - elapsed;
    }
    Prefs::SetString("OneHourTime", InstantText(oneHourTime));
    Brumo::NextFrameCall::SavePrefs();
}

void TimeManager::StoreClock() {
    // Only a running cooldown has a clock to keep: a time span stored outside one would make the
    // next fresh cooldown look like a resumed one.
    if (!isLuckyWheelTimerStarted) return;
    // Seconds left and instant belong together: a restart subtracts the time since the second from
    // the first, so storing just one of them would take off too much or too little.
    Prefs::SetFloat("SpinTimer", luckyWheelTimer);
    Prefs::SetString("DateTimeNow", InstantText(engine::WallClock::NowUtcSeconds()));
    Prefs::SetString("ExpectedResult", SpanText(expectedResult));
    Brumo::NextFrameCall::SavePrefs();
}

void TimeManager::OnApplicationPause(bool paused) {
    // A program killed in the background never sees its quit: the pause stores the clock too.
    if (paused) StoreClock();
}

void TimeManager::OnApplicationQuit() { StoreClock(); }

}  // namespace career
