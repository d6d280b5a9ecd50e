// Localized components.
// [labels]    LanguageTextKey, LanguageText
// [button]    LangButton
// [toggle]    LangToggle
// [panel]     SlidingPanel
// [registry]  class names, the older ones included

#include "localization/language_components.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/brumo_debug.h"
#include "core/do_smooth_instruction.h"
#include "core/next_frame_call.h"
#include "core/utils.h"
#include "localization/languages.h"
#include "localization/localization_manager.h"

namespace Brumo::Localization {

namespace {

using LanguageListener = engine::Delegate<void(Language)>;

std::string Name(Language lang) { return std::string(LanguageName(lang)); }

// The member name of an alias: the table key it stands for.
std::string AliasName(LanguageText::AliasNames alias) {
    // A value with no case here falls through to its number as text, so a serialized alias of 3
    // would look up the table key "3".
    switch (alias) {
        case LanguageText::AliasNames::play_btn:
            return "play_btn";
    }
    return std::to_string(static_cast<int>(alias));
}

void LogComponentError(const std::string& text) {
    BrumoDebugExtensions::Error(BrumoDebug::Localization, text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [labels]

void LanguageTextKey::OnEnable() {
    // Refreshing before subscribing catches up with a language that was loaded while the component
    // was disabled and so not listening.
    Refresh();
    // The flag keeps one subscription per component, so a repeated enable cannot make the label
    // refresh twice for one event.
    if (!listening_) {
        LocalizationManager::OnLanguageLoaded += LanguageListener(this, &LanguageTextKey::Refresh);
        listening_ = true;
    }
}

void LanguageTextKey::OnDisable() {
    if (!listening_) return;
    listening_ = false;
    LocalizationManager::OnLanguageLoaded -= LanguageListener(this, &LanguageTextKey::Refresh);
}

void LanguageTextKey::Refresh(Language) {
    engine::Text* label = GetComponent<engine::Text>();
    if (label == nullptr) return;
    // The authored text has to be taken before the next line overwrites the label, because
    // afterwards the label may hold a translation. Once filled, defaultValue is kept: a label
    // reading "Play" with a missing key still shows "Play" after later language changes. If both
    // are empty, the capture is tried again at the next refresh.
    if (defaultValue.empty()) defaultValue = label->text;
    label->text = LocalizationManager::GetString(text_key, defaultValue);
}

LanguageTextKey& LanguageTextKey::Add(engine::GameObject& label, std::string key,
                                      std::string defaultValue) {
    // An active object would refresh the component before it knows its key: add it while the
    // object is off.
    const bool was_active = label.activeSelf();
    if (was_active) label.SetActive(false);
    auto& component = label.AddComponent<LanguageTextKey>();
    component.text_key = std::move(key);
    component.defaultValue = std::move(defaultValue);
    // Only an object that was switched on is switched back, so a label its owner had hidden stays
    // hidden and first refreshes when it is shown.
    if (was_active) label.SetActive(true);
    return component;
}

void LanguageText::OnEnable() {
    Refresh();
    if (!listening_) {
        LocalizationManager::OnLanguageLoaded += LanguageListener(this, &LanguageText::Refresh);
        listening_ = true;
    }
}

void LanguageText::OnDisable() {
    if (!listening_) return;
    listening_ = false;
    LocalizationManager::OnLanguageLoaded -= LanguageListener(this, &LanguageText::Refresh);
}

void LanguageText::Refresh(Language) {
    engine::Text* label = GetComponent<engine::Text>();
    if (label == nullptr) return;
    // No default is passed, so the label's authored text is not kept as a fallback the way
    // LanguageTextKey keeps it.
    label->text = LocalizationManager::GetString(AliasName(alias));
}

// ---------------------------------------------------------------------------------------------
// [button]

void LangButton::Awake() {
    // With one language or none there is nothing to choose, so the surrounding settings object is
    // hidden.
    if (Languages::available_languages().size() <= 1) {
        if (engine::GameObject* settings = parentSettings.get()) settings->SetActive(false);
    }
    img = GetComponent<engine::Image>();
    // The icon table has to be filled here, before OnEnable calls SetSprite, or the first flag
    // lookup would find nothing and log an error.
    ParseIcons();
}

void LangButton::OnEnable() {
    SetSprite(LocalizationManager::GetLanguage());
    if (!listening_) {
        LocalizationManager::OnLanguageLoaded += LanguageListener(this, &LangButton::SetSprite);
        listening_ = true;
    }
}

void LangButton::OnDisable() {
    if (!listening_) return;
    listening_ = false;
    LocalizationManager::OnLanguageLoaded -= LanguageListener(this, &LangButton::SetSprite);
}

void LangButton::ParseIcons() {
    parsed_ = true;
    // The table is rebuilt from nothing, so a second call after lang_array has changed leaves no
    // stale indices.
    lang_icons.clear();
    for (std::size_t i = 0; i < lang_array.size(); ++i) {
        const std::shared_ptr<engine::Sprite>& sprite = lang_array[i];
        // Empty slots are skipped but still counted, because the stored index is the position in
        // lang_array: {French flag, empty, German flag} gives (French, 0) and (German, 2).
        if (!sprite) continue;
        Language lang = Language::None;
        // The second test is needed because a sprite named after the None member may parse, yet
        // None is no language to show.
        if (!ParseLanguage(sprite->name(), lang) || lang == Language::None) {
            LogComponentError("Icon Key should be language name, but is: " + sprite->name());
            continue;
        }
        const int index = static_cast<int>(i);
        // A language gets one entry at most, and a duplicate changes its index but not its place
        // in the order. Flags for English, French and English again give (English, 2), (French,
        // 1), and SpawnToggles builds its toggles in that order.
        auto it = std::find_if(lang_icons.begin(), lang_icons.end(),
                               [lang](const auto& entry) { return entry.first == lang; });
        if (it != lang_icons.end()) {
            it->second = index;  // a later flag of the language replaces the earlier one
        } else {
            lang_icons.emplace_back(lang, index);
        }
    }
}

void LangButton::SetSprite(Language lang) {
    // When no flag is found the previous picture stays on the button, while the text below still
    // changes to the new language.
    if (std::shared_ptr<engine::Sprite> sprite = GetLangSprite(lang)) {
        if (engine::Image* image = img.get()) image->sprite = std::move(sprite);
    }
    if (engine::Text* label = language_text.get()) label->text = GetLangText(lang);
}

std::shared_ptr<engine::Sprite> LangButton::GetLangSprite(Language lang) const {
    for (const auto& [icon_lang, index] : lang_icons) {
        if (icon_lang != lang) continue;
        // lang_array is public and can shrink after ParseIcons, so the index is checked again. A
        // stale one is passed over and ends in the error below with a null result.
        if (index >= 0 && static_cast<std::size_t>(index) < lang_array.size()) {
            return lang_array[static_cast<std::size_t>(index)];
        }
    }
    LogComponentError("Language icon not found for name: " + Name(lang));
    return nullptr;
}

std::string LangButton::GetLangText(Language lang) {
    switch (lang) {
        case Language::Belarusian:
            return "Мова: Беларуская";
        case Language::Catalan:
            return "Idioma: català";
        case Language::Chinese:
            return "语言中文";
        case Language::Czech:
            return "Jazyk: čeština";
        case Language::Danish:
            return "Sprog: dansk";
        case Language::Dutch:
            return "Taal: Nederlands";
        case Language::Finnish:
            return "Suomalainen";
        case Language::French:
            return "Langue: Française";
        case Language::German:
            return "Sprache: Deutsche";
        case Language::Greek:
            return "ελληνική γλώσσα";
        case Language::Indonesian:
            return "Bahasa: Indonesia";
        case Language::Italian:
            return "lingua italiana";
        case Language::Japanese:
            return "日本語";
        case Language::Korean:
            return "언어 한국어";
        case Language::Norwegian:
            return "Norsk språk";
        case Language::Polish:
            return "Język: Polski";
        case Language::Portuguese:
            return "Idioma: Portugues";
        case Language::Romanian:
            return "limba română";
        case Language::Russian:
            return "Язык: Русский";
        case Language::Spanish:
            return "Lengua: Española";
        case Language::Turkish:
            return "Dil Türkçe";
        case Language::Ukrainian:
            return "Мова: Українська";
        case Language::Vietnamese:
            return "Tiếng việt";
        case Language::Hindi:
            return "भाषा हिंदी";
        // Languages without a case of their own, English among them, show their member name after
        // the prefix, as in "Language: English".
        default:
            return "Language: " + Name(lang);
    }
}

void LangButton::SpawnToggles() {
    engine::Transform* parent = toggles_parrent.get();
    if (parent == nullptr || !toggle_prefab) return;
    // A caller may get here before Awake has run, for instance while the button's object is still
    // inactive, and the table would then be empty.
    if (!parsed_) ParseIcons();
    // Counting down keeps the indices still to be visited valid, whether a destroyed child leaves
    // the parent's list at once or later. Counting up would skip the neighbour of each child
    // removed at once.
    for (int i = parent->childCount() - 1; i >= 0; --i) {
        engine::GameObject& child = parent->GetChild(i)->gameObject();
        if (Utils::isEditor()) {
            engine::DestroyImmediate(&child);
        } else {
            engine::Destroy(child);
        }
    }
    engine::ToggleGroup* group = parent->gameObject().GetComponent<engine::ToggleGroup>();
    for (const auto& [lang, index] : lang_icons) {
        engine::GameObject& copy = engine::Instantiate(*toggle_prefab, parent);
        copy.set_name(Name(lang));
        copy.transform().localScale = engine::Vector3::one();
        engine::Toggle* toggle = copy.GetComponent<engine::Toggle>();
        // A copy without a toggle stays under the parent with its name and scale, but gets no
        // flag, group or language.
        if (toggle == nullptr) continue;
        // The target graphic can be of another kind, and only an Image takes a sprite.
        if (auto* image = dynamic_cast<engine::Image*>(toggle->targetGraphic.get())) {
            image->sprite = GetLangSprite(lang);
        }
        // The toggle joins its group before Setup, which may switch it on, so the group is already
        // in place at that moment.
        if (group != nullptr) toggle->set_group(group);
        if (auto* lang_toggle = copy.GetComponent<LangToggle>()) {
            // The language must be set first: Setup does its work once, and run with None it would
            // normally hide the toggle for good.
            lang_toggle->lang = lang;
            lang_toggle->Setup();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// [toggle]

void LangToggle::Awake() {
    // A copy of a toggle template learns its language after it is made.
    if (lang != Language::None) Setup();
}

// This catches toggles that had no language when they woke. For one that is already set up the
// call does nothing.
void LangToggle::Start() { Setup(); }

void LangToggle::Setup() {
    if (set_up_) return;
    // Set before any of the exits below, so a toggle that was hidden or has no Toggle component is
    // not looked at again, even if `lang` changes later.
    set_up_ = true;
    if (!Languages::IsAvailable(lang)) {
        gameObject().SetActive(false);
        return;
    }
    engine::Toggle* toggle = GetComponent<engine::Toggle>();
    if (toggle == nullptr) return;
    // Before listening, so switching it on is not taken for the player's choice.
    if (lang == Languages::GetLanguage()) toggle->set_isOn(true);
    toggle->onValueChanged += engine::Delegate<void(bool)>(this, &LangToggle::OnValueChanged);
    // The toggle subscribed to is remembered so that OnDestroy unsubscribes from that same one. It
    // stays unset when Setup left early, and OnDestroy then has nothing to undo.
    listened_ = toggle;
}

void LangToggle::OnDestroy() {
    if (engine::Toggle* toggle = listened_.get()) {
        toggle->onValueChanged -= engine::Delegate<void(bool)>(this, &LangToggle::OnValueChanged);
    }
}

void LangToggle::OnValueChanged(bool enabled) {
    // In a group, choosing one toggle also switches another off. Ignoring the off call means one
    // choice leads to one language switch.
    if (enabled) Languages::SetLanguage(lang);
}

// ---------------------------------------------------------------------------------------------
// [panel]

namespace {

// The angle about the view axis of a rotation about that axis, in degrees.
float ViewAngle(const engine::Quaternion& q) {
    // A rotation by angle a about z has z = sin(a/2) and w = cos(a/2), hence the doubling. For z =
    // 1, w = 0, atan2 gives 90 degrees and the result is 180. The result can lie anywhere from
    // -360 to 360, since a quaternion and its negation describe the same rotation.
    return 2.0f * std::atan2(q.z, q.w) * 180.0f / std::numbers::pi_v<float>;
}

}  // namespace

void SlidingPanel::Awake() {
    // This replaces whatever was assigned to Slider: the part that moves is the panel's own
    // object.
    Slider = gameObject().rectTransform();
    // Inactive ones too: while the panel's object is being switched on, its children are not
    // active yet when it wakes.
    if (!scroller) scroller = GetComponentInChildren<engine::ScrollRect>(true);
}

void SlidingPanel::Start() { Init(); }

void SlidingPanel::Init() {
    children.clear();
    engine::ScrollRect* view = scroller.get();
    engine::RectTransform* content = view != nullptr ? view->content.get() : nullptr;
    if (view == nullptr) {
        BrumoDebugExtensions::Warning(BrumoDebug::Localization,
                                      "SlidingPanel have no ScrollRect in childrens");
    } else if (content != nullptr) {
        for (LangToggle* toggle : content->gameObject().GetComponentsInChildren<LangToggle>()) {
            // A toggle's position in this vector is the item number that GetScrollPos turns into a
            // scroll position, so it has to match the order in which the list is displayed.
            children.emplace_back(toggle);
        }
    }
    if (engine::RectTransform* rotator = Rotator.get()) {
        rotator->localRotation = engine::Quaternion::identity();
    }
    isMoving = false;
    sliderShown = !default_hidden;
    if (default_hidden) {
        // (0, 0) is also the closed target of GetSlidingTarget, so the first opening starts from
        // where a later closing ends. A panel that starts shown keeps its authored position.
        if (engine::RectTransform* slider = Slider.get()) slider->anchoredPosition = {0, 0};
    }
}

engine::Vector2 SlidingPanel::GetSlidingTarget(bool show, const engine::RectTransform* t) const {
    if (!show || t == nullptr) return {0, 0};
    const engine::Rect r = t->rect();
    // The panel travels its own size along the direction: a 300 by 200 panel with direction (0,
    // -1) opens to (0, -200).
    return {r.width * slide_direction.x, r.height * slide_direction.y};
}

float SlidingPanel::GetScrollPos(int active_item) const {
    // With one child the division below would be by zero, and with none the unsigned size minus
    // one would wrap round. With five children, item 2 gives 2 / 4 = 0.5.
    if (children.size() < 2) return 1;
    return static_cast<float>(active_item) / static_cast<float>(children.size() - 1);
}

void SlidingPanel::ScrollToActive(float pos) {
    engine::ScrollRect* view = scroller.get();
    if (view == nullptr) return;
    // The vertical position counts from the bottom, with 1 at the top, so the first item's 0 has
    // to become 1.
    if (view->vertical) view->set_verticalNormalizedPosition(1 - pos);
    if (view->horizontal) view->set_horizontalNormalizedPosition(pos);
}

void SlidingPanel::ShowMenu() {
    // A slide under way stops where it is; the new one starts from there.
    if (isMoving) StopAllCoroutines();
    // Flipped before anything else is worked out, since the scrolling, the angle and the slide
    // target below all read the new state.
    sliderShown = !sliderShown;

    if (sliderShown && scroller && !children.empty()) {
        const Language current = Languages::GetLanguage();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const LangToggle* toggle = children[i].get();
            // A toggle destroyed since Init is passed over but still counted, so the item numbers
            // of the others do not shift.
            if (toggle == nullptr || toggle->lang != current) continue;
            const float pos = GetScrollPos(static_cast<int>(i));
            // The list is laid out by then.
            NextFrameCall::Add([self = engine::Ref<SlidingPanel>(this), pos] {
                // The panel may be destroyed before the next frame, so the call holds a reference
                // it checks rather than a bare pointer.
                if (SlidingPanel* panel = self.get()) panel->ScrollToActive(pos);
            });
            break;
        }
    }

    // Set before the coroutines start: if one finished while being started, its OnStopMove would
    // otherwise be overwritten and isMoving would stay true.
    isMoving = true;
    const engine::Ref<SlidingPanel> self(this);
    const auto stop = [self] {
        if (SlidingPanel* panel = self.get()) panel->OnStopMove();
    };
    if (engine::RectTransform* rotator = Rotator.get()) {
        const engine::Ref<engine::RectTransform> turning(rotator);
        // The turn starts from the present angle, so one interrupted at 120 degrees on the way to
        // 180 goes back from 120 to 0 without a jump.
        auto turn = DoSmoothInstruction::Create(
            ViewAngle(rotator->localRotation), sliderShown ? 180.0f : 0.0f, sliderDeuration,
            [turning](float angle) {
                if (engine::RectTransform* r = turning.get()) {
                    r->localRotation = engine::Quaternion::Euler(0, 0, angle);
                }
            });
        // The callback is attached before the start, so that even a turn that ends at once reports
        // it.
        turn->OnComplete(stop);
        StartCoroutine(turn);
    }
    if (engine::RectTransform* slider = Slider.get()) {
        const engine::Ref<engine::RectTransform> moving(slider);
        // Read now rather than assumed to be an end position, because an interrupted slide leaves
        // the panel somewhere in between.
        const engine::Vector2 from = slider->anchoredPosition;
        const engine::Vector2 to = GetSlidingTarget(sliderShown, slider);
        // The two coordinates travel as a three-part vector whose z stays 0 and is dropped again
        // when the position is applied.
        auto slide = DoSmoothInstruction::Create(engine::Vector3{from.x, from.y, 0},
                                                 engine::Vector3{to.x, to.y, 0}, sliderDeuration,
                                                 [moving](engine::Vector3 at) {
                                                     if (engine::RectTransform* r = moving.get())
                                                         r->anchoredPosition = {at.x, at.y};
                                                 });
        slide->OnComplete(stop);
        StartCoroutine(slide);
    }
}

}  // namespace Brumo::Localization
