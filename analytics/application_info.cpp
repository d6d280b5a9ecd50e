/*
 * Keeps one record describing the running app, refreshes it from the app's store page, and finds
 * the first app listed on a developer's page. A read is answered from memory, then from the cache
 * file, then from a shipped resource. UpdateCurrent() starts a loader whose request keeps it
 * alive; the answer is scanned as HTML for Android and parsed as JSON otherwise, then handed to
 * the listeners. One of those listeners stores the new record and its cache file and ends the
 * update, so callers arriving in between join the same download. The record, the running loader
 * and the store addresses share one state that a static reset clears.
 */
#include "analytics/application_info.h"

// [SECTION] Record and JSON
// [SECTION] Current record, cache and update
// [SECTION] Loader and addresses
// [SECTION] Page scanners
// [SECTION] Developer pages

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/brumo_debug.h"
#include "core/utils.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/core/utf8.h"
#include "engine/io/resources.h"

namespace Brumo::AppStore {

namespace {

// While loader is set, an update is in progress and UpdateCurrent() joins it;
// OnCurrentInfoUpdated() clears it.
struct State {
    std::optional<ApplicationInfo> current;
    std::shared_ptr<ApplicationInfoLoader> loader;
    StoreHosts hosts;
};

State& S() {
    static State state;
    // The static flag registers the reset once, on first use. The reset assigns a fresh State to
    // the same object, so references obtained from S() or Hosts() stay valid but see default
    // values again.
    static const bool registered = engine::StaticReset::Register(
        engine::StaticReset::Layer::Framework, [] { state = State{}; });
    (void)registered;
    return state;
}

void Warning(const std::string& text) { BrumoDebugExtensions::Warning(BrumoDebug::Game, text); }
void Error(const std::string& text) { BrumoDebugExtensions::Error(BrumoDebug::Game, text); }

}  // namespace

// The reference is writable. Addresses are built from it at the time of each request, so a change
// affects later requests and not one already sent.
StoreHosts& Hosts() { return S().hosts; }

std::string DecodeUtf8Text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Ill-formed input is replaced instead of rejected, because the page scanners cut bodies
        // at fixed byte offsets and may split a character.
        const engine::Utf8Char c = engine::DecodeUtf8(bytes, i);
        if (c.valid)
            out.append(bytes.substr(i, c.length));
        else
            engine::AppendUtf8(out, engine::kReplacementCharacter);
        // A decoded length of 0 still advances by one byte, otherwise the loop would never end.
        i += c.length > 0 ? c.length : 1;
    }
    return out;
}

// ---- [SECTION] Record and JSON -------------------------------------------------------------

std::string ApplicationInfo::imageURL() const {
    // The list may be empty, and front() on an empty vector is undefined behaviour.
    return ipadScreenshotUrls.empty() ? std::string() : ipadScreenshotUrls.front();
}

bool ApplicationInfo::empty() const {
    // updateDisabled does not count: a record holding nothing but that flag is still empty, and
    // GetCurrent() passes over such a cache file.
    return artworkUrl100.empty() && ipadScreenshotUrls.empty() && trackName.empty() &&
           description.empty() && trackId.empty() && artistId.empty() && version.empty() &&
           bundleId.empty();
}

std::string ApplicationInfo::ToJson() const {
    const nlohmann::json json{{"artworkUrl100", artworkUrl100},
                              {"ipadScreenshotUrls", ipadScreenshotUrls},
                              {"trackName", trackName},
                              {"description", description},
                              {"trackId", trackId},
                              {"artistId", artistId},
                              {"version", version},
                              {"bundleId", bundleId},
                              {"updateDisabled", updateDisabled}};
    // Compact output. The replace handler turns invalid UTF-8 into U+FFFD, where the default
    // handler would throw and the cache would not be written.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Text of a field that may come as a string or a number (the lookup gives ids as numbers).
std::string TextOf(const nlohmann::json& object, const char* key) {
    // A missing key and a null both give an empty text. An integer 123456789 gives "123456789"; a
    // boolean, list or object throws, which makes the whole record fail.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    if (it->is_number()) return it->dump();
    throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
}

// Shared by the cache file, the shipped resources and the store lookup, so the three use the same
// keys. Unknown keys are ignored, and missing ones leave their field empty.
ApplicationInfo FromObject(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("an app record is a JSON object");
    ApplicationInfo info;
    info.artworkUrl100 = TextOf(json, "artworkUrl100");
    if (const auto it = json.find("ipadScreenshotUrls"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) throw std::invalid_argument("\"ipadScreenshotUrls\" is not a list");
        // Entries that are not strings are skipped, while a value that is not a list at all
        // rejects the record.
        for (const auto& url : *it)
            if (url.is_string()) info.ipadScreenshotUrls.push_back(url.get<std::string>());
    }
    info.trackName = TextOf(json, "trackName");
    info.description = TextOf(json, "description");
    info.trackId = TextOf(json, "trackId");
    info.artistId = TextOf(json, "artistId");
    info.version = TextOf(json, "version");
    info.bundleId = TextOf(json, "bundleId");
    // Anything but a boolean leaves the default, false; a wrong type here does not throw, unlike
    // in the text fields.
    if (const auto it = json.find("updateDisabled"); it != json.end() && it->is_boolean())
        info.updateDisabled = it->get<bool>();
    return info;
}

}  // namespace

