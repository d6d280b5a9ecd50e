#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// A picture in memory: width x height RGBA8 pixels, rows stored top row first, so pixel (0, 0)
// is the top-left corner as in the image file. Any thread may use its own textures; a shared
// texture is read-only by convention once loaded.
class Texture2D {
public:
    Texture2D() = default;
    // Transparent black pixels; a non-positive size gives an empty texture.
    Texture2D(int width, int height);
    Texture2D(const Texture2D& other);
    Texture2D& operator=(const Texture2D& other);
    Texture2D(Texture2D&& other) noexcept;
    Texture2D& operator=(Texture2D&& other) noexcept;
    ~Texture2D() = default;

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    // width * height * 4 bytes, R, G, B, A.
    [[nodiscard]] std::span<const std::uint8_t> pixels() const { return {pixels_.get(), size_}; }

    // Decodes PNG or JPEG bytes and replaces size and pixels. False, texture unchanged, for
    // anything else, also for a picture over kMaxDimension a side or over kMaxPixels in all:
    // the size is read from the header first, so a small hostile file cannot make the decoder
    // allocate gigabytes. The caller reports it.
    bool LoadImage(std::span<const std::uint8_t> bytes);

    // Empty when the texture is empty. JPEG quality is clamped to 1..100 and drops alpha.
    [[nodiscard]] std::vector<std::uint8_t> EncodeToPNG() const;
    [[nodiscard]] std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

    // Coordinates outside the texture are clamped to its edge; an empty texture answers clear.
    [[nodiscard]] Color GetPixel(int x, int y) const;
    // Outside the texture nothing happens. Channels are clamped to [0, 1] and rounded to 8 bits.
    void SetPixel(int x, int y, Color color);

    static constexpr int kMaxDimension = 16384;
    // 4096 x 4096: 64 MiB of decoded pixels, far above any sprite or icon a game ships.
    static constexpr std::int64_t kMaxPixels = std::int64_t{4096} * 4096;

private:
    // The decoder's own buffer is kept (it allocates with malloc), so a picture is never copied
    // after decoding.
    struct FreePixels {
        void operator()(std::uint8_t* pixels) const;
    };

    int width_ = 0;
    int height_ = 0;
    std::string name_;
    std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
    std::size_t size_ = 0;  // bytes in pixels_
};

// A rectangle of a shared texture with a pivot: what UI images and renderers show.
class Sprite {
public:
    // `rect` in pixels of `texture` (origin top-left, like the pixels), `pivot` normalised to the
    // rect ((0.5, 0.5) is its centre). A null texture or a rect not inside the texture is logged
    // as an error and gives null.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<const Texture2D> texture, Rect rect,
                                          Vector2 pivot = {0.5f, 0.5f});

    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    [[nodiscard]] const std::shared_ptr<const Texture2D>& texture() const { return texture_; }
    [[nodiscard]] Rect rect() const { return rect_; }
    [[nodiscard]] Vector2 pivot() const { return pivot_; }

private:
    Sprite() = default;

    std::string name_;
    std::shared_ptr<const Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace engine
