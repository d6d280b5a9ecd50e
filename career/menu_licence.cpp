// The licence and consent part of the career menu controller.

#include "career/legal_consent.h"
#include "career/menu_components.h"
#include "career/menu_management.h"
#include "career/tutorial_system.h"
#include "core/next_frame_call.h"
#include "engine/io/prefs.h"

namespace career {

using engine::Prefs;

std::string MenuManagement::POSTAddUserURL() { return LegalSettings().consent_url; }

std::string MenuManagement::apiKey() { return LegalSettings().consent_api_key; }

void MenuManagement::ShowEULAPanel() {
    if (engine::GameObject* panel = EULAPanel.get()) panel->SetActive(true);
}

// Stores both agreements, starts the tutorial if one is present and sends the approval. "GDPR" is
// set after the save request, but the save runs on the next frame and so still includes it.
void MenuManagement::AcceptEULA() {
    Prefs::SetInt("EULA", 1);
    Prefs::SetInt("Consent", 1);
    Brumo::NextFrameCall::SavePrefs();
    if (TutorialSystem* tutorial = TutorialSystem::instance()) tutorial->InitializeTutorial();
    (void)ApproveConsent(true);
    Prefs::SetInt("GDPR", 1);
}

void MenuManagement::DisagreeEula() {
    // The keys are removed, not set to 0, but GetInt reads a missing key as 0, so Start shows the
    // panel again the next time the menu opens.
    Prefs::DeleteKey("EULA");
    Prefs::DeleteKey("Consent");
    Brumo::NextFrameCall::SavePrefs();
    ShowEULAPanel();
    (void)ApproveConsent(false);
    Prefs::SetInt("GDPR", 0);
}

// Withdraws only the consent: "EULA" stays as stored and no record is sent.
void MenuManagement::DisagreeConsent() {
    Prefs::SetInt("Consent", 0);
    Brumo::NextFrameCall::SavePrefs();
}

void MenuManagement::OpenPrivacyPolicy() { OpenUrl(PrivacyPolicyURL, "Privacy policy link"); }

void MenuManagement::OpenTermsOfUse() { OpenUrl(TermsOfUseURL, "Terms of use link"); }

std::shared_ptr<engine::WebRequest> MenuManagement::ApproveConsent(bool isApproved) {
    return ConsentRecord::Send(isApproved);
}

}  // namespace career
