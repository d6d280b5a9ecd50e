// Wrong on purpose: the framework names a simulation instead of the SDK interface.
#include "engine/ui/canvas.h"
#include "sim/store.h"
