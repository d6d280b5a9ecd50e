#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace engine {

// The engine's own hand-off from worker threads (web transfers, simulated SDK callbacks) to the
// main thread. Post() may be called from any thread; the frame loop drains the queue once at the
// start of each frame, so a posted call runs on the next frame, never inside the poster's stack.
namespace MainThread {
void Post(std::function<void()> call);
// Posts a call as if another thread had: a replay uses it for what a recorded transfer or SDK
// thread delivered, so that it runs on the frame the recording saw it run.
void PostAsOtherThread(std::function<void()> call, std::uint8_t origin);
// Names the calling thread's posts for a recorded run (a small number of the thread's owner:
// the simulated SDKs and the web transfers each name theirs), so that a replay tells calls of
// two threads racing into one drain apart. Unnamed threads post with origin 0.
void SetThreadOrigin(std::uint8_t origin);
inline constexpr std::uint8_t kOriginWeb = 1;  // web transfers
inline constexpr std::uint8_t kOriginAdsSdk = 2;
inline constexpr std::uint8_t kOriginStoreSdk = 3;
inline constexpr std::uint8_t kOriginServicesSdk = 4;
// Runs what was posted before this call; what those calls post runs at the next drain.
void Drain();
[[nodiscard]] bool IsMainThread();
// Makes the calling thread the main thread (the program and each test fixture call it).
void BindToCurrentThread();
// Drops queued calls (reset between tests).
void Clear();
}  // namespace MainThread

}  // namespace engine
