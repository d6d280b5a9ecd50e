// The last-page advert.
//
// [SECTION] State
// [SECTION] Content, links and the cache file
// [SECTION] Lookup
#include "ads/last_page_ad.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "core/brumo_debug.h"
#include "core/utils.h"
#include "engine/core/static_reset.h"
#include "engine/core/utf8.h"
#include "engine/io/json_utility.h"

namespace Brumo::ADS {

// ---- [SECTION] State ----------------------------------------------------------------------------

namespace {

// What a reset replaces as a whole. Assigning a new State restores the default settings and
// releases the store, so a store has to be set again before lookups can work.
struct State {
    LastPageAd::Settings settings;
    std::shared_ptr<ILastPageAdStore> store;
};

// Bumped by each reset, so an answer of a lookup started before it is dropped.
std::atomic<std::uint64_t> g_generation{0};

State& S() {
    // The first call creates the state and registers its reset; the static initialiser runs once,
    // so later calls do not register it again.
    static State state;
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] {
            state = State{};
            // Lookup callbacks carry the generation they were started in. Once the number moves
            // on, their comparison fails and an old answer cannot touch the new state.
            g_generation.fetch_add(1);
        });
    (void)registered;
    return state;
}

void Warning(const std::string& text) { BrumoDebugExtensions::Warning(BrumoDebug::ADS, text); }

// May be null, so callers test the pointer before using it.
sdk::ads::Manager* Manager() { return AdsManager::current().get(); }

bool IsIos(engine::RuntimePlatform platform) {
    return platform == engine::RuntimePlatform::IPhonePlayer;
}

// A query value or path segment as it stands when it holds only unreserved characters (every
// store id does); anything else, a page could have slipped in, is percent-encoded.
std::string Encode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The cast keeps bytes of 0x80 and above positive. A negative char would widen to
        // something like FFFFFFC3 in the format below instead of C3.
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                                (u >= '0' && u <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            // Room for the percent sign, two hex digits and the closing zero: a space becomes
            // "%20".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        }
    }
    return out;
}

}  // namespace

LastPageAd::Settings& LastPageAd::settings() { return S().settings; }

void LastPageAd::SetStore(std::shared_ptr<ILastPageAdStore> store) { S().store = std::move(store); }

// ---- [SECTION] Content, links and the cache file ------------------------------------------------

sdk::ads::LastPageAdContent LastPageAd::DefaultContent() {
    const Settings& s = settings();
    sdk::ads::LastPageAdContent content;
    content.headline = defaultHeadline;
    content.adText = s.tagline;
    content.destinationURL =
        IsIos(Utils::GetTargetPlatform()) ? s.ios_developer_page : s.android_developer_page;
    content.imageURL = s.image_url;
    content.iconURL = s.icon_url;
    return content;
}

std::string LastPageAd::CachePath() {
    return (std::filesystem::path(engine::Application::temporaryCachePath()) / cacheFileName)
        .string();
}

std::string LastPageAd::ShortText(const std::string& description) {
    // Lengths are counted in code points, not bytes. A text of 100 comes back whole; one of 101
    // becomes 95 plus three dots, 98 in all. The test also guarantees that the loop below has 95
    // code points to step over.
    if (engine::CodePointCount(description) <= 100) return description;
    std::size_t end = 0;
    // NextCodePoint moves the byte offset past one whole character, so the cut never splits a
    // multi-byte one.
    for (int n = 0; n < 95; ++n) (void)engine::NextCodePoint(description, end);
    return description.substr(0, end) + "...";
}

