/*
 * Assembles the brawler from the framework's modules. SetupBrawlerBuild installs the simulations,
 * turns the ordered scene names into a build list that pairs each name with a builder function,
 * and then registers templates, hooks and initialisers. The builders are only stored at that
 * point. The scene, ad and language code is joined through small lambdas, so the lower modules
 * need not know the ones that serve them.
 */
#include "content/brawler_build.h"

#include "ads/ads_manager.h"
#include "analytics/analytics_startup.h"
#include "audio/audio_components.h"
#include "audio/audio_controller.h"
#include "brawler/coin_pack.h"
#include "content/brawler_ads.h"
#include "content/brawler_level_scene.h"
#include "content/brawler_menu_scene.h"
#include "content/brawler_sounds.h"
#include "content/fade_screen.h"
#include "content/hidden_menu_wiring.h"
#include "content/placeholder_ui.h"
#include "content/service_message_template.h"
#include "content/service_views_wiring.h"
#include "content/ui_hooks_wiring.h"
#include "content/warning_panel_template.h"
#include "core/core_startup.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "localization/init_localization.h"
#include "localization/languages.h"
#include "purchases/store_iap_provider.h"
#include "scenes/game_scene_components.h"
#include "scenes/game_scene_offers.h"
#include "scenes/game_scenes.h"
#include "scenes/scene_hooks.h"
#include "scenes/scene_loader_base.h"
#include "scenes/splash_movie.h"
#include "sim/install.h"
#include "ui/dialogue_panel.h"
#include "ui/service_message.h"
#include "ui/warning_panel.h"

