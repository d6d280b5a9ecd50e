#include "localization/loadable_lang_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "core/brumo_debug.h"
#include "core/coroutine_handler.h"
#include "core/utils.h"
#include "engine/device.h"
#include "engine/resources.h"
#include "engine/static_reset.h"
#include "engine/time.h"
#include "engine/web_request.h"
#include "localization/localization_manager.h"
#include "scenes/scene_loader_base.h"

// Sections: settings hooks; URL check and byte text; creation and the loadable part; the
// loading routine; resources; cache.

namespace Brumo::Localization {

namespace fs = std::filesystem;

namespace {

// ---- settings hooks ----------------------------------------------------------------------

struct Hooks {
    std::string ca_file;
    double timeout = LoadableLangText::kDefaultTimeoutSeconds;
    std::size_t max_bytes = LocalizationText::kMaxContentBytes;
};

Hooks& H() {
    static Hooks hooks;
    static const bool reset = engine::StaticReset::Register([] { hooks = Hooks{}; });
    (void)reset;
    return hooks;
}

void LogError(std::string_view message) {
    BrumoDebugExtensions::Error(BrumoDebug::Localization, message);
}

// ---- URL check and byte text -------------------------------------------------------------

bool IsUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '%';
}

bool ValidHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) return false;
        return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    }
    if (host.front() == '.' || host.back() == '-') return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return IsUnreserved(c); });
}

// Loaded and total bytes in the largest unit that keeps the total at least 1: "1.5/3 Mb".
std::string BytesText(double current, double total) {
    static constexpr const char* kUnits[] = {"b", "Kb", "Mb", "Gb"};
    int k = total > 0 ? static_cast<int>(std::floor(std::log(total) / std::log(1024.0))) : 0;
    k = std::clamp(k, 0, 3);
    const double scale = std::pow(1024.0, k);
    auto round2 = [](double v) { return std::round(v * 100.0) / 100.0; };
    return fmt::format("{}/{} {}", round2(current / scale), round2(total / scale), kUnits[k]);
}

// A file-name-safe form of the last path segment of `url`.
std::string CacheName(const std::string& url) {
    std::string_view rest(url);
    const auto cut = rest.find_first_of("?#");
    if (cut != std::string_view::npos) rest = rest.substr(0, cut);
    const auto slash = rest.rfind('/');
    std::string name(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
    for (char& c : name) {
        if (!IsUnreserved(c) || c == '%') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "text";
    return name;
}

// Writes `text` to `path` whole or not at all: a temporary file beside it, flushed to disk,
// then renamed over it.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        fmt::format("{}.tmp-{}-{}", path, static_cast<long>(::getpid()), counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temp, path, ec);
        if (ec) {
            error = ec.message();
            ok = false;
        }
    }
    if (!ok) fs::remove(temp, ec);
    return ok;
}

}  // namespace

void LoadableLangText::SetCaFile(std::string path) { H().ca_file = std::move(path); }
const std::string& LoadableLangText::CaFile() { return H().ca_file; }
void LoadableLangText::SetRequestTimeout(double seconds) {
    if (seconds > 0 && std::isfinite(seconds)) H().timeout = seconds;
}
double LoadableLangText::RequestTimeout() { return H().timeout; }
void LoadableLangText::SetMaxDownloadBytes(std::size_t bytes) {
    if (bytes > 0) H().max_bytes = bytes;
}
std::size_t LoadableLangText::MaxDownloadBytes() { return H().max_bytes; }

bool LoadableLangText::IsValidURL(const std::string& url) {
    static constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    }
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>';
        })) {
        return false;
    }
    std::string_view authority(url);
    authority.remove_prefix(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(port)) > 65535) {
            return false;
        }
    }
    return ValidHost(host);
}

// ---- creation and the loadable part ------------------------------------------------------

std::shared_ptr<LoadableLangText> LoadableLangText::Create(const PathInfo& path, TextFormat format,
                                                           LoadResult onDone, Language targetLang) {
    return std::make_shared<LoadableLangText>(Key{}, path, format, std::move(onDone), targetLang);
}

