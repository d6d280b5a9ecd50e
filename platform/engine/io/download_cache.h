#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The engine's cache of downloaded bundles: one folder per file name, one sub-folder per cached
// version, under "<persistent data>/DownloadCache" unless another root is set. Main thread only.
// File-system failures are logged, never thrown.
namespace DownloadCache {

[[nodiscard]] std::filesystem::path Root();
// An empty path returns to the default root (also on a static reset).
void SetRoot(std::filesystem::path root);

// Stores `bytes` as version `version` of `file_name` (written to a temporary name, then renamed).
bool Store(const std::string& file_name, const std::string& version, const std::string& bytes);
[[nodiscard]] std::vector<std::string> CachedVersions(const std::string& file_name);
// Drops every cached version of `file_name` other than `keep_version`; answers how many went.
int ClearOtherCachedVersions(const std::string& file_name, const std::string& keep_version);

}  // namespace DownloadCache

}  // namespace engine
