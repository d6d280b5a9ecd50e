/*
 * Gathers the registration calls of the audio, purchases and adverts modules, so that one call
 * adds their hidden-menu extensions and pages.
 */
#include "servicemenu/service_menu.h"

#include "audio/audio_controller.h"
#include "purchases/billing_manager_base.h"
#include "servicemenu/hidden_menu_ads_extension.h"

namespace Brumo {

void RegisterServiceMenuExtensions() {
    Audio::AudioControllerBase::RegisterHiddenMenuExtensions();
    IAP::BillingManagerBase::RegisterHiddenMenuPage();
    ADS::HiddenMenuAdsExtension::RegisterHiddenMenuExtensions();
}

}  // namespace Brumo
