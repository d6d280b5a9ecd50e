/*
 * Turns slash-separated resource paths into files under one root folder and hands back text, JSON,
 * sprites or sound clips. A load normalises the path, looks for a file by extension, checks that
 * it still lies under the root once links are resolved, and then reads or decodes it. Sprites and
 * clips are looked up in a cache before the disk is touched and stored there after decoding, under
 * the normalised path. The root and both caches sit in one state object behind one mutex, held
 * just for short lookups and updates, so slow file work never blocks other threads.
 */
#include "engine/io/resources.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/static_reset.h"

namespace engine::Resources {

namespace fs = std::filesystem;

namespace {

// Order is priority: FindFile takes the first extension that exists, so with both "a.json" and
// "a.txt" present, "a" loads "a.json".
constexpr std::array<std::string_view, 5> kTextExtensions = {".json", ".txt", ".xml", ".csv",
                                                             ".bytes"};
constexpr std::array<std::string_view, 3> kImageExtensions = {".png", ".jpg", ".jpeg"};
constexpr std::array<std::string_view, 3> kAudioExtensions = {".wav", ".ogg", ".flac"};

// The mutex guards the three fields below it. The maps never hold null, because the loaders return
// before Remember when decoding fails; a failed load is therefore tried again on the next call.
struct ResourceState {
    std::mutex mutex;
    fs::path root{std::string(kDefaultRoot)};
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites;
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips;
};

// The state is built on first use, and the static flag makes the reset callback register once, at
// that same moment. The callback takes the lock like any other user and leaves the state as it was
// at the start.
ResourceState& State() {
    static ResourceState state;
    static const bool kRegistered = StaticReset::Register(StaticReset::Layer::EngineIo, [] {
        ResourceState& s = State();
        std::lock_guard lock(s.mutex);
        s.root = fs::path(std::string(kDefaultRoot));
        s.sprites.clear();
        s.clips.clear();
    });
    (void)kRegistered;
    return state;
}

// Returns a copy, so a load keeps one root from start to end even if SetRoot runs on another
// thread meanwhile.
fs::path CurrentRoot() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    return state.root;
}

void LogRefused(std::string_view caller, std::string_view path) {
    Log::Error(fmt::format("Resources.{}: refused the path '{}': it leaves the resource folder",
                           caller, path));
}

// The path in its one canonical spelling ("a/b/c"), or nullopt (logged) when it would leave the
// root. Empty and "." segments are dropped, so "Sounds/English/" names the folder.
std::optional<std::string> Normalize(std::string_view caller, std::string_view path) {
    // Tested on the raw text because the loop below drops empty segments: "/a/b" would otherwise
    // pass as "a/b". A backslash is a separator on Windows, and a zero byte would cut the name
    // short in system calls.
    const bool absolute = !path.empty() && path.front() == '/';
    if (absolute || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos) {
        LogRefused(caller, path);
        return std::nullopt;
    }
    std::string result;
    std::size_t start = 0;
    bool first = true;
    // The last segment ends at path.size(), which sets start one past it and stops the loop.
    // "Sounds//English/" splits into "Sounds", "", "English" and "", and comes out as
    // "Sounds/English".
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        // ".." anywhere, and a drive letter ("C:") in front, are ways out.
        if (segment == ".." || (first && segment.size() == 2 && segment[1] == ':')) {
            LogRefused(caller, path);
            return std::nullopt;
        }
        if (!result.empty()) result += '/';
        result += segment;
        // Cleared only after a segment is kept, so "./C:/x" is refused just as "C:/x" is.
        first = false;
    }
    return result;
}

// Compares whole path components, not characters, so "/data/res2" is not inside "/data/res"
// although the text begins the same. A path equal to the base counts as inside.
bool IsInside(const fs::path& base, const fs::path& path) {
    const auto [base_end, unused] =
        std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    (void)unused;
    return base_end == base.end();
}

