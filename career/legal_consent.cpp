/*
 * Loads the legal settings on first use and keeps one consent record in the preferences until the
 * service confirms it. Send builds the text, stores it and hands it to Post; ResendPending hands
 * the stored text to the same Post on a later run. Post checks the settings, sends the request
 * and, on a good answer, deletes the stored text. The settings, the latest request and the resend
 * flag sit in one static state that a StaticReset empties.
 */
#include "career/legal_consent.h"

#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/next_frame_call.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/text.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"

namespace career {

namespace {

using engine::Prefs;

// in_flight is weak, so this state does not keep a finished request alive; lock() gives null once
// its owners have dropped it.
struct LegalState {
    std::optional<CareerLegalSettings> settings;
    std::weak_ptr<engine::WebRequest> in_flight;
    bool resent = false;
};

// Built on the first call, which also registers the reset once. After a reset settings is empty
// again, so the next LegalSettings call reads the resource anew.
LegalState& State() {
    static LegalState state;
    static const bool kRegistered = engine::StaticReset::Register(engine::StaticReset::Layer::Game,
                                                                  [] { state = LegalState{}; });
    (void)kRegistered;
    return state;
}

// A missing resource, a root that is no object or a missing "career_legal" gives the defaults
// without a log line. Their consent_url is empty, so Post then holds records back.
CareerLegalSettings LoadSettings() {
    CareerLegalSettings loaded;
    const auto settings = engine::Resources::LoadJson("ProjectSettings");
    if (!settings || !settings->is_object() || !settings->contains("career_legal")) {
        return loaded;
    }
    // Read into a separate object, so that whatever a failed read has already written is dropped
    // and the defaults are returned whole.
    CareerLegalSettings from_file;
    if (engine::JsonUtility::FromJson((*settings)["career_legal"].dump(), from_file)) {
        loaded = std::move(from_file);
    } else {
        engine::Log::Error(
            "Career: the \"career_legal\" settings cannot be read; the legal "
            "links and the consent service are off.");
    }
    return loaded;
}

bool IsHttps(const std::string& url) { return engine::ToLower(url).rfind("https://", 0) == 0; }

void Save() { Brumo::NextFrameCall::SavePrefs(); }

}  // namespace

// The reference points into the static state. A reset destroys the object behind it, so ask again
// rather than keep it across one.
CareerLegalSettings& LegalSettings() {
    LegalState& state = State();
    if (!state.settings) state.settings = LoadSettings();
    return *state.settings;
}

std::string ConsentRecord::Body(bool isApproved, const std::string& subject_id) {
    // ordered_json writes keys in the order they are set; plain json would sort them and put
    // "legal_notices" first.
    nlohmann::ordered_json body;
    body["preferences"]["consent"] = isApproved;
    body["subject"]["id"] = subject_id;
    body["subject"]["verified"] = false;
    body["legal_notices"] = nlohmann::ordered_json::array(
        {{{"identifier", "privacy_policy"}}, {{"identifier", "consent"}}});
    // Bytes that are no UTF-8 are replaced rather than thrown on.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ConsentRecord::pending() { return !Prefs::GetString(kPendingKey).empty(); }

// A record stored here overwrites a waiting one: accept offline, then withdraw, and the withdrawal
// alone is left to send. A null result still leaves the record stored.
std::shared_ptr<engine::WebRequest> ConsentRecord::Send(bool isApproved) {
    const std::string body = Body(isApproved, engine::SystemInfo::deviceUniqueIdentifier());
    // Kept before it goes out: an app killed mid-request sends it again at the next start.
    Prefs::SetString(kPendingKey, body);
    Save();
    return Post(body);
}

std::shared_ptr<engine::WebRequest> ConsentRecord::ResendPending() {
    LegalState& state = State();
    if (state.resent) return nullptr;
    // Set before the checks below, so a first call that finds nothing to send also uses up this
    // run's one try.
    state.resent = true;
    const auto running = state.in_flight.lock();
    // A request from Send may still be running with this record; posting now would deliver it
    // twice.
    if (!pending() || (running && !running->isDone())) return nullptr;
    engine::Log::Info("Career: a consent record is still waiting; sending it again.");
    return Post(Prefs::GetString(kPendingKey));
}

std::shared_ptr<engine::WebRequest> ConsentRecord::Post(const std::string& body) {
    const CareerLegalSettings& settings = LegalSettings();
    if (settings.consent_url.empty() || settings.consent_api_key.empty()) {
        engine::Log::Warning(
            "Career: no consent service is configured (career_legal.consent_url "
            "and consent_api_key); the consent record waits.");
        return nullptr;
    }
    if (!IsHttps(settings.consent_url)) {
        engine::Log::Error("Career: the consent service address " + settings.consent_url +
                           " is not https; the consent record waits.");
        return nullptr;
    }
    auto request = engine::WebRequest::Post(settings.consent_url, body, "application/json");
    request->SetRequestHeader("ApiKey", settings.consent_api_key);
    // With 0 or a negative value no timeout is set on the request here.
    if (settings.consent_timeout_seconds > 0) {
        request->SetTimeout(settings.consent_timeout_seconds);
    }
    if (!settings.ca_file.empty()) request->SetCaFile(settings.ca_file);
    // Registered before Send, so that the completion cannot be missed. body is captured by value
    // because the callback can run after Post has returned and the caller's string is gone.
    request->OnCompleted([body](engine::AsyncOperation& done) {
        const auto* answer = dynamic_cast<const engine::WebRequest*>(&done);
        const long status = answer != nullptr ? answer->responseCode() : 0;
        // A completed transfer is not enough: 204 confirms the record, 302 or 500 leaves it
        // stored. Without an answer object status is 0, which fails too.
        if (answer != nullptr && answer->result() == engine::WebRequest::Result::Success &&
            status >= 200 && status < 300) {
            // A newer record written meanwhile still waits for its own answer.
            if (Prefs::GetString(kPendingKey) == body) {
                Prefs::DeleteKey(kPendingKey);
                Save();
            }
            engine::Log::Info("Career: consent record sent.");
            return;
        }
        engine::Log::Warning(fmt::format(
            "Career: the consent service did not take the record ({}, status {}); it is sent "
            "again at the next start.",
            answer != nullptr ? answer->error() : std::string("no answer"), status));
    });
    State().in_flight = request;
    return request->Send();
}

}  // namespace career
