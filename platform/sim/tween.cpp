/*
 * Moves float values from a start to an end over time and reports each step through callbacks. The
 * library object holds no data: live tweens, the reuse pool and the settings sit in one shared
 * state. Creating a tween adds it to the live list; a hook after each frame's update then advances
 * the list in creation order, runs the callbacks and sweeps out dead tweens. Killing only sets
 * flags, so a dead tween stays listed until the next sweep. Installing comes first; creating a
 * tween initialises the library with default settings if nobody has done so.
 */
#include "sim/tween.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace sim::tween {

using sdk::tween::TweenLogBehaviour;
using sdk::tween::TweenPtr;
using sdk::tween::TweenSettings;

namespace {

class SimTween;

struct TweenState {
    bool initialised = false;
    TweenSettings settings;
    std::vector<std::shared_ptr<SimTween>> live;  // creation order
    std::vector<std::shared_ptr<SimTween>> pool;  // killed tweens kept for reuse while recycling
};

// The reset assigns a fresh value into the same static object, so references to it stay valid,
// while tweens, pool and settings are dropped and the library counts as uninitialised again.
TweenState& TheTweenState() {
    static TweenState s;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Sdk, [] { TheTweenState() = TweenState{}; });
    (void)registered;
    return s;
}

void Warn(const std::string& text) {
    if (TheTweenState().settings.log_behaviour != TweenLogBehaviour::ErrorsOnly)
        engine::Log::Warning("Tween: " + text);
}

class SimTween final : public sdk::tween::Tween {
public:
    Tween& SetId(std::string id) override {
        id_ = std::move(id);
        return *this;
    }
    Tween& SetTarget(engine::Object* target) override {
        target_ = target;
        has_target_ = target != nullptr;
        return *this;
    }
    Tween& SetUpdate(bool unscaled) override {
        unscaled_ = unscaled;
        return *this;
    }
    Tween& OnComplete(CompleteFn complete) override {
        on_complete_ = std::move(complete);
        return *this;
    }

    // Resumes a paused tween only. A killed or finished one stays dead, because only Start sets
    // active_ again.
    void Play() override {
        if (active_) playing_ = true;
    }
    void Pause() override { playing_ = false; }
    // Leaves the callbacks and the live list alone, so a callback may kill its own or another
    // tween while StepAll walks the list. The completion callback is not run from here.
    void Kill() override {
        active_ = false;
        playing_ = false;
    }

    [[nodiscard]] const std::string& id() const override { return id_; }
    [[nodiscard]] engine::Object* target() const override { return target_.get(); }
    [[nodiscard]] bool IsActive() const override { return active_; }
    [[nodiscard]] bool IsPlaying() const override { return active_ && playing_; }
    [[nodiscard]] bool IsComplete() const override { return complete_; }
    [[nodiscard]] float Elapsed() const override { return elapsed_; }
    [[nodiscard]] float value() const override {
        // Avoids dividing by zero. Otherwise the value is linear: from 10 to 20 over 2 seconds,
        // 0.5 seconds elapsed gives t = 0.25 and 12.5.
        if (duration_ <= 0) return complete_ ? to_ : from_;
        const float t = std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
        return from_ + (to_ - from_) * t;
    }

    // Paused by the game (or PauseAll), not killed.
    [[nodiscard]] bool IsPaused() const { return active_ && !playing_; }

    // Assigning a new object first clears id, target, flags and callbacks, so a tween from the
    // pool carries nothing over. Until then a pooled tween still holds its old callbacks and
    // whatever they captured.
    void Start(float from, float to, float duration, UpdateFn update) {
        *this = SimTween{};
        from_ = from;
        to_ = to;
        duration_ = std::max(duration, 0.0f);
        update_ = std::move(update);
        active_ = true;
        playing_ = true;
    }

    void Advance(float scaled_dt, float unscaled_dt) {
        if (!IsPlaying()) return;
        if (has_target_ && target_.get() == nullptr && TheTweenState().settings.safe_mode) {
            Warn("target of tween '" + id_ + "' was destroyed; tween killed");
            Kill();
            return;
        }
        // Capped at the duration, so a long frame cannot overshoot: 0.9 elapsed plus 0.2 with a
        // duration of 1 gives 1, not 1.1.
        elapsed_ = std::min(elapsed_ + (unscaled_ ? unscaled_dt : scaled_dt), duration_);
        const bool done = elapsed_ >= duration_;
        // Must be set before the update callback: with a duration of zero, value() returns the end
        // value only once this flag is true.
        if (done) complete_ = true;
        engine::Guarded(
            [&] {
                if (update_) update_(value());
                if (done) {
                    // Killed before the completion callback, which therefore sees an inactive
                    // tween. If the update callback throws, completion is skipped and the handler
                    // kills the tween, so the error does not repeat each frame.
                    Kill();
                    if (on_complete_) on_complete_();
                }
            },
            [this](const engine::CaughtError& error) {
                engine::LogCaught("the callback of tween '" + id_ + "'", error);
                Kill();
            });
    }

private:
    std::string id_;
    engine::Ref<engine::Object> target_;
    // Tells a tween that never had a target from one whose target was destroyed; target_ yields
    // null in both cases.
    bool has_target_ = false;
    float from_ = 0, to_ = 0, duration_ = 0, elapsed_ = 0;
    bool unscaled_ = false;
    bool active_ = false;
    bool playing_ = false;
    // Separates a tween that reached its end from one killed early, as both end up inactive.
    bool complete_ = false;
    UpdateFn update_;
    CompleteFn on_complete_;
};