// Whether `found` (which exists) really lies under the root once links are followed. Logged
// when it does not.
bool StaysInside(std::string_view caller, std::string_view path, const fs::path& root,
                 const fs::path& found) {
    std::error_code ec;
    // Both sides are resolved, since the root may itself be relative or a link, and comparing a
    // resolved path with an unresolved one would fail. If either cannot be resolved the answer is
    // false, without a log.
    const fs::path real_root = fs::canonical(root, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(found, ec);
    if (ec) return false;
    if (IsInside(real_root, real)) return true;
    LogRefused(caller, path);
    return false;
}

// The file for the normalised `relative` path: each extension in turn, then the exact name.
template <std::size_t N>
std::optional<fs::path> FindFile(std::string_view caller, std::string_view path,
                                 const std::string& relative,
                                 const std::array<std::string_view, N>& extensions) {
    // An empty path names the root itself; going on would look for files called just ".json" or
    // ".png" in it.
    if (relative.empty()) return std::nullopt;
    const fs::path root = CurrentRoot();
    const fs::path base = root / relative;
    std::vector<fs::path> candidates;
    for (std::string_view extension : extensions) {
        candidates.push_back(base);
        // Appends the text and keeps what is there: "v1.2" becomes "v1.2.json", where
        // replace_extension would give "v1.json".
        candidates.back() += extension;
    }
    // The exact name comes last, so "a.json" is first tried as "a.json.json" and is found in this
    // final step.
    candidates.push_back(base);
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        // A match that leads outside the root ends the search; later candidates are not tried in
        // its place.
        if (!StaysInside(caller, path, root, candidate)) return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ReadFile(std::string_view caller, const fs::path& file) {
    // Binary mode keeps line endings as they are stored on every platform. An empty file gives an
    // empty string, not nullopt.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error(fmt::format("Resources.{}: cannot open '{}'", caller, file.string()));
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Error(fmt::format("Resources.{}: cannot read '{}'", caller, file.string()));
        return std::nullopt;
    }
    return bytes;
}

// The member pointer selects the sprite or the clip map, so both kinds share this code. The
// pointer is copied under the lock, which keeps the object alive for the caller even if the cache
// is cleared right after.
template <class T>
std::shared_ptr<T> Cached(
    std::map<std::string, std::shared_ptr<T>, std::less<>> ResourceState::*cache,
    const std::string& key) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    const auto& map = state.*cache;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// Keeps the first copy when two threads loaded the same resource at once.
template <class T>
std::shared_ptr<T> Remember(
    std::map<std::string, std::shared_ptr<T>, std::less<>> ResourceState::*cache,
    const std::string& key, std::shared_ptr<T> value) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    // try_emplace does not overwrite: if the key is already there, the new object is dropped and
    // the stored one returned, so both callers end up sharing it.
    return (state.*cache).try_emplace(key, std::move(value)).first->second;
}

// The comparison is case-sensitive and looks at the last extension only: "a.b.ogg" matches ".ogg",
// "a.OGG" does not.
template <std::size_t N>
bool HasExtension(const fs::path& file, const std::array<std::string_view, N>& extensions) {
    const std::string extension = file.extension().string();
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Stems of the regular, not hidden, files directly inside the folder, filtered by `keep`.
template <class Keep>
std::vector<std::string> List(std::string_view caller, std::string_view folder, Keep keep) {
    const std::optional<std::string> relative = Normalize(caller, folder);
    if (!relative) return {};
    const fs::path root = CurrentRoot();
    // Unlike in FindFile, an empty path is valid here and stands for the root.
    const fs::path directory = relative->empty() ? root : root / *relative;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) return {};
    if (!StaysInside(caller, folder, root, directory)) return {};
    // The set both sorts and removes duplicates: "hit.wav" and "hit.ogg" share the stem "hit",
    // which is listed once.
    std::set<std::string> paths;
    const std::string prefix = relative->empty() ? std::string() : *relative + "/";
    // The error-code forms keep iteration from throwing. An error partway ends the loop and is
    // logged below, and the names gathered so far are still returned.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        const std::string filename = file.filename().string();
        if (filename.empty() || filename.front() == '.') continue;
        // A separate error code, so an entry whose type cannot be read is skipped without ending
        // the whole listing.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || !keep(file)) continue;
        paths.insert(prefix + file.stem().string());
    }
    if (ec) {
        Log::Error(fmt::format("Resources.{}: cannot list '{}': {}", caller, directory.string(),
                               ec.message()));
    }
    return {paths.begin(), paths.end()};
}

}  // namespace

// Root and caches change under one lock because the keys are relative to the root: a sprite cached
// as "a/b" from the old folder would otherwise answer for the new one.
void SetRoot(fs::path root) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    state.root = std::move(root);
    state.sprites.clear();
    state.clips.clear();
}

fs::path Root() { return CurrentRoot(); }

