/*
 * Drives the in-app review, the update check, the network wait and the address buttons against a
 * simulated store and application state. The fixture swaps the panel factories in Views() for ones
 * that record a FakePanel, so a test can see what was shown and answer a dialog by calling its
 * stored callbacks. Frame() advances the simulated world, in which delayed plug-in answers arrive,
 * while MoveNext() runs a wait routine by one step. Tests with several rows call TearDown and
 * SetUp themselves before each row, and set the simulated state after that and before the call
 * under test.
 */
#include "sim/services.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/connectivity.h"
#include "analytics/in_app_services.h"
#include "core/brumo_settings.h"
#include "core/const_settings.h"
#include "engine/core/game_object.h"
#include "engine/input/device.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace {

using namespace Brumo::Services;
using sim::services::Simulator;
using testing_support::Frame;
using testing_support::Frames;

// What the toolkit would show, recorded.
struct FakePanel final : ServicePanel {
    // kind is the tag of the factory that made the panel. The toggle text and both callbacks are
    // filled in for the wifi dialog alone; on the other two kinds the callbacks stay empty, and
    // calling one would throw std::bad_function_call.
    std::string kind, message, toggle;
    std::function<void(bool)> accept;
    std::function<void()> cancel;
    // Close() sets this flag and destroys nothing, so a test can still read the texts of a closed
    // panel.
    bool closed = false;
    void Close() override { closed = true; }
    [[nodiscard]] bool alive() const override { return !closed; }
};

// The hooks installed in SetUp capture this, so they are valid while the fixture object lives; the
// SetUp of the next test replaces them with its own.
class ServicesTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // Row loops run SetUp again on the same fixture object. Without this the panels of earlier
        // rows would stay, and the second review row would find two panels where it expects one.
        panels_.clear();
        Views().show_please_wait = [this] { return Make("please wait", ""); };
        Views().show_waiting = [this](const std::string& m) { return Make("waiting", m); };
        // accept receives the state of the toggle and cancel receives nothing; both are kept so
        // that a test can play the user.
        Views().show_wifi_dialog = [this](const std::string& m, const std::string& t, auto accept,
                                          auto cancel) {
            auto panel = Make("wifi", m);
            panel->toggle = t;
            panel->accept = std::move(accept);
            panel->cancel = std::move(cancel);
            return panel;
        };
    }
    // panels_ and the caller share the panel, so it outlives the moment when the service drops its
    // own pointer.
    std::shared_ptr<FakePanel> Make(std::string kind, std::string message) {
        auto panel = std::make_shared<FakePanel>();
        panel->kind = std::move(kind);
        panel->message = std::move(message);
        panels_.push_back(panel);
        return panel;
    }
    [[nodiscard]] int OpenPanels() const {
        int n = 0;
        for (const auto& p : panels_) n += p->closed ? 0 : 1;
        return n;
    }
    // Holds the panels in the order shown, closed ones included: size() tells how many were shown
    // since SetUp, OpenPanels() how many are still up.
    std::vector<std::shared_ptr<FakePanel>> panels_;
};

// ---- Review --------------------------------------------------------------------------------

TEST_F(ServicesTest, ReviewOutcomesCloseThePanelCallBackAndFallBackToTheStorePage) {
    struct Row {
        const char* name;
        bool installed;
        sim::services::ReviewOutcome outcome;
        bool browser;
        bool logged;
    };
    // A failed review and a missing plug-in both lead to the store page, but the exception is
    // expected in the log for the missing plug-in alone.
    const Row rows[] = {
        {"completed", true, sim::services::ReviewOutcome::Completed, false, false},
        {"failed", true, sim::services::ReviewOutcome::Failed, true, false},
        {"no plug-in", false, sim::services::ReviewOutcome::Completed, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // gtest has already run SetUp once and runs TearDown once more at the end, so this order
        // keeps the calls paired and gives the row a fresh world.
        TearDown();
        SetUp();
        auto& p = Simulator::simulation().plugins;
        p.review_installed = row.installed;
        p.review_outcome = row.outcome;
        p.review_delay = 0.5;
        int calls = 0;
        InAppReview::Launch([&] { ++calls; });
        ASSERT_EQ(panels_.size(), 1u);
        // The panel is already up when Launch returns, before a frame has passed.
        EXPECT_EQ(OpenPanels(), 1);
        // Ends at the first callback. The limit of 60 frames turns a callback that does not come
        // into a failed check instead of a hang.
        for (int i = 0; i < 60 && calls == 0; ++i) Frame();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(OpenPanels(), 0);
        const auto& urls = engine::Application::openedUrls();
        if (row.browser) {
            ASSERT_EQ(urls.size(), 1u);
            EXPECT_EQ(urls[0], Brumo::ConstSettings::GetApplicationMarketURL());
        } else {
            EXPECT_TRUE(urls.empty());
        }
        EXPECT_EQ(log_->Contains(engine::LogType::Exception, "Launch In-App review failed"),
                  row.logged);
        // Further frames after the answer would reveal a second callback.
        Frames(3);
        EXPECT_EQ(calls, 1);
    }
}

// ---- Update --------------------------------------------------------------------------------

TEST_F(ServicesTest, TheUpdateCheckEndsWhenTheStoreSkipsOrTheBridgeFails) {
    struct Row {
        const char* name;
        bool installed;
        bool logged;
    };
    for (const Row& row : {Row{"skipped", true, false}, Row{"no plug-in", false, true}}) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        auto& p = Simulator::simulation().plugins;
        p.update_installed = row.installed;
        p.update_delay = 0.5;
        auto loadable =
            std::make_shared<InAppUpdateLoadable>(std::make_shared<InAppUpdateAndroid>());
        EXPECT_EQ(loadable->identifier(), "Update application version");
        EXPECT_FALSE(loadable->isDone());
        auto routine = loadable->GetEnumerator();
        // Counts the MoveNext calls, the last one included: a routine that ends at its first step
        // leaves 1, and one that goes on for 30 steps leaves 31. The limit of 200 stops a routine
        // that does not end.
        int steps = 1;
        while (routine->MoveNext() && steps < 200) {
            Frame();
            ++steps;
        }
        EXPECT_TRUE(loadable->isDone());
        EXPECT_EQ(log_->Contains(engine::LogType::Exception, "Check app version"), row.logged);
        if (row.logged) {
            EXPECT_EQ(steps, 1) << "the scene goes on without waiting";
            EXPECT_EQ(loadable->platform, nullptr);
        } else {
            EXPECT_GT(steps, 25);
            // In this case the platform object may still be held when the routine ends, so one
            // more frame passes before the pointer is read.
            Frame();
            EXPECT_EQ(loadable->platform, nullptr);
        }
    }
}

