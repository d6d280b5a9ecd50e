/*
 * Checks how on-screen language controls follow the current language: labels fed from text tables,
 * a flag button, a list of toggles and a panel that slides and scrolls. The base fixture writes
 * two small JSON tables and sets the global settings, resource root, preferences and device
 * language. Tests then either start localization, which loads a table, or leave it off to see the
 * early behaviour. Controls are mostly built on an inactive object, given their fields and then
 * activated, because activation is when they read those fields. Work that is put off to a later
 * frame becomes visible after the world is stepped. The last test covers the older class names and
 * the components they resolve to.
 */
#include "localization/language_components.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/io/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "localization/init_localization.h"
#include "localization/languages.h"
#include "localization/localization_manager.h"
#include "testing/temp_dir.h"
#include "testing/world_fixture.h"
#include "ui/dialogue_panel.h"
#include "ui/warning_panel.h"

// Named, not anonymous: the unity build puts this file beside the module's other tests.
namespace language_components_test {

namespace fs = std::filesystem;
using Brumo::Language;
using Brumo::LocalizationManager;
using Brumo::Localization::LangButton;
using Brumo::Localization::LangToggle;
using Brumo::Localization::LanguageText;
using Brumo::Localization::LanguageTextKey;
using Brumo::Localization::SlidingPanel;
using engine::GameObject;
using engine::LogType;
using engine::TransformKind;

// Expected prefix of the module's log messages; the checks join it to the message text, so a
// changed prefix fails them as well.
const std::string kTag = "Brumo Localization \u25BA ";

// Makes the parent folders first, because a file stream does not create them. Binary mode keeps
// the bytes as given, and the temporary stream closes at the end of its statement, so the file is
// complete on return.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Makes a flag whose name is what counts: the language button works out the language from the
// sprite's name. The 4 by 4 texture is just enough to have a sprite.
std::shared_ptr<engine::Sprite> Flag(const std::string& name) {
    auto sprite = engine::Sprite::Create(std::make_shared<engine::Texture2D>(4, 4), {0, 0, 4, 4});
    sprite->set_name(name);
    return sprite;
}

// English and Russian tables in a resource folder of our own, text tables on, no storage yet.
class LanguageComponentsTest : public testing_support::LogFixture {
protected:
    // Sets the shared state anew for each test, so a test may change the language list without
    // restoring it. The tables are on disk before any test can ask for them.
    void SetUp() override {
        LogFixture::SetUp();
        root_ = testing_support::MakeTempDir("brumo-loc-components");
        // Drops whatever the folder holds; WriteFile creates it again along with the subfolder.
        fs::remove_all(root_);
        // OnlyEnglish and play_btn exist in this table and not in the Russian one. The fallback
        // tests need that gap, so adding them to the Russian table would break those tests.
        WriteFile(root_ / "LanguageText/Textenglish.json",
                  R"({"data": [{"key": "Play", "text": "Play"},
                               {"key": "OnlyEnglish", "text": "English only"},
                               {"key": "play_btn", "text": "Go"}]})");
        WriteFile(root_ / "LanguageText/Textrussian.json",
                  R"({"data": [{"key": "Play", "text": "Играть"}]})");
        engine::Resources::SetRoot(root_);
        engine::Prefs::OpenInMemory();
        auto& settings = Brumo::BrumoSettings::settings();
        settings.available_languages = {Language::English, Language::Russian};
        settings.locale_text_format = Brumo::TextFormat::JsonSingleRoot;
        // With nothing saved in the preferences the device language decides, so StartLocalization
        // begins in English.
        engine::Application::state().system_language = "English";
    }
    void TearDown() override {
        LogFixture::TearDown();
        fs::remove_all(root_);
    }

    // Steps the world by a sixtieth of a second per frame. The sliding tests count on that: 15
    // frames are a quarter of a second and 30 are half a second.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(1.0 / 60);
    }
    // Start-up of localization: the storage, the detected language and its table.
    static void StartLocalization() {
        // Needs the tables, settings and device language from SetUp. Labels made before this call
        // are filled by it, and later ones find the table ready.
        Brumo::Localization::InitLocalization::Init();
        Frames(1);
    }
    // Changes the language and runs one frame, so a check placed after it sees the settled state.
    static void Switch(Language lang) {
        Languages::SetLanguage(lang);
        Frames(1);
    }
    // A label object with the designer's text.
    static GameObject& Label(const std::string& text) {
        // Sets the text before a language component is added. The object is active, so the
        // component refreshes as soon as it is added and takes the text it finds as its default.
        GameObject& object = GameObject::Create("Label", TransformKind::Rect);
        object.AddComponent<engine::Text>().text = text;
        return object;
    }
    // Reads the text directly through the component, so the object must have a Text.
    static std::string TextOf(const GameObject& object) {
        return object.GetComponent<engine::Text>()->text;
    }

    // Folder of this test's tables, made in SetUp and deleted with its contents in TearDown.
    fs::path root_;
};

