#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/audio_clip.h"
#include "engine/io/texture.h"

namespace engine {

// The resource folder: texts, JSON tables, sprites and sounds loaded by path. A path is relative
// to the root, '/'-separated and without extension ("DataJsons/CARDATA", "Sounds/English/hello");
// the loader tries the extensions of the kind asked for (lower case), then the exact name.
//
// A path that would leave the root ("..", an absolute path, a backslash, or a symbolic link
// pointing outside) is refused with a logged error and answers null. A resource that does not
// exist answers null without a log: callers decide whether that is an error. A file that exists
// but cannot be read or decoded is logged.
//
// Sprites and clips are cached by path until ClearCache, SetRoot or a static reset (which also
// restores the default root). Any thread may call; files are read outside the lock.
namespace Resources {

inline constexpr std::string_view kDefaultRoot = "content/Resources";

// Relative roots are taken from the working directory at each load.
void SetRoot(std::filesystem::path root);
[[nodiscard]] std::filesystem::path Root();

// Tries .json, .txt, .xml, .csv and .bytes, then the exact name. The file's bytes, unchanged.
[[nodiscard]] std::optional<std::string> LoadText(std::string_view path);
// A text resource parsed as JSON; text that is not JSON is logged and answers nullopt.
[[nodiscard]] std::optional<nlohmann::json> LoadJson(std::string_view path);
// From .png, .jpg or .jpeg: the whole picture, pivot at its centre, named after the file.
[[nodiscard]] std::shared_ptr<Sprite> LoadSprite(std::string_view path);
// From .wav, .ogg or .flac, named after the file.
[[nodiscard]] std::shared_ptr<AudioClip> LoadAudioClip(std::string_view path);
// Every sound file directly inside `folder` (a trailing '/' is fine), sorted by name. Files that
// cannot be decoded are logged and left out.
[[nodiscard]] std::vector<std::shared_ptr<AudioClip>> LoadAllAudioClips(std::string_view folder);
// Resource paths (without extension, sorted, each once) of the files directly inside `folder`;
// hidden files are left out. An empty folder path lists the root.
[[nodiscard]] std::vector<std::string> ListFolder(std::string_view folder);

void ClearCache();

}  // namespace Resources

}  // namespace engine