LoadableLangText::LoadableLangText(Key, const PathInfo& path, TextFormat format_,
                                   LoadResult onDone_, Language targetLang_)
    : identifier_(path.PathResource(targetLang_, true, false)) {
    if (format_ == TextFormat::none || format_ == TextFormat::Obsolete) {
        LogError("LoadableLangText are not supported text format " +
                 std::string(TextFormatName(format_)));
        return;
    }
    format = format_;
    onDone = std::move(onDone_);
    targetLang = targetLang_;
}

float LoadableLangText::progress() const { return std::fmod(engine::Time::time(), 1.0f); }

std::string LoadableLangText::GetProgressBytesString() {
    if (content_length_ == 0) return "";
    return BytesText(static_cast<double>(downloaded_bytes_), static_cast<double>(content_length_));
}

engine::RoutinePtr LoadableLangText::GetEnumerator() {
    loadMode_ = modeLoadForNextScene;
    if (!loadPrepared_) {
        loadPrepared_ = true;
        return engine::MakeRoutine(DefaultLoader(shared_from_this()));
    }
    return engine::MakeRoutine(WaitUntilDone(shared_from_this()));
}

void LoadableLangText::Dispose() {
    disposed_ = true;
    isDone_ = true;
}

void LoadableLangText::LoadAsync() {
    if (isDone_ || loadPrepared_) return;
    loadMode_ = modeLoadAsync;
    loadPrepared_ = true;
    CoroutineHandler::Start(DefaultLoader(shared_from_this()));
}

void LoadableLangText::LoadOnZeroScene() {
    if (isDone_) {
        BrumoDebugExtensions::Error(
            BrumoDebug::SceneLoader,
            "LoadableObject already loaded, but you try call LoadOnZeroScene().");
        return;
    }
    if (!loadPrepared_ && SceneManagement::SceneLoaderBase::GetCurrentSceneName() !=
                              SceneManagement::SceneLoaderBase::zero_scene) {
        LoadAsync();
    }
    SceneManagement::SceneLoaderBase::AddLoadable(shared_from_this());
}

void LoadableLangText::LoadForNextScene() {
    if (isDone_) {
        BrumoDebugExtensions::Error(
            BrumoDebug::SceneLoader,
            "LoadableObject already loaded, but you try call LoadForNextScene().");
        return;
    }
    SceneManagement::SceneLoaderBase::AddLoadable(shared_from_this());
}

engine::Routine LoadableLangText::DefaultLoader(std::shared_ptr<LoadableLangText> self) {
    self->isDone_ = false;
    self->loadPrepared_ = true;
    engine::Routine inner = self->GetInstruction();
    while (true) {
        bool more = false;
        try {
            more = inner.MoveNext();
        } catch (const std::exception& e) {
            // A failed load is reported like any other failure, so the fallback still runs.
            Utils::LogException(e, "LoadableLangText");
            self->Report(nullptr, false);
        }
        if (!more) break;
        co_yield inner.Current();
    }
    if (self->loadPrepared_) self->isDone_ = true;
}

engine::Routine LoadableLangText::WaitUntilDone(std::shared_ptr<LoadableLangText> self) {
    while (!self->isDone_) co_yield nullptr;
}

void LoadableLangText::Report(std::shared_ptr<LocalizationText> table, bool success) {
    if (reported_ || disposed_) return;
    reported_ = true;
    result = table;
    if (onDone) onDone(std::move(table), success, targetLang);
}

// ---- the loading routine -----------------------------------------------------------------

engine::Routine LoadableLangText::GetInstruction() { return Instruction(shared_from_this()); }

