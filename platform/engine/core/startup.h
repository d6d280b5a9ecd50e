#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class StartupPhase { BeforeFirstScene, AfterFirstScene };

// The start-up initialisers of a program: functions run once per start, in one of two phases.
// The program runs BeforeFirstScene before the first scene of its build loads and AfterFirstScene
// right after it has loaded. An initialiser that fails (throws) is reported with its error in the
// log and the next one runs. Registration is explicit (modules offer a Register... function that a
// build calls), since a static library drops objects nobody references. Main thread only.
namespace Startup {
struct Initialiser {
    StartupPhase phase;
    std::string name;
    std::function<void()> run;
};
// Registering the same name twice keeps the first registration.
void Register(StartupPhase phase, std::string name, std::function<void()> run);
void Run(StartupPhase phase);
[[nodiscard]] const std::vector<Initialiser>& All();
// True once Run(phase) has been called since the last reset.
[[nodiscard]] bool HasRun(StartupPhase phase);
}  // namespace Startup

}  // namespace engine
