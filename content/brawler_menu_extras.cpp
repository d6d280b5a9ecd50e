/*
 * Builds the extra menu parts as trees of rectangles with their components attached. Where a
 * component needs fields set first, its object is kept inactive until they are filled, then
 * switched on. The language selection is the longest path: it registers a toggle template once,
 * sizes a clipped list from the number of languages, lets the language button spawn one toggle per
 * language into it, then places and names those toggles and ties the button's click to the sliding
 * panel. The settings column stacks the parts at fixed heights.
 */
#include "content/brawler_menu_extras.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/templates.h"
#include "engine/io/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "localization/languages.h"

namespace content {

namespace {

using Brumo::Language;
using Brumo::Localization::LangButton;
using Brumo::Localization::LangToggle;
using Brumo::Localization::LanguageTextKey;
using Brumo::Localization::SlidingPanel;
using engine::GameObject;
using engine::TransformKind;
using engine::Vector2;

// Key of the toggle template in the shared template registry; registering and loading must use the
// same name.
constexpr const char* kToggleTemplate = "LanguageToggle";
// Distance from one row's top to the next. A toggle is 4 lower than this, which leaves the gap
// between rows.
constexpr float kToggleHeight = 60;

// Anchors and pivot stay at their defaults, so the size given is the real size; a caller that
// wants other anchors sets them afterwards.
GameObject& MakeRect(engine::Transform& parent, const std::string& name, Vector2 position,
                     Vector2 size) {
    GameObject& object = GameObject::Create(name, parent, TransformKind::Rect);
    object.rectTransform()->anchoredPosition = position;
    object.rectTransform()->sizeDelta = size;
    return object;
}

// The label fills its owner and ignores raycasts, so a tap on the words still reaches the button
// or toggle underneath. The text component is returned so that callers can keep it or add a key to
// its object.
engine::Text& AddExtrasLabel(GameObject& owner, const std::string& text) {
    GameObject& label = GameObject::Create("Label", owner.transform(), TransformKind::Rect);
    label.rectTransform()->Stretch();
    auto& component = label.AddComponent<engine::Text>();
    component.text = text;
    component.raycastTarget = false;
    return component;
}

// One toggle of the language list: its image shows the flag, its label the native name.
void BuildLanguageToggle(GameObject& root) {
    // With anchor and pivot both at the top centre, a toggle's y position is the distance from the
    // content's top edge to its own top edge. The row layout in MakeLanguageSelection counts on
    // this.
    root.rectTransform()->anchorMin = root.rectTransform()->anchorMax = {0.5f, 1};
    root.rectTransform()->pivot = {0.5f, 1};
    root.rectTransform()->sizeDelta = {220, kToggleHeight - 4};
    auto& image = root.AddComponent<engine::Image>();
    auto& toggle = root.AddComponent<engine::Toggle>();
    toggle.targetGraphic = &image;
    // Empty for now: the template serves every language, and the native name is filled in once the
    // toggle has been spawned and has its language.
    AddExtrasLabel(root, "");
    root.AddComponent<LangToggle>();
}

// Flags for the languages: plain pictures named after the members, which is how the language
// button matches them to languages (the game's artwork can replace them).
std::vector<std::shared_ptr<engine::Sprite>> Flags(const std::vector<Language>& languages) {
    std::vector<std::shared_ptr<engine::Sprite>> flags;
    for (const Language lang : languages) {
        auto sprite =
            engine::Sprite::Create(std::make_shared<engine::Texture2D>(8, 8), {0, 0, 8, 8});
        // A picture that can't be made is left out, so the result may be shorter than the language
        // list and an index in one need not fit the other.
        if (!sprite) continue;
        sprite->set_name(std::string(Brumo::LanguageName(lang)));
        flags.push_back(std::move(sprite));
    }
    return flags;
}

}  // namespace

GameObject& MakeLocalizedLabel(engine::Transform& parent, const std::string& name,
                               const std::string& key, const std::string& designer_text,
                               Vector2 position, Vector2 size) {
    GameObject& label = MakeRect(parent, name, position, size);
    // Held inactive so that the text, its default wording and the key are all in place before the
    // label goes live.
    label.SetActive(false);
    auto& text = label.AddComponent<engine::Text>();
    text.text = designer_text;
    text.raycastTarget = false;
    LanguageTextKey::Add(label, key);
    label.SetActive(true);
    return label;
}

// Works on the object as it stands, active or not, so its text component and default wording must
// already be there.
LanguageTextKey& LocalizeLabel(GameObject& label, const std::string& key) {
    return LanguageTextKey::Add(label, key);
}

LanguageSelection MakeLanguageSelection(engine::Transform& parent, Vector2 position) {
    // The registry outlives one call, so only the first selection built registers the template and
    // later ones find it.
    if (!engine::Templates::Load(kToggleTemplate)) {
        engine::Templates::Register(kToggleTemplate, TransformKind::Rect, &BuildLanguageToggle);
    }
    const std::vector<Language>& languages = Languages::available_languages();

    LanguageSelection made;
    GameObject& root = MakeRect(parent, "LanguageSelection", position, {240, 70});
    made.root = &root;

    // The list below the button: its panel waits above the clipping rectangle and slides down
    // into it.
    const float list_height =
        kToggleHeight * static_cast<float>(std::max<std::size_t>(languages.size(), 1));
    // Half the button's height (35) and a gap of 5 put the list's top edge at -40. With three
    // languages the list is 180 high, so its centre is at -130 and it ends at -220. An empty
    // language list still gets one row's height.
    GameObject& list = MakeRect(root.transform(), "LanguageList", {0, -35 - list_height / 2 - 5},
                                {240, list_height});
    list.AddComponent<engine::RectMask2D>();
    GameObject& panel_object = GameObject::Create("Panel", list.transform(), TransformKind::Rect);
    // Inactive until the sliding component, added near the end, has its direction and duration.
    panel_object.SetActive(false);
    auto* panel_rect = panel_object.rectTransform();
    // Anchored to the list's top edge by its own bottom edge, the panel starts wholly outside the
    // clipping rectangle; a move down by its own height fills the list exactly.
    panel_rect->anchorMin = panel_rect->anchorMax = {0.5f, 1};
    panel_rect->pivot = {0.5f, 0};
    panel_rect->sizeDelta = {240, list_height};
    panel_object.AddComponent<engine::Image>().color = {0, 0, 0, 0.6f};
    GameObject& scroll_object =
        GameObject::Create("Scroll", panel_object.transform(), TransformKind::Rect);
    scroll_object.rectTransform()->Stretch();
    auto& scroll = scroll_object.AddComponent<engine::ScrollRect>();
    scroll.horizontal = false;
    scroll.movementType = engine::ScrollRect::MovementType::Clamped;
    GameObject& content =
        GameObject::Create("Content", scroll_object.transform(), TransformKind::Rect);
    auto* content_rect = content.rectTransform();
    // Anchored across the full width at the top, so a width of 0 in sizeDelta means as wide as the
    // scroll area.
    content_rect->anchorMin = {0, 1};
    content_rect->anchorMax = {1, 1};
    content_rect->pivot = {0.5f, 1};
    content_rect->sizeDelta = {0, list_height};
    scroll.content = content_rect;
    content.AddComponent<engine::ToggleGroup>();

    // The button: flag, native name, and the toggles it spawns into the list.
    GameObject& button_object = MakeRect(root.transform(), "LanguageButton", {0, 0}, {240, 70});
    // Inactive until the language button has its flags, list, template and text, so it never goes
    // live half wired.
    button_object.SetActive(false);
    button_object.AddComponent<engine::Image>();
    auto& button = button_object.AddComponent<engine::Button>();
    auto& lang_button = button_object.AddComponent<LangButton>();
    lang_button.lang_array = Flags(languages);
    lang_button.parentSettings = &root;
    lang_button.toggles_parrent = &content.transform();
    lang_button.toggle_prefab = engine::Templates::Load(kToggleTemplate);
    lang_button.language_text = &AddExtrasLabel(button_object, "");
    button_object.SetActive(true);
    made.button = &lang_button;
    // Has to run before the loop below, which finds the toggles as children of the content.
    lang_button.SpawnToggles();
    for (int i = 0; i < content.transform().childCount(); ++i) {
        GameObject& item = content.transform().GetChild(i)->gameObject();
        // Rows start at -2, -62, -122 and so on; each toggle is 56 high, so 4 stay free between
        // neighbours.
        item.rectTransform()->anchoredPosition = {0, -kToggleHeight * static_cast<float>(i) - 2};
        const LangToggle* toggle = item.GetComponent<LangToggle>();
        engine::Transform* label = item.transform().Find("Label");
        if (toggle != nullptr && label != nullptr) {
            if (auto* text = label->gameObject().GetComponent<engine::Text>()) {
                text->text = LangButton::GetLangText(toggle->lang);
            }
        }
    }

    auto& panel = panel_object.AddComponent<SlidingPanel>();
    panel.slide_direction = {0, -1};
    panel.sliderDeuration = 0.5f;
    panel_object.SetActive(true);
    made.panel = &panel;
    button.onClick += engine::Action(&panel, &SlidingPanel::ShowMenu);
    return made;
}

// The purchase component needs no field set after it is added, so this button is built active,
// unlike the restore button below.
Brumo::IAP::PurchaseAdsButton& MakeRemoveAdsButton(engine::Transform& parent, Vector2 position) {
    GameObject& object = MakeRect(parent, "RemoveAdsButton", position, {240, 70});
    object.AddComponent<engine::Image>();
    object.AddComponent<engine::Button>();
    GameObject& label = AddExtrasLabel(object, "Remove ads").gameObject();
    LanguageTextKey::Add(label, "RemoveAds");
    return object.AddComponent<Brumo::IAP::PurchaseAdsButton>();
}

Brumo::IAP::RestorePurchaseButton& MakeRestoreButton(engine::Transform& parent, Vector2 position) {
    GameObject& object = MakeRect(parent, "RestoreButton", position, {240, 70});
    // Inactive until the restore component has its label.
    object.SetActive(false);
    object.AddComponent<engine::Image>();
    object.AddComponent<engine::Button>();
    auto& restore = object.AddComponent<Brumo::IAP::RestorePurchaseButton>();
    restore.label = &AddExtrasLabel(object, "Restore purchases");
    object.SetActive(true);
    return restore;
}

GameObject& MakeSettingsExtras(engine::Transform& parent) {
    GameObject& column = GameObject::Create("SettingsExtras", parent, TransformKind::Rect);
    auto* rect = column.rectTransform();
    // Anchor and pivot at the top right corner make the offset an inner margin: the column's edges
    // stay 20 inside the parent's.
    rect->anchorMin = rect->anchorMax = {1, 1};
    rect->pivot = {1, 1};
    rect->anchoredPosition = {-20, -20};
    rect->sizeDelta = {260, 680};
    // Positions from the column's centre: heading and buttons at the top, the language list
    // (which opens downwards) last.
    MakeLocalizedLabel(column.transform(), "Title", "Settings", "Settings", {0, 300}, {240, 60});
    MakeRemoveAdsButton(column.transform(), {0, 220});
    MakeRestoreButton(column.transform(), {0, 140});
    // The selection's centre is at 60, so the open list starts at 20. The column ends at -340,
    // which leaves 360, or six rows of 60; a seventh language would reach below the column.
    MakeLanguageSelection(column.transform(), {0, 60});
    return column;
}

}  // namespace content
