#pragma once

#include <functional>

namespace engine {

// One registry of reset hooks for static state, so a test fixture can start every case from a
// clean world. Modules register a hook once (typically from a function-local static); ResetAll()
// runs the hooks in reverse order of registration, so higher layers reset before lower ones.
namespace StaticReset {
// Returns true so it can initialise a static: `static const bool kReg =
// StaticReset::Register(...)`.
bool Register(std::function<void()> hook);
void ResetAll();
}  // namespace StaticReset

}  // namespace engine