// ---- Labels -------------------------------------------------------------------------------

TEST_F(LanguageComponentsTest, ALabelEnabledBeforeAnyTableShowsItsTextThenTheTables) {
    // No storage exists yet, so the first refresh finds no table: the label keeps its own text and
    // an error is logged.
    GameObject& label = Label("Designed");
    LanguageTextKey::Add(label, "Play");
    EXPECT_EQ(TextOf(label), "Designed");
    EXPECT_TRUE(log_->Contains(LogType::Error, "You try to get the string [Play] early."));
    StartLocalization();
    // The label was not touched in between; loading the table reached it because it was already
    // enabled.
    EXPECT_EQ(TextOf(label), "Play");
    Switch(Language::Russian);
    EXPECT_EQ(TextOf(label), "Играть");
}

TEST_F(LanguageComponentsTest, TheDefaultIsTheLabelsTextAtItsFirstRefresh) {
    StartLocalization();
    // Its first refresh shows the table text; the designer's text stays the default, so the
    // language without the key shows "Designed", not the English text nor "####".
    GameObject& label = Label("Designed");
    // The text becomes "English only" at once, while defaultValue holds the text from before that
    // refresh. Taking the default after the refresh would leave the English text standing in
    // Russian.
    auto& key = LanguageTextKey::Add(label, "OnlyEnglish");
    EXPECT_EQ(TextOf(label), "English only");
    EXPECT_EQ(key.defaultValue, "Designed");
    Switch(Language::Russian);
    EXPECT_EQ(TextOf(label), "Designed");

    // A missing key shows the designer's text (or the given default) in every language.
    const struct {
        const char* given_default;
        const char* shown;
    } rows[] = {{"", "Designed"}, {"Fallback", "Fallback"}};
    // Neither table has the key Nope. With an empty default the label's own "Designed" is used;
    // with "Fallback" given, that one replaces it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        GameObject& missing = Label("Designed");
        LanguageTextKey::Add(missing, "Nope", row.given_default);
        // Russian is already current at the first step, so the round covers setting the same
        // language again, a change to English and a change back. The default must survive all
        // three.
        for (Language lang : {Language::Russian, Language::English, Language::Russian}) {
            Switch(lang);
            EXPECT_EQ(TextOf(missing), row.shown);
        }
    }
    // A missing key that has a default to show is not reported as an error.
    EXPECT_FALSE(log_->Contains(LogType::Error, "does not exist"));
}

// An inactive label keeps the English "Play" through the switch. Activating it refreshes it
// against the table that is current by then, so no change needs to be remembered for it.
TEST_F(LanguageComponentsTest, ADisabledLabelFollowsNoChangeAndCatchesUpWhenEnabled) {
    StartLocalization();
    GameObject& label = Label("Designed");
    LanguageTextKey::Add(label, "Play");
    label.SetActive(false);
    Switch(Language::Russian);
    EXPECT_EQ(TextOf(label), "Play");
    label.SetActive(true);
    EXPECT_EQ(TextOf(label), "Играть");
}

