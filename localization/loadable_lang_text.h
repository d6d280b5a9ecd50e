#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/brumo_settings.h"
#include "core/language.h"
#include "core/path_info.h"
#include "engine/core/routine.h"
#include "localization/localization_text.h"
#include "scenes/loadable_object.h"

namespace Brumo::Localization {

// Fetches one language's text table: from the resource folder, or from an https address with a
// file cache per application version. A loadable object, so the next scene can wait for it and
// it loads through the scene loader's modes (LoadAsync, LoadOnZeroScene, LoadForNextScene).
//
// Downloads: https only, certificate checks on (SetCaFile only adds trust, for tests), a
// time-out and a size limit per request. The cache file is written under a temporary name and
// renamed, so it holds a whole table or nothing; only a download that parsed is cached, and a
// cache file that does not parse is deleted and fetched again.
//
// Create it with Create() (it hands itself to routines as a shared pointer). Main thread only;
// the routine is resumed by the frame loop or stepped by hand.
class LoadableLangText final : public SceneManagement::LoadableObject {
    struct Key {};

public:
    // Called once with the parsed table (null on failure), the success flag and the language.
    using LoadResult =
        std::function<void(std::shared_ptr<LocalizationText>, bool successfully, Language)>;

    static constexpr const char* cacheFolder = "/CachedText/";
    static constexpr double kDefaultTimeoutSeconds = 30.0;

    // A format of none or Obsolete is refused with the error "LoadableLangText are not
    // supported text format <name>": the loadable keeps no callback, language or format, and
    // its routine ends at once.
    [[nodiscard]] static std::shared_ptr<LoadableLangText> Create(const PathInfo& path,
                                                                  TextFormat format,
                                                                  LoadResult onDone,
                                                                  Language targetLang);
    LoadableLangText(Key, const PathInfo& path, TextFormat format, LoadResult onDone,
                     Language targetLang);

    // The engine clock modulo 1: a cycling placeholder, there is no real progress.
    [[nodiscard]] float progress() const override;
    // "<loaded>/<total> <unit>" from the bytes really received, once a download has announced
    // its length (content_length); else empty. The clock placeholder would make up a count.
    [[nodiscard]] std::string GetProgressBytesString() override;
    // Cancels: counts as done; a running download is aborted and no result is reported.
    void Dispose() override;

    // The loading routine (resources, or cache then download). A failure inside it is logged
    // and reported as a failed load, so the caller's fallback still runs.
    [[nodiscard]] engine::RoutinePtr GetInstruction() override;
    // Loads and parses the resource at the identifier and reports the outcome.
    void LoadFromResources();
    // A cached table, reported when it parses; an empty, unreadable or unparsable cache file is
    // deleted. `cachedPath` is the cache file (empty when no cache can be kept).
    bool LoadFromCache(std::string& cachedPath);
    // "<temporary cache>/CachedText/<file name of url><version>.t"; creates the folder. Empty
    // (logged) when the folder cannot be made.
    [[nodiscard]] static std::string GetCachePath(const std::string& url);

    // ---- settings hooks (reset between tests) ----
    // A PEM file trusted in addition to the system's certificates; empty (the default): none.
    static void SetCaFile(std::string path);
    [[nodiscard]] static const std::string& CaFile();
    // Per-request limit for the whole transfer; non-positive values are ignored.
    static void SetRequestTimeout(double seconds);
    [[nodiscard]] static double RequestTimeout();
    // Largest table accepted from the network; zero is ignored.
    static void SetMaxDownloadBytes(std::size_t bytes);
    [[nodiscard]] static std::size_t MaxDownloadBytes();

    TextFormat format = TextFormat::none;
    Language targetLang = Language::None;
    LoadResult onDone;
    std::shared_ptr<LocalizationText> result;

private:
    static engine::Routine Instruction(std::shared_ptr<LoadableLangText> self);
    void Report(std::shared_ptr<LocalizationText> table, bool success);
    // `text` read as a table of this loadable's format and language; null (logged) when it is
    // none.
    [[nodiscard]] std::shared_ptr<LocalizationText> Parse(std::string_view text) const;

    bool disposed_ = false;
    bool reported_ = false;
    std::uint64_t downloaded_bytes_ = 0;
};

}  // namespace Brumo::Localization
