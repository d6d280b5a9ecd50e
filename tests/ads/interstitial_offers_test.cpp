/*
 * Checks when the offers made on a scene switch put up an interstitial, and how the scene loader
 * waits for it. The first group calls TryShow() directly with the scene being left and the one
 * being entered, and compares the reply with the full-screen flag and the error log. The ordinary
 * offer goes through the main manager, the premium one through the promo manager for users who
 * removed adverts. The second group registers the offers and runs whole transitions, which must
 * stay dark while an advert is up and finish once it closes.
 */
#include "ads/interstitial_offers.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "ads_fixture.h"
#include "core/ads_interop.h"
#include "core/brumo_debug.h"
#include "core/used_assemblies.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "scenes/game_scenes.h"
#include "scenes/scene_loader_base.h"
#include "sim/ads_sdk.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::AdsManager;
using Brumo::ADS::AdTypeFlags;
using Brumo::ADS::Core::AdsInterop;
using Brumo::SceneManagement::OfferReply;
using Brumo::SceneManagement::SceneLoaderBase;
using Brumo::SceneManagement::SceneSet;
using engine::LogType;
using sim::ads::Ads;
using sim::ads::Simulator;

// The game's premium offer with an allow list, as a game that uses it would configure it.
class PremiumAfterLevels : public Brumo::ADS::PremiumInterAdBaseOffer {
public:
    // Matched against the scene being left, not the one being entered.
    SceneSet scenes{"Level_2", "MainMenu"};
    // Points at the member, so the set lives as long as the offer does.
    [[nodiscard]] const SceneSet* ScenesList() override { return &scenes; }
};

// An ordinary offer without a deny list.
class InterstitialEverywhere : public Brumo::ADS::Core::InterstitialAdsBaseOffer {
public:
    int shown = 0;
    // Null means that there is no deny list, so no scene is excluded; the offer is still neither
    // empty nor invalid.
    [[nodiscard]] const SceneSet* ScenesList() override { return nullptr; }
    void OnShow(const std::string&) override { ++shown; }
};

class InterstitialOffersTest : public ads_testing::AdsFixture {
protected:
    // A user who bought the removal of adverts, from the start.
    static void StartWithoutAdverts() {
        // Written to the prefs and not to a running manager, so the tests call it before
        // CreateReady().
        engine::Prefs::SetInt(AdsInterop::enabledAdTypesInPrefs, 0);
    }
};

TEST_F(InterstitialOffersTest, OrdinaryOfferShowsWhenLeavingAnyButTheDeniedScenes) {
    struct Row {
        const char* current;
        bool manager;
        bool interstitials;  // the manager has interstitials enabled
        OfferReply reply;
    };
    // The first two rows show an advert, the next three are stopped by the scene's name alone, and
    // the last two leave an allowed scene but have nothing to show.
    const Row rows[] = {
        {"Level_3", true, true, OfferReply::ShowWithAds},
        {"MainMenu", true, true, OfferReply::ShowWithAds},
        {"InitScene", true, true, OfferReply::Skipped},
        {"RateMeScene", true, true, OfferReply::Skipped},
        {"PurchaseMeNew", true, true, OfferReply::Skipped},
        {"Level_3", true, false, OfferReply::Skipped},  // none ready
        {"Level_3", false, true, OfferReply::Skipped},  // no manager: logged
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.current) + (row.manager ? "" : ", no manager") +
                     (row.interstitials ? "" : ", interstitials off"));
        // A fresh fixture for each row, so an advert left up by one row cannot make the next one
        // answer ShowWithAds.
        SetUp();
        if (row.manager) CreateReady();
        // Switched off once the manager exists, so the offer finds a manager but no interstitial
        // ready.
        if (row.manager && !row.interstitials)
            AdsManager::current()->SetEnableAd(sdk::ads::AdType::Interstitial, false);
        Brumo::SceneManagement::InterstitialAdsOffer offer;
        EXPECT_EQ(offer.TryShow(row.current, "Level_4"), row.reply);
        // The framework's flag and the SDK's own flag must both follow the reply, already before
        // the next frame.
        EXPECT_EQ(AdsInterop::isFullscreenAdVisible(), row.reply == OfferReply::ShowWithAds);
        EXPECT_EQ(Ads::IsFullscreenAdVisible(), row.reply == OfferReply::ShowWithAds);
        // Only a missing manager counts as an error; a denied scene or disabled interstitials are
        // skipped without this line.
        EXPECT_EQ(
            Logged(LogType::Error, "Show Interstitial failed: Ads Manager bridge not created"),
            !row.manager);
        TearDown();
    }
}

