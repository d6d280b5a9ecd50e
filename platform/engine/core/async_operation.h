#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// An operation that completes over several frames (scene loads, web requests). Routines can yield
// it and resume on the frame after it is done. Owned through std::shared_ptr; main thread only.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;

    [[nodiscard]] bool isDone() const { return done_; }
    [[nodiscard]] float progress() const { return progress_; }

    // Called once on completion (at once if already done).
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

protected:
    void SetProgress(float value) { progress_ = value; }
    // Marks the operation done with progress 1 and calls the completion callbacks.
    void Complete();

private:
    bool done_ = false;
    float progress_ = 0.0f;
    std::vector<std::function<void(AsyncOperation&)>> completed_;
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace engine
