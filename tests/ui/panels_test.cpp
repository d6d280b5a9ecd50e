/*
 * Runs the warning, dialogue, pause and quit panels in a small world built from code and checks
 * what a player would see: active objects, texts, fill, scale and the stack of ordered views that
 * decides which panel covers which. Time advances by Frames at 60 frames a second, so counts such
 * as 30 or 180 mirror the panels' delays of 0.5 s and 3 s and must change with them. Input arrives
 * as taps through the event system, as injected keys, or by invoking a button's listeners
 * directly. Cases that set the time scale to 0 show that panels run on real time, and they set it
 * back to 1 at the end.
 */
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "core/pause_manager.h"
#include "core/service_container.h"
#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/input/input.h"
#include "engine/ui/animator.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"
#include "ui/dialogue_panel.h"
#include "ui/ordered_views.h"
#include "ui/ui_hooks.h"
#include "ui/warning_panel.h"

namespace {

using Brumo::Language;
using Brumo::WarningPanel;
using engine::GameObject;
using engine::TransformKind;
using testing_support::Frames;

// Makes a child that starts switched off, so a part found active later was turned on by the panel
// and not by this layout.
GameObject& Part(const char* name, GameObject& parent, engine::Vector2 position,
                 engine::Vector2 size) {
    GameObject& part = GameObject::Create(name, parent.transform(), TransformKind::Rect);
    part.rectTransform()->anchoredPosition = position;
    part.rectTransform()->sizeDelta = size;
    part.SetActive(false);
    return part;
}

// A warning panel laid out like a real one: a dimmed full-screen background, a box in the middle
// with its parts switched off, and an animator with "Show" and "Hide" clips.
void BuildWarningPanel(GameObject& root) {
    root.rectTransform()->Stretch();
    root.AddComponent<engine::Image>().color = {0, 0, 0, 0.5f};
    auto& animator = root.AddComponent<engine::Animator>();
    animator.AddState("Idle", 0);
    // The names matter: the panel fires the triggers "Show" and "Hide", and the tests read them
    // back from triggerHistory().
    animator.AddState("Show", 0.25f, "Idle");
    animator.AddState("Hide", 0.25f);
    GameObject& box = GameObject::Create("Box", root.transform(), TransformKind::Rect);
    box.rectTransform()->sizeDelta = {500, 400};
    box.AddComponent<engine::Image>();
    auto& panel = root.AddComponent<WarningPanel>();
    panel.animator = &animator;
    panel.panel = &box;
    panel.tigle_text = &Part("Title", box, {0, 150}, {400, 60}).AddComponent<engine::Text>();
    panel.warning_text = &Part("Message", box, {0, 50}, {400, 100}).AddComponent<engine::Text>();
    GameObject& toggle = Part("Toggle", box, {0, -40}, {300, 40});
    toggle.AddComponent<engine::Image>();
    panel.toggle = &toggle.AddComponent<engine::Toggle>();
    // Made without Part, so the label itself stays active and appears or vanishes with the toggle
    // that holds it.
    panel.toggle_text = &GameObject::Create("Label", toggle.transform(), TransformKind::Rect)
                             .AddComponent<engine::Text>();
    GameObject& picture = Part("Picture", box, {-200, 100}, {80, 80});
    panel.image = &picture.AddComponent<engine::Image>();
    GameObject& indicator = Part("Indicator", box, {200, 100}, {80, 80});
    panel.process_indicator = &indicator.AddComponent<engine::Image>();
    panel.process_indicator->type = engine::Image::Type::Filled;
    // Each tuple carries the address of a panel field, which the loop fills through the pointer.
    // The buttons are 200 wide around x = -120 and x = 120, so they cover -220 to -20 and 20 to
    // 220, and a tap at one centre can't hit the other.
    for (auto [name, x, field] : {std::tuple{"Accept", -120.0f, &panel.accept_button},
                                  std::tuple{"Cancel", 120.0f, &panel.cancel_button}}) {
        GameObject& button = Part(name, box, {x, -150}, {200, 70});
        button.AddComponent<engine::Image>();
        *field = &button.AddComponent<engine::Button>();
    }
}

class PanelsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Input::Install();
        // Show() finds its layout under this name. Without the entry it builds a bare panel, as
        // the missing-template case relies on.
        engine::Templates::Register("WarningPanel", TransformKind::Rect, &BuildWarningPanel);
    }
    void TearDown() override {
        // Also runs after the case that has already removed the template, so removing an absent
        // name must be harmless.
        engine::Templates::Unregister("WarningPanel");
        LogFixture::TearDown();
    }
    static void TapAt(engine::Vector2 point) {
        engine::Canvas::ForceUpdateCanvases();
        // A failed ASSERT leaves this helper only; the calling test goes on after the call.
        ASSERT_NE(engine::EventSystem::current(), nullptr);
        engine::EventSystem::current()->ProcessTap(point);
    }
    static void Tap(const GameObject& object) {
        // The layout has to be current before the rectangle is read, or the tap would go to where
        // the object was before it was switched on or moved.
        engine::Canvas::ForceUpdateCanvases();
        TapAt(object.rectTransform()->GetScreenRect().center());
    }
    // The point lies near a screen corner, outside the centred box, so the full-screen layer
    // behind the box gets the tap.
    static void TapBackground() { TapAt({20, 20}); }
    static void Key() {
        // Down on the next frame, up on the one after: ready for another press.
        engine::Input::InjectKeyPress(engine::KeyCode::Escape);
        Frames(2);
    }
};

