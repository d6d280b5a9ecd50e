#pragma once

#include <cstdint>
#include <functional>

namespace Brawler {

// The coins of the coin pack (the product SKU_COINS) are granted by the billing manager, once per
// store transaction and before the store hears the purchase confirmed, whether or not the menu is
// open: the grant adds `total_price()` (the sum of all fighters' prices) to the stored
// "GameScore". It writes the preference store only; the billing manager saves that write
// together with the transaction's mark, so a crash can neither lose nor double it. An empty
// provider is logged and registers nothing. Main thread only; call at start-up.
void RegisterCoinPackGrant(std::function<int()> total_price);

// `balance` + `coins`, held within the range of an int (a negative `coins` adds nothing).
[[nodiscard]] int AddCoins(int balance, std::int64_t coins);

}  // namespace Brawler
