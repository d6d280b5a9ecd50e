#pragma once

namespace sim {

// Makes every simulation (ads, tween, movie, vibration, services) the implementation of its SDK for
// this process: in use now and after every static reset. What a headless program or a test binary
// calls once before it runs the framework. Main thread.
void InstallAll();

}  // namespace sim