// ---- Warning panel
// -------------------------------------------------------------------------------

TEST_F(PanelsTest, StackedPanelsCoverEachOtherAndTheOlderReturnsHalfASecondLater) {
    WarningPanel& first = WarningPanel::Show("first");
    WarningPanel& second = WarningPanel::Show("second");
    // These turn false once their panel is destroyed. The plain references can't tell, so checks
    // made after the closing go through the Refs.
    const engine::Ref<WarningPanel> first_ref(first), second_ref(second);
    EXPECT_EQ(WarningPanel::Current(), &second);
    EXPECT_FALSE(first.gameObject().activeSelf());
    EXPECT_TRUE(second.gameObject().activeSelf());
    EXPECT_EQ(first.warning_text->text, "first");
    EXPECT_TRUE(first.warning_text->gameObject().activeSelf());
    // The panels sit beneath everything else of the service canvas, newest first.
    EXPECT_EQ(second.transform().GetSiblingIndex(), 0);
    engine::Time::set_timeScale(0);  // real time: also while the game is paused
    second.HideMessage();
    // Closing counts at once: no panel is reported as shown, although the second still exists for
    // its closing time and the first is still hidden.
    EXPECT_FALSE(WarningPanel::IsShown());
    EXPECT_EQ(second.animator->triggerHistory().back(), "Hide");
    // 29 frames are about 0.483 s, just short of the half second, so nothing has changed yet. The
    // thirtieth brings the first panel back, and the second is destroyed one frame later.
    Frames(29);
    EXPECT_TRUE(second_ref);
    EXPECT_FALSE(first_ref->gameObject().activeSelf());
    Frames(1);  // 0.5 s
    EXPECT_TRUE(first_ref->gameObject().activeSelf());
    EXPECT_EQ(WarningPanel::Current(), first_ref.get());  // the live panel again
    // The second "Show" comes from the return: a panel that is uncovered plays its opening clip
    // again.
    EXPECT_EQ(first_ref->animator->triggerHistory(), (std::vector<std::string>{"Show", "Show"}));
    Frames(1);
    EXPECT_FALSE(second_ref);
    engine::Time::set_timeScale(1);
}

TEST_F(PanelsTest, TimedCloseRunsOnRealTimeAtTimeScaleZero) {
    engine::Time::set_timeScale(0);
    WarningPanel& panel = WarningPanel::Show("bye");
    // During the delay the panel still counts as shown, unlike with an immediate close. 179 frames
    // are about 2.983 s and the next one completes the 3 s.
    panel.HideMessage(3);
    Frames(179);
    EXPECT_FALSE(panel.disposed);
    EXPECT_TRUE(WarningPanel::IsShown());
    Frames(1);  // 3 s
    EXPECT_TRUE(panel.disposed);
    EXPECT_FALSE(WarningPanel::IsShown());
    panel.HideMessage();  // a second close does nothing
    engine::Time::set_timeScale(1);
}