ApplicationInfo ApplicationInfo::FromJson(std::string_view text) {
    // Parsing runs without exceptions and marks bad input as discarded, so callers get the same
    // std::invalid_argument for broken JSON as for a record of the wrong shape.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) throw std::invalid_argument("the text is not JSON");
    return FromObject(json);
}

// ---- [SECTION] Current record, cache and update --------------------------------------------

std::string ApplicationInfo::CachePath() {
    return (std::filesystem::path(engine::Application::temporaryCachePath()) /
            (std::string(fileName) + ".json"))
        .string();
}

std::optional<ApplicationInfo> ApplicationInfo::GetCurrent() {
    State& s = S();
    // Once a record is known the files are not read again. When no source gives one, current stays
    // unset and the next call tries them all again.
    if (s.current) return s.current;
    const std::string path = CachePath();
    std::error_code ec;
    // The error_code overload reports a failed check as "does not exist" instead of throwing, as
    // this line is outside the try block.
    if (std::filesystem::exists(path, ec)) {
        try {
            std::ifstream in(path, std::ios::binary);
            if (!in) throw std::runtime_error("cannot open " + path);
            std::stringstream text;
            text << in.rdbuf();
            ApplicationInfo cached = FromJson(text.str());
            // An empty cached record is treated like a missing file, so the shipped resource still
            // gets its turn. A file that cannot be read or parsed is logged and falls through the
            // same way.
            if (!cached.empty()) {
                s.current = std::move(cached);
                return s.current;
            }
        } catch (const std::exception& e) {
            Utils::LogException(e, "Read AppStore Info from Cache");
        }
    }
    s.current = GetCurrentFromResources(Utils::GetTargetPlatform());
    return s.current;
}

std::optional<ApplicationInfo> ApplicationInfo::GetCurrentFromResources(
    engine::RuntimePlatform platform) {
    const char* resource = nullptr;
    if (platform == engine::RuntimePlatform::Android) resource = "AndroidAppStoreInfo";
    if (platform == engine::RuntimePlatform::IPhonePlayer) resource = "iOSAppStoreInfo";
    // Platforms other than Android and iPhone have no shipped record.
    if (resource == nullptr) return std::nullopt;
    const auto text = engine::Resources::LoadText(resource);
    if (!text || text->empty()) return std::nullopt;
    try {
        ApplicationInfo info = FromJson(*text);
        // Also replaces the current record, so a direct call overrides one that came from the
        // cache or the store.
        S().current = info;
        return info;
    } catch (const std::exception& e) {
        Utils::LogException(e, "Read AppStore Info from Resources");
        return std::nullopt;
    }
}

std::shared_ptr<engine::WebRequest> ApplicationInfo::UpdateCurrent(Result result, bool force) {
    State& s = S();
    // Answers from what is known only when all three hold: not forced, no download running, and
    // the last update too recent. A running download is joined even when the stamp is fresh, so
    // the caller gets the newer answer.
    if (!force && !s.loader && !Utils::HasTimePassed(updateTimeStampPref, 2, true)) {
        if (result) result(GetCurrent());
        return nullptr;
    }
    // A forced call joins as well: at most one update runs at a time. The caller receives the
    // request already under way, and its listener runs when that one completes.
    if (s.loader) {
        s.loader->AddListener(std::move(result));
        return s.loader->operation;
    }
    const auto platform = Utils::GetTargetPlatform();
    auto loader = std::make_shared<ApplicationInfoLoader>(platform, std::move(result));
    // The Android scanner starts from a copy of this record and does not read a bundle id from the
    // page, so the id has to be set here. The lookup reply brings its own.
    loader->info.bundleId = engine::Application::identifier();
    // Added after the caller's listener, and listeners run in the order they were added. The first
    // caller's result therefore runs before the current record changes and should use its
    // argument, not GetCurrent(). Callers that join later run after the change.
    loader->AddListener(&ApplicationInfo::OnCurrentInfoUpdated);
    s.loader = loader;
    const std::string& id = engine::Application::identifier();
    // The second argument is a page language for Android but a storefront country for the lookup,
    // hence "en" and "us". Every platform other than Android uses the lookup, matching the choice
    // of parser in OnAppPageLoaded().
    const std::string url = platform == engine::RuntimePlatform::Android
                                ? ApplicationInfoLoader::GetAndroidAppInfoURL(id, "en")
                                : ApplicationInfoLoader::GetiOSAppInfoURL(id, "us");
    return loader->LoadAppInfo(url);
}

