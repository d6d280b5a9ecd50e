/*
 * Ties the coin pack to the stored balance: the registered grant runs inside the billing manager,
 * asks for the price total and writes the raised "GameScore".
 */
#include "brawler/coin_pack.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/core/log.h"
#include "engine/io/prefs.h"
#include "purchases/billing_manager.h"
#include "purchases/products.h"

namespace Brawler {

void RegisterCoinPackGrant(std::function<int()> total_price) {
    if (!total_price) {
        engine::Log::Error(
            "RegisterCoinPackGrant: no price provider; the coin pack grants nothing");
        return;
    }
    Brumo::IAP::BillingManagerBase::RegisterGrant(
        Brumo::IAP::ProductName(Brumo::IAP::Products::SKU_COINS),
        [total_price = std::move(total_price)](const Brumo::IAP::ProductProperties&) {
            // Asked at each grant, not at registration, so it pays the prices of that moment.
            const int coins = total_price();
            engine::Prefs::SetInt("GameScore",
                                  AddCoins(engine::Prefs::GetInt("GameScore", 0), coins));
        });
}

int AddCoins(int balance, std::int64_t coins) {
    // Summed in 64 bits: 2147483647 + 10 does not wrap and is cut back to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(balance) + std::max<std::int64_t>(coins, 0);
    return static_cast<int>(std::min<std::int64_t>(sum, std::numeric_limits<int>::max()));
}

}  // namespace Brawler