// Objects already handed out live on through their shared pointers, so a later load of the same
// path creates a second, separate object.
void ClearCache() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    state.sprites.clear();
    state.clips.clear();
}

// Text is not cached; each call reads the disk again. Normalize and ReadFile log their own
// failures, so the only silent nullopt comes from the search.
std::optional<std::string> LoadText(std::string_view path) {
    const std::optional<std::string> relative = Normalize("LoadText", path);
    if (!relative) return std::nullopt;
    const std::optional<fs::path> file = FindFile("LoadText", path, *relative, kTextExtensions);
    if (!file) return std::nullopt;
    return ReadFile("LoadText", *file);
}

std::optional<nlohmann::json> LoadJson(std::string_view path) {
    const std::optional<std::string> relative = Normalize("LoadJson", path);
    if (!relative) return std::nullopt;
    const std::optional<fs::path> file = FindFile("LoadJson", path, *relative, kTextExtensions);
    if (!file) return std::nullopt;
    const std::optional<std::string> text = ReadFile("LoadJson", *file);
    if (!text) return std::nullopt;
    // The parser throws on malformed input, including an empty file; catching here keeps that from
    // reaching the caller.
    try {
        return nlohmann::json::parse(*text);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("Resources.LoadJson: '{}' is not JSON: {}", path, e.what()));
    }
    return std::nullopt;
}

std::shared_ptr<Sprite> LoadSprite(std::string_view path) {
    // The key is the normalised path, so "a/b" and "a//b" share one sprite.
    const std::optional<std::string> key = Normalize("LoadSprite", path);
    if (!key) return nullptr;
    // A hit returns before any disk access, so a changed picture file is not noticed until the
    // cache is cleared.
    if (auto cached = Cached(&ResourceState::sprites, *key)) return cached;
    const std::optional<fs::path> file = FindFile("LoadSprite", path, *key, kImageExtensions);
    if (!file) return nullptr;
    const std::optional<std::string> bytes = ReadFile("LoadSprite", *file);
    if (!bytes) return nullptr;
    auto texture = std::make_shared<Texture2D>();
    if (!texture->LoadImage(
            {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()})) {
        Log::Error(fmt::format(
            "Resources.LoadSprite: '{}' is not a PNG or JPEG picture of at most {} pixels a side "
            "and {} pixels in all",
            file->string(), Texture2D::kMaxDimension, Texture2D::kMaxPixels));
        return nullptr;
    }
    // Must come before Sprite::Create, which copies the texture's name into the sprite and then
    // holds the texture as const.
    texture->set_name(file->stem().string());
    const Rect whole{0, 0, static_cast<float>(texture->width()),
                     static_cast<float>(texture->height())};
    std::shared_ptr<Sprite> sprite = Sprite::Create(std::move(texture), whole, {0.5f, 0.5f});
    if (sprite == nullptr) return nullptr;
    return Remember(&ResourceState::sprites, *key, std::move(sprite));
}

std::shared_ptr<AudioClip> LoadAudioClip(std::string_view path) {
    const std::optional<std::string> key = Normalize("LoadAudioClip", path);
    if (!key) return nullptr;
    if (auto cached = Cached(&ResourceState::clips, *key)) return cached;
    const std::optional<fs::path> file = FindFile("LoadAudioClip", path, *key, kAudioExtensions);
    if (!file) return nullptr;
    std::shared_ptr<AudioClip> clip = AudioClip::LoadFile(*file);
    if (clip == nullptr) return nullptr;
    return Remember(&ResourceState::clips, *key, std::move(clip));
}

// List gives paths without extension and LoadAudioClip resolves them again, so clips come from and
// go into the shared cache. A folder with "hit.wav" and "hit.ogg" yields one clip, from the
// ".wav".
std::vector<std::shared_ptr<AudioClip>> LoadAllAudioClips(std::string_view folder) {
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (const std::string& path : List("LoadAllAudioClips", folder, [](const fs::path& file) {
             return HasExtension(file, kAudioExtensions);
         })) {
        if (auto clip = LoadAudioClip(path)) clips.push_back(std::move(clip));
    }
    return clips;
}

// The filter accepts every kind of file, so a returned path may name a text, a picture or a sound.
std::vector<std::string> ListFolder(std::string_view folder) {
    return List("ListFolder", folder, [](const fs::path&) { return true; });
}

}  // namespace engine::Resources