TEST_F(LanguageComponentsTest, TheOlderLabelReadsItsAliasAsTheKey) {
    StartLocalization();
    GameObject& label = Label("Designed");
    // No key is set here. "Go" stands under play_btn alone in the English table, so that is the
    // key the component looks up by itself.
    label.AddComponent<LanguageText>();
    EXPECT_EQ(TextOf(label), "Go");
    Switch(Language::Russian);
    EXPECT_EQ(TextOf(label), "####");  // no default: the designer's text is not kept
}

// ---- Language button ----------------------------------------------------------------------

TEST_F(LanguageComponentsTest, TheLanguageButtonShowsTheFlagAndNativeName) {
    StartLocalization();
    GameObject& object = GameObject::Create("LangButton", TransformKind::Rect);
    // Stays inactive until the flags and the name label are assigned. Activation builds the icon
    // list from lang_array, which would still be empty otherwise.
    object.SetActive(false);
    object.AddComponent<engine::Image>();
    auto& button = object.AddComponent<LangButton>();
    const auto english_old = Flag("English"), russian = Flag("russian"), bad = Flag("Flag"),
               english = Flag("English");
    // Four cases by index: a first English flag, a lower-case name that must still match, a name
    // that is no language, and a second English flag.
    button.lang_array = {english_old, russian, bad, english};
    GameObject& name = Label("");
    button.language_text = name.GetComponent<engine::Text>();
    object.SetActive(true);
    EXPECT_TRUE(
        log_->Contains(LogType::Error, kTag + "Icon Key should be language name, but is: Flag"));
    ASSERT_EQ(button.lang_icons.size(), 2u);
    // Each pair holds a language and an index into lang_array. The later English flag replaces the
    // earlier one, giving 3 and not 0; the lower-case "russian" counts as index 1, and "Flag" gets
    // no pair.
    EXPECT_EQ(button.lang_icons[0], std::make_pair(Language::English, 3));
    EXPECT_EQ(button.lang_icons[1], std::make_pair(Language::Russian, 1));
    EXPECT_EQ(button.GetButtonImage()->sprite, english);
    EXPECT_EQ(TextOf(name), "Language: English");

    // The button needs no call of its own: the language change updates both the flag and the name.
    Switch(Language::Russian);
    EXPECT_EQ(button.GetButtonImage()->sprite, russian);
    EXPECT_EQ(TextOf(name), "Язык: Русский");

    // A language without a flag keeps the previous one.
    button.SetSprite(Language::Hindi);
    EXPECT_TRUE(log_->Contains(LogType::Error, kTag + "Language icon not found for name: Hindi"));
    EXPECT_EQ(button.GetButtonImage()->sprite, russian);
    // The name changes although the picture could not, so after a missing flag the two may show
    // different languages.
    EXPECT_EQ(TextOf(name), "भाषा हिंदी");
    EXPECT_EQ(LangButton::GetLangText(Language::Korean), "언어 한국어");
    // Swedish has no wording of its own here and gets the English form, unlike Korean above.
    EXPECT_EQ(LangButton::GetLangText(Language::Swedish), "Language: Swedish");
}

TEST_F(LanguageComponentsTest, WithOneLanguageTheLanguageChoiceIsHidden) {
    // Growing the list from one to two adds a value-initialised entry, so the expected visibility
    // rests on the number of languages and not on which they are.
    for (const std::size_t count : {1u, 2u}) {
        SCOPED_TRACE(count);
        Brumo::BrumoSettings::settings().available_languages.resize(count);
        GameObject& settings = GameObject::Create("LanguageSettings", TransformKind::Rect);
        GameObject& object =
            GameObject::Create("LangButton", settings.transform(), TransformKind::Rect);
        object.SetActive(false);
        // The parent is assigned before activation, since that is when the button decides whether
        // to hide it. What disappears is the whole settings object, not just the button.
        object.AddComponent<LangButton>().parentSettings = &settings;
        object.SetActive(true);
        EXPECT_EQ(settings.activeSelf(), count > 1);
    }
}

