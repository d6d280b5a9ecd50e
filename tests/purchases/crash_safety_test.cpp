#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/static_reset.h"
#include "purchases_fixture.h"

namespace {

using Brumo::IAP::BillingManager;
using Brumo::IAP::BillingManagerBase;
using Brumo::IAP::Products;
using engine::Prefs;

// Forwards to the simulated store; can kill the program when the purchase is confirmed.
class KillingStore final : public sdk::store::StoreImplementation {
public:
    explicit KillingStore(std::shared_ptr<sim::store::SimStore> inner) : inner_(std::move(inner)) {}
    sdk::store::AppStore activeStore() const override { return inner_->activeStore(); }
    void Initialize(std::weak_ptr<sdk::store::StoreListener> l,
                    std::vector<sdk::store::ProductDefinition> p) override {
        inner_->Initialize(std::move(l), std::move(p));
    }
    bool IsInitialized() const override { return inner_->IsInitialized(); }
    std::optional<sdk::store::Product> WithID(std::string_view id) const override {
        return inner_->WithID(id);
    }
    std::vector<sdk::store::Product> All() const override { return inner_->All(); }
    void InitiatePurchase(std::string_view id) override { inner_->InitiatePurchase(id); }
    void ConfirmPendingPurchase(std::string_view, std::string_view) override {
        ::kill(::getpid(), SIGKILL);
    }
    void RestoreTransactions(sdk::store::RestoreCallback done) override {
        inner_->RestoreTransactions(std::move(done));
    }
    std::map<std::string, std::string> ProductDetails() const override {
        return inner_->ProductDetails();
    }
    bool HasTransactionHistory() const override { return inner_->HasTransactionHistory(); }
    std::optional<sdk::store::PurchaseFailureDescription> LastPurchaseFailureDescription()
        const override {
        return inner_->LastPurchaseFailureDescription();
    }

private:
    std::shared_ptr<sim::store::SimStore> inner_;
};

enum class KillAt {
    StoreReported,  // the store has delivered the purchase; the manager has not run yet
    DuringGrant,    // the coins are added in memory, nothing saved
    BeforeConfirm,  // the grant is saved; the store has not heard of it
    AfterConfirm,   // everything done
};

class CrashSafetyTest : public purchases_testing::PurchasesFixture {
protected:
    void SetUp() override {
        PurchasesFixture::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("brumo-iap-crash-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        PurchasesFixture::TearDown();
        Prefs::OpenInMemory();
        std::filesystem::remove_all(dir_);
    }

    // A program start: stored preferences and store state, the game's grant, the provider.
    void Start(bool kill_in_grant, bool kill_at_confirm) {
        store_.reset();
        PurchasesFixture::SetUp();
        ASSERT_TRUE(Prefs::OpenFile((dir_ / "prefs.db").string()));
        InstallStore((dir_ / "store.json").string());
        if (kill_at_confirm) sdk::store::Store::Install(std::make_shared<KillingStore>(store_));
        BillingManagerBase::RegisterGrant("SKU_COINS", [kill_in_grant](const auto&) {
            Prefs::SetInt("GameScore", Prefs::GetInt("GameScore", 0) + 1400);
            if (kill_in_grant) ::kill(::getpid(), SIGKILL);
        });
        StartStore();
    }

    // Buys the coin pack in a child process that is killed at `moment`.
    void BuyAndDie(KillAt moment) {
        // Only this thread may exist when forking: the last start's store thread ends here.
        store_.reset();
        engine::StaticReset::ResetAll();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            Start(moment == KillAt::DuringGrant, moment == KillAt::BeforeConfirm);
            BillingManager::Purchase(Products::SKU_COINS);
            RunFor(1.0);  // the store delivers at the end of this frame
            if (moment == KillAt::StoreReported) ::kill(::getpid(), SIGKILL);
            Frame();  // the manager grants, saves and confirms
            ::kill(::getpid(), SIGKILL);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }

    std::filesystem::path dir_;
};

TEST_F(CrashSafetyTest, APurchaseKilledAtAnyMomentIsGrantedExactlyOnce) {
    for (const KillAt moment : {KillAt::StoreReported, KillAt::DuringGrant, KillAt::BeforeConfirm,
                                KillAt::AfterConfirm}) {
        SCOPED_TRACE(static_cast<int>(moment));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        BuyAndDie(moment);
        // Two more starts: the first finishes what was left, the second must change nothing.
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            Start(false, false);
            Frame();
            EXPECT_EQ(Prefs::GetInt("GameScore", 0), 1400);
            EXPECT_TRUE(BillingManagerBase::IsTransactionGranted("SIM.00000001"));
            EXPECT_TRUE(store_->PendingPurchases().empty());
            Prefs::Close();
        }
    }
}

}  // namespace