TEST_F(PanelsTest, FixedTextsFollowTheCurrentLanguage) {
    struct Row {
        Language language;
        const char* please_wait;
    };
    // Japanese has no text of its own here and expects the English one, which covers the fallback
    // for languages without a translation.
    const Row rows[] = {
        {Language::Arabic, "ارجوك انتظر"},
        {Language::Chinese, "请耐心等待"},
        {Language::French, "S'il vous plaît, attendez"},
        {Language::German, "Warten Sie mal"},
        {Language::Italian, "Attendere prego"},
        {Language::Polish, "Proszę czekać"},
        {Language::Portuguese, "Por favor aguarde"},
        {Language::Russian, "Пожалуйста, подождите"},
        {Language::Spanish, "Por favor espera"},
        {Language::English, "Please wait"},
        {Language::Japanese, "Please wait"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.language));
        EXPECT_EQ(WarningPanel::PleaseWaitText(row.language), row.please_wait);
    }
    Language language = Language::Russian;
    // The hook captures the variable by reference, so the later assignment of German takes effect
    // without installing a new hook.
    Brumo::UiHooks::SetCurrentLanguage([&language] { return language; });
    WarningPanel& update = WarningPanel::ShowUpdateApplication();
    EXPECT_EQ(update.tigle_text->text, "Вышло важное обновление!");
    EXPECT_EQ(update.warning_text->text, "Пожалуйста, обновите игру!");
    update.HideMessage();
    WarningPanel& later = WarningPanel::ShowWarningTryLater();
    EXPECT_EQ(later.warning_text->text,
              "Ой, что-то сломалось. Пожалуйста, повторите попытку позже.");
    language = Language::German;
    // A live panel is returned unchanged.
    EXPECT_EQ(&WarningPanel::ShowWarningTryLater(), &later);
    EXPECT_EQ(later.warning_text->text,
              "Ой, что-то сломалось. Пожалуйста, повторите попытку позже.");
    // Closing makes the panel stop counting as live at once, so the next call builds a new one in
    // the current language, with no need to wait for the old object to go.
    later.HideMessage();
    // German has its own "please wait" text but none for this message, so the fallback to English
    // is decided text by text.
    EXPECT_EQ(WarningPanel::ShowWarningTryLater().warning_text->text,
              "Oh, something broken. Please try again later.");
    WarningPanel::Hide();
    WarningPanel& english = WarningPanel::ShowUpdateApplication();
    EXPECT_EQ(english.tigle_text->text, "Update is available!");
    EXPECT_EQ(english.warning_text->text, "Please update!");
}

TEST_F(PanelsTest, UpdatePanelOpensTheStoreOnAndroidAndClosesElsewhere) {
    engine::Application::state().platform = engine::RuntimePlatform::Android;
    WarningPanel& android = WarningPanel::ShowUpdateApplication();
    // On Android the accept button opens one link and leaves the panel up, so the player comes
    // back to the same demand.
    android.accept_button->onClick.Invoke();
    EXPECT_EQ(engine::Application::openedUrls().size(), 1u);
    EXPECT_FALSE(android.disposed);
    // Above the fade: the last child of the service canvas, outside the ordered views.
    EXPECT_EQ(Brumo::OrderedViewsManager::topNode(), nullptr);
    engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer;
    WarningPanel& other = WarningPanel::ShowUpdateApplication();
    other.accept_button->onClick.Invoke();
    EXPECT_TRUE(other.disposed);
    // The total is still 1, so on the other platform the button closed the panel without opening a
    // link.
    EXPECT_EQ(engine::Application::openedUrls().size(), 1u);
}

TEST_F(PanelsTest, PleaseWaitClosesOnABackgroundClickButNotOnTheBox) {
    WarningPanel& panel = WarningPanel::ShowPleaseWait(false, false);
    EXPECT_EQ(panel.warning_text->text, "Please wait");
    EXPECT_TRUE(panel.endless_process_enabled);
    EXPECT_TRUE(panel.process_indicator->gameObject().activeSelf());
    EXPECT_EQ(Brumo::OrderedViewsManager::topNode(), nullptr);  // not an ordered view
    Frames(1);
    // The box has an image of its own that takes the tap, so it doesn't reach the background
    // behind it, where a click closes the panel.
    Tap(*panel.panel);
    EXPECT_FALSE(panel.disposed);
    TapBackground();
    EXPECT_TRUE(panel.disposed);
}

