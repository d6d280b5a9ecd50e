#include "sim/tween.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace sim {

namespace {

struct TweenState {
    bool initialised = false;
    TweenSettings settings;
    std::vector<TweenPtr> live;  // creation order
    std::vector<TweenPtr> pool;  // killed tweens kept for reuse while recycling
};

TweenState& TheTweenState() {
    static TweenState s;
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Sdk, [] { TheTweenState() = TweenState{}; });
    (void)registered;
    return s;
}

void FrameHook() {
    if (!TheTweenState().initialised) return;
    Tweens::Step(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void Warn(const std::string& text) {
    if (TheTweenState().settings.log_behaviour != TweenLogBehaviour::ErrorsOnly)
        engine::Log::Warning("Tween: " + text);
}

}  // namespace

// ---- Tween ----------------------------------------------------------------------------------

Tween& Tween::SetId(std::string id) {
    id_ = std::move(id);
    return *this;
}

Tween& Tween::SetTarget(engine::Object* target) {
    target_ = target;
    has_target_ = target != nullptr;
    return *this;
}

Tween& Tween::SetUpdate(bool unscaled) {
    unscaled_ = unscaled;
    return *this;
}

Tween& Tween::OnComplete(CompleteFn complete) {
    on_complete_ = std::move(complete);
    return *this;
}

void Tween::Play() {
    if (active_) playing_ = true;
}

void Tween::Pause() { playing_ = false; }

void Tween::Kill() {
    active_ = false;
    playing_ = false;
}

float Tween::value() const {
    if (duration_ <= 0) return complete_ ? to_ : from_;
    const float t = std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
    return from_ + (to_ - from_) * t;
}

void Tween::Advance(float scaled_dt, float unscaled_dt) {
    if (!IsPlaying()) return;
    if (has_target_ && target_.get() == nullptr && TheTweenState().settings.safe_mode) {
        Warn("target of tween '" + id_ + "' was destroyed; tween killed");
        Kill();
        return;
    }
    elapsed_ = std::min(elapsed_ + (unscaled_ ? unscaled_dt : scaled_dt), duration_);
    const bool done = elapsed_ >= duration_;
    if (done) complete_ = true;
    try {
        if (update_) update_(value());
        if (done) {
            Kill();
            if (on_complete_) on_complete_();
        }
    } catch (const std::exception& e) {
        engine::Log::Error("Tween: callback of tween '" + id_ + "' failed: " + e.what());
        Kill();
    } catch (...) {
        engine::Log::Error("Tween: callback of tween '" + id_ + "' failed");
        Kill();
    }
}

// ---- Tweens ---------------------------------------------------------------------------------

void Tweens::Init(const TweenSettings& settings) {
    // The hook outlives resets (engine hooks live for the process); it does nothing until the
    // library is initialised again.
    static const bool hooked = [] {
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

bool Tweens::IsInitialised() { return TheTweenState().initialised; }

const TweenSettings& Tweens::settings() { return TheTweenState().settings; }

TweenPtr Tweens::To(float from, float to, float duration, Tween::UpdateFn update) {
    TweenState& s = TheTweenState();
    if (!s.initialised) Init(TweenSettings{});
    TweenPtr tween;
    if (s.settings.recycle_tweens && !s.pool.empty()) {
        tween = std::move(s.pool.back());
        s.pool.pop_back();
        *tween = Tween{};
    } else {
        tween = std::make_shared<Tween>();
    }
    tween->from_ = from;
    tween->to_ = to;
    tween->duration_ = std::max(duration, 0.0f);
    tween->update_ = std::move(update);
    tween->active_ = true;
    tween->playing_ = true;
    s.live.push_back(tween);
    return tween;
}

int Tweens::PauseAll() {
    int paused = 0;
    for (const TweenPtr& t : TheTweenState().live) {
        if (t->IsPlaying()) {
            t->Pause();
            ++paused;
        }
    }
    return paused;
}

std::vector<TweenPtr> Tweens::PausedTweens() {
    std::vector<TweenPtr> paused;
    for (const TweenPtr& t : TheTweenState().live) {
        if (t->IsActive() && !t->playing_) paused.push_back(t);
    }
    return paused;
}

void Tweens::Play(const TweenPtr& tween) {
    if (tween) tween->Play();
}

void Tweens::KillAll() {
    for (const TweenPtr& t : TheTweenState().live) t->Kill();
}

int Tweens::TotalActiveTweens() {
    const auto& live = TheTweenState().live;
    return static_cast<int>(
        std::count_if(live.begin(), live.end(), [](const TweenPtr& t) { return t->IsActive(); }));
}

int Tweens::TotalPlayingTweens() {
    const auto& live = TheTweenState().live;
    return static_cast<int>(
        std::count_if(live.begin(), live.end(), [](const TweenPtr& t) { return t->IsPlaying(); }));
}

void Tweens::Step(float scaled_dt, float unscaled_dt) {
    TweenState& s = TheTweenState();
    // Index walk: a callback may create tweens (they start next step).
    const std::size_t count = s.live.size();
    for (std::size_t i = 0; i < count && i < s.live.size(); ++i) {
        TweenPtr t = s.live[i];
        t->Advance(scaled_dt, unscaled_dt);
    }
    auto dead = std::stable_partition(s.live.begin(), s.live.end(),
                                      [](const TweenPtr& t) { return t->IsActive(); });
    if (s.settings.recycle_tweens) {
        for (auto it = dead; it != s.live.end(); ++it) s.pool.push_back(std::move(*it));
    }
    s.live.erase(dead, s.live.end());
}

}  // namespace sim
