/*
 * Runs the store's review request and the start-up update check, both through plug-in calls
 * answered on listener objects. A review ends in a queued step that closes the waiting panel and
 * then calls the caller's callback; a failure queues the store page ahead of that step. The update
 * check is a loadable handed to the scene loader: its routine starts the check, then yields until
 * the in-progress flag drops, which a skip, an exception or Dispose brings about. The update
 * listener holds the loadable weakly, so an answer that comes after the loadable is gone does
 * nothing.
 */
#include "analytics/in_app_services.h"

#include <utility>

#include "core/brumo_debug.h"
#include "core/const_settings.h"
#include "core/next_frame_call.h"
#include "core/utils.h"
#include "engine/core/guard.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"
#include "scenes/loadable_object.h"
#include "scenes/scene_loader_base.h"

namespace Brumo::Services {

ServiceViews& Views() {
    static ServiceViews views;
    // Registered once, on the first call. The reset assigns a fresh value to the same object, so
    // references handed out earlier stay valid.
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { views = ServiceViews{}; });
    (void)registered;
    return views;
}

// ---- Review --------------------------------------------------------------------------------

void InAppReview::Launch(engine::Action callback) {
    if (Utils::isEditor()) {
        OpenBrowser();
        // In the editor the callback runs before Launch returns; on the other path it comes
        // through the next-frame queue.
        if (callback) engine::Guarded("InAppReview callback", [&] { callback(); });
        return;
    }
    auto listener = std::make_shared<InAppReviewAndroid>(std::move(callback));
    // Set before the plug-in receives the listener, because onComplete copies the panel on the
    // plug-in's thread.
    if (Views().show_please_wait) listener->progressPanel = Views().show_please_wait();
    try {
        sdk::plugins::Plugins::CallStatic(sdk::plugins::kReviewBridge, "launch", listener);
    } catch (const std::exception& e) {
        BrumoDebugExtensions::Exception(BrumoDebug::SceneLoader, "Launch In-App review failed", e);
        // A launch that throws takes the same path as a reported failure, so the panel still
        // closes and the caller still gets its callback.
        listener->onFailed();
    }
}

void InAppReview::OpenBrowser() {
    const std::string address = ConstSettings::GetApplicationMarketURL();
    if (Utils::isEditor()) {
        BrumoDebugExtensions::Warning(BrumoDebug::SceneLoader, "Open URL: " + address);
        return;
    }
    if (address.size() > 1) engine::Application::OpenURL(address);
}

// Copies of the panel and the callback are captured instead of the listener, so the queued step
// works even if the listener has been released by then.
void InAppReviewAndroid::onComplete() {
    // The panel and callback are main-thread things: both move to the next frame.
    NextFrameCall::Add([panel = progressPanel, callback_ = callback] {
        if (panel) panel->Close();
        if (callback_) callback_();
    });
}

void InAppReviewAndroid::onFailed() {
    NextFrameCall::Add(&InAppReview::OpenBrowser);
    onComplete();
}

// ---- Update --------------------------------------------------------------------------------

void InAppUpdate::Init() {
    // The update plug-in exists on the device only.
    if (Utils::isEditor() || engine::Application::platform() != engine::RuntimePlatform::Android)
        return;
    // The loadable owns the platform and the platform points back weakly, so the two do not keep
    // each other alive.
    auto loadable = std::make_shared<InAppUpdateLoadable>(std::make_shared<InAppUpdateAndroid>());
    SceneManagement::SceneLoaderBase::AddLoadable(loadable);
}

InAppUpdateLoadable::InAppUpdateLoadable(std::shared_ptr<InAppUpdate::IPlatform> platform_)
    : platform(std::move(platform_)) {}

// The shared pointer is taken by value: the coroutine frame then keeps the loadable alive across
// the yields.
engine::Routine UpdateRoutine(std::shared_ptr<InAppUpdateLoadable> self) {
    // The local copy keeps the platform alive during the call even if Dispose or a queued step
    // resets the member. After a Dispose it is null, and the loop below ends at once.
    if (auto platform = self->platform) {
        try {
            platform->CheckForUpdates(self);
        } catch (const std::exception& e) {
            BrumoDebugExtensions::Exception(BrumoDebug::SceneLoader, "Check app version", e);
            // Clears the flag the loop below waits on, so a failed check does not hold up the
            // scene.
            self->Dispose();
        }
    }
    while (self->isUpdateInProgress.load()) co_yield nullptr;
}

engine::RoutinePtr InAppUpdateLoadable::GetEnumerator() {
    return engine::MakeRoutine(UpdateRoutine(shared_from_this()));
}

void InAppUpdateLoadable::Dispose() {
    platform.reset();
    isUpdateInProgress.store(false);
}

void InAppUpdateLoadable::OnSkipped() {
    isUpdateInProgress.store(false);
    // The platform object belongs to the main thread.
    NextFrameCall::Add([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->platform.reset();
    });
}

void InAppUpdateLoadable::OnBeginLoadUpdate(std::int64_t total) {
    totalBytes.store(total);
    progress_.store(0);
}

// With 50 bytes loaded of 200 the progress is 0.25. The division is done in double because large
// byte counts exceed what a float holds exactly.
void InAppUpdateLoadable::OnLoadProgressChanged(std::int64_t loaded) {
    const std::int64_t total = totalBytes.load();
    // A size the store did not report reads as no progress, never a division by zero.
    progress_.store(
        total > 0 ? static_cast<float>(static_cast<double>(loaded) / static_cast<double>(total))
                  : 0.0f);
    const std::string text = SceneManagement::LoadableObject::BytesToString(
        static_cast<double>(loaded), static_cast<double>(total));
    // The text is built on the calling thread and captured by value; the queued step does the
    // assignment, as progressString is main-thread data.
    NextFrameCall::Add([weak = weak_from_this(), text] {
        if (auto self = weak.lock()) self->progressString = text;
    });
}

void InAppUpdateAndroid::CheckForUpdates(const std::shared_ptr<InAppUpdateLoadable>& loadable) {
    // Stored before the plug-in call, since the listener methods reach the loadable through it and
    // an answer may arrive before the call returns.
    loadable_ = loadable;
    sdk::plugins::Plugins::CallStatic(
        sdk::plugins::kUpdateBridge, "check",
        std::shared_ptr<sdk::plugins::AppUpdateListener>(shared_from_this()));
}

void InAppUpdateAndroid::onSkippedAppUpdate() {
    if (auto l = loadable_.lock()) l->OnSkipped();
}

void InAppUpdateAndroid::onBeginLoadAppUpdate(std::int64_t total_bytes) {
    if (auto l = loadable_.lock()) l->OnBeginLoadUpdate(total_bytes);
}

void InAppUpdateAndroid::onLoadProgressAppUpdated(std::int64_t loaded_bytes) {
    if (auto l = loadable_.lock()) l->OnLoadProgressChanged(loaded_bytes);
}

}  // namespace Brumo::Services