TEST_F(PanelsTest, EndlessFillBouncesOnRealTimeAndProgressReplacesIt) {
    WarningPanel& panel = WarningPanel::Show();
    panel.SetEndlessProgress(true);
    engine::Image& indicator = *panel.process_indicator;
    EXPECT_NE(indicator.GetComponent<Brumo::EndlessRotation>(), nullptr);
    engine::Time::set_timeScale(0);
    Frames(30);
    // The expected fill is a triangle wave with a period of 2 s: it rises from 0 to 1 in the first
    // second and falls back in the next. At t = 0.5 it is 0.5, and at t = 1.5 it is 2 - 1.5 = 0.5
    // again. The phase comes from the absolute unscaled clock, not from the moment the indicator
    // was started.
    const double t = std::fmod(engine::Time::unscaledTimeAsDouble(), 2.0);
    EXPECT_NEAR(indicator.fillAmount(), t <= 1 ? t : 2 - t, 1e-4);
    // A fixed value has to end the endless mode, or the next frame would overwrite 0.3 with the
    // wave. The 30 further frames show that nothing writes to the fill any more.
    panel.SetProgress(0.3f);
    Frames(1);
    EXPECT_FALSE(panel.endless_process_enabled);
    EXPECT_FLOAT_EQ(indicator.fillAmount(), 0.3f);
    Frames(30);
    EXPECT_FLOAT_EQ(indicator.fillAmount(), 0.3f);
    panel.HideProgressIndicator();
    EXPECT_FALSE(indicator.gameObject().activeSelf());
    engine::Time::set_timeScale(1);
}

