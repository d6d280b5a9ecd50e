/*
 * Forwards the tweening entry points to the library held in a provider slot and answers neutrally
 * when there is none. Calls that need the library fetch it through L, which reports its absence;
 * library() looks without reporting, and Play goes straight to the tween. A static reset resets
 * the slot and the fallback settings together.
 */
#include "sdk/tween.h"

#include <utility>

#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::tween {

namespace {

// What To hands out without a library: killed from the start, so it never calls back.
class InertTween final : public Tween {
public:
    explicit InertTween(float from) : from_(from) {}

    // Id and target are stored so that the getters return what the caller set, though nothing here
    // acts on them.
    Tween& SetId(std::string id) override {
        id_ = std::move(id);
        return *this;
    }
    Tween& SetTarget(engine::Object* target) override {
        target_ = target;
        return *this;
    }
    Tween& SetUpdate(bool) override { return *this; }
    // The callback is discarded, not stored, so nothing it captured is kept alive by this tween.
    Tween& OnComplete(CompleteFn) override { return *this; }
    void Play() override {}
    void Pause() override {}
    void Kill() override {}
    [[nodiscard]] const std::string& id() const override { return id_; }
    [[nodiscard]] engine::Object* target() const override { return target_.get(); }
    [[nodiscard]] bool IsActive() const override { return false; }
    [[nodiscard]] bool IsPlaying() const override { return false; }
    [[nodiscard]] bool IsComplete() const override { return false; }
    [[nodiscard]] float Elapsed() const override { return 0; }
    // Stays at the start value: a tween from 2 to 5 made without a library reads 2 for good.
    [[nodiscard]] float value() const override { return from_; }

private:
    float from_;
    std::string id_;
    engine::Ref<engine::Object> target_;
};

struct FacadeState {
    detail::ProviderSlot<Library> slot;
    // settings() returns a reference, so its answer without a library needs storage that outlives
    // the call. A reset assigns in place, so a reference a caller kept stays valid and then reads
    // the defaults.
    TweenSettings fallback_settings;
};

FacadeState& F() {
    static FacadeState state;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] {
            state.slot.Reset();
            state.fallback_settings = TweenSettings{};
        });
    (void)registered;
    return state;
}

Library* L() { return F().slot.GetOrReport("tween library"); }

}  // namespace

void Tweens::Install(std::shared_ptr<Library> library) { F().slot.Install(std::move(library)); }
void Tweens::SetDefault(std::shared_ptr<Library> library) {
    F().slot.SetDefault(std::move(library));
}
Library* Tweens::library() { return F().slot.get(); }

void Tweens::Init(const TweenSettings& settings) {
    if (Library* l = L()) l->Init(settings);
}

bool Tweens::IsInitialised() {
    Library* l = L();
    return l && l->IsInitialised();
}

const TweenSettings& Tweens::settings() {
    Library* l = L();
    return l ? l->settings() : F().fallback_settings;
}

TweenPtr Tweens::To(float from, float to, float duration, Tween::UpdateFn update) {
    if (Library* l = L()) return l->To(from, to, duration, std::move(update));
    // The update function is dropped uncalled, so not even the start value is delivered. Returning
    // an object instead of null lets callers chain setters unchecked.
    return std::make_shared<InertTween>(from);
}

int Tweens::PauseAll() {
    Library* l = L();
    return l ? l->PauseAll() : 0;
}

std::vector<TweenPtr> Tweens::PausedTweens() {
    Library* l = L();
    return l ? l->PausedTweens() : std::vector<TweenPtr>{};
}

void Tweens::Play(const TweenPtr& tween) {
    // A null handle is ignored. No library lookup happens, so a missing library is not reported
    // here.
    if (tween) tween->Play();
}

void Tweens::KillAll() {
    if (Library* l = L()) l->KillAll();
}

int Tweens::TotalActiveTweens() {
    Library* l = L();
    return l ? l->TotalActiveTweens() : 0;
}

int Tweens::TotalPlayingTweens() {
    Library* l = L();
    return l ? l->TotalPlayingTweens() : 0;
}

void Tweens::Step(float scaled_dt, float unscaled_dt) {
    if (Library* l = L()) l->Step(scaled_dt, unscaled_dt);
}

}  // namespace sdk::tween
