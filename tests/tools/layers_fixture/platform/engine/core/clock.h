#pragma once
// Wrong on purpose: the engine core may not see the UI layer above it.
#include "engine/ui/canvas.h"