// One toggle of a language list: an image as its target graphic, a language toggle.
void BuildLanguageToggle(GameObject& root) {
    // Builder for the LanguageToggle template. It leaves the language and the flag unset;
    // SpawnToggles fills them in for each copy, the flag going to this root's image.
    root.rectTransform()->sizeDelta = {200, 60};
    auto& image = root.AddComponent<engine::Image>();
    auto& toggle = root.AddComponent<engine::Toggle>();
    toggle.targetGraphic = &image;
    root.AddComponent<LangToggle>();
}

TEST_F(LanguageComponentsTest, SpawnedTogglesOnePerFlagJoinTheGroupAndSwitchTheLanguage) {
    StartLocalization();
    // The template must be registered before Load asks for it by name below.
    engine::Templates::Register("LanguageToggle", TransformKind::Rect, &BuildLanguageToggle);
    GameObject& list = GameObject::Create("List", TransformKind::Rect);
    list.AddComponent<engine::ToggleGroup>();
    // A leftover child, there to show that SpawnToggles clears the list before it fills it.
    GameObject::Create("Old", list.transform(), TransformKind::Rect);
    GameObject& object = GameObject::Create("LangButton", TransformKind::Rect);
    object.SetActive(false);
    auto& button = object.AddComponent<LangButton>();
    const auto english = Flag("English"), russian = Flag("Russian");
    // The reverse of the order in the settings, which is English and then Russian. The spawned
    // toggles are expected in the order of this array.
    button.lang_array = {russian, english};
    button.toggles_parrent = &list.transform();
    button.toggle_prefab = engine::Templates::Load("LanguageToggle");
    // Activation comes before SpawnToggles so that the icon list is ready when the toggles are
    // made from it.
    object.SetActive(true);
    button.SpawnToggles();
    Frames(1);  // the old child goes at the frame's end

    // Two and not three: the toggle list holds one child per flag, and the old child is gone.
    ASSERT_EQ(list.transform().childCount(), 2);
    GameObject& first = list.transform().GetChild(0)->gameObject();
    GameObject& second = list.transform().GetChild(1)->gameObject();
    EXPECT_EQ(first.name(), "Russian");
    EXPECT_EQ(second.name(), "English");
    EXPECT_TRUE(first.activeSelf() && second.activeSelf());
    EXPECT_EQ(first.GetComponent<engine::Image>()->sprite, russian);
    EXPECT_EQ(first.GetComponent<LangToggle>()->lang, Language::Russian);
    EXPECT_FALSE(first.GetComponent<engine::Toggle>()->isOn());
    // The toggle of the current language starts switched on, so the list shows the state without
    // the user having chosen anything.
    EXPECT_TRUE(second.GetComponent<engine::Toggle>()->isOn()) << "the current language";
    EXPECT_FALSE(log_->Contains(LogType::Info, "SetLanguage:"))
        << "switching the current one on is no choice";

    // Switching one toggle on has three effects: the group switches the other off, the language
    // changes, and the choice is written to the preferences.
    first.GetComponent<engine::Toggle>()->set_isOn(true);
    Frames(1);
    EXPECT_EQ(Languages::GetLanguage(), Language::Russian);
    EXPECT_FALSE(second.GetComponent<engine::Toggle>()->isOn());
    EXPECT_EQ(engine::Prefs::GetInt("CurrentLanguage"), static_cast<int>(Language::Russian));
}

TEST_F(LanguageComponentsTest, AToggleForALanguageNotOfferedHidesItself) {
    // The settings offer English and Russian. The French toggle checks that list on activation and
    // switches its object off again, so activeSelf is false straight after SetActive(true).
    GameObject& object = GameObject::Create("French", TransformKind::Rect);
    object.SetActive(false);
    object.AddComponent<engine::Toggle>();
    object.AddComponent<LangToggle>().lang = Language::French;
    object.SetActive(true);
    EXPECT_FALSE(object.activeSelf());
}

// ---- Sliding panel ------------------------------------------------------------------------

