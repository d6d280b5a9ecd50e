/*
 * Loads the text table of one language and hands it to the callback given at creation. The routine
 * goes one of two ways: an identifier for which IsValidURL is false is read from the resources,
 * otherwise the cache file is tried first and the network second. Both ways parse through Parse
 * and end in Report, which delivers one result at most and nothing after Dispose. The cache is
 * written only after delivery, so a failing disk does not cost the caller a table. Request limits
 * live in one static record shared by all loadables and are read when a request is built.
 */
#include "localization/loadable_lang_text.h"

#include <atomic>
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
#include "core/utils.h"
#include "engine/core/static_reset.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "engine/net/web_request.h"
#include "localization/localization_manager.h"

// Sections: settings hooks; cache file names; creation and the loadable part; the loading
// routine; resources; cache.

namespace Brumo::Localization {

namespace fs = std::filesystem;

namespace {

// ---- settings hooks ----------------------------------------------------------------------

struct Hooks {
    std::string ca_file;
    double timeout = LoadableLangText::kDefaultTimeoutSeconds;
    std::size_t max_bytes = LocalizationText::kMaxContentBytes;
};

// Built on first use, so no order of static initialisation matters. The reset is registered once,
// with the first call, and assigns a fresh Hooks to the same object, so references handed out by
// CaFile stay valid.
Hooks& H() {
    static Hooks hooks;
    static const bool reset = engine::StaticReset::Register(engine::StaticReset::Layer::Framework,
                                                            [] { hooks = Hooks{}; });
    (void)reset;
    return hooks;
}

void LogError(std::string_view message) {
    BrumoDebugExtensions::Error(BrumoDebug::Localization, message);
}

// ---- cache file names -------------------------------------------------------------------

bool IsUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '%';
}

// A file-name-safe form of the last path segment of `url`.
std::string CacheName(const std::string& url) {
    std::string_view rest(url);
    // The query and fragment go first because they may hold a slash themselves:
    // texts/en.v2?src=a/b must give en.v2, not b.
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
    // The process id separates running processes and the counter separates calls within one, which
    // keeps two writers from sharing a temporary file.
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
        // A write may take only part: of 10000 bytes the first call might take 4096, and the next
        // then starts at 4096 with 5904 left.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Flushed before the rename: otherwise a crash could leave the final name pointing at data
    // that had not reached the disk.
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
        // The temporary file lies in the same folder, so the rename stays within one file system
        // and replaces an old cache file in one step.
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
    // NaN fails the first test and infinity the second; in both cases the old limit stays.
    if (seconds > 0 && std::isfinite(seconds)) H().timeout = seconds;
}
double LoadableLangText::RequestTimeout() { return H().timeout; }
void LoadableLangText::SetMaxDownloadBytes(std::size_t bytes) {
    if (bytes > 0) H().max_bytes = bytes;
}
std::size_t LoadableLangText::MaxDownloadBytes() { return H().max_bytes; }

// ---- creation and the loadable part ------------------------------------------------------

std::shared_ptr<LoadableLangText> LoadableLangText::Create(const PathInfo& path, TextFormat format,
                                                           LoadResult onDone, Language targetLang) {
    return std::make_shared<LoadableLangText>(Key{}, path, format, std::move(onDone), targetLang);
}

LoadableLangText::LoadableLangText(Key, const PathInfo& path, TextFormat format_,
                                   LoadResult onDone_, Language targetLang_)
    : LoadableObject(path.PathResource(targetLang_, true, false)) {
    // Leaving here keeps onDone empty, which is what Instruction tests before it does anything.
    if (format_ == TextFormat::none || format_ == TextFormat::Obsolete) {
        LogError("LoadableLangText are not supported text format " +
                 std::string(TextFormatName(format_)));
        return;
    }
    format = format_;
    onDone = std::move(onDone_);
    targetLang = targetLang_;
}

// A clock of 12.75 gives 0.75, so the value drops back every second and says nothing about
// completion.
float LoadableLangText::progress() const { return std::fmod(engine::Time::time(), 1.0f); }

std::string LoadableLangText::GetProgressBytesString() {
    if (content_length <= 0) return "";
    return BytesToString(static_cast<double>(downloaded_bytes_),
                         static_cast<double>(content_length));
}

void LoadableLangText::Dispose() {
    disposed_ = true;
    LoadableObject::Dispose();
}

void LoadableLangText::Report(std::shared_ptr<LocalizationText> table, bool success) {
    if (reported_ || disposed_) return;
    // Set before the callback runs: if the callback throws inside the routine, the catch in
    // Instruction calls Report again, and that second call must do nothing.
    reported_ = true;
    result = table;
    if (onDone) onDone(std::move(table), success, targetLang);
}

// ---- the loading routine -----------------------------------------------------------------

engine::RoutinePtr LoadableLangText::GetInstruction() {
    return engine::MakeRoutine(
        Instruction(std::static_pointer_cast<LoadableLangText>(shared_from_this())));
}

// The shared pointer is taken by value and so lives in the coroutine frame, which keeps the
// loadable alive while the routine is suspended.
engine::Routine LoadableLangText::Instruction(std::shared_ptr<LoadableLangText> self) {
    if (!self->onDone) co_return;  // refused at creation
    // Caught here rather than left to the loader: a failed load must still be reported, so the
    // fallback language is asked for.
    try {
        if (!self->IsValidURL()) {
            self->LoadFromResources();
            co_return;
        }
        std::string cached_path;
        // On a miss cached_path is still filled, so the download below knows where to store its
        // text; it is empty when no cache folder could be made.
        if (self->LoadFromCache(cached_path)) co_return;

        // The extension is added for the download alone; resources and the cache name use the bare
        // identifier.
        const std::string url =
            self->identifier() + LocalizationManager::FileExtension(self->format);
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
            self->downloaded_bytes_ = request->downloadedBytes();
            if (self->downloaded_bytes_ > 0 && request->downloadSize() > 0) {
                self->content_length = static_cast<std::int64_t>(request->downloadSize());
            }
            co_yield nullptr;
        }
        // Dispose may have come during the last yield with the request already finished, so the
        // loop did not see it. Leaving here also skips the parse, the log lines and the cache
        // file.
        if (self->disposed_) co_return;

        std::shared_ptr<LocalizationText> table;
        std::string text;
        if (request->result() == engine::WebRequest::Result::Success && !request->text().empty()) {
            text = request->text();
            table = self->Parse(text);
            if (!table) LogError("LoadableLangText: " + url + " is not a text table");
        } else if (request->result() == engine::WebRequest::Result::Success) {
            LogError("LoadableLangText: " + url + " answered an empty body");
        } else {
            LogError(fmt::format("LoadableLangText: download of {} failed ({}, status {}): {}", url,
                                 engine::WebRequestResultName(request->result()),
                                 request->responseCode(), request->error()));
        }
        request.reset();
        const bool success = table != nullptr;
        self->Report(std::move(table), success);
        if (!success || cached_path.empty()) co_return;
        // The disk write waits for a later resume, after the table has been handed over; its
        // failure is only logged.
        co_yield nullptr;
        std::string error;
        if (!WriteWhole(cached_path, text, error)) {
            LogError("LoadableLangText: Write cache error: " + cached_path + ": " + error);
        }
    } catch (const std::exception& e) {
        Utils::LogException(e, "LoadableLangText");
        self->Report(nullptr, false);
    }
}

