#pragma once

namespace Brumo {

// Registers the start-up initialisers of analytics, remote configuration, attribution and the
// update check, and hands the ads manager its revenue-level analytics and the last-page advert
// its store-page information. A game build calls it once per run, after the ads module's
// registration. Main thread.
void RegisterAnalyticsInitialisers();

}  // namespace Brumo
