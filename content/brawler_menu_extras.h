#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "localization/language_components.h"
#include "purchases/purchase_buttons.h"

// Ready-made parts for the brawler's menu: localized labels, the language selection, and the
// remove-adverts and restore-purchases buttons. Each builds under a parent rectangle with the
// position given (its anchor and pivot at the parent's centre unless said otherwise). Main thread.

namespace content {

// A text label `name` under `parent` that shows the table text of `key`; `designer_text` is what
// it shows while no table is loaded and for a language without the key.
engine::GameObject& MakeLocalizedLabel(engine::Transform& parent, const std::string& name,
                                       const std::string& key, const std::string& designer_text,
                                       engine::Vector2 position, engine::Vector2 size = {400, 80});

// Makes an existing label (an object with a text label) show `key`; its text becomes the
// default.
Brumo::Localization::LanguageTextKey& LocalizeLabel(engine::GameObject& label,
                                                    const std::string& key);

// The language selection "LanguageSelection": a language button ("LanguageButton", flag and
// native name in "LanguageButton/Label") that opens and closes a sliding list below it with one
// toggle per available language ("LanguageList/Panel/Scroll/Content/<Member>", each with its
// native name in "Label"). Choosing a toggle switches the language, which is saved. With one
// available language the selection hides itself.
struct LanguageSelection {
    engine::GameObject* root = nullptr;
    Brumo::Localization::LangButton* button = nullptr;
    Brumo::Localization::SlidingPanel* panel = nullptr;
};
LanguageSelection MakeLanguageSelection(engine::Transform& parent, engine::Vector2 position);

// "RemoveAdsButton": buys the removal of adverts; shown only while adverts are on. Its label
// "RemoveAdsButton/Label" shows the table text "RemoveAds".
Brumo::IAP::PurchaseAdsButton& MakeRemoveAdsButton(engine::Transform& parent,
                                                   engine::Vector2 position);

// "RestoreButton": restores purchases; exists on iPhone only, labelled in the current language.
Brumo::IAP::RestorePurchaseButton& MakeRestoreButton(engine::Transform& parent,
                                                     engine::Vector2 position);

// The settings extras in one column "SettingsExtras" anchored at the parent's top right: a
// localized heading "Title" ("Settings"), the language selection, the remove-adverts and the
// restore buttons.
engine::GameObject& MakeSettingsExtras(engine::Transform& parent);

}  // namespace content
