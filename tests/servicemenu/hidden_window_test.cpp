// The service window: its build, the extension rows and blocks, closing.

#include "servicemenu/hidden_window.h"

#include <stdexcept>
#include <vector>

#include "core/hidden_menu_extensions.h"
#include "menu_fixture.h"
#include "servicemenu/test_helper.h"

namespace {

using Brumo::HiddenWindow;
using Brumo::Utility::HiddenMenuExtension;
using Brumo::Utility::HiddenMenuExtensions;
using Brumo::Utility::IHiddenMenuParent;
using menu_testing::MenuFixture;

// Tests register their extensions first and open the window afterwards, because the build gathers
// what is registered by then. The helpers read the result back from the object tree by path and
// name, so renaming an object in the window breaks them.
class HiddenWindowTest : public MenuFixture {
protected:
    // Opens a window over the game scene and lets its build run to the end.
    HiddenWindow& OpenBuilt() {
        // The argument names the scene that closing will load. It need not be the active one.
        HiddenWindow& window = HiddenWindow::Create("Game");
        Frames(6);
        EXPECT_TRUE(window.built());
        return window;
    }
    // Registers `n` Utility extensions that each add one button "U<i>".
    static void RegisterButtons(int n, int priority = 0) {
        // The index is captured by value because the callback runs later, during the window's
        // build, when the loop variable is gone.
        for (int i = 0; i < n; ++i) {
            HiddenMenuExtensions::Register(
                "Test.U" + std::to_string(i), HiddenMenuExtension::Utility, priority,
                [i](IHiddenMenuParent& row) { row.AddButton("U" + std::to_string(i), [] {}); });
        }
    }
    [[nodiscard]] static engine::GameObject* Lines() {
        return engine::GameObject::FindByPath("SimpleCanvas/HiddenWindow/RectView/Content/Lines");
    }
    // The controls of each row of the service rows, by object name.
    [[nodiscard]] static std::vector<std::vector<std::string>> Rows() {
        // The result is empty when there is no window, so a size check in the test fails instead
        // of a null pointer being followed.
        std::vector<std::vector<std::string>> rows;
        engine::GameObject* lines = Lines();
        if (lines == nullptr) return rows;
        for (int r = 0; r < lines->transform().childCount(); ++r) {
            const engine::Transform* row = lines->transform().GetChild(r);
            // An object marked for destruction can still hang in the tree until its frame ends, so
            // such rows are left out of the count.
            if (row->gameObject().IsDestroying()) continue;
            rows.emplace_back();
            for (int c = 0; c < row->childCount(); ++c)
                rows.back().push_back(row->GetChild(c)->gameObject().name());
        }
        return rows;
    }
};

// The number of columns depends on the orientation: four in portrait, seven in landscape. With 7
// test buttons and the core's 2 toggles there are 9 controls, which give rows of 4, 4 and 1 in
// portrait but 7 and 2 in landscape. Two buttons in portrait, or five in landscape, fill a row
// exactly and must not open an empty one after it.
TEST_F(HiddenWindowTest, UtilityControlsStartANewRowEveryFourthInPortraitAndSeventhInLandscape) {
    // The core's two toggles count with the test's buttons.
    struct Case {
        int width, height, buttons;
        std::vector<std::size_t> utility_rows;
    };
    const Case cases[] = {
        {1080, 1920, 7, {4, 4, 1}}, {1080, 1920, 2, {4}},    {1920, 1080, 7, {7, 2}},
        {1920, 1080, 5, {7}},       {1920, 1080, 6, {7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " with " +
                     std::to_string(c.buttons));
        // Each case runs in a world of its own, so that buttons registered for one case do not
        // pile up in the next. The screen size is set after this call because the fixture's set-up
        // puts it back to 1920x1080.
        SetUp();
        engine::Screen::SetSize(c.width, c.height);
        RegisterButtons(c.buttons, -1);
        HiddenWindow& window = OpenBuilt();
        const auto rows = Rows();
        // The extra one is the row of fixed buttons, which is there whatever the extensions add.
        ASSERT_EQ(rows.size(), 1 + c.utility_rows.size());
        EXPECT_EQ(rows[0].size(), 4u);  // Rate app, Test Helper, Clear data, Close
        for (std::size_t r = 0; r < c.utility_rows.size(); ++r)
            EXPECT_EQ(rows[r + 1].size(), c.utility_rows[r]) << "row " << r + 1;
        EXPECT_EQ(window.utilityRows(), static_cast<int>(c.utility_rows.size()));
        EXPECT_FLOAT_EQ(
            Lines()->rectTransform()->sizeDelta.y,
            HiddenWindow::singleControllLineHeight * static_cast<float>(1 + c.utility_rows.size()));
        TearDown();
    }
}

// The seven buttons take priority -1 so that they follow both core toggles, and they keep their
// registration order among themselves. The names compared are object names, in which the spaces of
// a label have become underscores: "Rate app" is found as "Rate_app".
TEST_F(HiddenWindowTest, RowsHoldTheFixedButtonsThenTheUtilitiesByPriority) {
    engine::Screen::SetSize(1080, 1920);
    RegisterButtons(7, -1);
    HiddenWindow& window = OpenBuilt();
    const auto rows = Rows();
    // The core's "Debug Brumo" (100) and "Unlock progress" (0) come before the test's (-1).
    const std::vector<std::vector<std::string>> expected = {
        {"Rate_app", "Test_Helper", "Clear_data", "Close"},
        {"Debug_Brumo", "Unlock_progress", "U0", "U1"},
        {"U2", "U3", "U4", "U5"},
        {"U6"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(window.utilityRows(), 3);
    const engine::RectTransform* lines = Lines()->rectTransform();
    EXPECT_FLOAT_EQ(lines->sizeDelta.y, 4 * HiddenWindow::singleControllLineHeight);
}

TEST_F(HiddenWindowTest, AnExtensionThatAddsNothingTakesNoPlace) {
    engine::Screen::SetSize(1080, 1920);
    // Priority 50 puts the empty extension between the core's toggles at 100 and 0. If it used up
    // a place, the first utility row would hold one control fewer and U1 would slip into the next
    // row.
    HiddenMenuExtensions::Register("Test.Nothing", HiddenMenuExtension::Utility, 50,
                                   [](IHiddenMenuParent&) {});
    RegisterButtons(3, -1);
    (void)OpenBuilt();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Debug_Brumo", "Unlock_progress", "U0", "U1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"U2"}));
}

// Higher priorities come first, and equal ones keep the order of registration. From A 0, B 5, C 0,
// D -3, E 5 the result is B, E, A, C, D, so the sort has to be a stable one.
TEST_F(HiddenWindowTest, ExtensionsAreOrderedByPriorityKeepingRegistrationOrderOnTies) {
    for (const auto& [name, priority] : std::vector<std::pair<std::string, int>>{
             {"A", 0}, {"B", 5}, {"C", 0}, {"D", -3}, {"E", 5}}) {
        HiddenMenuExtensions::RegisterOnClosed("Test." + name, priority, [] {});
    }
    HiddenWindow& window = HiddenWindow::Create("Game");
    // The list is gathered by a direct call, without running frames, because only the order
    // matters here and not the build.
    window.FindExtensions();
    std::vector<std::string> order;
    for (const auto& e : window.extensions)
        if (e.type == HiddenMenuExtension::OnClosed) order.push_back(e.entry.target);
    EXPECT_EQ(order, (std::vector<std::string>{"Test.B", "Test.E", "Test.A", "Test.C", "Test.D"}));
}

// A block receives the height used so far and returns the new one, which is handed to the next
// block. Test.Low is registered first but has the lower priority, so Test.High runs first: from a
// start h it returns h + 200, Test.Low starts there and returns h + 250, and that becomes the
// height of the content.
TEST_F(HiddenWindowTest, BlocksAreLaidOutInPriorityOrderEachFromTheHeightBefore) {
    std::vector<float> started;
    HiddenMenuExtensions::RegisterBlock("Test.Low", -100, [&](IHiddenMenuParent&, float h) {
        started.push_back(h);
        return h + 50;
    });
    HiddenMenuExtensions::RegisterBlock("Test.High", 0, [&](IHiddenMenuParent&, float h) {
        started.push_back(h);
        return h + 200;
    });
    HiddenWindow& window = OpenBuilt();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_FLOAT_EQ(started[1], started[0] + 200);
    EXPECT_FLOAT_EQ(window.contentHeight(), started[0] + 250);
    const engine::RectTransform* content = window.mainContentTran.get();
    ASSERT_NE(content, nullptr);
    EXPECT_FLOAT_EQ(content->sizeDelta.y, started[0] + 250);
    EXPECT_FLOAT_EQ(content->sizeDelta.x, -HiddenWindow::rightScrollOffset);
}

TEST_F(HiddenWindowTest, TheBlocksStartBelowTheInformationTextAndTheRows) {
    engine::Screen::SetSize(1920, 1080);
    // The safe area is 972 of 1080 pixels high. The missing 108 are a tenth of the screen, and the
    // window keeps that tenth of the canvas height free at its top.
    engine::Screen::SetSafeArea({0, 108, 1920, 972});
    // No real height is negative, so a block that was not called would show up in the comparison.
    float start = -1;
    HiddenMenuExtensions::RegisterBlock("Test.Block", 0, [&](IHiddenMenuParent&, float h) {
        start = h;
        return h;
    });
    HiddenMenuExtensions::RegisterBuildInfo("Test.Info", 0,
                                            [](std::string& text) { text += "one\ntwo\n"; });
    HiddenWindow& window = OpenBuilt();
    // A tenth of the canvas height, five units, five information lines of 30 and one row of 70.
    const float canvas_height =
        engine::GameObject::FindByPath("SimpleCanvas")->rectTransform()->rect().height;
    EXPECT_FLOAT_EQ(window.safeAreaTopOffset, canvas_height * 0.1f);
    // Two rows of 70 are counted: the fixed buttons and the utilities, whose two core toggles fit
    // into one landscape row. The five lines of 30 include the two that Test.Info adds, so a new
    // line in the information text moves this start by 30.
    EXPECT_FLOAT_EQ(start, canvas_height * 0.1f + 5 + 5 * 30 + 2 * 70);
    const std::string text = window.infoText->text;
    // The extension's text ended in a line break, but the shown text ends with "two": the trailing
    // break is cut off, so it adds no empty line to the height.
    EXPECT_EQ(text.substr(text.size() - 8), "\none\ntwo");
}

// An exception from an extension must not stop the build. Both broken ones have priority 10 and so
// run before Game::Fine.AddPage at 0, which shows that the loop goes on after a failure. The log
// names the extension's type and its registered target, so that the culprit can be found.
TEST_F(HiddenWindowTest, AFailingExtensionIsLoggedAndTheWindowGoesOn) {
    HiddenMenuExtensions::Register("Game::Broken.AddThing", HiddenMenuExtension::Utility, 10,
                                   [](IHiddenMenuParent&) { throw std::runtime_error("boom"); });
    HiddenMenuExtensions::RegisterBlock(
        "Game::Broken.AddPage", 10,
        [](IHiddenMenuParent&, float) -> float { throw std::runtime_error("no page"); });
    bool later_ran = false;
    HiddenMenuExtensions::RegisterBlock("Game::Fine.AddPage", 0, [&](IHiddenMenuParent&, float h) {
        later_ran = true;
        return h;
    });
    HiddenWindow& window = OpenBuilt();
    EXPECT_TRUE(later_ran);
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception,
                               "Hidden menu attach Utility extension failed. Target: "
                               "Game::Broken.AddThing"));
    EXPECT_TRUE(log_->Contains(engine::LogType::Exception,
                               "Hidden menu attach GUIBlock extension failed. Target: "
                               "Game::Broken.AddPage"));
    EXPECT_TRUE(window.built());
}

