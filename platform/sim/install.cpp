/*
 * Puts the five simulations in place one after another, so a program needs just one call.
 */
#include "sim/install.h"

#include "sim/ads_sdk.h"
#include "sim/movie.h"
#include "sim/services.h"
#include "sim/tween.h"
#include "sim/vibration.h"

namespace sim {

void InstallAll() {
    ads::Install();
    tween::Install();
    movie::Install();
    vibration::Install();
    services::Install();
}

}  // namespace sim
