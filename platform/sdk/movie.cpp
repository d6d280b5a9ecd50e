/*
 * Passes full-screen movie calls to the player in a lazily built slot that a static reset returns
 * to its default. When there is no player, a playback request still completes: the callback
 * receives a Failed record before the call returns false. The other operations then do nothing or
 * answer false or null.
 */
#include "sdk/movie.h"

#include <utility>

#include "engine/core/guard.h"
#include "engine/core/static_reset.h"
#include "sdk/provider_slot.h"

namespace sdk::movie {

namespace {

detail::ProviderSlot<Player>& Slot() {
    static detail::ProviderSlot<Player> slot;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Sdk, [] { slot.Reset(); });
    (void)registered;
    return slot;
}

Player* P() { return Slot().GetOrReport("movie player"); }

}  // namespace

void Movie::Install(std::shared_ptr<Player> player) { Slot().Install(std::move(player)); }
void Movie::SetDefault(std::shared_ptr<Player> player) { Slot().SetDefault(std::move(player)); }
// Reads the slot directly, so asking whether a player exists neither logs nor uses up the one
// error per reset.
Player* Movie::player() { return Slot().get(); }

bool Movie::PlayFullScreen(const std::string& path, engine::Color background,
                           MovieControlMode controls, MovieScalingMode scaling,
                           Completed on_completed) {
    if (Player* p = P())
        return p->PlayFullScreen(path, background, controls, scaling, std::move(on_completed));
    if (on_completed) {
        MoviePlayback failed;
        failed.path = path;
        // No player is there to resolve the path, so it is repeated as given; duration and
        // started_at stay 0.
        failed.full_path = path;
        failed.background = background;
        failed.controls = controls;
        failed.scaling = scaling;
        failed.result = MovieResult::Failed;
        // Guarded keeps a throwing callback from escaping, so the caller still gets the false
        // below.
        engine::Guarded("a movie completion callback", [&] { on_completed(failed); });
    }
    return false;
}

void Movie::Stop() {
    if (Player* p = P()) p->Stop();
}

bool Movie::IsPlaying() {
    Player* p = P();
    return p && p->IsPlaying();
}

const MoviePlayback* Movie::current() {
    Player* p = P();
    return p ? p->current() : nullptr;
}

}  // namespace sdk::movie