TEST_F(HiddenWindowTest, GameRowsAndLineExtensionsAddSeventyEach) {
    int subscribers = 0;
    // Subscribers to this event get the whole container of the rows, not a row of their own, and
    // add their controls straight into it. The window then counts another line for them.
    Brumo::HiddenInformation::onCreateGUI() +=
        engine::Delegate<void(engine::RectTransform&)>([&](engine::RectTransform& lines) {
            ++subscribers;
            Brumo::CanvasConstructor::AddButton(lines, "Game row", engine::Action());
        });
    HiddenMenuExtensions::Register("Test.Line", HiddenMenuExtension::GUILine, 0,
                                   [](IHiddenMenuParent& row) { row.AddLabel("a line"); });
    (void)OpenBuilt();
    EXPECT_EQ(subscribers, 1);
    // The fixed row, the core's row of utilities, one game row and one line.
    EXPECT_FLOAT_EQ(Lines()->rectTransform()->sizeDelta.y,
                    4 * HiddenWindow::singleControllLineHeight);
}

TEST_F(HiddenWindowTest, CloseRunsTheClosedExtensionsAndLoadsTheSceneItCameFrom) {
    int closed = 0;
    HiddenMenuExtensions::RegisterOnClosed("Test.Closed", 0, [&] { ++closed; });
    // The window is opened over another scene than the one it returns to. If the game scene were
    // active already, the check after closing would pass without any load.
    LoadAndWait("Other");
    HiddenWindow& window = OpenBuilt();
    window.CloseWindow();
    window.CloseWindow();  // a second press while the load runs changes nothing
    // The closed extensions run within the first CloseWindow call, before any frame has passed,
    // and the second call must not run them again.
    EXPECT_EQ(closed, 1);
    Frames(5);
    EXPECT_EQ(ActiveScene(), "Game");
    EXPECT_EQ(engine::GameObject::FindByPath("SimpleCanvas/HiddenWindow"), nullptr);
}

