// Wrong on purpose: the framework names a simulation instead of the SDK interface.
#include "sim/store.h"
#include "engine/ui/canvas.h"