namespace {

// Written to a temporary name, flushed and renamed over the old file, so a crash leaves either
// the old content or the new one, never half a file.
void WriteCache(const sdk::ads::LastPageAdContent& content) {
    const std::filesystem::path path = LastPageAd::CachePath();
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, which some platforms refuse for an
        // open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temp.string());
        out << engine::JsonUtility::ToJson(content);
        out.flush();
        // Tested again after the flush, because a full disk may show only when the buffered bytes
        // are written. Throwing here skips the rename and leaves the old cache in place.
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

// A missing or null field reads as empty text. A field of another type throws, which makes
// TryInitFromCache reject the whole file.
std::string TextField(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

sdk::ads::LastPageAdContent ReadCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, broken JSON comes back as a discarded value, so it and valid
    // JSON that is not an object share one error.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw std::invalid_argument("the cache is not a JSON object");
    sdk::ads::LastPageAdContent content;
    content.headline = TextField(json, "headline");
    content.adText = TextField(json, "adText");
    content.destinationURL = TextField(json, "destinationURL");
    content.imageURL = TextField(json, "imageURL");
    content.iconURL = TextField(json, "iconURL");
    return content;
}

}  // namespace

bool LastPageAd::TryInitFromCache() {
    const std::string path = CachePath();
    std::error_code ec;
    // The error-code overload reports a failed check as "not there" instead of throwing outside
    // the try block.
    if (!std::filesystem::exists(path, ec)) return false;
    try {
        const sdk::ads::LastPageAdContent content = ReadCache(path);
        // An advert without a link leads nowhere, so such a cache counts as absent and the caller
        // carries on as if there were none.
        if (content.destinationURL.empty()) return false;
        if (sdk::ads::Manager* manager = Manager()) manager->SetLastPageAdContent(content);
        BrumoDebugExtensions::Log(BrumoDebug::ADS, "Last Page Ad init from cache");
        return true;
    } catch (const std::exception& e) {
        Utils::LogException(e, "Read Last Page Ad Content from Cache");
        return false;
    }
}

// ---- [SECTION] Lookup ---------------------------------------------------------------------------

void LastPageAd::Init() {
    const bool fresh = !Utils::HasTimePassed(updateTimePref, 2, true);
    const bool offline =
        engine::Application::internetReachability() == engine::NetworkReachability::NotReachable;
    // The cache is read only when it is fresh or there is no network. If it cannot be used, the
    // lookup below still starts, even offline.
    if ((fresh || offline) && TryInitFromCache()) return;

    // Set before the lookup, so the SDK has something to show while answers are pending and after
    // a failure. It is not written to the cache, so it never passes for a lookup result.
    if (sdk::ads::Manager* manager = Manager()) manager->SetLastPageAdContent(DefaultContent());

    // The local copy keeps the store alive through the calls below, even if SetStore replaces it
    // meanwhile.
    const std::shared_ptr<ILastPageAdStore> store = S().store;
    const std::optional<StoreAppInfo> current =
        store ? store->GetCurrent() : std::optional<StoreAppInfo>();
    if (!current) {
        Warning("Last Page Ad init failed: AppStore info of current Application not found");
        return;
    }
    // The account id is the key of the next request, so without it the lookup ends here and the
    // default content stays.
    if (current->accountId.empty()) {
        Warning("Last Page Ad init failed: Acount ID for current Application not found");
        return;
    }
    // First of two chained requests: the answer goes to OnMostImportantAppLoaded, which asks for
    // that app's record, and OnApplicationInfoLoaded then builds the content.
    store->LoadMostImportantApp(current->accountId,
                                [generation = g_generation.load()](const std::string& app_id) {
                                    if (generation == g_generation.load())
                                        OnMostImportantAppLoaded(app_id);
                                });
}

void LastPageAd::OnMostImportantAppLoaded(const std::string& appId) {
    // From this step on, a failure tries the cache whatever its age: an old advert for a real app
    // replaces the default content set by Init.
    if (appId.empty()) {
        Warning("Last Page Ad init failed: Target Application ID not found");
        (void)TryInitFromCache();
        return;
    }
    const engine::RuntimePlatform platform = Utils::GetTargetPlatform();
    StoreAppInfo request;
    // The same id means different things per store, so just one field of the request is filled:
    // the track id on iPhone, the bundle id elsewhere.
    if (IsIos(platform)) {
        request.trackId = appId;
    } else {
        request.bundleId = appId;
    }
    const std::shared_ptr<ILastPageAdStore> store = S().store;
    if (!store) {
        // An empty answer takes the ordinary failure path, with its warning and cache attempt.
        OnApplicationInfoLoaded(std::nullopt);
        return;
    }
    store->LoadAppInfo(platform, request, engine::Application::systemLanguage(),
                       [generation = g_generation.load()](const std::optional<StoreAppInfo>& info) {
                           if (generation == g_generation.load()) OnApplicationInfoLoaded(info);
                       });
}

void LastPageAd::OnApplicationInfoLoaded(const std::optional<StoreAppInfo>& info) {
    if (!info) {
        Warning("Last Page Ad init failed: Target Application Info not loaded");
        (void)TryInitFromCache();
        return;
    }
    const engine::RuntimePlatform platform = Utils::GetTargetPlatform();
    const std::shared_ptr<ILastPageAdStore> store = S().store;
    const std::string host = store ? store->StoreHost(platform) : std::string();
    std::string link;
    if (!IsIos(platform)) {
        if (info->bundleId.empty()) {
            Warning("Last Page Ad init failed: Target Application bundle ID is empty");
            (void)TryInitFromCache();
            return;
        }
        // The referrer is one query value holding its own list of pairs, so its inner "=" and "&"
        // are written as %3D and %26. Left plain, utm_medium and utm_campaign would become
        // separate parameters of the store page. The campaign is the running app's identifier, not
        // the target's.
        link = host + "/store/apps/details?id=" + Encode(info->bundleId) +
               "&referrer=utm_source%3DBrumoTargetAd%26utm_medium%3Dbrumo_lastpage%26utm_"
               "campaign%3D" +
               Encode(engine::Application::identifier());
    } else {
        if (info->trackId.empty()) {
            Warning("Last Page Ad init failed: Target Application iTunes ID is empty");
            (void)TryInitFromCache();
            return;
        }
        const std::string app_page = host + "/us/app/id" + Encode(info->trackId);
        // The dynamic link names the target by bundle id as well as track id; without the bundle
        // id the plain store page is used.
        if (info->bundleId.empty()) {
            link = app_page;
        } else {
            const Settings& s = settings();
            const std::optional<StoreAppInfo> own =
                store ? store->GetCurrent() : std::optional<StoreAppInfo>();
            // Track id 123 with the default settings gives a host beginning "app123", and the
            // store page ending "/id123" travels in the link parameter. The campaign is the
            // running app's own track id, left empty when its record is unknown.
            link = s.dynamic_link_prefix + Encode(info->trackId) + s.dynamic_link_suffix +
                   "?link=" + app_page + "&ibi=" + Encode(info->bundleId) +
                   "&isi=" + Encode(info->trackId) +
                   "&utm_source=BrumoTargetAd&utm_medium=brumo_lastpage&utm_campaign=" +
                   (own ? Encode(own->trackId) : std::string()) + "&efr=1";
        }
    }

    sdk::ads::LastPageAdContent content;
    content.headline = info->title;
    content.adText = ShortText(info->description);
    content.destinationURL = link;
    content.imageURL = info->imageURL;
    content.iconURL = info->iconURL;
    try {
        // The SDK gets the content before the file is written, so a failed write costs only the
        // cached copy. The time stamp is then not renewed either, and a later start can look up
        // again.
        if (sdk::ads::Manager* manager = Manager()) manager->SetLastPageAdContent(content);
        WriteCache(content);
        // The stamp follows the file: a crash before it only means one more lookup.
        Utils::SetCurrentTimeToPref(updateTimePref);
    } catch (const std::exception& e) {
        Utils::LogException(e, "Save Last Page Ad Content to cache");
    }
}

}  // namespace Brumo::ADS