TEST_F(HiddenWindowTest, TheTestHelperToggleAddsAndRemovesTheOverlay) {
    (void)OpenBuilt();
    TapObject("SimpleCanvas/HiddenWindow/RectView/Content/Lines/Row0/Test_Helper");
    ASSERT_NE(Brumo::TestHelper::instance(), nullptr);
    TapObject("SimpleCanvas/HiddenWindow/RectView/Content/Lines/Row0/Test_Helper");
    // After the second tap one more frame is run before the instance is checked, while the
    // overlay's creation is visible right after the first.
    Frame();
    EXPECT_EQ(Brumo::TestHelper::instance(), nullptr);
}

// Neither key belongs to the menu, so the button has to clear the whole store and not just a known
// list. The fixture keeps the preferences in memory, so no real settings are lost.
TEST_F(HiddenWindowTest, ClearDataDeletesEveryPreference) {
    engine::Prefs::SetInt("GameScore", 40);
    engine::Prefs::SetString("Name", "x");
    (void)OpenBuilt();
    TapObject("SimpleCanvas/HiddenWindow/RectView/Content/Lines/Row0/Clear_data");
    EXPECT_FALSE(engine::Prefs::HasKey("GameScore"));
    EXPECT_FALSE(engine::Prefs::HasKey("Name"));
}

}  // namespace
