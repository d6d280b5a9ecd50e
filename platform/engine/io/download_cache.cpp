/*
 * Keeps downloaded bytes on disk as root / file name / version / file name, so the folder names
 * alone tell which versions exist and no index is needed. Storing, listing and clearing each ask
 * Root() anew. After SetRoot, entries below the earlier root therefore stay on disk but are no
 * longer found.
 */
#include "engine/io/download_cache.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/static_reset.h"
#include "engine/input/device.h"

namespace engine::DownloadCache {

namespace {

// An empty path stands for the default root. The static inside the function is built on first use,
// and that first call also registers the clearing for a static reset.
std::filesystem::path& CustomRoot() {
    static std::filesystem::path root;
    static const bool reset = engine::StaticReset::Register(engine::StaticReset::Layer::EngineIo,
                                                            [] { CustomRoot().clear(); });
    (void)reset;
    return root;
}

// A name that stays one folder below the root: no separators, no dot names.
bool UsableName(const std::string& name) {
    // An empty name would drop a folder level from the path, so a version could land on the folder
    // of all versions.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

std::filesystem::path Root() {
    if (!CustomRoot().empty()) return CustomRoot();
    return std::filesystem::path(engine::Application::persistentDataPath()) / "DownloadCache";
}

void SetRoot(std::filesystem::path root) { CustomRoot() = std::move(root); }

bool Store(const std::string& file_name, const std::string& version, const std::string& bytes) {
    if (!UsableName(file_name) || !UsableName(version)) {
        engine::Log::Error("DownloadCache: unusable name '" + file_name + "' / '" + version + "'");
        return false;
    }
    const auto folder = Root() / file_name / version;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        engine::Log::Error("DownloadCache: cannot create " + folder.string() + ": " + ec.message());
        return false;
    }
    const auto target = folder / file_name;
    // In the same folder as the target, so the rename stays within one file system.
    const auto temp = folder / (file_name + ".part");
    {
        // The inner block closes the file before it is renamed. Truncating discards what an
        // earlier attempt left under the temporary name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            engine::Log::Error("DownloadCache: cannot write " + temp.string());
            return false;
        }
    }
    // Replaces an existing file, so storing the same version again overwrites it.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        engine::Log::Error("DownloadCache: cannot store " + target.string() + ": " + ec.message());
        return false;
    }
    return true;
}

std::vector<std::string> CachedVersions(const std::string& file_name) {
    std::vector<std::string> versions;
    if (!UsableName(file_name)) return versions;
    std::error_code ec;
    // A missing folder sets `ec` and gives an empty list without a log entry.
    for (std::filesystem::directory_iterator it(Root() / file_name, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_directory(ec)) versions.push_back(it->path().filename().string());
    }
    // Directory order is unspecified. The sort is by text, so "10" comes before "9".
    std::sort(versions.begin(), versions.end());
    return versions;
}

int ClearOtherCachedVersions(const std::string& file_name, const std::string& keep_version) {
    int removed = 0;
    // The list is complete before the first removal, so no folder is deleted while it is being
    // walked. If `keep_version` is not cached, all the listed versions are up for removal.
    for (const std::string& version : CachedVersions(file_name)) {
        if (version == keep_version) continue;
        std::error_code ec;
        std::filesystem::remove_all(Root() / file_name / version, ec);
        // One failure does not stop the others; it is just not counted.
        if (ec) {
            engine::Log::Error("DownloadCache: cannot remove version " + version + " of " +
                               file_name + ": " + ec.message());
        } else {
            ++removed;
        }
    }
    return removed;
}

}  // namespace engine::DownloadCache