class SlidingPanelTest : public LanguageComponentsTest {
protected:
    // A panel 300 × 400 with a scroll view whose content holds one toggle per language, 100
    // high each (the content is taller than the view, so the list can scroll).
    SlidingPanel& MakePanel(const std::vector<Language>& languages, bool vertical,
                            bool with_scroll_view = true) {
        // Must be set before the items are made: a toggle whose language is not in the list hides
        // itself when activated.
        Brumo::BrumoSettings::settings().available_languages = languages;
        GameObject& object = GameObject::Create("LanguagePanel", TransformKind::Rect);
        // The panel looks for its scroll view and toggles among its children, so it stays inactive
        // until they are in place.
        object.SetActive(false);
        object.rectTransform()->sizeDelta = {300, 400};
        if (with_scroll_view) {
            GameObject& view =
                GameObject::Create("Scroll", object.transform(), TransformKind::Rect);
            view.rectTransform()->Stretch();
            auto& scroll = view.AddComponent<engine::ScrollRect>();
            scroll.vertical = vertical;
            scroll.horizontal = !vertical;
            scroll.movementType = engine::ScrollRect::MovementType::Clamped;
            GameObject& content =
                GameObject::Create("Content", view.transform(), TransformKind::Rect);
            auto* rect = content.rectTransform();
            // The extra 400 is the height of the view, so something is left to scroll even for one
            // language. Five languages give 900, of which 500 lie outside the view.
            const float length = 100.0f * static_cast<float>(languages.size()) + 400;
            // Pivot and anchors at the top left make the content start at the view's corner and
            // reach down or to the right.
            rect->pivot = {0, 1};
            rect->anchorMin = rect->anchorMax = {0, 1};
            rect->sizeDelta =
                vertical ? engine::Vector2{300, length} : engine::Vector2{length, 400};
            scroll.content = rect;
            for (Language lang : languages) {
                GameObject& item = GameObject::Create(std::string(Brumo::LanguageName(lang)),
                                                      content.transform(), TransformKind::Rect);
                // Inactive until lang is set; otherwise the toggle would check its availability
                // with the wrong language.
                item.SetActive(false);
                item.AddComponent<engine::Toggle>();
                item.AddComponent<LangToggle>().lang = lang;
                item.SetActive(true);
            }
        }
        auto& panel = object.AddComponent<SlidingPanel>();
        // The panel moves by its own size along this direction: upwards, and by its height of 400.
        panel.slide_direction = {0, 1};
        object.SetActive(true);
        Frames(1);  // started
        return panel;
    }
    // Follows the scroller pointer unchecked, so use it for panels built with a scroll view. The
    // value 1 is the top and 0 the bottom.
    static float Vertical(const SlidingPanel& panel) {
        return panel.scroller->verticalNormalizedPosition();
    }
};

TEST_F(SlidingPanelTest, OpeningScrollsToTheCurrentLanguageOnTheNextFrame) {
    const std::vector<Language> five{Language::English, Language::French, Language::German,
                                     Language::Russian, Language::Spanish};
    // Localization is not started in this test, so the current language is detected, and the saved
    // choice is what makes it Russian.
    engine::Prefs::SetInt("CurrentLanguage", static_cast<int>(Language::Russian));
    SlidingPanel& panel = MakePanel(five, true);
    ASSERT_EQ(panel.children.size(), 5u);
    // Starts at the top, so that the scroll to Russian is a visible change.
    panel.scroller->set_verticalNormalizedPosition(1);
    panel.ShowMenu();
    EXPECT_TRUE(panel.sliderShown);
    EXPECT_FLOAT_EQ(Vertical(panel), 1) << "not before the next frame";
    Frames(1);
    // Russian has index 3 among five toggles, which makes four steps: 1 - 3/4 = 0.25.
    EXPECT_NEAR(Vertical(panel), 1 - 3.0f / 4.0f, 1e-4);

    // Closing scrolls nothing.
    panel.scroller->set_verticalNormalizedPosition(1);
    // Forty frames outlast the half-second slide, so the next ShowMenu closes a fully opened
    // panel. The position set to 1 must then stay as it is.
    Frames(40);
    panel.ShowMenu();
    Frames(2);
    EXPECT_FLOAT_EQ(Vertical(panel), 1);
}

