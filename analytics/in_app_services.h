#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "analytics/service_views.h"
#include "engine/core/delegate.h"
#include "scenes/loadable.h"
#include "sdk/plugins.h"

namespace Brumo::Services {

// The store's in-app review prompt through the review plug-in, with the store page in the
// browser as fall-back. Main thread; the plug-in's answers reach it through the next frame.
class InAppReview {
public:
    InAppReview() = delete;
    static constexpr const char* nativePackage = "com.brumoplugins.review.";

    static void Launch(engine::Action callback);
    static void OpenBrowser();
};

// The review listener of one request: lives from the launch to its answer.
class InAppReviewAndroid final : public sdk::plugins::AppReviewListener {
public:
    explicit InAppReviewAndroid(engine::Action callback_) : callback(std::move(callback_)) {}
    // Plug-in thread: both only queue work for the main thread.
    void onComplete() override;
    void onFailed() override;

    engine::Action callback;
    ServicePanelPtr progressPanel;
};

class InAppUpdateLoadable;

// The start-up update check: the first scene waits until the store has said whether an update
// is needed.
class InAppUpdate {
public:
    InAppUpdate() = delete;
    static constexpr const char* package = "com.brumoplugins.appupdate.";

    class IPlatform {
    public:
        virtual ~IPlatform() = default;
        virtual void CheckForUpdates(const std::shared_ptr<InAppUpdateLoadable>& loadable) = 0;
    };

    // Start-up initialiser of the before-first-scene phase (not guarded).
    static void Init();
};

// The waiting-list entry of the update check. The plug-in's callbacks arrive on its own thread:
// the in-progress flag and the numbers are atomic, and the progress text is handed to the main
// thread through the next-frame queue.
class InAppUpdateLoadable final : public SceneManagement::ILoadable,
                                  public std::enable_shared_from_this<InAppUpdateLoadable> {
public:
    explicit InAppUpdateLoadable(std::shared_ptr<InAppUpdate::IPlatform> platform);

    [[nodiscard]] std::string identifier() const override { return "Update application version"; }
    [[nodiscard]] bool isDone() const override { return !isUpdateInProgress.load(); }
    [[nodiscard]] float progress() const override { return progress_.load(); }
    // Main thread.
    [[nodiscard]] std::string GetProgressBytesString() override { return progressString; }
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override;
    void Dispose() override;

    // Any thread.
    void OnBeginLoadUpdate(std::int64_t totalBytes);
    void OnLoadProgressChanged(std::int64_t loadedBytes);
    void OnSkipped();

    std::atomic<bool> isUpdateInProgress{true};
    std::atomic<std::int64_t> totalBytes{0};
    std::string progressString = "...";                // main thread
    std::shared_ptr<InAppUpdate::IPlatform> platform;  // main thread

private:
    friend engine::Routine UpdateRoutine(std::shared_ptr<InAppUpdateLoadable> self);
    std::atomic<float> progress_{0};
};

// The Android platform: the update plug-in's listener.
class InAppUpdateAndroid final : public InAppUpdate::IPlatform,
                                 public sdk::plugins::AppUpdateListener,
                                 public std::enable_shared_from_this<InAppUpdateAndroid> {
public:
    void CheckForUpdates(const std::shared_ptr<InAppUpdateLoadable>& loadable) override;
    void onSkippedAppUpdate() override;
    void onBeginLoadAppUpdate(std::int64_t total_bytes) override;
    void onLoadProgressAppUpdated(std::int64_t loaded_bytes) override;

private:
    std::weak_ptr<InAppUpdateLoadable> loadable_;
};

}  // namespace Brumo::Services