void StepAll(float scaled_dt, float unscaled_dt) {
    TweenState& s = TheTweenState();
    // Index walk: a callback may create tweens (they start next step).
    const std::size_t count = s.live.size();
    // The size is checked again because a callback can also shrink the list, for example through a
    // nested Step.
    for (std::size_t i = 0; i < count && i < s.live.size(); ++i) {
        // The copy keeps the tween alive while its callbacks run, even if they make the list
        // reallocate or drop it.
        const std::shared_ptr<SimTween> t = s.live[i];
        t->Advance(scaled_dt, unscaled_dt);
    }
    // The stable form keeps the survivors in creation order and leaves the dead ones intact at the
    // tail, ready to move to the pool. Tweens enter the pool only here, so one still in the walk
    // cannot be handed out again.
    auto dead = std::stable_partition(s.live.begin(), s.live.end(),
                                      [](const auto& t) { return t->IsActive(); });
    if (s.settings.recycle_tweens) {
        for (auto it = dead; it != s.live.end(); ++it) s.pool.push_back(std::move(*it));
    }
    s.live.erase(dead, s.live.end());
}

class SimLibrary final : public sdk::tween::Library {
public:
    void Init(const TweenSettings& settings) override {
        // The hook outlives resets (engine hooks live for the process); it does nothing until
        // the library is initialised again.
        static const bool hooked = [] {
            // Registered once per process; a second hook would advance the tweens twice a frame.
            engine::World::RegisterSystem(engine::FramePhase::AfterUpdate, &FrameHook);
            return true;
        }();
        (void)hooked;
        TweenState& s = TheTweenState();
        s.settings = settings;
        s.initialised = true;
        if (!settings.recycle_tweens) s.pool.clear();
        if (settings.log_behaviour == TweenLogBehaviour::Verbose) {
            engine::Log::Info(std::string("Tween: initialised (recycling ") +
                              (settings.recycle_tweens ? "on" : "off") + ", safe mode " +
                              (settings.safe_mode ? "on" : "off") + ")");
        }
    }

    bool IsInitialised() override { return TheTweenState().initialised; }
    const TweenSettings& settings() override { return TheTweenState().settings; }

    TweenPtr To(float from, float to, float duration, sdk::tween::Tween::UpdateFn update) override {
        TweenState& s = TheTweenState();
        if (!s.initialised) Init(TweenSettings{});
        std::shared_ptr<SimTween> tween;
        if (s.settings.recycle_tweens && !s.pool.empty()) {
            tween = std::move(s.pool.back());
            s.pool.pop_back();
        } else {
            tween = std::make_shared<SimTween>();
        }
        tween->Start(from, to, duration, std::move(update));
        s.live.push_back(tween);
        return tween;
    }

    // Counts only the tweens it stops itself; those already paused are left out, though
    // PausedTweens lists them too.
    int PauseAll() override {
        int paused = 0;
        for (const auto& t : TheTweenState().live) {
            if (t->IsPlaying()) {
                t->Pause();
                ++paused;
            }
        }
        return paused;
    }

    std::vector<TweenPtr> PausedTweens() override {
        std::vector<TweenPtr> paused;
        for (const auto& t : TheTweenState().live)
            if (t->IsPaused()) paused.push_back(t);
        return paused;
    }

    void KillAll() override {
        for (const auto& t : TheTweenState().live) t->Kill();
    }

    // Filters by flag because the live list may still hold tweens killed since the last sweep.
    int TotalActiveTweens() override {
        const auto& live = TheTweenState().live;
        return static_cast<int>(
            std::count_if(live.begin(), live.end(), [](const auto& t) { return t->IsActive(); }));
    }

    int TotalPlayingTweens() override {
        const auto& live = TheTweenState().live;
        return static_cast<int>(
            std::count_if(live.begin(), live.end(), [](const auto& t) { return t->IsPlaying(); }));
    }

    // Advances time in addition to the frame hook, not instead of it.
    void Step(float scaled_dt, float unscaled_dt) override { StepAll(scaled_dt, unscaled_dt); }

private:
    static void FrameHook() {
        if (!TheTweenState().initialised) return;
        StepAll(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
    }
};

}  // namespace

void Install() {
    static const auto library = std::make_shared<SimLibrary>();
    sdk::tween::Tweens::SetDefault(library);
    sdk::tween::Tweens::Install(library);
}

}  // namespace sim::tween
