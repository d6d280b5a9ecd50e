/*
 * Keeps pictures as packed RGBA bytes, converts them from and to PNG and JPEG data, and cuts
 * sprites out of them. The pixels are one block from the C heap with a single owner, and the
 * width, height and byte count change together with it: an empty texture has no block and all
 * three at zero. Decoding adopts the decoder's block directly, so blocks allocated here use the
 * same heap and are released the same way. A sprite shares its texture as const and holds a
 * rectangle checked against the texture's size at creation.
 */
#include "engine/io/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.h"

// stb is compiled here only, with internal linkage, so no other module's copy can clash. Only
// the formats the engine accepts are decoded: less code facing downloaded bytes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

// Changing one limit alone stops the build; otherwise stb could refuse pictures that LoadImage's
// own size check lets through.
static_assert(Texture2D::kMaxDimension == STBI_MAX_DIMENSIONS);

namespace {

std::uint8_t ToByte(float channel) {
    if (!(channel > 0.0f)) return 0;  // also NaN
    if (channel >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(channel * 255.0f));
}

// Callback for the stb writers, with the output vector as context. Output may arrive in several
// pieces, so each call appends.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// The blocks come from malloc, calloc or stb, so the delete[] that unique_ptr uses by default
// would not match.
void Texture2D::FreePixels::operator()(std::uint8_t* pixels) const { std::free(pixels); }

Texture2D::Texture2D(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Widened before multiplying, because int would overflow: 30000 x 30000 x 4 is 3,600,000,000
    // bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    pixels_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (pixels_ == nullptr) throw std::bad_alloc();
    width_ = width;
    height_ = height;
    size_ = size;
}

Texture2D::Texture2D(const Texture2D& other)
    : width_(other.width_), height_(other.height_), name_(other.name_), size_(other.size_) {
    if (other.pixels_ == nullptr) return;
    pixels_.reset(static_cast<std::uint8_t*>(std::malloc(size_)));
    if (pixels_ == nullptr) throw std::bad_alloc();
    std::memcpy(pixels_.get(), other.pixels_.get(), size_);
}

Texture2D& Texture2D::operator=(const Texture2D& other) {
    // The copy is completed in a temporary and then moved in, so if its allocation throws, this
    // texture keeps its old picture.
    if (this != &other) *this = Texture2D(other);
    return *this;
}

// Zeroing the source's size matters: with its pixels gone but its old width left, SetPixel on it
// would pass the bounds test and write through null.
Texture2D::Texture2D(Texture2D&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      name_(std::move(other.name_)),
      pixels_(std::move(other.pixels_)),
      size_(std::exchange(other.size_, 0)) {}

Texture2D& Texture2D::operator=(Texture2D&& other) noexcept {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    name_ = std::move(other.name_);
    pixels_ = std::move(other.pixels_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    // stb takes an int length; anything that large is no picture we would load anyway.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(0x7FFFFFFF)) return false;
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Ask for the size first so a hostile header cannot make us allocate gigabytes.
    if (stbi_info_from_memory(bytes.data(), length, &w, &h, &channels) == 0) return false;
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension) return false;
    // The side limit alone would admit 16384 x 16384, which is 1 GiB of RGBA. With the area limit,
    // 16384 x 1024 just passes and 16384 x 1025 is refused.
    if (std::int64_t{w} * h > kMaxPixels) return false;
    int decoded_w = 0, decoded_h = 0;
    // The final 4 asks for RGBA whatever the file holds, so pictures without alpha come out opaque
    // and the rest of the class can count on four bytes a pixel.
    stbi_uc* decoded =
        stbi_load_from_memory(bytes.data(), length, &decoded_w, &decoded_h, &channels, 4);
    if (decoded == nullptr) return false;
    // No member is touched before this point, which is what leaves the texture unchanged on
    // failure. reset also frees the previous block.
    pixels_.reset(decoded);
    width_ = decoded_w;
    height_ = decoded_h;
    size_ = static_cast<std::size_t>(decoded_w) * static_cast<std::size_t>(decoded_h) * 4;
    return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<std::uint8_t> out;
    if (pixels_ == nullptr) return out;
    // The last argument is the row length in bytes; rows are packed without padding. On failure
    // the partial output is dropped, so a caller sees an empty vector and not a truncated file.
    if (stbi_write_png_to_func(&AppendBytes, &out, width_, height_, 4, pixels_.get(), width_ * 4) ==
        0) {
        out.clear();
    }
    return out;
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
    std::vector<std::uint8_t> out;
    if (pixels_ == nullptr) return out;
    if (stbi_write_jpg_to_func(&AppendBytes, &out, width_, height_, 4, pixels_.get(),
                               std::clamp(quality, 1, 100)) == 0) {
        out.clear();
    }
    return out;
}

Color Texture2D::GetPixel(int x, int y) const {
    if (pixels_ == nullptr) return Color::clear();
    // clamp needs an upper bound of at least 0, which holds because a texture with pixels has a
    // positive width and height.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Row by row, four bytes a pixel: in a texture 10 wide, pixel (3, 2) starts at byte (2 * 10 +
    // 3) * 4 = 92.
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color color) {
    // Also covers an empty texture: its width is 0, so every x fails and the null block is never
    // reached.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    p[3] = ToByte(color.a);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<const Texture2D> texture, Rect rect,
                                       Vector2 pivot) {
    if (texture == nullptr) {
        Log::Error("Sprite.Create: the texture is null");
        return nullptr;
    }
    // Written so that NaN fails every comparison and is refused too.
    const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
                        rect.xMax() <= static_cast<float>(texture->width()) &&
                        rect.yMax() <= static_cast<float>(texture->height());
    // The far edges are inclusive, so a rectangle covering the whole texture passes, and so does
    // one of zero width or height.
    if (!inside) {
        Log::Error(fmt::format(
            "Sprite.Create: the rectangle ({}, {}, {}, {}) is not inside the texture '{}' of {}x{}",
            rect.x, rect.y, rect.width, rect.height, texture->name(), texture->width(),
            texture->height()));
        return nullptr;
    }
    // The constructor is private, which std::make_shared cannot call, so the sprite is created
    // with new here.
    std::shared_ptr<Sprite> sprite(new Sprite());
    // The name is read before the next line moves the texture pointer away; in the other order
    // this would dereference null.
    sprite->name_ = texture->name();
    sprite->texture_ = std::move(texture);
    sprite->rect_ = rect;
    sprite->pivot_ = pivot;
    return sprite;
}

}  // namespace engine