std::shared_ptr<LocalizationText> LoadableLangText::Parse(std::string_view text) const {
    auto table = std::make_shared<LocalizationText>();
    if (!LocalizationText::TryParse(text, format, *table, LanguageName(targetLang))) return nullptr;
    return table;
}

// ---- resources ---------------------------------------------------------------------------

void LoadableLangText::LoadFromResources() {
    std::shared_ptr<LocalizationText> table;
    // Report stays outside this try, so an exception from the callback is not mistaken for a read
    // error.
    try {
        if (const std::optional<std::string> text = engine::Resources::LoadText(identifier()))
            table = Parse(*text);
    } catch (const std::exception& e) {
        Utils::LogException(e, "LoadableLangText: could not read resources " + identifier() + "\n");
        table = nullptr;
    }
    const bool success = table != nullptr;
    Report(std::move(table), success);
}

// ---- cache -------------------------------------------------------------------------------

std::string LoadableLangText::GetCachePath(const std::string& url) {
    // Joined as strings because cacheFolder starts with a slash: the path operator / would take it
    // as absolute and drop the temporary folder.
    const fs::path folder = fs::path(engine::Application::temporaryCachePath() + cacheFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        LogError("LoadableLangText: could not make the cache folder " + folder.string() + ": " +
                 ec.message());
        return "";
    }
    // For texts/en?v=2 and version 1.4 the file is en1.4.t, so a new version misses the old cache
    // and downloads again.
    return (folder / (CacheName(url) + engine::Application::version() + ".t")).string();
}

bool LoadableLangText::LoadFromCache(std::string& cachedPath) {
    cachedPath = GetCachePath(identifier());
    if (cachedPath.empty()) return false;
    std::error_code ec;
    if (!fs::exists(cachedPath, ec)) return false;

    std::string text;
    bool readable = false;
    {
        std::ifstream in(cachedPath, std::ios::binary);
        if (in) {
            std::ostringstream buffer;
            // An empty file marks only buffer as failed, not in, so it counts as readable and is
            // deleted below for its empty text.
            buffer << in.rdbuf();
            readable = !in.bad();
            text = std::move(buffer).str();
        }
        if (!readable) LogError("LoadableLangText: Read cache error: " + cachedPath);
    }
    if (readable && !text.empty()) {
        if (std::shared_ptr<LocalizationText> table = Parse(text)) {
            Report(std::move(table), true);
            return true;
        }
    }
    fs::remove(cachedPath, ec);
    if (ec) LogError("LoadableLangText: Delete cache error: " + cachedPath + ": " + ec.message());
    return false;
}

}  // namespace Brumo::Localization