TEST_F(PanelsTest, ButtonsToggleAndImageWireTheirListeners) {
    int accepted = 0, cancelled = 0, faded = 0;
    std::vector<bool> toggled;
    WarningPanel& panel = WarningPanel::Show("choose");
    // Setters return the panel and can be chained. The last argument of OnAccept, OnCancel and
    // OnFadeClick says whether the click also closes the panel: it stays open after the accept and
    // fade clicks below and closes on cancel.
    panel.SetTitle("Title")
        .SetToggle(
            "remember", [&toggled](bool v) { toggled.push_back(v); }, true)
        .OnAccept([&accepted] { ++accepted; }, false)
        .OnCancel([&cancelled] { ++cancelled; }, true)
        .OnCancel({}, true)  // closing is added once
        .OnFadeClick([&faded] { ++faded; }, false)
        .SetImage(nullptr, false);
    bool value = false;
    EXPECT_TRUE(panel.TryGetToggleValue(value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(toggled.empty());  // set before listening
    panel.toggle->set_isOn(false);
    EXPECT_EQ(toggled, (std::vector<bool>{false}));
    Frames(1);
    Tap(panel.image->gameObject());
    EXPECT_EQ(accepted, 1);  // the image acts as the accept button
    TapBackground();
    EXPECT_EQ(faded, 1);
    EXPECT_FALSE(panel.disposed);
    // The two listeners are the counting callback and one close action. The second OnCancel call,
    // with an empty callback, added neither an entry for it nor another close.
    EXPECT_EQ(panel.cancel_button->onClick.size(), 2u);
    Tap(panel.cancel_button->gameObject());
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(panel.disposed);
    // A disposed panel still exists while it is closing, so its parts can still be changed and
    // read here.
    panel.SetToggle("", {}, false);
    EXPECT_FALSE(panel.toggle->gameObject().activeSelf());
}

TEST_F(PanelsTest, MissingTemplateGivesABarePanelThatIgnoresSetters) {
    engine::Templates::Unregister("WarningPanel");
    WarningPanel& panel = WarningPanel::Show("lost");
    EXPECT_TRUE(panel.is_empty_prefab);
    EXPECT_TRUE(log_->Contains(engine::LogType::Warning,
                               "Brumo::WarningPanel: Prefab not found to path WarningPanel"));
    bool value = true;
    // With no parts to work on, the setters do nothing but still return the panel, so callers can
    // chain without checking. Reading the toggle reports failure.
    EXPECT_FALSE(panel.SetTitle("x").SetMessage("y").SetEndlessProgress().TryGetToggleValue(value));
    EXPECT_TRUE(WarningPanel::IsShown());
    // Even a bare panel takes its place among the ordered views, so closing it must also free that
    // place, or an invisible entry would keep covering the views below.
    EXPECT_NE(Brumo::OrderedViewsManager::topNode(), nullptr);
    panel.HideMessage();
    EXPECT_FALSE(WarningPanel::IsShown());
    EXPECT_EQ(Brumo::OrderedViewsManager::topNode(), nullptr);
    Frames(1);
    // Closing takes down the panel alone; the service canvas that holds it stays and remains
    // active.
    EXPECT_TRUE(Brumo::ServiceContainer::ExistingCanvas() != nullptr);
    EXPECT_TRUE(Brumo::ServiceContainer::ExistingCanvas()->gameObject().activeSelf());
}

// ---- Dialogue and pause panels
// -------------------------------------------------------------------

// A dialogue panel as a scene lays it out: host, full-screen blocker, box.
template <typename T>
T& MakeDialogue(bool external_links = false, bool disable_on_overlap = true) {
    GameObject& canvas = GameObject::Create("Canvas", TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    GameObject& host = GameObject::Create("Dialogue", canvas.transform(), TransformKind::Rect);
    host.rectTransform()->Stretch();
    // The host stays off until its fields are set, so the component is first enabled with its box,
    // blocker and options in place.
    host.SetActive(false);
    GameObject& blocker = GameObject::Create("Blocker", host.transform(), TransformKind::Rect);
    blocker.rectTransform()->Stretch();
    blocker.AddComponent<engine::Image>();
    // Created after the blocker and therefore drawn above it: a tap on the box doesn't count as
    // one on the blocker.
    GameObject& box = GameObject::Create("Box", host.transform(), TransformKind::Rect);
    box.AddComponent<engine::Image>();
    auto& dialogue = host.AddComponent<T>();
    dialogue.pannel = box.rectTransform();
    dialogue.blocker = &blocker;
    dialogue.contains_external_links = external_links;
    dialogue.disable_on_overlap_view = disable_on_overlap;
    host.SetActive(true);
    return dialogue;
}

TEST_F(PanelsTest, DialogueOpensByScalingAndIgnoresBlockerClicksDuringTheAnimation) {
    // TapAt needs a current event system, and since this case shows no warning panel it makes one
    // itself.
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    auto& dialogue = MakeDialogue<Brumo::DialoguePanel>();
    std::vector<bool> seen;
    dialogue.OnVisibleChanged.Add([&seen](bool v) { seen.push_back(v); });
    Frames(1);  // started: closed without animation
    EXPECT_FALSE(dialogue.blocker->activeSelf());
    EXPECT_EQ(dialogue.pannel->localScale, (engine::Vector3{0, 0, 0}));
    engine::Time::set_timeScale(0);
    // The visible flag and the blocker switch at once; the scale catches up over the animation,
    // even at time scale 0.
    dialogue.TogglePannel();
    EXPECT_TRUE(dialogue.isVisible());
    EXPECT_TRUE(dialogue.blocker->activeSelf());
    // Six frames are half of the 0.2 s animation, so the scale should be near 0.5. The bounds of
    // 0.4 and 0.7 leave room for a frame's offset.
    Frames(6);  // 0.1 s
    EXPECT_GT(dialogue.pannel->localScale.x, 0.4f);
    EXPECT_LT(dialogue.pannel->localScale.x, 0.7f);
    TapBackground();  // the blocker, around the box
    EXPECT_TRUE(dialogue.isVisible());
    Frames(8);  // past 0.2 s + a frame
    EXPECT_FLOAT_EQ(dialogue.pannel->localScale.x, 1);
    // The same tap that was ignored during the opening now closes the dialogue, as the animation
    // has ended.
    TapBackground();
    EXPECT_FALSE(dialogue.isVisible());
    Frames(12);
    EXPECT_FLOAT_EQ(dialogue.pannel->localScale.x, 0);
    EXPECT_FALSE(dialogue.blocker->activeSelf());
    // The first false comes from the closing at start. The tap during the animation left no entry,
    // so a refused click isn't reported as a change.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
    engine::Time::set_timeScale(1);
}

TEST_F(PanelsTest, DialogueWithExternalLinksClosesOrHidesUnderAWarningPanel) {
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "disable on overlap" : "hide on overlap");
        auto& dialogue = MakeDialogue<Brumo::DialoguePanel>(true, disable);
        Frames(1);
        dialogue.ShowPannel(true, false);
        // With external links the dialogue joins the ordered views, which is how the warning panel
        // comes to cover it.
        EXPECT_EQ(Brumo::OrderedViewsManager::topNode()->value(), &dialogue);
        WarningPanel& warning = WarningPanel::Show("over");
        Frames(20);
        // When disabled on overlap, the dialogue really closes. Otherwise it still counts as
        // visible and merely has its blocker switched off, so it can return.
        if (disable) {
            EXPECT_FALSE(dialogue.isVisible());
            EXPECT_FALSE(dialogue.blocker->activeSelf());
        } else {
            EXPECT_TRUE(dialogue.isVisible());
            EXPECT_FALSE(dialogue.blocker->activeSelf());
        }
        warning.HideMessage();
        // The view below returns half a second after the warning closes. The hidden dialogue gets
        // its blocker back then, and the closed one stays closed.
        Frames(30);
        EXPECT_EQ(dialogue.blocker->activeSelf(), !disable);
        // Destroys the whole canvas so that the next round starts without this dialogue. It must
        // also leave the stack, or the new one would be stacked on a dead entry.
        engine::DestroyImmediate(&dialogue.gameObject().transform().parent()->gameObject());
        Frames(1);
        EXPECT_EQ(Brumo::OrderedViewsManager::topNode(), nullptr);
    }
}

TEST_F(PanelsTest, PausePanelFollowsThePauseButNotDuringAFullscreenAdvert) {
    engine::Screen::set_sleepTimeout(-2);
    auto& pause = MakeDialogue<Brumo::PausePanel>();
    Frames(1);
    // The panel remembers the screen's timeout at start, before the first pause changes it, and
    // puts this value back on resuming.
    EXPECT_EQ(pause.defaultSleepTimeout, -2);
    Brumo::PauseManager::SetPause(true);
    EXPECT_TRUE(pause.isVisible());
    EXPECT_EQ(engine::Screen::sleepTimeout(), -1);  // never sleeps while shown
    Key();                                          // the back key toggles the pause
    EXPECT_FALSE(Brumo::PauseManager::IsPaused());
    EXPECT_FALSE(pause.isVisible());
    EXPECT_EQ(engine::Screen::sleepTimeout(), -2);
    // The flag has to be up before the pause is set: the panel then ignores the pause and stays
    // closed beneath the advert.
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(true);
    Brumo::PauseManager::SetPause(true);
    EXPECT_FALSE(pause.isVisible());
    Brumo::ADS::Core::AdsInterop::set_isFullscreenAdVisible(false);
    pause.gameObject().SetActive(false);  // disabling resumes the game
    EXPECT_FALSE(Brumo::PauseManager::IsPaused());
}

TEST_F(PanelsTest, PausePanelLeavesANeverSleepingScreenAlone) {
    engine::Screen::set_sleepTimeout(-1);
    auto& pause = MakeDialogue<Brumo::PausePanel>();
    Frames(1);
    Brumo::PauseManager::SetPause(true);
    Brumo::PauseManager::SetPause(false);
    EXPECT_EQ(pause.defaultSleepTimeout, -1);
    EXPECT_EQ(engine::Screen::sleepTimeout(), -1);
    // The panel remembered -1 at start, and with that value it leaves the timeout alone. The 30
    // set here therefore survives a pause, while the case above saw the timeout replaced by -1.
    engine::Screen::set_sleepTimeout(30);
    Brumo::PauseManager::SetPause(true);
    EXPECT_EQ(engine::Screen::sleepTimeout(), 30);  // remembered once, never read again
}

// ---- Quit dialogue
// -------------------------------------------------------------------------------

TEST_F(PanelsTest, QuitDialogueOpensAndClosesOnTheBackKeyAndQuitsOnAccept) {
    // Answers a single key and hands back the caller's default for the rest, so the other texts
    // stay as they are.
    Brumo::UiHooks::SetGetString([](std::string_view key, std::string_view def) {
        return key == "quit_dialogue" ? std::string("Quit now?") : std::string(def);
    });
    auto& menu = GameObject::Create("Menu").AddComponent<Brumo::QuitMenu>();
    Frames(1);
    Key();
    ASSERT_TRUE(menu.panel);
    EXPECT_EQ(menu.panel->warning_text->text, "Quit now?");
    Key();
    // The closed panel can still be reached through the menu until its closing time is over. After
    // the half second the reference is empty, and the next press opens a new panel.
    EXPECT_TRUE(menu.panel->disposed);
    Frames(30);
    EXPECT_FALSE(menu.panel);
    Key();
    ASSERT_TRUE(menu.panel);
    menu.panel->accept_button->onClick.Invoke();
    EXPECT_TRUE(engine::Application::quitRequested());
    EXPECT_FALSE(menu.panel->disposed);  // stays until the application ends
}

TEST_F(PanelsTest, QuitDialogueFallsBackToItsDefaultMessage) {
    auto& menu = GameObject::Create("Menu").AddComponent<Brumo::QuitMenu>();
    // Called before the menu has run a frame, so opening the dialogue can't depend on its first
    // update.
    menu.ShowQuitDialogue();
    EXPECT_EQ(menu.panel->warning_text->text, "Do you want to quit ?");
    // Clears the menu's reference at once, unlike closing by the back key, after which the
    // disposed panel stays reachable for a while.
    menu.HideDialogue();
    EXPECT_FALSE(menu.panel);
}

}  // namespace