TEST_F(SlidingPanelTest, WithOneToggleAVerticalListGoesToItsEndAHorizontalOneToItsStart) {
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        SlidingPanel& panel = MakePanel({Language::English}, vertical);
        ASSERT_EQ(panel.children.size(), 1u);
        // With one toggle there are no steps between toggles, and index / (count - 1) would be 0 /
        // 0; the position is fixed at 1 for this case.
        EXPECT_FLOAT_EQ(panel.GetScrollPos(0), 1);
        // Begins in the middle, so that a scroll to either end shows.
        panel.scroller->set_normalizedPosition({0.5f, 0.5f});
        panel.ShowMenu();
        Frames(1);
        if (vertical) {
            // The vertical position is the complement of the scroll position, 1 - 1 = 0, while the
            // horizontal one below takes the 1 unchanged.
            EXPECT_NEAR(Vertical(panel), 0, 1e-4);
        } else {
            EXPECT_NEAR(panel.scroller->horizontalNormalizedPosition(), 1, 1e-4);
        }
        // Removes this round's panel; the extra frame lets the deferred destruction happen before
        // the next panel is built.
        engine::Destroy(panel.gameObject());
        Frames(1);
    }
}

TEST_F(SlidingPanelTest, ItSlidesOverItsDurationAndTurnsRoundFromWhereItIs) {
    // Built without a scroll view: the panel warns, has no children to scroll to, and must still
    // slide.
    SlidingPanel& panel = MakePanel({Language::English, Language::Russian}, true, false);
    EXPECT_TRUE(
        log_->Contains(LogType::Warning, kTag + "SlidingPanel have no ScrollRect in childrens"));
    EXPECT_TRUE(panel.children.empty());
    EXPECT_FALSE(panel.sliderShown);
    engine::RectTransform& slider = *panel.Slider;
    EXPECT_EQ(slider.anchoredPosition, (engine::Vector2{0, 0}));

    panel.ShowMenu();  // slides up by one panel height over half a second
    EXPECT_TRUE(panel.isMoving);
    // A quarter of a second is half of the slide. The wide bounds, 100 to 300 of 400, leave room
    // for a movement that is not linear.
    Frames(15);
    const float halfway = slider.anchoredPosition.y;
    EXPECT_GT(halfway, 100);
    EXPECT_LT(halfway, 300);
    // Turned round midway: back down from where it was.
    panel.ShowMenu();
    // The flag turns at the call itself, while the position follows over the next frames.
    EXPECT_FALSE(panel.sliderShown);
    Frames(1);
    // One frame later the panel is below the turning point, so the way back has begun at once
    // instead of after the upward slide.
    EXPECT_LT(slider.anchoredPosition.y, halfway);
    // More than the 30 frames that a full slide takes, so the panel must be at rest by now.
    Frames(40);
    EXPECT_FALSE(panel.isMoving);
    EXPECT_NEAR(slider.anchoredPosition.y, 0, 1e-3);

    panel.ShowMenu();
    Frames(40);
    EXPECT_FALSE(panel.isMoving);
    EXPECT_NEAR(slider.anchoredPosition.y, 400, 1e-3);
    // The open target is the direction times the panel height, (0, 1) * 400; the closed one is the
    // starting position. Asking for them does not depend on where the slider is now.
    EXPECT_EQ(panel.GetSlidingTarget(true, &slider), (engine::Vector2{0, 400}));
    EXPECT_EQ(panel.GetSlidingTarget(false, &slider), (engine::Vector2{0, 0}));
}

// ---- Class names --------------------------------------------------------------------------

