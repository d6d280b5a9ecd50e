/*
 * Exercises the offers that the scene loader asks during a switch, any of which may send the
 * player to another scene first. Scripted offers write their names to a shared list when asked, so
 * a test can read back the order and where the check stopped. The rating offer goes through whole
 * switches: the loader redirects to its scene, keeps the wanted target as suspended, and
 * OnComplete resumes that load. The rest covers the screen's sleep setting, offers refused on
 * registration, and marked classes, which become offers when the list is first needed.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/input/device.h"
#include "scene_flow_fixture.h"
#include "scenes/scene_loader_base.h"
#include "scenes/scene_offer.h"
#include "scenes/scene_offers.h"

namespace {

using Brumo::SceneManagement::ISceneOffer;
using Brumo::SceneManagement::OfferReply;
using Brumo::SceneManagement::SceneLoaderBase;
using Brumo::SceneManagement::SceneOfferBase;
using Brumo::SceneManagement::SceneOfferRegistry;
using Brumo::SceneManagement::SceneSet;
using Brumo::SceneManagement::SleeplessSceneBaseOffer;
using engine::LogType;

// An offer that notes when it is asked and answers what it is told.
class ScriptedOffer : public ISceneOffer {
public:
    // Keeps a plain pointer to the list, so the list must outlive every call to TryShow.
    ScriptedOffer(std::string name, int prio, std::vector<std::string>* asked)
        : name_(std::move(name)), priority_(prio), asked_(asked) {}
    OfferReply reply = OfferReply::Skipped;
    bool valid = true;
    bool throws = false;
    bool IsEmpty() override { return false; }
    bool IsValid() override { return valid; }
    int priority() const override { return priority_; }
    // The name is noted before the throw, so a failing offer still shows up among those asked.
    OfferReply TryShow(const std::string&, const std::string&) override {
        asked_->push_back(name_);
        if (throws) throw std::runtime_error("offer failed");
        return reply;
    }
    const SceneSet* ScenesList() override { return nullptr; }
    std::string OfferScene() override { return {}; }

private:
    std::string name_;
    int priority_;
    std::vector<std::string>* asked_;
};

// A rating scene shown when leaving "MainMenu".
class RateMeOffer final : public SceneOfferBase {
public:
    // Here the list names the scenes being left, while the sleepless offer further down lists the
    // scenes in which it applies.
    SceneSet scenes{"MainMenu"};
    int priority() const override { return 10; }
    std::string OfferScene() override { return "RateMe"; }
    const SceneSet* ScenesList() override { return &scenes; }
};

class OffersTest : public scene_test::SceneFlowTest {
protected:
    std::vector<std::string> asked_;
    // Registers the offer and also returns it, so a test can change its reply or validity after
    // the loader has it.
    std::shared_ptr<ScriptedOffer> Offer(const std::string& name, int priority) {
        auto offer = std::make_shared<ScriptedOffer>(name, priority, &asked_);
        SceneLoaderBase::AddOffer(offer);
        return offer;
    }
    // Checks only that the transition ends, not where, because an offer may redirect it; callers
    // compare Current() themselves. It returns void because the ASSERT macros need that.
    void SwitchAndFinish(const std::string& target) {
        ASSERT_NE(SceneLoaderBase::SwitchToScene(target, 0.1f), nullptr);
        ASSERT_TRUE(Finish());
    }
};

TEST_F(OffersTest, HighestPriorityIsAskedFirstAndTheFirstShowingEndsTheCheck) {
    struct Case {
        OfferReply sleepless, premium;
        std::vector<std::string> asked;
        OfferReply result;
    };
    // In the second row 80 skips and -290 shows, so -300 is never asked; in the third the first
    // one asked already ends the check.
    const Case cases[] = {
        {OfferReply::Skipped, OfferReply::Skipped, {"80", "-290", "-300"}, OfferReply::Skipped},
        {OfferReply::Skipped, OfferReply::ShowWithAds, {"80", "-290"}, OfferReply::ShowWithAds},
        {OfferReply::ShowWithAds, OfferReply::Skipped, {"80"}, OfferReply::ShowWithAds},
    };
    // Registered out of order on purpose: the order of asking has to come from the priorities.
    auto low = Offer("-300", -300);
    auto high = Offer("80", 80);
    auto mid = Offer("-290", -290);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.size());
        asked_.clear();
        high->reply = c.sleepless;
        mid->reply = c.premium;
        EXPECT_EQ(SceneLoaderBase::CheckAllOffers("MainMenu", "Level_1"), c.result);
        EXPECT_EQ(asked_, c.asked);
    }
    const auto& list = *SceneLoaderBase::offers_list();
    ASSERT_EQ(list.size(), 3u);
    // The list is ascending and the highest priority is asked first, so the check walks it from
    // the back.
    EXPECT_EQ(list.front()->priority(), -300) << "kept in ascending order";
}

TEST_F(OffersTest, InvalidOfferIsDroppedAndAFailingOneIsSkipped) {
    auto broken = Offer("broken", 50);
    broken->throws = true;
    // With 60 this would be the first one asked. Its absence from the names below shows that
    // validity is checked before TryShow.
    auto stale = Offer("stale", 60);
    stale->valid = false;
    Offer("last", 0);
    EXPECT_EQ(SceneLoaderBase::CheckAllOffers("MainMenu", "Level_1"), OfferReply::Skipped);
    EXPECT_EQ(asked_, (std::vector<std::string>{"broken", "last"}));
    EXPECT_TRUE(Logged(LogType::Exception, "offer"));
    EXPECT_TRUE(Logged(LogType::Info, "Check Scene Offers removed invalid: ScriptedOffer"));
    // Only the invalid one is gone; an offer that throws keeps its place and is asked again next
    // time.
    EXPECT_EQ(SceneLoaderBase::offers_list()->size(), 2u);
    asked_.clear();
    stale->valid = true;
    SceneLoaderBase::CheckAllOffers("MainMenu", "Level_1");
    EXPECT_EQ(asked_, (std::vector<std::string>{"broken", "last"})) << "never asked again";
}

TEST_F(OffersTest, NoOffersStillRecordsThePreviousScene) {
    // The scene being left is recorded even though the check has nothing to ask.
    EXPECT_EQ(SceneLoaderBase::CheckAllOffers("Level_1", "MainMenu"), OfferReply::Skipped);
    EXPECT_EQ(SceneLoaderBase::GetPreviousSceneName(), "Level_1");
    EXPECT_TRUE(Logged(LogType::Info, "Check Scene Offers skipped, offers not found"));
}

TEST_F(OffersTest, RedirectToTheOfferSceneAndReturnThroughTheSuspendedScene) {
    auto rate = std::make_shared<RateMeOffer>();
    SceneLoaderBase::AddOffer(rate);
    SwitchAndFinish("MainMenu");
    EXPECT_EQ(Current(), "MainMenu") << "leaving InitScene is not in the offer's list";

    SwitchAndFinish("Level_1");
    EXPECT_EQ(Current(), "RateMe") << "the switch was redirected";
    EXPECT_EQ(SceneLoaderBase::GetSuspendedSceneName(), "Level_1");
    EXPECT_EQ(SceneLoaderBase::GetPreviousSceneName(), "MainMenu");

    engine::World::Get().Step(1.0);  // game time moves on in the offer scene
    // Read before OnComplete, since the clock runs on while the suspended load finishes. The
    // interval counts from completion and not from the moment the offer was shown.
    const float completed_at = engine::Time::time();
    rate->OnComplete();
    EXPECT_TRUE(Logged(LogType::Info, "Complete Offer and continue load: Level_1"));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "Level_1");
    EXPECT_FLOAT_EQ(rate->last_show_time, completed_at);
    EXPECT_EQ(SceneLoaderBase::GetPreviousSceneName(), "MainMenu")
        << "the offer scene is never the previous scene";
    EXPECT_EQ(SceneLoaderBase::GetSuspendedSceneName(), "");
}

TEST_F(OffersTest, SceneOfferWaitsItsIntervalOf65Seconds) {
    auto rate = std::make_shared<RateMeOffer>();
    SceneLoaderBase::AddOffer(rate);
    SwitchAndFinish("MainMenu");
    RunUntil([] { return engine::Time::time() >= 10.0f; }, 1000);
    rate->last_show_time = 10.0f;  // completed at 10 s of game time
    struct Case {
        float at;
        bool shown;
    };
    // The offer becomes due at 10 + 65 = 75 s. At 40 and 74.5 only 30 and 64.5 s have passed, at
    // 75.5 it is 65.5. The steps of 0.25 overshoot by less than their own size, so the second case
    // stays below 75.
    for (const Case c : {Case{40.0f, false}, Case{74.5f, false}, Case{75.5f, true}}) {
        SCOPED_TRACE(c.at);
        while (engine::Time::time() < c.at) engine::World::Get().Step(0.25);
        SwitchAndFinish("Level_1");
        EXPECT_EQ(Current(), c.shown ? "RateMe" : "Level_1");
        if (c.shown) break;
        // The offer applies only when leaving MainMenu, so each new try has to start from there.
        SwitchAndFinish("MainMenu");
    }
}

TEST_F(OffersTest, OfflineOrSwitchingStraightToTheOfferSceneSkipsIt) {
    auto rate = std::make_shared<RateMeOffer>();
    SceneLoaderBase::AddOffer(rate);
    SwitchAndFinish("MainMenu");
    // The target is the offer's own scene. The loader logs an error, yet the switch still runs to
    // its end.
    SwitchAndFinish("RateMe");
    EXPECT_TRUE(Logged(LogType::Error,
                       "You can't call transition to RateMe! You must configure "
                       "offer handler in CustomSettings scripts."));
    SwitchAndFinish("MainMenu");
    // Leaving MainMenu for Level_1 would otherwise be redirected to RateMe, as in the test above.
    engine::Application::state().reachability = engine::NetworkReachability::NotReachable;
    SwitchAndFinish("Level_1");
    EXPECT_EQ(Current(), "Level_1");
}

TEST_F(OffersTest, EmptyOffersAreNeverRegistered) {
    struct NoScene final : SceneOfferBase {
        SceneSet scenes{"MainMenu"};
        std::string scene;
        int priority() const override { return 0; }
        std::string OfferScene() override { return scene; }
        const SceneSet* ScenesList() override { return &scenes; }
    };
    for (const std::string scene : {"", "None", "NotInBuild"}) {
        SCOPED_TRACE(scene);
        auto offer = std::make_shared<NoScene>();
        // Set before AddOffer, because emptiness is judged on registration. The priority and scene
        // list are in order, so only the offer scene can cause the refusal.
        offer->scene = scene;
        SceneLoaderBase::AddOffer(offer);
        EXPECT_EQ(SceneLoaderBase::FindOffer<NoScene>(), nullptr);
    }
}

class Sleepless final : public SleeplessSceneBaseOffer {
public:
    SceneSet scenes{"Level_1"};
    const SceneSet* ScenesList() override { return &scenes; }
};

TEST_F(OffersTest, SleeplessOfferKeepsTheScreenOnInItsScenes) {
    SceneLoaderBase::AddOffer(std::make_shared<Sleepless>());
    SwitchAndFinish("Level_1");
    EXPECT_EQ(engine::Screen::sleepTimeout(), -1);
    SwitchAndFinish("MainMenu");
    EXPECT_EQ(engine::Screen::sleepTimeout(), 60);
    auto sleepless = SceneLoaderBase::FindOffer<Sleepless>();
    ASSERT_NE(sleepless, nullptr);
    // The offer survived two switches and is still registered. With no scenes left the next check
    // drops it, even though the target is its former scene.
    sleepless->scenes.clear();
    SwitchAndFinish("Level_1");
    EXPECT_EQ(SceneLoaderBase::FindOffer<Sleepless>(), nullptr) << "an empty list leaves";
}

// ---- marked classes ----

class MarkedOffer final : public ScriptedOffer {
public:
    // The list is a static member, so it already exists when its address goes to the base
    // constructor; an ordinary member would be constructed only after the base.
    MarkedOffer() : ScriptedOffer("marked", 5, &sink) {}
    static inline std::vector<std::string> sink;
};
// Mark accepts any class; whether it is an offer is decided only when the loader tries to create
// it.
struct NotAnOffer {};

struct ThrowingOffer final : ScriptedOffer {
    // The null list is never used, because the constructor throws before anyone can call TryShow.
    ThrowingOffer() : ScriptedOffer("", 0, nullptr) { throw std::runtime_error("no offer"); }
};

// Marks for the game's module only while a test runs, so other tests of this program see none.
// (BRUMO_INITIALIZE_SCENE_OFFER is the same Mark<T>() call, made at static initialisation.)
struct Marks {
    Marks() {
        SceneOfferRegistry::Mark<MarkedOffer>();
        SceneOfferRegistry::Mark<NotAnOffer>();
        SceneOfferRegistry::Mark<ThrowingOffer>();
        SceneOfferRegistry::Mark<MarkedOffer>();  // twice: kept once
    }
    // Also runs when an ASSERT leaves the test early, so the marks do not outlast it.
    ~Marks() {
        for (const auto& e : SceneOfferRegistry::Marked(Brumo::UsedAssemblies::custom)) {
            SceneOfferRegistry::Unmark(Brumo::UsedAssemblies::custom, e.full_name);
        }
    }
};

TEST_F(OffersTest, MarkedClassesAreCreatedOnFirstUse) {
    // Needs a name: an unnamed temporary would remove the marks again at the end of this line.
    const Marks marks;
    ASSERT_EQ(SceneOfferRegistry::Marked(Brumo::UsedAssemblies::custom).size(), 3u);
    EXPECT_EQ(SceneLoaderBase::offers_list(), nullptr) << "null until first needed";
    auto found = SceneLoaderBase::FindOffer<MarkedOffer>();
    ASSERT_NE(found, nullptr);
    // Of the three marked classes one is not an offer and one throws on creation. Both are logged
    // and passed over, which leaves one.
    EXPECT_EQ(SceneLoaderBase::offers_list()->size(), 1u);
    EXPECT_TRUE(Logged(LogType::Error, "NotAnOffer are not ISceneOffer"));
    EXPECT_TRUE(Logged(LogType::Exception, "create offer"));
    EXPECT_TRUE(Logged(LogType::Info, "Initialize Scene Offers count: 1"));
    // The list exists by now, so the search that follows does not create the marked class a second
    // time.
    SceneLoaderBase::RemoveOffers<MarkedOffer>();
    EXPECT_EQ(SceneLoaderBase::FindOffer<MarkedOffer>(), nullptr);
}

}  // namespace
