#pragma once

#include <array>
#include <memory>
#include <string>

#include "ads/ads_manager.h"
#include "core/hidden_menu_extensions.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "sdk/ads.h"
#include "ui/canvas_constructor.h"

namespace Brumo::ADS {

// Everything about adverts in the hidden service menu: a line of SDK facts in the information
// text, the "Debug Ads" toggle and a page below the other pages where a tester requests each
// advert kind, watches what the SDK reports for it, moves the banner, sees the network of the
// last advert and opens the SDK's debugger and integration check. While the page is open the
// SDK's interstitial interval is 0; closing the menu restores it. One page exists while the
// service window is open. Main thread only; the static state is cleared by the static reset.
class HiddenMenuAdsExtension : public CanvasConstructor {
public:
    // The labels of one advert kind.
    class AdFormat {
    public:
        explicit AdFormat(AdKind kind) : type(kind) {}
        AdKind type;
        bool completeCalled = false;
        engine::Ref<engine::Text> adReadyInfo;
        engine::Ref<engine::Text> adStatus;
        engine::Ref<engine::InputField> lastAdNetwork;

        void UpdateLastNetwork(const std::string& network);
        void OnLoaded();
        void OnLoadFailed(const std::string& error);
        void OnShown();
        void OnShown(sdk::ads::AdView& view, const sdk::ads::AdMetaData& metadata);
        void OnShown(const sdk::ads::AdMetaData& metadata);
        void OnShowFailed(const std::string& error);
        void OnClick();
        void OnCompleted();
        void OnClosed();
    };

    explicit HiddenMenuAdsExtension(engine::RectTransform& parent);

    // The page of the open service window, or null.
    [[nodiscard]] static HiddenMenuAdsExtension* instance();

    engine::Ref<engine::RectTransform> contentRect;
    std::shared_ptr<sdk::ads::Manager> adManager;
    engine::Ref<engine::Toggle> bannerDownToggle;
    std::array<std::unique_ptr<AdFormat>, 3> adFormats;
    int interstiitalInterval = 0;

    // The extensions.
    static void AddAdsInfo(std::string& infoBuilder);
    static void AddDebugModeToggle(Utility::IHiddenMenuParent& parent);
    static void ToggleDebugMode(bool enabled);
    static float OnCreateMenu(engine::RectTransform& parent, float contentHeight);
    static void OnClosedMenu();
    static void OpenMediationDebugger(int managerIndex);
    // Registers the four extensions (again after a static reset).
    static void RegisterHiddenMenuExtensions();

    float OnCreateMenuInstance(engine::RectTransform& parent, float contentHeight);
    void OnClosedInstance();
    void CreateFormatScope(AdKind kind, engine::RectTransform& parent, float& contentHeight);
    engine::Text& CreateInfoFiled(float contentHeight, engine::RectTransform& parent);
    engine::InputField& CreateSelectedInfoFiled(float contentHeight, engine::RectTransform& parent);
    void OnShowInterstitial();
    void OnShowRewarded();
    void OnFullScreenAdClosed();
    void OnToggledBanner(bool isEnabled);
    void ChangeBannerSide(bool toBotSide);
    void RefreshParentViewForBannerPosition(bool onBot);
    void MoveBannerLeft();
    void MoveBannerCenter();
    void MoveBannerRight();
    void UpdateLastInfo(AdKind kind);
    void Manager_OnLoadedAd(AdKind kind);

    [[nodiscard]] AdFormat* format(AdKind kind) const {
        return adFormats[static_cast<std::size_t>(kind)].get();
    }

private:
    void Subscribe(bool subscribe);
    std::shared_ptr<sdk::ads::AdView> banner_view_;
};

}  // namespace Brumo::ADS
