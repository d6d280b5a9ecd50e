#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace Brumo::SceneManagement {

// A resource or task that the next scene waits for (downloaded texts, an update check, an engine
// operation, any stepped routine). The scene loader keeps the waiting ones in order and runs
// them while the screen is dark. It is enumerable (GetEnumerator gives its loading routine) and
// disposable: disposing cancels it, so it then counts as done. Main thread only; held through
// std::shared_ptr (the loader's list shares it).
class ILoadable {
public:
    virtual ~ILoadable() = default;

    // Name used to find and remove it.
    [[nodiscard]] virtual std::string identifier() const = 0;
    [[nodiscard]] virtual bool isDone() const = 0;
    // 0..1.
    [[nodiscard]] virtual float progress() const = 0;
    // Loaded and total bytes as text ("1.5/3 Mb"), or empty when there is none.
    [[nodiscard]] virtual std::string GetProgressBytesString() = 0;
    // The loading routine; null when there is nothing to run (the loader then checks again on a
    // later frame until the loadable reports done).
    [[nodiscard]] virtual engine::RoutinePtr GetEnumerator() = 0;
    virtual void Dispose() = 0;
};

using LoadablePtr = std::shared_ptr<ILoadable>;

// Steps a loading routine and every routine it yields on an explicit stack: a yielded routine is
// pushed and advanced at once (nested routines run in the same frame), an ended one is popped and
// its parent resumes in the same step. A routine that fails is logged as an exception with the
// context "Loadable" and popped, so its parent (and the transition) goes on. Current() is the
// wait the top routine asked for. `after_advance` runs after every advance of any routine.
// Used by the loadables step and by background loads, so neither can be ended by a failing
// loadable. Main thread only.
class LoadableRoutineStack final : public engine::IRoutine {
public:
    explicit LoadableRoutineStack(engine::RoutinePtr root,
                                  std::function<void()> after_advance = {});

    // Runs to the next wait; false once the stack is empty.
    bool MoveNext() override;
    engine::YieldInstruction& Current() override { return current_; }

    // The outermost routine failed (not only a nested one).
    [[nodiscard]] bool rootFailed() const { return root_failed_; }
    [[nodiscard]] std::size_t depth() const { return stack_.size(); }
    // Drops every routine; MoveNext then answers false.
    void Abandon();

private:
    std::vector<engine::RoutinePtr> stack_;
    engine::YieldInstruction current_;
    std::function<void()> after_advance_;
    bool root_failed_ = false;
};

}  // namespace Brumo::SceneManagement