engine::Routine LoadableLangText::Instruction(std::shared_ptr<LoadableLangText> self) {
    if (!self->onDone) co_return;  // refused at creation
    if (!self->IsValidURL()) {
        self->LoadFromResources();
        co_return;
    }
    std::string cached_path;
    if (self->LoadFromCache(cached_path)) co_return;

    const std::string url = self->identifier_ + LocalizationManager::FileExtension(self->format);
    std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
    request->SetTimeout(RequestTimeout());
    request->SetMaxBodySize(MaxDownloadBytes());
    if (!CaFile().empty()) request->SetCaFile(CaFile());
    request->Send();
    while (!request->isDone()) {
        if (self->disposed_) {
            request->Abort();
            co_return;
        }
        const float fraction = request->downloadProgress();
        self->downloaded_bytes_ = request->downloadedBytes();
        if (fraction > 0 && self->downloaded_bytes_ > 0) {
            self->content_length_ = static_cast<std::uint64_t>(
                std::llround(static_cast<double>(self->downloaded_bytes_) / fraction));
        }
        co_yield nullptr;
    }
    if (self->disposed_) co_return;

    const std::string lang_key(LanguageName(self->targetLang));
    auto table = std::make_shared<LocalizationText>();
    bool success = false;
    std::string text;
    if (request->result() == engine::WebRequest::Result::Success && !request->text().empty()) {
        text = request->text();
        success = LocalizationText::TryParse(text, self->format, *table, lang_key);
        if (!success) LogError("LoadableLangText: " + url + " is not a text table");
    } else if (request->result() == engine::WebRequest::Result::Success) {
        LogError("LoadableLangText: " + url + " answered an empty body");
    } else {
        LogError(fmt::format("LoadableLangText: download of {} failed ({}, status {}): {}", url,
                             engine::WebRequestResultName(request->result()),
                             request->responseCode(), request->error()));
    }
    request.reset();
    self->Report(success ? table : nullptr, success);
    if (!success || cached_path.empty()) co_return;
    co_yield nullptr;
    std::string error;
    if (!WriteWhole(cached_path, text, error)) {
        LogError("LoadableLangText: Write cache error: " + cached_path + ": " + error);
    }
}

// ---- resources ---------------------------------------------------------------------------

void LoadableLangText::LoadFromResources() {
    std::shared_ptr<LocalizationText> table;
    bool success = false;
    try {
        const std::optional<std::string> text = engine::Resources::LoadText(identifier_);
        if (text) {
            table = std::make_shared<LocalizationText>();
            success = LocalizationText::TryParse(*text, format, *table,
                                                 std::string(LanguageName(targetLang)));
        }
    } catch (const std::exception& e) {
        Utils::LogException(e, "LoadableLangText: could not read resources " + identifier_ + "\n");
        success = false;
    }
    Report(success ? table : nullptr, success);
}

// ---- cache -------------------------------------------------------------------------------

std::string LoadableLangText::GetCachePath(const std::string& url) {
    const fs::path folder = fs::path(engine::Application::persistentDataPath() + cacheFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        LogError("LoadableLangText: could not make the cache folder " + folder.string() + ": " +
                 ec.message());
        return "";
    }
    return (folder / (CacheName(url) + engine::Application::version() + ".t")).string();
}

bool LoadableLangText::LoadFromCache(std::string& cachedPath) {
    cachedPath = GetCachePath(identifier_);
    if (cachedPath.empty()) return false;
    std::error_code ec;
    if (!fs::exists(cachedPath, ec)) return false;

    std::string text;
    bool readable = false;
    {
        std::ifstream in(cachedPath, std::ios::binary);
        if (in) {
            std::ostringstream buffer;
            buffer << in.rdbuf();
            readable = !in.bad();
            text = std::move(buffer).str();
        }
        if (!readable) LogError("LoadableLangText: Read cache error: " + cachedPath);
    }
    if (readable && !text.empty()) {
        auto table = std::make_shared<LocalizationText>();
        if (LocalizationText::TryParse(text, format, *table,
                                       std::string(LanguageName(targetLang)))) {
            Report(table, true);
            return true;
        }
    }
    fs::remove(cachedPath, ec);
    if (ec) LogError("LoadableLangText: Delete cache error: " + cachedPath + ": " + ec.message());
    return false;
}

}  // namespace Brumo::Localization