namespace content {

namespace {

using engine::GameObject;
using engine::TransformKind;

GameObject& MakeCanvas() {
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
    return MakePlaceholderCanvas();
}

void MakeTitle(GameObject& canvas, const std::string& text) {
    GameObject& title = GameObject::Create("Title", canvas.transform(), TransformKind::Rect);
    auto* rect = title.rectTransform();
    // Both anchors sit on the same point, the middle of the top edge, so sizeDelta is the title's
    // full size and the position is an offset from that edge, 80 units down.
    rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
    rect->anchoredPosition = {0, -80};
    rect->sizeDelta = {600, 100};
    title.AddComponent<engine::Text>().text = text;
}

// For scenes that need a name and a place in the build list but no content of their own.
void BuildEmpty(engine::Scene&) {}

void BuildMainMenu(engine::Scene&) {
    GameObject& canvas = MakeCanvas();
    MakeTitle(canvas, "MainMenu");
    // The menu's panels and controller, with the menu's sound.
    BuildBrawlerMenu(canvas);
    // The back key asks whether to quit.
    GameObject::Create("QuitMenu").AddComponent<Brumo::QuitMenu>();
}

// All twenty levels share this builder; BuildBrawlerLevel tells them apart by the scene's name.
void BuildLevel(engine::Scene& scene) { BuildBrawlerLevel(scene); }

void RegisterInitialisers() {
    // The core's first: it loads the settings ahead of every other initialiser.
    Brumo::RegisterCoreInitialisers();
    Brumo::RegisterSplashMovieInitialisers();
    Brumo::SceneManagement::RegisterSceneInitialisers();
    Brumo::Localization::RegisterLocalizationInitialisers();
    Brumo::RegisterAdsInitialisers();
    Brumo::IAP::RegisterPurchasesInitialisers();
    Brumo::RegisterAnalyticsInitialisers();
}

// The scene flow sits below the UI and localization modules; it reaches them through hooks.
void WireSceneHooks() {
    using Brumo::SceneManagement::SceneHooks;
    SceneHooks::SetLoadingMessage(
        [](const std::string& text) {
            Brumo::ServiceMessage::Show(text, 0)
                .SetPosition(engine::TextAnchor::LowerCenter)
                .SetAlligment(engine::TextAnchor::UpperRight)
                .SetMessage(text);
        },
        [] { Brumo::ServiceMessage::Hide(0); });
    // The language is looked up whenever the hook is called, not once here, so a later change of
    // language is picked up.
    SceneHooks::SetCurrentLanguage([] { return Languages::GetLanguage(); });
    SceneHooks::SetNoConnectionWarning([] { Brumo::WarningPanel::ShowNoConnection(true, true); });
}

void WireAds() {
    Brumo::SceneLoader::SetAdsOperations({
        [] { Brumo::AdsManager::ShowInterstitial(); },
        [](Brumo::BannerPosition position) { Brumo::AdsManager::SetBannerPosition(position); },
        [](bool visible) {
            // The scene loader has one operation with a flag, the ads manager two separate calls;
            // this maps one onto the other.
            if (visible) {
                Brumo::AdsManager::ShowSmallBanner();
            } else {
                Brumo::AdsManager::HideSmallBanner();
            }
        },
    });
}

}  // namespace

std::vector<std::string> BrawlerSceneNames() {
    // The levels sit right after the zero scene and the menu: level k (from 0) at build index
    // k + 2, which the level unlock and the stars' keys count on.
    std::vector<std::string> names{"InitScene", "MainMenu"};
    // The loop steps through the enum's values, so Level_1 to Level_20 must stay consecutive and
    // in order. They then take build indices 2 to 21, RateMeScene 22, PurchaseMeNew 23,
    // "HiddenMenu" 24 and "None" 25. A new scene belongs after the levels, or their indices shift.
    for (int value = static_cast<int>(Brumo::Scenes::Level_1);
         value <= static_cast<int>(Brumo::Scenes::Level_20); ++value) {
        names.push_back(Brumo::SceneName(static_cast<Brumo::Scenes>(value)));
    }
    for (const Brumo::Scenes other : {Brumo::Scenes::RateMeScene, Brumo::Scenes::PurchaseMeNew}) {
        names.push_back(Brumo::SceneName(other));
    }
    names.emplace_back("HiddenMenu");
    names.emplace_back("None");
    return names;
}

void SetupBrawlerBuild() {
    // Headless, the simulations stand in for the SDKs a device build links.
    sim::InstallAll();
    std::vector<engine::SceneInfo> list;
    for (const std::string& name : BrawlerSceneNames()) {
        const Brumo::Scenes member = Brumo::ToScenes(name);
        // The zero scene is matched by name before the enum value is looked at, so the result of
        // ToScenes doesn't matter for it. Names that match no case, such as "None", end in the
        // empty builder.
        if (name == Brumo::SceneManagement::SceneLoaderBase::zero_scene) {
            list.push_back({name, BuildBrawlerZeroScene});
        } else if (member == Brumo::Scenes::MainMenu) {
            list.push_back({name, BuildMainMenu});
        } else if (member >= Brumo::Scenes::Level_1 && member <= Brumo::Scenes::Level_20) {
            list.push_back({name, BuildLevel});
        } else {
            // The empty builder still adds an entry, because skipping a name would move every
            // later scene to a lower build index.
            list.push_back({name, BuildEmpty});
        }
    }
    // The list's order gives the build indices, so it has to follow BrawlerSceneNames exactly.
    engine::SceneManager::SetBuildList(std::move(list));

    RegisterFadeScreen();
    RegisterServiceMessage();
    RegisterWarningPanel();
    Brumo::MarkGameSceneOffers();
    WireAds();
    WireBrawlerAds();
    WireSceneHooks();
    WireUiHooks();
    WireServiceViews();
    RegisterInitialisers();
    Brumo::Audio::AudioControllerBase::RegisterHiddenMenuExtensions();
    // The coin pack pays out even when its purchase completes after the player left the menu.
    Brawler::RegisterCoinPackGrant(BrawlerCoinPackCoins);
    WireHiddenMenu({"MainMenu"});
}

}  // namespace content