namespace {

// Written to a temporary name, flushed and renamed, so a crash never leaves half a record.
void WriteCache(const ApplicationInfo& info) {
    const std::filesystem::path path = ApplicationInfo::CachePath();
    std::filesystem::create_directories(path.parent_path());
    // The temporary file lies next to the target, so the rename stays within one file system.
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename; some platforms refuse to rename an
        // open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temp.string());
        out << info.ToJson();
        out.flush();
        // Writes are buffered, so a full disk may show only after the flush. Throwing here leaves
        // the previous cache file in place.
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

}  // namespace

void ApplicationInfo::OnCurrentInfoUpdated(const std::optional<ApplicationInfo>& info) {
    State& s = S();
    // A failed update keeps the old record and sets no stamp, so the next call that is not forced
    // asks the store again.
    if (info) {
        s.current = info;
        // The editor keeps the new record in memory only: neither the cache file nor the stamp is
        // written.
        if (!Utils::isEditor()) {
            try {
                WriteCache(*info);
            } catch (const std::exception& e) {
                // A failed write is only logged; the new record still serves the rest of the run.
                Utils::LogException(e, "Save Curren Application info to cache");
            }
            // The stamp follows the file: a crash before it only means one more request.
            Utils::SetCurrentTimeToPref(updateTimeStampPref);
        }
    }
    // Runs after failures too. Otherwise later calls would join a finished loader and their
    // listeners would never be answered.
    s.loader.reset();
}

// ---- [SECTION] Loader and addresses --------------------------------------------------------

ApplicationInfoLoader::ApplicationInfoLoader(engine::RuntimePlatform platform_,
                                             ApplicationInfo::Result result)
    : platform(platform_) {
    AddListener(std::move(result));
}

void ApplicationInfoLoader::AddListener(ApplicationInfo::Result listener) {
    // Empty callbacks are dropped here, so OnAppPageLoaded() can call each stored one without a
    // check.
    if (listener) listeners_.push_back(std::move(listener));
}

namespace {

// Shared by the app details and the developer page downloads, so both send the same user agent and
// use the same certificate setting.
std::shared_ptr<engine::WebRequest> MakeRequest(const std::string& url) {
    auto request = engine::WebRequest::Get(url);
    request->SetRequestHeader("User-Agent", StoreHosts::user_agent);
    if (!Hosts().ca_file.empty()) request->SetCaFile(Hosts().ca_file);
    return request;
}

}  // namespace

std::shared_ptr<engine::WebRequest> ApplicationInfoLoader::LoadAppInfo(const std::string& url) {
    // Stored before sending, because UpdateCurrent() returns this member to callers that join.
    operation = MakeRequest(url);
    // The callback owns the loader and the loader owns the request. This cycle keeps both alive
    // during the download; OnAppPageLoaded() breaks it by resetting operation. The loader must
    // already be held by a shared_ptr, or shared_from_this() throws.
    operation->OnCompleted([self = shared_from_this()](engine::AsyncOperation& done) {
        if (auto* request = dynamic_cast<engine::WebRequest*>(&done))
            self->OnAppPageLoaded(*request);
    });
    return operation->Send();
}

// Every outcome reaches the listeners. A failed request, an empty body and a rejected page all
// arrive as no record.
void ApplicationInfoLoader::OnAppPageLoaded(engine::WebRequest& request) {
    std::optional<ApplicationInfo> parsed;
    if (request.result() != engine::WebRequest::Result::Success) {
        Warning("Load Application Page error:" + request.error());
    } else if (request.text().empty()) {
        // Answered as none, as a failed request is, so the update in progress ends.
        Error("Application info loaded empty data");
    } else if (platform == engine::RuntimePlatform::Android) {
        parsed = ParseAndroidPage(request.text());
    } else {
        parsed = ParseiOSPage(request.text());
    }
    // The list is moved out before the calls, so a listener that adds another one does not change
    // the vector being walked.
    auto listeners = std::move(listeners_);
    listeners_.clear();
    operation.reset();
    for (const auto& listener : listeners)
        engine::Guarded("ApplicationInfoLoader.onLoaded", [&] { listener(parsed); });
}

std::string ApplicationInfoLoader::GetAndroidAppInfoURL(const std::string& appId,
                                                        const std::string& language) {
    return Hosts().android_store + "/store/apps/details?id=" + appId + "&hl=" + language;
}

std::string ApplicationInfoLoader::GetiOSAppInfoURL(const std::string& appId,
                                                    const std::string& language) {
    return Hosts().ios_lookup + "/" + language + "/lookup?bundleId=" + appId;
}

std::string ApplicationInfoLoader::GetiOSAppInfoURLByiTunesId(const std::string& iTunesId,
                                                              const std::string& language) {
    return Hosts().ios_lookup + "/" + language + "/lookup?id=" + iTunesId;
}

std::string ApplicationInfoLoader::GetLanguageISO2(std::string_view language,
                                                   engine::RuntimePlatform platform) {
    // Each pair holds the Android page language first and the iPhone storefront second: "Japanese"
    // gives "ja" or "jp". A language not in the table, English among them, gives "en" or "us".
    static const std::map<std::string_view, std::pair<const char*, const char*>> kCodes{
        {"Arabic", {"ar", "bh"}},    {"Chinese", {"zh", "hk"}},  {"Czech", {"cs", "cz"}},
        {"Danish", {"da", "dk"}},    {"Dutch", {"nl", "nl"}},    {"Finnish", {"fi", "fi"}},
        {"French", {"fr", "fr"}},    {"German", {"de", "de"}},   {"Greek", {"el", "gr"}},
        {"Italian", {"it", "it"}},   {"Japanese", {"ja", "jp"}}, {"Korean", {"ko", "kr"}},
        {"Norwegian", {"no", "no"}}, {"Polish", {"pl", "pl"}},   {"Portuguese", {"pt", "pt"}},
        {"Romanian", {"ro", "ro"}},  {"Russian", {"ru", "ru"}},  {"Spanish", {"es", "es"}},
        {"Swedish", {"sv", "se"}},   {"Thai", {"th", "th"}},     {"Turkish", {"tr", "tr"}},
    };
    const bool android = platform == engine::RuntimePlatform::Android;
    const auto it = kCodes.find(language);
    if (it == kCodes.end()) return android ? "en" : "us";
    return android ? it->second.first : it->second.second;
}

// ---- [SECTION] Page scanners ---------------------------------------------------------------

namespace {

constexpr std::string_view kImage = "<img src=\"";
constexpr std::string_view kIconSize = "=w240";
constexpr std::string_view kTitle = "itemprop=\"name\">";
// Ends in the middle of a path on purpose. For href="/store/apps/developer?id=X" the text behind
// the marker is "eloper?id=X", and androidAccountIdPrefix puts the front back, giving
// "store/apps/developer?id=X".
constexpr std::string_view kDeveloper = "href=\"/store/apps/dev";
constexpr std::string_view kScreenshotList = "data-screenshot-item-index=";
constexpr std::string_view kScreenshotSource = "srcset=\"";
constexpr std::string_view kDescription = "<meta itemprop=\"description\" ";
constexpr std::string_view kDescriptionContent = "content=\"";
constexpr std::string_view kDescriptionEnd = "\">";
constexpr std::string_view kVersion = ">Current Version<";
constexpr std::string_view kDeveloperAppLink = "<a href=\"/store/apps/details?id=";
// The quotes are HTML entities because this JSON sits inside the page's markup. The value ends at
// the next such entity, not at a plain quote.
constexpr std::string_view kTargetId = "&quot;targetId&quot;:&quot;";
constexpr std::string_view kTargetEnd = "&quot;";

// A page of exactly 400000 bytes is scanned whole. One of 400001 bytes loses its first 350000, so
// more than 50000 bytes remain in that case.
constexpr std::size_t kLongPage = 400000;
constexpr std::size_t kLongPageSkip = 350000;

// A marker counts only at an index of 1 or more.
std::optional<std::size_t> Find(std::string_view text, std::string_view marker, std::size_t from) {
    if (from > text.size()) return std::nullopt;
    const std::size_t at = text.find(marker, from);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    return at;
}

// From `from` up to the first of `ends` (or the end of the text).
std::string_view UpTo(std::string_view text, std::size_t from, std::string_view ends) {
    // substr() throws for a start beyond the end, so a marker at the very end of a page gives an
    // empty value instead.
    if (from >= text.size()) return {};
    // Stops at any one character of ends, not at ends as a whole string.
    const std::size_t end = text.find_first_of(ends, from);
    return text.substr(from, (end == std::string_view::npos ? text.size() : end) - from);
}

std::string Shorten(const std::string& text) {
    // Counts code points, not bytes, so no character is split. A text of 100 is kept whole; one of
    // 101 becomes its first 95 plus three dots, 98 in all.
    if (engine::CodePointCount(text) <= 100) return text;
    std::size_t i = 0;
    for (int n = 0; n < 95; ++n) (void)engine::NextCodePoint(text, i);
    return text.substr(0, i) + "...";
}

void DumpPage(const std::string& text) {
    const std::string& path = Hosts().page_dump_path;
    if (path.empty()) return;
    // Each rejected page overwrites the one before. A file that cannot be opened is ignored, since
    // a stream does not throw by default.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

std::optional<ApplicationInfo> ApplicationInfoLoader::ParseAndroidPage(std::string_view body) {
    // Cut before decoding: if the cut falls inside a character, the leftover bytes become U+FFFD.
    if (body.size() > kLongPage) body.remove_prefix(kLongPageSkip);
    const std::string decoded = DecodeUtf8Text(body);
    const std::string_view text = decoded;
    // Works on a copy, so a rejected page leaves info untouched. From here p only moves forward
    // past found values, so fields are expected in page order. A missing field leaves p and its
    // old value alone, and just a missing icon rejects the page.
    ApplicationInfo result = info;
    std::size_t p = 0;

    // Icon: the first image with the icon size.
    for (;;) {
        const std::size_t at = text.find(kImage, p);
        if (at == std::string_view::npos) {
            Warning("Parse wrong Applciation page");
            DumpPage(decoded);
            return std::nullopt;
        }
        if (at == 0) {
            p = 0;
            break;
        }
        // Moving past the marker makes each pass look at a later image.
        p = at + kImage.size();
        // Overwritten on each pass until an address contains the icon size: of "a=w48" and then
        // "b=w240", the second stays. If no image qualifies, the loop runs out of markers and the
        // page is rejected.
        result.artworkUrl100 = std::string(UpTo(text, p, "\""));
        if (result.artworkUrl100.find(kIconSize) != std::string::npos) break;
    }
    if (const auto at = Find(text, kTitle, p)) {
        // The title sits in the element that opens behind the marker.
        const std::size_t gt = text.find('>', *at + kTitle.size());
        if (gt != std::string_view::npos) {
            p = gt + 1;
            result.trackName = Utils::UnencodeHtml(UpTo(text, p, "<"));
        }
    }
    if (const auto at = Find(text, kDeveloper, p)) {
        p = *at + kDeveloper.size();
        result.artistId =
            std::string(ApplicationInfo::androidAccountIdPrefix) + std::string(UpTo(text, p, "\""));
    }
    // The list marker is just an anchor: the first srcset behind it is taken, so earlier images
    // are not mistaken for a screenshot.
    if (const auto list = Find(text, kScreenshotList, p)) {
        if (const auto source = Find(text, kScreenshotSource, *list)) {
            p = *source + kScreenshotSource.size();
            // A srcset holds an address followed by a size, so "shot.png 2x" gives "shot.png". The
            // setter replaces the list with this single entry.
            result.set_imageURL(std::string(UpTo(text, p, " \"")));
        }
    }
    if (const auto meta = Find(text, kDescription, p)) {
        if (const auto content = Find(text, kDescriptionContent, *meta)) {
            p = *content + kDescriptionContent.size();
            const auto end = Find(text, kDescriptionEnd, p);
            // Without an end marker the description runs to the end of the page, and Shorten()
            // then limits it.
            const std::size_t stop = end ? *end : text.size();
            result.description = Shorten(std::string(text.substr(p, stop - p)));
        }
    }
    // Takes the first "." behind the label, steps back one character and reads up to "<": for
    // ">4.2.1<" the dot after 4 is found and the result is "4.2.1".
    if (const auto marker = Find(text, kVersion, p)) {
        // From the character before the "." (a one-digit major version is assumed).
        if (const auto dot = Find(text, ".", *marker); dot && *dot >= 2)
            result.version =
                std::string(UpTo(text, engine::LastCodePointStart(text.substr(0, *dot)), "<"));
    }
    // Reached by accepted pages only, so info and the returned record agree.
    info = result;
    return result;
}

std::optional<ApplicationInfo> ApplicationInfoLoader::ParseiOSPage(std::string_view body) {
    // Text that is not JSON gives a discarded value, which is no object and therefore ends in the
    // "is empty" error below.
    const auto json = nlohmann::json::parse(DecodeUtf8Text(body), nullptr, false);
    try {
        if (json.is_object()) {
            const auto it = json.find("results");
            // Just the first result counts. FromObject() throws when a field has the wrong type;
            // the handler below turns that into no record.
            if (it != json.end() && it->is_array() && !it->empty()) return FromObject(it->front());
        }
    } catch (const std::exception& e) {
        Utils::LogException(e, "AppiOSLookup");
        return std::nullopt;
    }
    Error("AppiOSLookup is empty");
    return std::nullopt;
}

// ---- [SECTION] Developer pages -------------------------------------------------------------

AccountInfo::AccountInfo(engine::RuntimePlatform platform_, Result result)
    : platform(platform_), result_(std::move(result)) {}

std::shared_ptr<engine::WebRequest> AccountInfo::LoadMostImportantApp(
    const std::string& accountID) {
    // An Android account id is a path that already carries a query, such as "store/apps/dev?id=7",
    // which is why the language is appended with "&". The iPhone id is appended directly to "id".
    const std::string url = platform == engine::RuntimePlatform::Android
                                ? Hosts().android_store + "/" + accountID + "&hl=en"
                                : Hosts().ios_store + "/us/developer/id" + accountID;
    auto request = MakeRequest(url);
    // The request keeps this object alive until its callback is gone. The object does not store
    // the request, so there is no cycle to break.
    request->OnCompleted([self = shared_from_this()](engine::AsyncOperation& done) {
        self->OnAccountPageLoaded(dynamic_cast<engine::WebRequest*>(&done));
    });
    return request->Send();
}

void AccountInfo::OnAccountPageLoaded(engine::WebRequest* operation) {
    std::optional<std::string> id;
    // A completed operation of another type arrives as null from the cast and is answered with no
    // id, so the caller still hears back.
    if (operation == nullptr) {
        Warning("Load Account page with NULL operation");
    } else if (operation->result() != engine::WebRequest::Result::Success) {
        Warning("Load Account page error:" + operation->error());
    } else {
        id = platform == engine::RuntimePlatform::Android ? ParseAndroidPage(operation->text())
                                                          : ParseiOSPage(operation->text());
    }
    if (result_) engine::Guarded("AccountInfo.result", [&] { result_(id); });
}

std::optional<std::string> AccountInfo::ParseAndroidPage(std::string_view body) {
    // Without the first 190000 and the last 20000 bytes; a shorter page holds no list.
    if (body.size() <= 210000) return std::nullopt;
    // The size check above keeps the unsigned subtraction from wrapping. A page of 300000 bytes
    // leaves 90000, from offset 190000 up to 280000.
    const std::string text = DecodeUtf8Text(body.substr(190000, body.size() - 210000));
    const auto at = Find(text, kDeveloperAppLink, 0);
    if (!at) return std::nullopt;
    return std::string(UpTo(text, *at + kDeveloperAppLink.size(), "\""));
}

std::optional<std::string> AccountInfo::ParseiOSPage(std::string_view body) {
    // Without the first 15000 and the last 85000 bytes.
    if (body.size() <= 100000) return std::nullopt;
    // A page of 250000 bytes leaves 150000, starting at offset 15000.
    const std::string text = DecodeUtf8Text(body.substr(15000, body.size() - 100000));
    const std::string page = Hosts().ios_store + "/us/app/";
    const auto app = Find(text, page, 0);
    if (!app) return std::nullopt;
    // The search starts behind the first app link, so a target id earlier on the page is not
    // taken.
    const auto target = Find(text, kTargetId, *app + page.size());
    if (!target) return std::nullopt;
    const std::size_t from = *target + kTargetId.size();
    // The end marker is a whole string, so UpTo(), which stops at single characters, does not fit.
    // A missing end gives no id instead of the rest of the page.
    const std::size_t end = text.find(kTargetEnd, from);
    if (end == std::string::npos) return std::nullopt;
    return text.substr(from, end - from);
}

}  // namespace Brumo::AppStore
