#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/brumo_settings.h"
#include "core/language.h"
#include "core/path_info.h"
#include "engine/routine.h"
#include "localization/localization_text.h"
#include "scenes/loadable.h"

namespace Brumo::Localization {

// Fetches one language's text table: from the resource folder, or from an https address with a
// file cache per application version. A loadable, so the next scene can wait for it.
//
// Downloads: https only, certificate checks on (SetCaFile only adds trust, for tests), a
// time-out and a size limit per request. The cache file is written under a temporary name and
// renamed, so it holds a whole table or nothing; only a download that parsed is cached, and a
// cache file that does not parse is deleted and fetched again.
//
// Create it with Create() (it hands itself to routines as a shared pointer). Main thread only;
// the routine is resumed by the frame loop or stepped by hand.
class LoadableLangText final : public SceneManagement::ILoadable,
                               public std::enable_shared_from_this<LoadableLangText> {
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

    // ---- ILoadable ----
    [[nodiscard]] std::string identifier() const override { return identifier_; }
    [[nodiscard]] bool isDone() const override { return isDone_; }
    // The engine clock modulo 1: a cycling placeholder, there is no real progress.
    [[nodiscard]] float progress() const override;
    // "<loaded>/<total> <unit>" once a download has announced its length, else empty.
    [[nodiscard]] std::string GetProgressBytesString() override;
    // The default loader when not started yet, otherwise a wait until done.
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override;
    // Cancels: counts as done; a running download is aborted and no result is reported.
    void Dispose() override;

    // ---- the loadable-object part (modes as the scene loader knows them) ----
    static constexpr std::uint8_t modeNotLoad = 0;
    static constexpr std::uint8_t modeLoadAsync = 1;
    static constexpr std::uint8_t modeLoadForNextScene = 2;
    // Starts loading now on the persistent routine host; nothing when done or started.
    void LoadAsync();
    // Puts it on the scene loader's waiting list; outside "InitScene" also starts it at once.
    void LoadOnZeroScene();
    void LoadForNextScene();
    // True when `url` is an absolute, well-formed https address.
    [[nodiscard]] static bool IsValidURL(const std::string& url);
    [[nodiscard]] bool IsValidURL() const { return IsValidURL(identifier_); }
    [[nodiscard]] bool loadPrepared() const { return loadPrepared_; }
    [[nodiscard]] std::uint8_t loadMode() const { return loadMode_; }
    [[nodiscard]] std::uint64_t content_length() const { return content_length_; }

    // The loading routine (resources, or cache then download).
    [[nodiscard]] engine::Routine GetInstruction();
    // Loads and parses the resource at the identifier and reports the outcome.
    void LoadFromResources();
    // A cached table, reported when it parses; an empty, unreadable or unparsable cache file is
    // deleted. `cachedPath` is the cache file (empty when no cache can be kept).
    bool LoadFromCache(std::string& cachedPath);
    // "<persistent data>/CachedText/<file name of url><version>.t"; creates the folder. Empty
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
    static engine::Routine DefaultLoader(std::shared_ptr<LoadableLangText> self);
    static engine::Routine WaitUntilDone(std::shared_ptr<LoadableLangText> self);
    void Report(std::shared_ptr<LocalizationText> table, bool success);
    void StartDefaultLoader();

    std::string identifier_;
    bool isDone_ = false;
    bool loadPrepared_ = false;
    bool disposed_ = false;
    bool reported_ = false;
    std::uint8_t loadMode_ = modeNotLoad;
    std::uint64_t content_length_ = 0;
    std::uint64_t downloaded_bytes_ = 0;
};

}  // namespace Brumo::Localization
