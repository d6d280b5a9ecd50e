#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace sim {

// A small tweening library: tweens move a value from a start to an end over a duration and call
// back with each new value. The frame loop steps every playing tween once per frame (after the
// frame ticks) once the library is initialised. Main thread only.
enum class TweenLogBehaviour { Verbose, Default, ErrorsOnly };

struct TweenSettings {
    // Killed tweens are kept and handed out again by later Create calls, so a handle kept after
    // a kill may come to drive another tween.
    bool recycle_tweens = false;
    // Safe mode kills a tween whose target object has been destroyed instead of calling it.
    bool safe_mode = true;
    TweenLogBehaviour log_behaviour = TweenLogBehaviour::Default;
};

class Tween {
public:
    using UpdateFn = std::function<void(float)>;
    using CompleteFn = std::function<void()>;

    // Chaining setters.
    Tween& SetId(std::string id);
    // The object the tween drives; in safe mode the tween dies with it.
    Tween& SetTarget(engine::Object* target);
    // Unscaled time instead of game time.
    Tween& SetUpdate(bool unscaled);
    Tween& OnComplete(CompleteFn complete);

    void Play();
    void Pause();
    // Ends the tween without completing it.
    void Kill();

    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] engine::Object* target() const { return target_.get(); }
    [[nodiscard]] bool IsActive() const { return active_; }
    [[nodiscard]] bool IsPlaying() const { return active_ && playing_; }
    [[nodiscard]] bool IsComplete() const { return complete_; }
    [[nodiscard]] float Elapsed() const { return elapsed_; }
    [[nodiscard]] float value() const;

private:
    friend class Tweens;
    friend struct TweenAccess;
    void Advance(float scaled_dt, float unscaled_dt);

    std::string id_;
    engine::Ref<engine::Object> target_;
    bool has_target_ = false;
    float from_ = 0, to_ = 0, duration_ = 0, elapsed_ = 0;
    bool unscaled_ = false;
    bool active_ = false;
    bool playing_ = false;
    bool complete_ = false;
    UpdateFn update_;
    CompleteFn on_complete_;
};

using TweenPtr = std::shared_ptr<Tween>;

class Tweens {
public:
    Tweens() = delete;

    // Initialises (or re-initialises) the library and hooks it into the frame loop.
    static void Init(const TweenSettings& settings);
    [[nodiscard]] static bool IsInitialised();
    [[nodiscard]] static const TweenSettings& settings();

    // A new playing tween of `from` to `to` over `duration` seconds (0 or less: one step).
    // Creating before Init initialises with the default settings, as the library does on use.
    static TweenPtr To(float from, float to, float duration, Tween::UpdateFn update);

    // Pauses every playing tween; returns how many it paused.
    static int PauseAll();
    // Every live tween that is paused now (empty when none).
    [[nodiscard]] static std::vector<TweenPtr> PausedTweens();
    static void Play(const TweenPtr& tween);
    static void KillAll();
    // Live (not killed, not completed) tweens.
    [[nodiscard]] static int TotalActiveTweens();
    [[nodiscard]] static int TotalPlayingTweens();

    // One step of every playing tween; the frame loop calls it with the frame's times.
    static void Step(float scaled_dt, float unscaled_dt);
};

}  // namespace sim