TEST_F(LanguageComponentsTest, TheOlderClassNamesResolveToTheFrameworksClasses) {
    namespace R = engine::ComponentRegistry;
    Brumo::Localization::RegisterLocalizationInitialisers();
    Brumo::Localization::RegisterLocalizationComponents();  // again: nothing changes
    // Registering the same names a second time must not be reported as a conflict.
    EXPECT_FALSE(log_->Contains(LogType::Error, "ComponentRegistry"));

    // Each row gives an older name, the name it resolves to, and whether using the older one
    // counts as deprecated. SettingsPanel shares its target with DialoguePanel, so the mapping
    // cannot be turned round.
    const struct {
        const char* older;
        const char* current;
        bool deprecated;
    } rows[] = {
        {"Brumo.Linker.Alignment", "Alignment", true},
        {"Brumo.Linker.CanvasBlocker", "CanvasBlocker", true},
        {"Brumo.Linker.DialoguePanel", "DialoguePanel", true},
        {"Brumo.Linker.SettingsPanel", "DialoguePanel", true},
        {"Brumo.Linker.PausePanel", "PausePanel", true},
        {"Brumo.Linker.QuitMenu", "QuitMenu", true},
        {"Brumo.Linker.PointerClickHandler", "PointerClickHandler", true},
        {"Brumo.Linker.LanguageTextKey", "LanguageTextKey", true},
        {"Brumo.Linker.SlidingPanel", "SlidingPanel", true},
        {"Brumo.Linker.SmartAspectRatio", "SmartAspectRatio", true},
        {"Brumo.Linker.ServiceMessage", "ServiceMessage", false},
        {"Brumo.Linker.WarningPanel", "WarningPanel", false},
        {"Brumo.Linker.ServiceFade", "ServiceFade", false},
        {"Brumo.Linker.EditorBrumoSettingsData", "EditorBrumoSettingsData", false},
        {"Brumo.Linker.ProjectSettingsContainer", "BrumoSettingsData", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.older);
        EXPECT_EQ(R::Resolve(row.older), row.current);
        EXPECT_TRUE(R::IsAlias(row.older));
        EXPECT_EQ(R::IsDeprecated(row.older), row.deprecated);
        // Deprecation belongs to the alias: the current name stays clean even where its older name
        // is marked.
        EXPECT_FALSE(R::IsDeprecated(row.current));
    }
    // An unknown name resolves to an empty string, which callers can test for.
    EXPECT_EQ(R::Resolve("Brumo.Linker.Nothing"), "");

    // A scene that names the older classes gets the framework's: the same behaviour.
    GameObject& label = Label("Designed");
    // Inactive while the component is added by name, because its key can be set only afterwards.
    label.SetActive(false);
    auto* key =
        dynamic_cast<LanguageTextKey*>(R::AddComponent(label, "Brumo.Linker.LanguageTextKey"));
    ASSERT_NE(key, nullptr);
    key->text_key = "Play";
    label.SetActive(true);
    EXPECT_EQ(TextOf(label), "Designed");  // early: no table yet
    StartLocalization();
    EXPECT_EQ(TextOf(label), "Play");
    // The current name finds the very component that was added under the older name.
    EXPECT_EQ(R::GetComponent(label, "LanguageTextKey"), key);
    EXPECT_TRUE(R::Is(*key, "Brumo.Linker.LanguageTextKey"));

    // A settings panel of older content is a dialogue panel; a pause panel is one too.
    GameObject& panels = GameObject::Create("Panels", TransformKind::Rect);
    engine::Component* settings = R::AddComponent(panels, "Brumo.Linker.SettingsPanel");
    ASSERT_NE(dynamic_cast<Brumo::DialoguePanel*>(settings), nullptr);
    // The cast above would also accept a derived class such as the pause panel; typeid demands
    // exactly DialoguePanel. The assertion before it keeps a null pointer from being dereferenced
    // here.
    EXPECT_EQ(typeid(*settings), typeid(Brumo::DialoguePanel));
    EXPECT_TRUE(R::Is(*R::AddComponent(panels, "Brumo.Linker.PausePanel"), "DialoguePanel"));

    // Records resolve but are no components; unknown names are refused with an error.
    EXPECT_EQ(R::AddComponent(panels, "Brumo.Linker.ProjectSettingsContainer"), nullptr);
    // Both refusals return null, so the log text is what tells a known name that is no component
    // from an unknown name.
    EXPECT_TRUE(log_->Contains(LogType::Error, "is no component"));
    EXPECT_EQ(R::AddComponent(panels, "Brumo.Linker.Nothing"), nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, "no component class is named Brumo.Linker.Nothing"));
}

}  // namespace language_components_test
