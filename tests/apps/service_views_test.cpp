// The services' panels and ordered views, as the brawler build wires them to the UI module.

#include "analytics/service_views.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/service_views_wiring.h"
#include "content/warning_panel_template.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "testing/world_fixture.h"
#include "ui/warning_panel.h"

namespace service_views {

using Brumo::WarningPanel;
using Brumo::Services::Views;

// Drives the service view callbacks in Views() the way a service would and checks what the UI
// shows in response. SetUp first runs the fixture's own setup, then registers the warning panel
// and wires the views, so both are in place before a test body calls through Views(). The tests
// step the world with Frames between an action and its check, then read the result from
// WarningPanel::Current, the returned panel handle or the callbacks they passed in.
class ServiceViewsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        content::RegisterWarningPanel();
        content::WireServiceViews();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(1.0 / 60);
    }
};

TEST_F(ServiceViewsTest, WaitingPanelShowsTheMessageUntilTheServiceClosesIt) {
    ASSERT_TRUE(Views().show_waiting);
    auto panel = Views().show_waiting("Waiting for the network");
    Frames(2);
    ASSERT_TRUE(WarningPanel::IsShown());
    ASSERT_NE(WarningPanel::Current(), nullptr);
    ASSERT_TRUE(WarningPanel::Current()->warning_text);
    EXPECT_EQ(WarningPanel::Current()->warning_text->text, "Waiting for the network");
    EXPECT_TRUE(panel->alive());
    panel->Close();
    // At 1/60 s a frame this gives the panel two seconds to go away, so the test does not require
    // Close to take effect at once.
    Frames(120);
    EXPECT_FALSE(panel->alive());
    EXPECT_FALSE(WarningPanel::IsShown());
    panel->Close();  // closing again is harmless
}

TEST_F(ServiceViewsTest, WifiDialogHandsTheToggleToAcceptAndCancelReachesTheService) {
    struct Case {
        const char* name;
        bool turn_toggle_off;
        bool press_accept;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"accept with the toggle on", false, true, {"accept on"}},
        {"accept with the toggle off", true, true, {"accept off"}},
        {"cancel", false, false, {"cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callbacks hold a reference to this vector, so it is declared before the panel and is
        // new for each case.
        std::vector<std::string> heard;
        auto panel = Views().show_wifi_dialog(
            "Recommended to use WiFi only", "Using WiFi only",
            [&heard](bool on) { heard.push_back(on ? "accept on" : "accept off"); },
            [&heard] { heard.push_back("cancel"); });
        Frames(2);
        WarningPanel* shown = WarningPanel::Current();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->toggle && shown->accept_button && shown->cancel_button);
        EXPECT_TRUE(shown->toggle->isOn());  // the toggle starts on
        if (c.turn_toggle_off) shown->toggle->set_isOn(false);
        if (c.press_accept) {
            shown->accept_button->onClick.Invoke();
        } else {
            shown->cancel_button->onClick.Invoke();
        }
        // The whole list is compared, so a button that called both callbacks, or one of them
        // twice, would fail. Switching the toggle off must add no entry of its own.
        EXPECT_EQ(heard, c.expected);
        // The panel has to be gone before the next case: its callbacks refer to this pass's
        // vector, and Current() must then give the next panel.
        panel->Close();
        Frames(120);
        EXPECT_FALSE(panel->alive());
    }
}

TEST_F(ServiceViewsTest, OrderedServiceViewsShowTheHighestOrderAndGoWhenRemoved) {
    // Only the addresses of these two variables matter: they are the keys by which a view is added
    // and later removed.
    int low_key = 0, high_key = 0;
    // The last visibility each view was told; -1 while it was told nothing.
    int low = -1, high = -1;
    Views().add_view(&low_key, 1, [&low](bool v) { low = v ? 1 : 0; });
    Views().add_view(&high_key, 5, [&high](bool v) { high = v ? 1 : 0; });
    Frames(1);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);
    Views().remove_view(&high_key);
    Frames(1);
    // The lower view was told false while order 5 was present, so a 1 here means it was told again
    // after the removal.
    EXPECT_EQ(low, 1);
    Views().remove_view(&low_key);
    Views().remove_view(&low_key);  // removing twice is harmless
}

}  // namespace service_views
