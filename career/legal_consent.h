#pragma once

#include <memory>
#include <string>

#include "engine/io/json_utility.h"
#include "engine/net/web_request.h"

namespace career {

// The addresses and key of the career's legal screens, from the object "career_legal" of the
// settings resource "ProjectSettings". Nothing is built in: without the settings the links
// open nothing and consent records wait, unsent.
struct CareerLegalSettings {
    // The consent-record service (POST, HTTPS, path "/consent/") and its API key.
    std::string consent_url;
    std::string consent_api_key;
    std::string privacy_policy_url;
    std::string terms_of_use_url;
    std::string store_url;
    double consent_timeout_seconds = 30;
    // Extra trust for a test server's certificate (PEM); not read from the settings file.
    std::string ca_file;
};
BRUMO_JSON_RECORD(CareerLegalSettings, consent_url, consent_api_key, privacy_policy_url,
                  terms_of_use_url, store_url, consent_timeout_seconds)

// The settings, loaded on first use; a test may change them. Main thread; reset between tests.
[[nodiscard]] CareerLegalSettings& LegalSettings();

// The consent record the menu reports when the licence is accepted or withdrawn. Each record
// is kept in the preference store ("ConsentPending") until the service answers it with a 2xx
// status, so a record sent offline, refused or cut off is sent again at the next start; a newer
// record replaces an older one that was still waiting. The request goes out over HTTPS only,
// with the API key in its "ApiKey" header; the key is never logged. Main thread only.
class ConsentRecord {
public:
    ConsentRecord() = delete;

    static constexpr const char* kPendingKey = "ConsentPending";

    // {"preferences":{"consent":B},"subject":{"id":ID,"verified":false},
    //  "legal_notices":[{"identifier":"privacy_policy"},{"identifier":"consent"}]}, compact.
    [[nodiscard]] static std::string Body(bool isApproved, const std::string& subject_id);

    // Keeps the record for this device and sends it; the running request, or null when it
    // cannot be sent (no or bad settings: logged, the record waits).
    static std::shared_ptr<engine::WebRequest> Send(bool isApproved);
    // Sends the waiting record again, once per run (the first call); null when there is none or
    // one is already on its way.
    static std::shared_ptr<engine::WebRequest> ResendPending();
    // Whether a record waits for the service's answer.
    [[nodiscard]] static bool pending();

private:
    static std::shared_ptr<engine::WebRequest> Post(const std::string& body);
};

}  // namespace career
