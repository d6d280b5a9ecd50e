#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/language.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/templates.h"
#include "engine/io/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

// Components that show table texts and let the player choose the language. Each follows the
// language-loaded event while it is enabled. Main thread only; a missing part (no label, no
// scroll view) makes a component do less, never fail.

namespace Brumo::Localization {

// Marks a text field as holding a table key (the authoring tools offer the keys); no behaviour.
struct LocalizedTextKeyAttribute {};

// A label that shows the table text of `text_key` and follows language changes. When the key is
// missing the label shows `defaultValue`, which, left empty, is the label's own text at its first
// refresh, so a missing key shows the designer's text rather than "####". Needs a text label on
// its object.
class LanguageTextKey : public engine::Component {
public:
    std::string text_key;  // LocalizedTextKeyAttribute
    std::string defaultValue;

    // The argument is not used: the label re-reads its key.
    void Refresh(Language any_lang = Language::None);

    // Makes `label` (an object with a text label) show `key`, with `defaultValue` (empty: the
    // label's text) for a missing key. The key is in place before the component first refreshes.
    static LanguageTextKey& Add(engine::GameObject& label, std::string key,
                                std::string defaultValue = "");

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool listening_ = false;
};

// The older label by a fixed key name: shows the text of the member name of `alias`, "####" when
// missing. Deprecated.
class LanguageText : public engine::Component {
public:
    enum class AliasNames : int { play_btn = 0 };
    AliasNames alias = AliasNames::play_btn;

    void Refresh(Language any_lang = Language::None);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool listening_ = false;
};

// A button that shows the current language's flag and native name. It can also build one toggle
// per language that has a flag (SpawnToggles).
class LangButton : public engine::Component {
public:
    // Language → index into lang_array, in the order the flags were found.
    std::vector<std::pair<Language, int>> lang_icons;
    engine::Ref<engine::Image> img;
    std::vector<std::shared_ptr<engine::Sprite>> lang_array;  // each named after a language
    engine::Ref<engine::GameObject> parentSettings;
    engine::Ref<engine::Transform> toggles_parrent;
    engine::TemplatePtr toggle_prefab;
    engine::Ref<engine::Text> language_text;

    void ParseIcons();
    void SetSprite(Language lang);
    [[nodiscard]] std::shared_ptr<engine::Sprite> GetLangSprite(Language lang) const;
    [[nodiscard]] static std::string GetLangText(Language lang);
    [[nodiscard]] engine::Image* GetButtonImage() const { return img.get(); }
    // One toggle per language of lang_icons under toggles_parrent (its children replaced).
    void SpawnToggles();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    bool parsed_ = false;
    bool listening_ = false;
};

// One toggle per language: switched on by the player (or its toggle group), it sets the language.
// A toggle for a language the project does not offer hides itself. Needs a toggle on its object.
class LangToggle : public engine::Component {
public:
    Language lang = Language::None;

    void OnValueChanged(bool enabled);
    // Hides the toggle when `lang` is not offered; otherwise switches it on for the current
    // language and starts listening. Runs once: when the toggle is created, or, for a copy of a
    // template that does not know its language yet (None), when it is given one (SpawnToggles)
    // or at its start.
    void Setup();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool set_up_ = false;
    engine::Ref<engine::Toggle> listened_;
};

// A panel that slides in and out and holds the language toggles in a scroll view; opening it
// scrolls the list to the current language on the next frame.
class SlidingPanel : public engine::Component {
public:
    bool default_hidden = true;
    bool sliderShown = false;
    bool isMoving = false;
    engine::Ref<engine::RectTransform> Slider;
    engine::Ref<engine::RectTransform> Rotator;
    engine::Ref<engine::ScrollRect> scroller;
    // Set y = 1 to slide up or y = -1 to slide down.
    engine::Vector2 slide_direction;
    float sliderDeuration = 0.5f;
    std::vector<engine::Ref<LangToggle>> children;

    void Init();
    [[nodiscard]] engine::Vector2 GetSlidingTarget(bool show, const engine::RectTransform* t) const;
    // Opens or closes; a slide under way turns round from where it is.
    void ShowMenu();
    void OnStopMove() { isMoving = false; }
    [[nodiscard]] float GetScrollPos(int active_item) const;
    void ScrollToActive(float pos);

protected:
    void Awake() override;
    void Start() override;
};

// The components of this module and the older class names of the framework's components, by
// class name (engine::ComponentRegistry). Registering again changes nothing.
void RegisterLocalizationComponents();

}  // namespace Brumo::Localization
