/*
 * Turns picture bytes into engine textures and sprites, and keeps an on-disk PNG copy of icons by
 * alias. An icon is written by CacheLikeIconFor and read back by TryLoadIconFor, and both ask
 * ConstSettings for the same path. Reading runs from TryLoadIconFor through TryLoadSprite and
 * TryLoad to Create, each layer passing on null or false from the one below. Exceptions thrown
 * while reading or saving are caught and logged here, so callers see just the result.
 */
#include "core/texture2d_utils.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/const_settings.h"
#include "core/utils.h"
#include "engine/core/log.h"

namespace Brumo {

std::shared_ptr<engine::Texture2D> Texture2DUtils::Create(std::span<const std::uint8_t> data,
                                                          TextureFormat format) {
    auto texture = std::make_shared<engine::Texture2D>();
    if (!texture->LoadImage(data)) return nullptr;
    // Alpha is rewritten pixel by pixel after decoding, so RGB24 costs an extra pass over width
    // times height pixels.
    if (format == TextureFormat::RGB24) {
        for (int y = 0; y < texture->height(); ++y) {
            for (int x = 0; x < texture->width(); ++x) {
                engine::Color c = texture->GetPixel(x, y);
                c.a = 1;
                texture->SetPixel(x, y, c);
            }
        }
    }
    return texture;
}

bool Texture2DUtils::TryLoad(const std::string& path, std::shared_ptr<engine::Texture2D>& texture,
                             TextureFormat format) {
    (void)format;
    texture = nullptr;
    std::error_code ec;
    // The error_code overload turns a failed status query into "no file" instead of an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        std::ifstream in(path, std::ios::binary);
        // Failures to open, read or decode are thrown to the handler below, so they share one log
        // context and one null result.
        if (!in) throw std::runtime_error("cannot open " + path);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // Reaching the end of the file does not set badbit, so normal completion passes this test.
        if (in.bad()) throw std::runtime_error("cannot read " + path);
        texture = Create(bytes, TextureFormat::RGBA32);
        if (!texture) throw std::runtime_error("not a PNG or JPEG picture: " + path);
    } catch (const std::exception& e) {
        Utils::LogException(e, "Read texture");
        texture = nullptr;
        return false;
    }
    return true;
}

std::vector<std::uint8_t> Texture2DUtils::EncodeToPNG(const engine::Texture2D& texture) {
    return texture.EncodeToPNG();
}

std::vector<std::uint8_t> Texture2DUtils::EncodeToJPG(const engine::Texture2D& texture) {
    return texture.EncodeToJPG();
}

void Texture2DUtils::CacheLikeIconFor(const std::string& alias, const engine::Texture2D& icon) {
    const auto path = ConstSettings::GetStorageIconPath(alias);
    if (!path || path->empty()) return;
    // The temporary name extends the final path, so both lie in the same folder and the rename
    // does not have to cross file systems.
    const std::string temp = *path + ".part";
    try {
        const std::vector<std::uint8_t> png = icon.EncodeToPNG();
        if (png.empty()) throw std::runtime_error("the icon is empty");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(png.data()),
                      static_cast<std::streamsize>(png.size()));
            // Closing flushes the buffered bytes, so the check after it also catches a write that
            // fails at the last moment, such as on a full disk.
            out.close();
            if (!out) throw std::runtime_error("cannot write " + temp);
        }
        std::filesystem::rename(temp, *path);  // throws filesystem_error
    } catch (const std::exception& e) {
        std::error_code ignored;
        // Cleanup uses the error_code overload so that it cannot throw out of the handler and skip
        // the log call.
        std::filesystem::remove(temp, ignored);
        Utils::LogException(e, "Save Icon.");
    }
}

bool Texture2DUtils::TryLoadSprite(const std::string& path,
                                   std::shared_ptr<engine::Sprite>& sprite) {
    sprite = nullptr;
    std::error_code ec;
    // Only a file counts: a folder at the icon path is neither loaded nor deleted.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::shared_ptr<engine::Texture2D> texture;
    if (TryLoad(path, texture) && texture) {
        sprite = engine::Sprite::Create(texture,
                                        engine::Rect{0, 0, static_cast<float>(texture->width()),
                                                     static_cast<float>(texture->height())},
                                        engine::Vector2{0.5f, 0.5f});
        if (sprite) return true;
    }
    // Reached when the texture fails to load and also when no sprite could be made from it. Once
    // the file is deleted, the next call stops at the file check above and returns false without
    // an error.
    engine::Log::Error("Can't read content at " + path);
    try {
        std::filesystem::remove(path);
    } catch (const std::exception& e) {
        Utils::LogException(e, "Delete corrupted cache");
    }
    return false;
}

bool Texture2DUtils::TryLoadIconFor(const std::string& alias,
                                    std::shared_ptr<engine::Sprite>& sprite) {
    sprite = nullptr;
    const auto path = ConstSettings::GetStorageIconPath(alias);
    if (!path) return false;
    return TryLoadSprite(*path, sprite);
}

}  // namespace Brumo