TEST_F(InterstitialOffersTest, OfferAnswersShowWithAdsWhileAnotherAdvertIsUpAndCallsOnShow) {
    CreateReady();
    // The rewarded video takes the screen first. The offer then replies as if it had shown an
    // advert itself, and OnShow() runs once.
    ASSERT_TRUE(AdsManager::ShowRewardedVideoAd());
    InterstitialEverywhere offer;
    EXPECT_EQ(offer.TryShow("Level_1", "Level_2"), OfferReply::ShowWithAds)
        << "the transition waits for the advert already on screen";
    EXPECT_EQ(offer.shown, 1);
    EXPECT_FALSE(offer.IsEmpty());
    EXPECT_TRUE(offer.IsValid());
    EXPECT_EQ(offer.OfferScene(), "");
    // Lower than the premium offer's -290, so the two have distinct priorities.
    EXPECT_EQ(offer.priority(), -300);
}

TEST_F(InterstitialOffersTest, PremiumOfferShowsThroughThePromoManagerForUsersWithoutAdverts) {
    // Before CreateReady(), so the setting is already stored when the managers are made.
    StartWithoutAdverts();
    CreateReady();
    ASSERT_TRUE(AdsManager::promo());
    int promo_shows = 0;
    AdsManager::promo()->interstitial.OnShown += [&promo_shows] { ++promo_shows; };

    Brumo::SceneManagement::InterstitialAdsOffer ordinary;
    // Level_2 is not a denied scene, so the skip comes from the disabled interstitials. The flag
    // below confirms that nothing went up before the premium offer gets its turn.
    EXPECT_EQ(ordinary.TryShow("Level_2", "Level_3"), OfferReply::Skipped)
        << "interstitials are disabled in the main manager";
    EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());

    PremiumAfterLevels premium;
    EXPECT_EQ(premium.priority(), -290);
    // MainMenu is on the allow list but is only the destination here. The skip shows that the
    // scene being left, InitScene, is the one looked up.
    EXPECT_EQ(premium.TryShow("InitScene", "MainMenu"), OfferReply::Skipped);
    EXPECT_EQ(premium.TryShow("Level_3", "Level_4"), OfferReply::Skipped) << "not on the list";
    EXPECT_EQ(premium.TryShow("Level_2", "Level_3"), OfferReply::ShowWithAds);
    // One frame runs before the promo manager's event and the full-screen flag are read.
    Frame();
    EXPECT_EQ(promo_shows, 1);
    EXPECT_TRUE(AdsInterop::isFullscreenAdVisible());
    // Longer than the 2.5 s after which the switch tests below still find their interstitial up,
    // so the advert has time to close.
    RunFor(3.5);
    EXPECT_FALSE(AdsInterop::isFullscreenAdVisible()) << "the promo manager's close clears it";
}

