#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/async_operation.h"
#include "engine/core/routine.h"
#include "scenes/loadable.h"
#include "scenes/scene_offer.h"

namespace Brumo::SceneManagement {

// The base for loadables with a loading routine of their own (GetInstruction). It can be put on
// the loader's waiting list now (LoadForNextScene), loaded in the background at once (LoadAsync),
// or act as a scene offer that lists itself only when the player heads for a scene that depends
// on it (SetNecessaryFor). Misuse is logged in the SceneLoader category. Main thread only.
//
// Create it with std::make_shared: it hands itself to the loader's lists. An object not held by
// std::shared_ptr logs an error from those calls and changes nothing.
class LoadableObject : public ILoadable,
                       public ISceneOffer,
                       public std::enable_shared_from_this<LoadableObject> {
public:
    class LoadableEnumerator;
    class WaitUntilDone;

    static constexpr std::uint8_t modeNotLoad = 0;
    static constexpr std::uint8_t modeLoadAsync = 1;
    static constexpr std::uint8_t modeLoadForNextScene = 2;

    explicit LoadableObject(std::string identifier);
    ~LoadableObject() override = default;
    LoadableObject(const LoadableObject&) = delete;
    LoadableObject& operator=(const LoadableObject&) = delete;

    std::uint8_t loadMode = modeNotLoad;
    // The loading routine has started.
    bool loadPrepared = false;
    // Set: the object takes part as an offer for these scenes (empty: every scene).
    std::optional<SceneSet> dependent_scenes;
    // Total bytes of a download, 0 while unknown; set by subclasses that download.
    std::int64_t content_length = 0;

    // ---- ILoadable ----
    [[nodiscard]] std::string identifier() const override { return identifier_; }
    [[nodiscard]] bool isDone() const override { return is_done_; }
    // Empty while content_length is 0.
    [[nodiscard]] std::string GetProgressBytesString() override;
    // For the loadables step: the default loader when nothing started yet, otherwise a wait
    // until this object is done.
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override;

    // ---- ISceneOffer (priority 40; never empty; always answers Skipped) ----
    [[nodiscard]] bool IsEmpty() override { return false; }
    [[nodiscard]] bool IsValid() override;
    [[nodiscard]] int priority() const override { return 40; }
    // Lists itself for the next scene when the scenes differ and the target depends on it.
    OfferReply TryShow(const std::string& current_scene, const std::string& target_scene) override;
    [[nodiscard]] const SceneSet* ScenesList() override;
    [[nodiscard]] std::string OfferScene() override { return {}; }

    [[nodiscard]] float progress() const override = 0;
    // The routine that does the actual loading; run once, to its end.
    [[nodiscard]] virtual engine::RoutinePtr GetInstruction() = 0;
    // Cancels: the object counts as done.
    void Dispose() override { is_done_ = true; }

    // Puts it on the loader's waiting list (logged error when already done).
    void LoadForNextScene();
    void Preload() { LoadForNextScene(); }
    void SetNecessaryAll() { LoadForNextScene(); }
    // Starts loading now on the persistent routine host; nothing when done or started.
    void LoadAsync();
    // In "InitScene" only lists it (the first transition loads it); elsewhere also starts it.
    void LoadOnZeroScene();
    // Loaded by transitions to these scenes only (empty: every scene); see the class comment.
    void SetNecessaryFor(SceneSet necessary_for_scenes);
    // No longer an offer nor listed; a listed object is disposed by the removal.
    void ClearNecessaryAll();
    // The identifier is an absolute, well-formed URI with the scheme https.
    [[nodiscard]] bool IsValidURL() const;

    // "1.5/3 Mb": both numbers in the unit of `total` (b, Kb, Mb, Gb), rounded to 2 decimals.
    [[nodiscard]] static std::string BytesToString(double current, double total);

protected:
    // Subclasses that finish outside their routine (callbacks) mark themselves here.
    void SetDone(bool done) { is_done_ = done; }

private:
    static engine::Routine DefaultLoader(std::shared_ptr<LoadableObject> self);
    // Null, with a logged error, when the object is not held by std::shared_ptr.
    std::shared_ptr<LoadableObject> Self(const char* operation);
    engine::RoutinePtr StartDefaultLoader(std::shared_ptr<LoadableObject> self);
    [[nodiscard]] bool IsOfferRegistered() const;

    std::string identifier_;
    bool is_done_ = false;
    bool started_ = false;  // a default loader was made (it may not have stepped yet)
};

// Wraps any stepped routine given with an identifier. Its progress only shows activity: a
// saw-tooth of game time × 0.3.
class LoadableObject::LoadableEnumerator final : public LoadableObject {
public:
    LoadableEnumerator(std::string identifier, engine::RoutinePtr routine);
    LoadableEnumerator(std::string identifier, engine::Routine routine);

    [[nodiscard]] float progress() const override;
    [[nodiscard]] engine::RoutinePtr GetInstruction() override { return routine_; }

private:
    engine::RoutinePtr routine_;
};

// A stepped routine that runs until the given loadable is done (at once for null).
class LoadableObject::WaitUntilDone final : public engine::IRoutine {
public:
    explicit WaitUntilDone(std::shared_ptr<ILoadable> loadable) : loadable_(std::move(loadable)) {}
    bool MoveNext() override { return loadable_ && !loadable_->isDone(); }
    engine::YieldInstruction& Current() override { return current_; }

private:
    std::shared_ptr<ILoadable> loadable_;
    engine::YieldInstruction current_;
};

// Wraps one engine asynchronous operation as a loadable; it is its own loading routine (running
// while the operation is not done and it is not disposed). Create it with std::make_shared.
class LoadableAsyncOperation final : public ILoadable,
                                     public engine::IRoutine,
                                     public std::enable_shared_from_this<LoadableAsyncOperation> {
public:
    using Callback = std::function<void(const engine::AsyncOperationPtr& operation)>;

    // A null operation makes it disposed at once, with an empty identifier.
    explicit LoadableAsyncOperation(engine::AsyncOperationPtr operation);

    engine::AsyncOperationPtr operation;
    bool disposed = false;
    bool started = false;  // kept for the record; nothing reads it
    // The operation's identity in decimal, or empty.
    std::string hashCode;

    [[nodiscard]] std::string identifier() const override { return hashCode; }
    [[nodiscard]] bool isDone() const override;
    [[nodiscard]] float progress() const override;
    [[nodiscard]] std::string GetProgressBytesString() override { return {}; }
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override;
    void Dispose() override { disposed = true; }

    // Called with the operation once it completes (at once when disposed, with the operation or
    // null). A null callback is a logged error ("onComplete"). A failing callback is logged.
    LoadableAsyncOperation& OnComplete(Callback onComplete);
    LoadableAsyncOperation& LoadForNextScene();

    bool MoveNext() override { return !disposed && operation && !operation->isDone(); }
    engine::YieldInstruction& Current() override { return current_; }
    void Reset() override { disposed = false; }

private:
    engine::YieldInstruction current_;
};

namespace LoadableExtensions {
// Wraps `operation` and attaches `callback` to its completion.
std::shared_ptr<LoadableAsyncOperation> OnComplete(engine::AsyncOperationPtr operation,
                                                   LoadableAsyncOperation::Callback callback);
}  // namespace LoadableExtensions

}  // namespace Brumo::SceneManagement