TEST_F(ServicesTest, ADownloadReportsProgressAndKeepsTheSceneWaiting) {
    struct Row {
        std::int64_t total;
        float last_progress;
        bool has_text;
    };
    // A total of 0 bytes must give a progress of 0 rather than the result of a division by zero,
    // and the text must still move on from its "..." placeholder.
    for (const Row& row : {Row{4'000'000, 1.0f, true}, Row{0, 0.0f, true}}) {
        SCOPED_TRACE(row.total);
        TearDown();
        SetUp();
        auto& p = Simulator::simulation().plugins;
        p.update_outcome = sim::services::UpdateOutcome::Download;
        p.update_total_bytes = row.total;
        p.update_delay = 0.1;
        p.update_progress_steps = 2;
        auto loadable =
            std::make_shared<InAppUpdateLoadable>(std::make_shared<InAppUpdateAndroid>());
        EXPECT_EQ(loadable->GetProgressBytesString(), "...");
        auto routine = loadable->GetEnumerator();
        // The download is over within these frames, as the progress of 1 shows for the 4,000,000
        // byte row, yet each step asks for another: a finished download does not let the scene go
        // on by itself.
        for (int i = 0; i < 60; ++i) {
            EXPECT_TRUE(routine->MoveNext());
            Frame();
        }
        EXPECT_FALSE(loadable->isDone());
        EXPECT_FLOAT_EQ(loadable->progress(), row.last_progress);
        EXPECT_EQ(loadable->totalBytes.load(), row.total);
        EXPECT_NE(loadable->GetProgressBytesString(), "...");
        // Dispose ends the wait: isDone turns true at once, and the routine finishes at its next
        // step.
        loadable->Dispose();
        EXPECT_TRUE(loadable->isDone());
        EXPECT_FALSE(routine->MoveNext());
    }
}

// ---- Connectivity --------------------------------------------------------------------------

void SetReachability(engine::NetworkReachability r) {
    // Calling this between two MoveNext calls plays a network change in the middle of a wait.
    engine::Application::state().reachability = r;
}

TEST_F(ServicesTest, MobileDataEndsAtOnceUnlessWiFiOnlyWasChosen) {
    SetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    auto wait = NetworkReachabilityHandler::WaitAllowLoading();
    EXPECT_FALSE(wait->MoveNext());
    EXPECT_TRUE(panels_.empty());

    NetworkReachabilityHandler::set_isUseWiFiOnly(true);
    // The first routine has already ended, so the new setting needs a new routine to act on.
    wait = NetworkReachabilityHandler::WaitAllowLoading();
    EXPECT_TRUE(wait->MoveNext());
    EXPECT_TRUE(panels_.empty()) << "the dialog comes one step after the change";
    EXPECT_TRUE(wait->MoveNext());
    ASSERT_EQ(panels_.size(), 1u);
    EXPECT_EQ(panels_[0]->kind, "wifi");
    EXPECT_EQ(panels_[0]->message, "Recommended to use WiFi only");
    EXPECT_EQ(panels_[0]->toggle, "Using WiFi only");
}