TEST_F(InterstitialOffersTest, PremiumOfferSkipsForUsersWithAdvertsAndWithoutPromoManager) {
    struct Row {
        const char* name;
        bool adverts;
        std::vector<std::string> managers;
        bool error;  // the bridge error is logged
    };
    // Both rows leave an allowed scene. The first is skipped because the user still gets adverts,
    // which is no error; the second user should get the promo advert, but there is no manager for
    // it, and that is logged.
    const Row rows[] = {
        {"adverts allowed", true, {"brumo.main", "brumo.promo"}, false},
        {"no second manager", false, {"brumo.main"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (!row.adverts) StartWithoutAdverts();
        // The list of managers is a preset, so it is filled in before CreateReady() makes them.
        Ads::preset().manager_ids = row.managers;
        CreateReady();
        PremiumAfterLevels premium;
        EXPECT_EQ(premium.TryShow("Level_2", "Level_3"), OfferReply::Skipped);
        EXPECT_EQ(
            Logged(LogType::Error, "Show Interstitial failed: Ads Manager bridge not created"),
            row.error);
        TearDown();
    }
}

TEST_F(InterstitialOffersTest, GameOffersAreMarkedAndOnlyTheOrdinaryOneIsRegistered) {
    Brumo::SceneManagement::RegisterInterstitialOffers();
    // Built directly, without the registry, to read its state: an allow list without scenes can
    // match nothing, so the offer reports itself empty.
    Brumo::SceneManagement::PremiumInterAdOffer premium;
    EXPECT_TRUE(premium.IsEmpty()) << "its allow list is empty";

    std::vector<std::string> marked;
    for (const auto& entry :
         Brumo::SceneManagement::SceneOfferRegistry::Marked(Brumo::UsedAssemblies::custom)) {
        // A marked entry has to carry a function that can make the offer, not just a name.
        ASSERT_TRUE(entry.create) << entry.full_name;
        marked.push_back(entry.full_name);
    }
    auto has = [&marked](const char* name) {
        return std::find(marked.begin(), marked.end(), name) != marked.end();
    };
    // Either spelling of the full name is accepted, with dots or with double colons.
    EXPECT_TRUE(has("Brumo.SceneManagement.InterstitialAdsOffer") ||
                has("Brumo::SceneManagement::InterstitialAdsOffer"));
    EXPECT_TRUE(has("Brumo.SceneManagement.PremiumInterAdOffer") ||
                has("Brumo::SceneManagement::PremiumInterAdOffer"));

    SceneLoaderBase::InitializeSceneOffers();
    EXPECT_TRUE(SceneLoaderBase::FindOffer<Brumo::SceneManagement::InterstitialAdsOffer>());
    // Marked in the registry above, yet absent after initialisation: being marked is not enough
    // for an offer to be taken up.
    EXPECT_FALSE(SceneLoaderBase::FindOffer<Brumo::SceneManagement::PremiumInterAdOffer>());
}

// ---- With the scene loader --------------------------------------------------------------------

class InterstitialSwitchTest : public InterstitialOffersTest {
protected:
    // Registers the offers before any test switches scenes, so the loader can find them when a
    // transition asks for offers.
    void SetUp() override {
        InterstitialOffersTest::SetUp();
        // The tests below look for the loader's own log lines about its offers.
        Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::SceneLoader, true);
        engine::SceneManager::SetBuildList({{"InitScene", {}, 1},
                                            {"MainMenu", {}, 1},
                                            {"RateMeScene", {}, 1},
                                            {"Level_1", {}, 1}});
        Brumo::SceneManagement::RegisterInterstitialOffers();
    }
    static void Open(const std::string& scene) {
        (void)engine::SceneManager::LoadSceneAsync(scene);
        for (int i = 0; i < 20 && SceneLoaderBase::GetCurrentSceneName() != scene; ++i) Frame();
        ASSERT_EQ(SceneLoaderBase::GetCurrentSceneName(), scene);
    }
    // Runs frames until the switch ends or `limit` seconds have passed on the unscaled clock. If
    // no switch is in progress it returns at once, and the ASSERT tells the two ways out of the
    // loop apart.
    static void RunUntilSwitched(double limit) {
        const double end = engine::Time::unscaledTimeAsDouble() + limit;
        while (SceneLoaderBase::IsLoadingLevel() && engine::Time::unscaledTimeAsDouble() < end)
            Frame();
        ASSERT_FALSE(SceneLoaderBase::IsLoadingLevel()) << "the switch never finished";
    }
};

TEST_F(InterstitialSwitchTest, SwitchWaitsWhileTheInterstitialIsUpAndGoesOnWhenItCloses) {
    Open("MainMenu");
    CreateReady();
    ASSERT_TRUE(SceneLoaderBase::SwitchToScene("Level_1", 0.0f));
    // The offer is asked during the transition and not inside SwitchToScene(), so a few frames are
    // allowed for the advert to come up.
    for (int i = 0; i < 10 && !AdsInterop::isFullscreenAdVisible(); ++i) Frame();
    ASSERT_TRUE(AdsInterop::isFullscreenAdVisible()) << "the offer showed an interstitial";
    // Long enough for a plain switch to finish, as the next test allows only 2 s for one; the menu
    // still being current is therefore due to the advert.
    RunFor(2.5);
    EXPECT_EQ(SceneLoaderBase::GetCurrentSceneName(), "MainMenu") << "held while the advert is up";
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel());
    RunUntilSwitched(5);
    EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());
    EXPECT_EQ(SceneLoaderBase::GetCurrentSceneName(), "Level_1");
    EXPECT_TRUE(Logged(LogType::Info, "Scene Offer Shown with Ads: InterstitialAdsOffer"));
}

TEST_F(InterstitialSwitchTest, LeavingTheRatingSceneSwitchesWithoutAnAdvert) {
    Open("RateMeScene");
    // An interstitial could be shown, so its absence comes from the denied scene and not from a
    // missing manager.
    CreateReady();
    int shown = 0;
    AdsManager::OnInterstitialShown += [&shown] { ++shown; };
    ASSERT_TRUE(SceneLoaderBase::SwitchToScene("Level_1", 0.0f));
    // Shorter than the 2.5 s for which the other tests see an advert hold the transition, so a
    // wrongly shown one would also break this limit.
    RunUntilSwitched(2);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(Logged(LogType::Info, "All Offers are checked and skipped"));
    EXPECT_EQ(SceneLoaderBase::GetCurrentSceneName(), "Level_1");
}

TEST_F(InterstitialSwitchTest, GameLoaderShowsAnInterstitialBehindASimulatedTransition) {
    Open("Level_1");
    Brumo::RegisterAdsInitialisers();
    CreateReady();
    int obscured = 0;
    // The callback counts how often the loader reports the screen as covered.
    ASSERT_TRUE(Brumo::SceneLoader::SimulateTransition([&obscured] { ++obscured; }, true, 0.0f));
    for (int i = 0; i < 10 && !AdsInterop::isFullscreenAdVisible(); ++i) Frame();
    ASSERT_TRUE(AdsInterop::isFullscreenAdVisible());
    RunFor(2.5);
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel()) << "the fade stays dark while the advert is up";
    RunUntilSwitched(5);
    // Once only, although the advert kept the screen dark for longer than the fade needed. The
    // scene is also the same as before, since a simulated transition runs the fade and the offers
    // without changing it.
    EXPECT_EQ(obscured, 1);
    EXPECT_EQ(SceneLoaderBase::GetCurrentSceneName(), "Level_1");
}

}  // namespace
