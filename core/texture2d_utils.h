#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/io/texture.h"

namespace Brumo {

// Pixel formats a decoded texture can be asked for. Engine textures hold RGBA8 pixels, so RGB24
// is an RGBA texture whose alpha is forced opaque.
enum class TextureFormat : std::uint8_t { RGBA32 = 0, RGB24 = 1 };

// Decoding, encoding and caching of textures and promotion icons. Decoding happens on the
// calling thread; the icon cache lives under the persistent data folder. Failures are logged
// with a short context text and answer null / false.
class Texture2DUtils {
public:
    // A texture decoded from PNG or JPEG bytes, or null when the bytes are no picture. Engine
    // textures have no mipmaps, and filtering belongs to the renderer.
    [[nodiscard]] static std::shared_ptr<engine::Texture2D> Create(
        std::span<const std::uint8_t> data, TextureFormat format);
    // A missing file: null and false, silently. Otherwise the file decoded as RGBA32 (`format`
    // is not used); a read or decode failure is logged with the context "Read texture".
    static bool TryLoad(const std::string& path, std::shared_ptr<engine::Texture2D>& texture,
                        TextureFormat format = TextureFormat::RGBA32);
    [[nodiscard]] static std::vector<std::uint8_t> EncodeToPNG(const engine::Texture2D& texture);
    [[nodiscard]] static std::vector<std::uint8_t> EncodeToJPG(const engine::Texture2D& texture);
    // Writes the icon as PNG to the alias's icon path (through a temporary file, so a crash
    // never leaves half an icon); nothing without a path; failures logged with "Save Icon.".
    static void CacheLikeIconFor(const std::string& alias, const engine::Texture2D& icon);
    // An existing file that loads: a sprite over the whole texture, pivot in the centre, true.
    // An existing file that does not load: the error "Can't read content at " + path and the
    // file is deleted (a failed delete is logged with "Delete corrupted cache"). Else false.
    static bool TryLoadSprite(const std::string& path, std::shared_ptr<engine::Sprite>& sprite);
    static bool TryLoadIconFor(const std::string& alias, std::shared_ptr<engine::Sprite>& sprite);
};

}  // namespace Brumo