TEST_F(ServicesTest, TheWiFiDialogAnswersDecideWhetherTheRoutineGoesOn) {
    struct Row {
        const char* name;
        int answer;  // 0 accept with the toggle on, 1 accept with it off, 2 cancel
        bool ends;
    };
    for (const Row& row :
         {Row{"toggle left on", 0, false}, Row{"toggle off", 1, true}, Row{"cancel", 2, true}}) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        SetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
        NetworkReachabilityHandler::set_isUseWiFiOnly(true);
        auto wait = NetworkReachabilityHandler::WaitAllowLoading();
        // The first step notices the reachability and the second shows the dialog, so both are
        // needed before there is a panel to answer.
        wait->MoveNext();
        wait->MoveNext();
        ASSERT_EQ(panels_.size(), 1u);
        if (row.answer == 2)
            panels_[0]->cancel();
        else
            panels_[0]->accept(row.answer == 0);
        EXPECT_TRUE(panels_[0]->closed);
        // MoveNext returns true while the wait goes on, hence the negation: accept(true) keeps
        // waiting for WiFi, while accept(false) and cancel end the routine at its next step.
        EXPECT_EQ(wait->MoveNext(), !row.ends);
        if (!row.ends) {
            for (int i = 0; i < 5; ++i) EXPECT_TRUE(wait->MoveNext());
            EXPECT_EQ(panels_.size(), 1u) << "not shown again until the reachability changes";
        }
    }
}

TEST_F(ServicesTest, OfflineShowsTheWaitingDialogAndTheNetworkReturningEndsIt) {
    SetReachability(engine::NetworkReachability::NotReachable);
    auto wait = NetworkReachabilityHandler::WaitAllowLoading();
    EXPECT_TRUE(wait->MoveNext());
    EXPECT_TRUE(panels_.empty());
    EXPECT_TRUE(wait->MoveNext());
    ASSERT_EQ(panels_.size(), 1u);
    EXPECT_EQ(panels_[0]->kind, "waiting");
    EXPECT_EQ(panels_[0]->message, "Waiting for network connection");
    // Another step while still offline must keep the one dialog and not stack a second on it.
    EXPECT_TRUE(wait->MoveNext());
    EXPECT_EQ(panels_.size(), 1u);
    SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_FALSE(wait->MoveNext());
    EXPECT_TRUE(panels_[0]->closed);
}

TEST_F(ServicesTest, TheCallersPredicatesStopTheWaitOrHideTheDialog) {
    SetReachability(engine::NetworkReachability::NotReachable);
    // The predicates capture these by reference, so a change between two steps is seen at the next
    // one. They are declared before the routine and therefore outlive it.
    bool keep_waiting = true, display = false;
    // The first predicate ends the wait once it returns false; the second holds back the dialog
    // while it returns false, without ending the wait.
    auto wait = NetworkReachabilityHandler::WaitAllowLoading([&] { return keep_waiting; },
                                                             [&] { return display; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(wait->MoveNext());
    EXPECT_TRUE(panels_.empty());
    // The two-step delay has long passed, so the held-back dialog comes in the very next step.
    display = true;
    EXPECT_TRUE(wait->MoveNext());
    EXPECT_EQ(OpenPanels(), 1);
    keep_waiting = false;
    EXPECT_FALSE(wait->MoveNext());
    EXPECT_EQ(OpenPanels(), 0);
}

// ---- Buttons -------------------------------------------------------------------------------

TEST_F(ServicesTest, APolicyButtonWithoutAnAddressHidesItself) {
    // Just the terms address is emptied; the policy button keeps its own and serves as the
    // counterpart that must stay visible.
    Brumo::BrumoSettings::settings().android_terms_url.clear();
    auto& object = engine::GameObject::Create("Terms");
    auto& terms = object.AddComponent<OpenPolicyURL>();
    // Selects the terms address instead of the policy address, and is set before the frame after
    // which the button is expected to be hidden.
    terms.openTermsOfUse = true;
    auto& policy_object = engine::GameObject::Create("Policy");
    auto& policy = policy_object.AddComponent<OpenPolicyURL>();
    Frame();
    EXPECT_FALSE(object.activeSelf());
    EXPECT_TRUE(policy_object.activeSelf());
    policy.OnPointerClick();
    ASSERT_EQ(engine::Application::openedUrls().size(), 1u);
    EXPECT_EQ(engine::Application::openedUrls()[0],
              Brumo::BrumoSettings::settings().android_policy_url);
}

// The buttons are pointer-click targets: a click the event system delivers opens the address.
TEST_F(ServicesTest, ButtonsOpenTheirAddressOnAPointerClick) {
    auto& page = engine::GameObject::Create("Page").AddComponent<OpenURL>();
    page.URL = "https://example.org/help";
    auto& policy = engine::GameObject::Create("Policy").AddComponent<OpenPolicyURL>();
    Frame();
    const engine::PointerEventData click{};
    // The cast picks the overload that takes event data, as the event system would call it; the
    // test above uses the one without arguments.
    static_cast<engine::IPointerClickHandler&>(page).OnPointerClick(click);
    static_cast<engine::IPointerClickHandler&>(policy).OnPointerClick(click);
    ASSERT_EQ(engine::Application::openedUrls().size(), 2u);
    EXPECT_EQ(engine::Application::openedUrls()[0], "https://example.org/help");
    EXPECT_EQ(engine::Application::openedUrls()[1],
              Brumo::BrumoSettings::settings().android_policy_url);
}

}  // namespace
