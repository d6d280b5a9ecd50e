#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

// The tweening library as the framework sees it: tweens move a value from a start to an end over
// a duration and call back with each new value. The frame loop steps every playing tween once
// per frame (after the frame ticks) once the library is initialised. Which implementation
// answers is installed where the program is assembled (Tweens::Install). Main thread only.
namespace sdk::tween {

enum class TweenLogBehaviour { Verbose, Default, ErrorsOnly };

struct TweenSettings {
    // Killed tweens are kept and handed out again by later Create calls, so a handle kept after
    // a kill may come to drive another tween.
    bool recycle_tweens = false;
    // Safe mode kills a tween whose target object has been destroyed instead of calling it.
    bool safe_mode = true;
    TweenLogBehaviour log_behaviour = TweenLogBehaviour::Default;
};

// One tween, created by Tweens::To. A callback that throws is logged and kills its tween.
class Tween {
public:
    using UpdateFn = std::function<void(float)>;
    using CompleteFn = std::function<void()>;

    virtual ~Tween() = default;

    // Chaining setters.
    virtual Tween& SetId(std::string id) = 0;
    // The object the tween drives; in safe mode the tween dies with it.
    virtual Tween& SetTarget(engine::Object* target) = 0;
    // Unscaled time instead of game time.
    virtual Tween& SetUpdate(bool unscaled) = 0;
    virtual Tween& OnComplete(CompleteFn complete) = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Ends the tween without completing it.
    virtual void Kill() = 0;

    [[nodiscard]] virtual const std::string& id() const = 0;
    [[nodiscard]] virtual engine::Object* target() const = 0;
    [[nodiscard]] virtual bool IsActive() const = 0;
    [[nodiscard]] virtual bool IsPlaying() const = 0;
    [[nodiscard]] virtual bool IsComplete() const = 0;
    [[nodiscard]] virtual float Elapsed() const = 0;
    [[nodiscard]] virtual float value() const = 0;
};

using TweenPtr = std::shared_ptr<Tween>;

// What an implementation of the library provides behind the Tweens entry points.
class Library {
public:
    virtual ~Library() = default;

    virtual void Init(const TweenSettings& settings) = 0;
    [[nodiscard]] virtual bool IsInitialised() = 0;
    [[nodiscard]] virtual const TweenSettings& settings() = 0;
    virtual TweenPtr To(float from, float to, float duration, Tween::UpdateFn update) = 0;
    virtual int PauseAll() = 0;
    [[nodiscard]] virtual std::vector<TweenPtr> PausedTweens() = 0;
    virtual void KillAll() = 0;
    [[nodiscard]] virtual int TotalActiveTweens() = 0;
    [[nodiscard]] virtual int TotalPlayingTweens() = 0;
    virtual void Step(float scaled_dt, float unscaled_dt) = 0;
};

// The library's static entry points, forwarded to the installed Library. Without one (none
// installed, no default) each logs one error per static reset and answers neutrally: To hands
// out a tween that never plays.
class Tweens {
public:
    Tweens() = delete;

    // Uses `library` until the next static reset (null: none until then).
    static void Install(std::shared_ptr<Library> library);
    // The library in use when none is installed, for the rest of the process.
    static void SetDefault(std::shared_ptr<Library> library);
    [[nodiscard]] static Library* library();

    // Initialises (or re-initialises) the library and hooks it into the frame loop.
    static void Init(const TweenSettings& settings);
    [[nodiscard]] static bool IsInitialised();
    [[nodiscard]] static const TweenSettings& settings();

    // A new playing tween of `from` to `to` over `duration` seconds (0 or less: one step).
    // Creating before Init initialises with the default settings, as the library does on use.
    // Never null.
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

}  // namespace sdk::tween
