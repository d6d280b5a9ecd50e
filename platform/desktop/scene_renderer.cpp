// The scene renderer.
// [setup]     fonts and the text engine, shared by every renderer of the process
// [draw]      the world the main camera sees, then canvases in sorting order, each canvas tree
// [graphics]  images and texts
// [offscreen] the software renderer on a surface, PNG files
#include "desktop/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/io/texture.h"
#include "engine/ui/camera.h"
#include "engine/ui/immediate_gui.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/world_sprite.h"

// stb_image_write is compiled here with internal linkage, beside the engine's own copy.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine::desktop {

// ---------------------------------------------------------------------------------------------
// [setup]

std::string FontPath() {
    // The variable wins over the candidates and is returned without a check that the file exists,
    // so a wrong path comes to light in FontAt, when the font is opened. An empty value counts as
    // unset.
    if (const char* own = std::getenv("BRUMO_FONT"); own != nullptr && *own != '\0') return own;
    static constexpr const char* kCandidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    };
    // With an error code the check does not throw: a path that cannot be examined counts as
    // missing and the search moves on to the next candidate.
    std::error_code ec;
    for (const char* path : kCandidates) {
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    // The empty string is the signal FontAt tests for before it starts the text engine.
    return {};
}

namespace {

// The text engine is started once and kept for the process: renderers come and go (one per
// screenshot) and fonts are cheap to keep.
bool TextEngineReady() {
    // A function-local static runs its initialiser once, so a failed start is remembered too:
    // later calls return false without another attempt or another log line.
    static const bool ready = [] {
        if (TTF_Init() != 0) {
            Log::Error(std::string("The text engine could not start: ") + TTF_GetError());
            return false;
        }
        return true;
    }();
    return ready;
}

// Clamps first, so that channels outside 0 to 1 cannot wrap around in the byte, then rounds to
// nearest: 0.45 gives 114.75, hence 115, and 1.3 gives 255.
std::uint8_t Byte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// Screen pixels (origin bottom left) to an SDL rectangle (origin top left), rounded outwards
// only as far as the nearest pixel edges.
SDL_Rect ToSdl(Rect r, int height) {
    // The edges are rounded, not the width, so that rectangles sharing an edge still meet: 0.4 to
    // 10.4 becomes 0 to 10 and 10.4 to 20.4 becomes 10 to 20, with no gap or overlap.
    const int x0 = static_cast<int>(std::lround(r.x));
    const int x1 = static_cast<int>(std::lround(r.xMax()));
    // The upper edge in screen space is the smaller y for SDL. With a height of 600, a rectangle
    // at y 100 that is 50 high runs from 450 to 500, so it comes out as y 450, height 50.
    const int y0 = static_cast<int>(std::lround(static_cast<float>(height) - r.yMax()));
    const int y1 = static_cast<int>(std::lround(static_cast<float>(height) - r.y));
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The overlap of two rectangles. When they are apart the size is clamped to zero rather than going
// negative: spans 0 to 10 and 20 to 30 give x 20 and width 0, which DrawImage takes as nothing to
// draw.
Rect Intersect(Rect a, Rect b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The lines of an overlay text with its rich-text tags ("<b>", "</color>") left out.
std::vector<std::string> GuiLines(const std::string& text) {
    // Starts with one empty line, so lines.back() is valid from the first character on. Empty text
    // gives one empty line, and "a\n" gives "a" and an empty one.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A tag is skipped by jumping to its closing bracket, so "a<b>x</b>" becomes "ax". A '<'
        // with no '>' after it falls through and is kept as an ordinary character.
        if (text[i] == '<') {
            const std::size_t end = text.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        if (text[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

}  // namespace

// The renderer is borrowed: the destructor frees the textures and fonts made here but leaves the
// renderer to its owner.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

// The cached textures belong to the renderer, so this must run before SDL_DestroyRenderer. The
// fonts can be closed here because the text engine stays started for the process.
SceneRenderer::~SceneRenderer() {
    for (auto& [key, cached] : textures_) SDL_DestroyTexture(cached.texture);
    for (auto& [key, line] : lines_) SDL_DestroyTexture(line.texture);
    for (auto& [size, font] : fonts_) TTF_CloseFont(font);
}

// ---------------------------------------------------------------------------------------------
// [draw]

void SceneRenderer::Draw(int width, int height) {
    // Kept for the flip from bottom-left to top-left coordinates. ToSdl is given this value
    // throughout the pass, so it must be set before anything is drawn.
    height_ = height;
    SDL_RenderSetClipRect(renderer_, nullptr);
    // This mode governs filled rectangles, so that translucent colours mix with what lies beneath.
    // Textures carry a blend mode of their own, set where TextureFor and LineTexture create them.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // The camera's clear colour when there is one, otherwise the default. Its alpha is ignored:
    // the clear below is opaque.
    const Color background = Camera::ScreenClearColor().value_or(kBackground);
    SDL_SetRenderDrawColor(renderer_, Byte(background.r), Byte(background.g), Byte(background.b),
                           255);
    SDL_RenderClear(renderer_);
    DrawWorld(width, height);

    // Root canvases, and nested ones that sort on their own: each is drawn in its order, and
    // left out of the tree above it.
    std::vector<const Canvas*> roots;
    // Collects the starting points of the canvas pass. A canvas that is nested and does not
    // override sorting is not listed, since DrawTree reaches it through its parent.
    for (GameObject* root : AllRootObjects()) {
        if (!root->activeInHierarchy()) continue;
        for (const Canvas* canvas : root->GetComponentsInChildren<Canvas>()) {
            if (canvas->isActiveAndEnabled() &&
                (canvas->isRootCanvas() || canvas->overrideSorting)) {
                roots.push_back(canvas);
            }
        }
    }
    // Lower orders first, so that higher ones are drawn over them; equal orders keep their order.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        return a->effectiveSortingOrder() < b->effectiveSortingOrder();
    });
    // Each tree starts without a clip, so a nested canvas that sorts on its own is not cut by the
    // masks of the objects above it.
    for (const Canvas* canvas : roots) DrawTree(canvas->transform(), Clip{});
    DrawImmediateGui();
    // Clipping is state of the renderer and outlasts this call; it is switched off so that
    // whatever draws next is not cut by the last clip used here.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// The test overlay's controls: filled rectangles and one line of text each, over the canvases.
void SceneRenderer::DrawImmediateGui() {
    // Commands are drawn in list order, so a later control covers an earlier one where they
    // overlap.
    for (const GuiDrawCommand& command : GUI::drawList()) {
        const Rect clip = GUI::GUIToScreenRect(command.clip);
        const Rect rect = GUI::GUIToScreenRect(command.rect);
        ApplyClip(Clip{true, clip});
        const GUIStyle& style = command.style;
        Color fill = style.background;
        // A toggle that is on is tinted green by damping red and blue and moving green 40% of the
        // way to 1: a grey of 0.2 becomes 0.12, 0.52, 0.12.
        if (command.kind == GuiDrawCommand::Kind::Toggle && command.on)
            fill = {fill.r * 0.6f, fill.g + (1 - fill.g) * 0.4f, fill.b * 0.6f, fill.a};
        // A slider gets its bar even when the style asks for no background, as the thumb needs
        // something to run along.
        if (style.drawBackground || command.kind == GuiDrawCommand::Kind::Slider) {
            const SDL_Rect out = ToSdl(rect, height_);
            SDL_SetRenderDrawColor(renderer_, Byte(fill.r), Byte(fill.g), Byte(fill.b),
                                   Byte(fill.a));
            SDL_RenderFillRect(renderer_, &out);
        }
        if (command.kind == GuiDrawCommand::Kind::Slider) {
            // The thumb is 12 pixels wide and travels over the width less those 12, so values from
            // 0 to 1 keep it inside the bar: at width 112 and value 0.5 it starts 50 pixels in. A
            // bar narrower than 12 leaves it at the left edge.
            const Rect thumb{rect.x + command.value * std::max(0.0f, rect.width - 12), rect.y, 12,
                             rect.height};
            const SDL_Rect out = ToSdl(thumb, height_);
            SDL_SetRenderDrawColor(renderer_, 230, 230, 230, 255);
            SDL_RenderFillRect(renderer_, &out);
        }
        if (command.text.empty()) continue;
        const int pixels = style.fontSize > 0 ? style.fontSize : 14;
        // Text starts 2 pixels below the control's upper edge, whatever the vertical part of the
        // alignment. The value counts upwards from the bottom and is flipped when the output
        // rectangle is made.
        float top = rect.yMax() - 2;
        for (const std::string& line : GuiLines(command.text)) {
            int w = 0, h = 0;
            SDL_Texture* texture = line.empty() ? nullptr : LineTexture(line, pixels, w, h);
            if (texture != nullptr) {
                // The remainder by 3 picks the horizontal part of the alignment: 0 left, 1 centre,
                // 2 right. The side columns keep a 2 pixel margin.
                const int column = static_cast<int>(style.alignment) % 3;
                float x = rect.x + 2;
                if (column == 1) x = rect.center().x - static_cast<float>(w) / 2;
                if (column == 2) x = rect.xMax() - 2 - static_cast<float>(w);
                const SDL_Rect out{static_cast<int>(std::lround(x)),
                                   static_cast<int>(std::lround(static_cast<float>(height_) - top)),
                                   w, h};
                // Lines are rendered in white and coloured here. The cached texture may be shared
                // by texts of different colours, so both modulations are set before each copy.
                SDL_SetTextureColorMod(texture, Byte(style.textColor.r), Byte(style.textColor.g),
                                       Byte(style.textColor.b));
                SDL_SetTextureAlphaMod(texture, Byte(style.textColor.a));
                SDL_RenderCopy(renderer_, texture, nullptr, &out);
            }
            // Moves down for empty lines as well, so that blank lines keep their height: 14 pixel
            // text advances by 16.8.
            top -= static_cast<float>(pixels) * 1.2f;
        }
    }
}

namespace {

// Walks up to the root, putting each parent's rotation on the left because it applies after the
// child's. The order matters, as quaternion products do not commute.
Quaternion WorldRotation(const Transform& transform) {
    Quaternion rotation = transform.localRotation;
    for (const Transform* up = transform.parent(); up != nullptr; up = up->parent()) {
        rotation = up->localRotation * rotation;
    }
    return rotation;
}

}  // namespace

// Projects the sprites to screen rectangles first and draws them afterwards, since the far-to-near
// order is known only once the depths have been collected. A sprite's rotation does not enter: its
// rectangle stays parallel to the screen.
void SceneRenderer::DrawWorld(int width, int height) {
    const Camera* camera = Camera::main();
    // Without a main camera the world is left out, while Draw goes on to the canvases.
    if (camera == nullptr) return;
    const Vector3 eye = camera->transform().position();
    const Quaternion turn = WorldRotation(camera->transform());
    // The conjugate undoes the rotation as long as the quaternion has unit length, which the
    // product of unit local rotations has.
    const Quaternion back{-turn.x, -turn.y, -turn.z, turn.w};  // world to camera
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    // The factor that brings the edge of the vertical field of view to 1: at 90 degrees it is 1,
    // at 60 about 1.73, so a narrower view enlarges.
    const float focal = 1.0f / std::tan(camera->fieldOfView * kDegrees / 2);
    const float aspect = camera->aspect() > 0 ? camera->aspect() : 1.0f;
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    struct Item {
        float depth;
        const WorldSprite* sprite;
        Rect screen;
    };
    std::vector<Item> items;
    for (GameObject* root : AllRootObjects()) {
        if (!root->activeInHierarchy()) continue;
        for (const WorldSprite* sprite : root->GetComponentsInChildren<WorldSprite>()) {
            if (!sprite->isActiveAndEnabled()) continue;
            const Transform& at = sprite->transform();
            // Camera space: the camera looks along +z, y up.
            const Vector3 v = back.Rotate(at.position() - eye);
            // Compares the centre's depth, so a sprite is kept or dropped as a whole. With a
            // positive near plane this also keeps the perspective division below away from zero.
            if (v.z < camera->nearClipPlane || v.z > camera->farClipPlane) continue;
            // Pixels per world unit at that depth: the same at every depth when orthographic.
            const float per_unit = camera->orthographic
                                       ? h / (2 * std::max(camera->orthographicSize, 1e-6f))
                                       : focal / v.z * h / 2;
            // Perspective maps -1 to 1 onto the target. At 90 degrees and height 600, a point 1 up
            // and 5 ahead gives (0.2 + 1) / 2 * 600 = 360, which matches per_unit: 60 pixels above
            // the middle at 300. Horizontally, w / h over the camera's aspect is 1 when the two
            // agree; otherwise the picture is stretched to the target.
            const Vector2 centre =
                camera->orthographic
                    ? Vector2{w / 2 + v.x * per_unit * (w / h) / aspect, h / 2 + v.y * per_unit}
                    : Vector2{(v.x * focal / (v.z * aspect) + 1) / 2 * w,
                              (v.y * focal / v.z + 1) / 2 * h};
            // The scale includes that of the parents. Its sign is dropped just below, because a
            // rectangle of negative size would round to nothing in ToSdl.
            const Vector3 scale = at.lossyScale();
            const Vector2 size = sprite->WorldSize();
            const Vector2 pixels{std::fabs(size.x * scale.x) * per_unit / aspect * (w / h),
                                 std::fabs(size.y * scale.y) * per_unit};
            items.push_back(
                {v.z, sprite,
                 Rect{centre.x - pixels.x / 2, centre.y - pixels.y / 2, pixels.x, pixels.y}});
        }
    }
    // Far first, so that nearer objects cover them.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    SDL_RenderSetClipRect(renderer_, nullptr);
    for (const Item& item : items) {
        const WorldSprite& ws = *item.sprite;
        const SDL_Rect out = ToSdl(item.screen, height_);
        // Far or tiny sprites can round to no pixels and are skipped before a texture is looked up
        // for them.
        if (out.w <= 0 || out.h <= 0) continue;
        // A sprite component without a usable texture is still shown, as a plain rectangle in its
        // colour.
        SDL_Texture* texture = ws.sprite ? TextureFor(ws.sprite->texture()) : nullptr;
        if (texture == nullptr) {
            SDL_SetRenderDrawColor(renderer_, Byte(ws.color.r), Byte(ws.color.g), Byte(ws.color.b),
                                   Byte(ws.color.a));
            SDL_RenderFillRect(renderer_, &out);
            continue;
        }
        const Rect src = ws.sprite->rect();
        // The source is at least one texel in each direction, so a sprite rectangle that rounds to
        // zero still has something to copy.
        const SDL_Rect from{static_cast<int>(std::lround(src.x)),
                            static_cast<int>(std::lround(src.y)),
                            std::max(1, static_cast<int>(std::lround(src.width))),
                            std::max(1, static_cast<int>(std::lround(src.height)))};
        SDL_SetTextureColorMod(texture, Byte(ws.color.r), Byte(ws.color.g), Byte(ws.color.b));
        SDL_SetTextureAlphaMod(texture, Byte(ws.color.a));
        SDL_RenderCopy(renderer_, texture, &from, &out);
    }
}

// Draws an object's own graphics, then its children, so that children cover their parent. The clip
// is passed by value: a mask narrows it for its own subtree and leaves the siblings' clip alone.
void SceneRenderer::DrawTree(const Transform& transform, Clip clip) {
    const GameObject& object = transform.gameObject();
    // Returning here leaves out the whole subtree, not just this object.
    if (!object.activeInHierarchy()) return;
    const auto* rect = dynamic_cast<const RectTransform*>(&transform);
    Clip inner = clip;
    bool show_own = true;
    if (rect != nullptr) {
        const Mask* mask = object.GetComponent<Mask>();
        const RectMask2D* rect_mask = object.GetComponent<RectMask2D>();
        const bool masks = (mask != nullptr && mask->isActiveAndEnabled()) ||
                           (rect_mask != nullptr && rect_mask->isActiveAndEnabled());
        if (masks) {
            const Rect own = rect->GetScreenRect();
            // Nested masks can only narrow the area: the new clip is the overlap with the one
            // inherited. The mask works by its rectangle, not by the shape of its image.
            inner.rect = clip.active ? Intersect(clip.rect, own) : own;
            inner.active = true;
        }
        // Hiding the mask's graphic leaves out the object's own images and texts; the children are
        // still drawn and still clipped.
        if (mask != nullptr && mask->isActiveAndEnabled()) show_own = mask->showMaskGraphic;
    }
    if (show_own) {
        // Own graphics use the inherited clip, not the narrowed one, and follow component order,
        // so a later component covers an earlier one.
        for (const auto& component : object.components()) {
            if (!component->isActiveAndEnabled()) continue;
            if (const auto* image = dynamic_cast<const Image*>(component.get())) {
                DrawImage(*image, clip);
            } else if (const auto* text = dynamic_cast<const Text*>(component.get())) {
                DrawText(*text, clip);
            }
        }
    }
    // Later siblings are drawn over earlier ones.
    for (int i = 0; i < transform.childCount(); ++i) {
        const Transform& child = *transform.GetChild(i);
        const Canvas* own = child.gameObject().GetComponent<Canvas>();
        // Must agree with the choice of roots in Draw: if the two conditions drift apart, a nested
        // canvas is drawn twice or not at all.
        if (own != nullptr && own->isActiveAndEnabled() && own->overrideSorting &&
            !own->isRootCanvas()) {
            continue;  // drawn in its own order
        }
        DrawTree(child, inner);
    }
}

// The clip stays set in the renderer between calls, so each graphic applies its own, and an
// inactive clip has to switch the previous one off explicitly.
void SceneRenderer::ApplyClip(Clip clip) {
    if (!clip.active) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const SDL_Rect r = ToSdl(clip.rect, height_);
    SDL_RenderSetClipRect(renderer_, &r);
}

// ---------------------------------------------------------------------------------------------
// [graphics]

void SceneRenderer::DrawImage(const Image& image, Clip clip) {
    if (image.canvas() == nullptr) return;
    const RectTransform* rt = image.rectTransform();
    if (rt == nullptr) return;
    // Masks that do not overlap leave an empty clip, in which nothing could show.
    if (clip.active && (clip.rect.width <= 0 || clip.rect.height <= 0)) return;
    // The image's own alpha times that of its canvas groups: 0.5 under a group at 0.5 gives 0.25.
    // At zero the image is skipped altogether.
    const float alpha = image.color.a * CanvasGroup::EffectiveFor(image.gameObject()).alpha;
    if (alpha <= 0) return;
    Rect dst = rt->GetScreenRect();
    const Sprite* sprite = image.sprite.get();
    Rect src = sprite != nullptr ? sprite->rect() : Rect{};
    if (sprite != nullptr && image.preserveAspect && src.width > 0 && src.height > 0 &&
        dst.width > 0 && dst.height > 0) {
        // The smaller ratio makes the whole sprite fit: 100x50 in a 200x200 box takes min(2, 4) =
        // 2, so 200x100, centred in the box. The sizes were checked above because they are
        // divisors.
        const float scale = std::min(dst.width / src.width, dst.height / src.height);
        const Vector2 size{src.width * scale, src.height * scale};
        dst = Rect{dst.center().x - size.x / 2, dst.center().y - size.y / 2, size.x, size.y};
    }
    // A filled image shows the first fillAmount of its width, from the left.
    if (image.type == Image::Type::Filled) {
        // Target and source are cut by the same fraction, so the picture is revealed rather than
        // squeezed: at 0.25, a 200 pixel target with a 100 texel source shows 50 pixels from 25
        // texels. This follows the aspect step, so the fraction is of the fitted width.
        const float fill = image.fillAmount();
        if (fill <= 0) return;
        dst.width *= fill;
        src.width *= fill;
    }
    ApplyClip(clip);
    SDL_Rect out = ToSdl(dst, height_);
    if (out.w <= 0 || out.h <= 0) return;
    SDL_Texture* texture = sprite != nullptr ? TextureFor(sprite->texture()) : nullptr;
    // With no sprite, or one whose texture cannot be made, the image becomes a solid rectangle in
    // its colour.
    if (texture == nullptr) {
        SDL_SetRenderDrawColor(renderer_, Byte(image.color.r), Byte(image.color.g),
                               Byte(image.color.b), Byte(alpha));
        SDL_RenderFillRect(renderer_, &out);
        return;
    }
    // The texture is cached and shared, so colour and alpha left by another image must be replaced
    // before the copy.
    SDL_SetTextureColorMod(texture, Byte(image.color.r), Byte(image.color.g), Byte(image.color.b));
    SDL_SetTextureAlphaMod(texture, Byte(alpha));
    // Sprite rectangles count from the texture's top-left corner, as SDL's do.
    const SDL_Rect from{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
                        std::max(1, static_cast<int>(std::lround(src.width))),
                        std::max(1, static_cast<int>(std::lround(src.height)))};
    // The one texel minimum matters for small fills: 1% of a 10 texel sprite rounds to zero, yet
    // on a 1000 pixel target it still has 10 pixels to cover.
    SDL_RenderCopy(renderer_, texture, &from, &out);
}

void SceneRenderer::DrawText(const Text& text, Clip clip) {
    if (text.font == nullptr || text.text.empty()) return;
    const Canvas* canvas = text.canvas();
    const RectTransform* rt = text.rectTransform();
    if (canvas == nullptr || rt == nullptr) return;
    const float alpha = text.color.a * CanvasGroup::EffectiveFor(text.gameObject()).alpha;
    if (alpha <= 0) return;
    // The UI model decides size and line breaks (in canvas units); the pixels follow the scale.
    const float scale = canvas->scaleFactor();
    const auto size = static_cast<float>(text.fontSizeUsedForBestFit());
    const Rect box = rt->rect();
    // The box width limits lines only in Wrap mode; -1 stands for no limit.
    const float wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap ? box.width : -1.0f;
    std::vector<std::string> lines = text.Lines(size, wrap);
    const float line_height = text.font->lineHeight() * size * text.lineSpacing;
    // Only whole lines are kept: a box 50 high with lines of 20 holds 2. The small tolerance keeps
    // a line that fits exactly when the division lands just under a whole number, such as 2.9999.
    if (text.verticalOverflow == VerticalWrapMode::Truncate && line_height > 0) {
        const auto fit =
            static_cast<std::size_t>(std::max(0.0f, std::floor(box.height / line_height + 1e-3f)));
        if (lines.size() > fit) lines.resize(fit);
    }
    if (lines.empty()) return;
    // Glyphs are rendered at their final pixel size instead of being stretched: 14 units at scale
    // 1.5 give 21 pixels. At least 1, as a tiny scale could round to zero.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * scale)));
    const Rect screen = rt->GetScreenRect();
    // The height of the text that is left after truncation, in screen pixels. For a box from 0 to
    // 100 and a block of 40, the first line starts at 100 for upper, 70 for middle and 40 for
    // lower.
    const float block = line_height * scale * static_cast<float>(lines.size());
    const int column = static_cast<int>(text.alignment) % 3;  // left, centre, right
    const int row = static_cast<int>(text.alignment) / 3;     // upper, middle, lower
    float top = screen.yMax();                                // screen pixels, origin bottom left
    if (row == 1) top = screen.center().y + block / 2;
    if (row == 2) top = screen.y + block;
    ApplyClip(clip);
    for (const std::string& line : lines) {
        int w = 0, h = 0;
        SDL_Texture* texture = line.empty() ? nullptr : LineTexture(line, pixels, w, h);
        if (texture != nullptr) {
            float x = screen.x;
            if (column == 1) x = screen.center().x - static_cast<float>(w) / 2;
            if (column == 2) x = screen.xMax() - static_cast<float>(w);
            // The glyph box is centred on the line's band.
            const float band_mid = top - line_height * scale / 2;
            // With the band's middle at 60, a target 600 high and a line texture 24 high, y is 600
            // - 60 - 12 = 528.
            const SDL_Rect out{static_cast<int>(std::lround(x)),
                               static_cast<int>(std::lround(static_cast<float>(height_) - band_mid -
                                                            static_cast<float>(h) / 2)),
                               w, h};
            SDL_SetTextureColorMod(texture, Byte(text.color.r), Byte(text.color.g),
                                   Byte(text.color.b));
            SDL_SetTextureAlphaMod(texture, Byte(alpha));
            SDL_RenderCopy(renderer_, texture, nullptr, &out);
        }
        // Steps down even when the line was empty or could not be rendered, so the lines after it
        // keep their places.
        top -= line_height * scale;
    }
}

// Uploads a texture on first use and returns the cached copy afterwards. The cache holds a weak
// reference, so it does not keep the engine's texture alive. The result belongs to the cache and
// must not be destroyed by the caller.
SDL_Texture* SceneRenderer::TextureFor(const std::shared_ptr<const Texture2D>& texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
    auto found = textures_.find(texture.get());
    if (found != textures_.end()) {
        // The same address may hold another texture once the first is gone.
        if (found->second.source.lock() == texture) return found->second.texture;
        SDL_DestroyTexture(found->second.texture);
        textures_.erase(found);
    }
    // The surface borrows the pixels instead of copying them, as tightly packed rows of four bytes
    // each. SDL asks for a non-const pointer, but the buffer is only read.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(texture->pixels().data()), texture->width(), texture->height(),
        32, texture->width() * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    SDL_Texture* made = SDL_CreateTextureFromSurface(renderer_, surface);
    // The texture has its own copy by now, and freeing a surface made over borrowed memory leaves
    // that memory alone.
    SDL_FreeSurface(surface);
    if (made == nullptr) return nullptr;
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    textures_[texture.get()] = CachedTexture{texture, made};
    return made;
}

// One open font per pixel size, kept until the renderer object goes. A failure is not cached, so
// the next call tries again, but the static flag limits the warnings of both failure paths to one
// per process.
TTF_Font* SceneRenderer::FontAt(int pixels) {
    if (auto found = fonts_.find(pixels); found != fonts_.end()) return found->second;
    static std::once_flag reported;
    const std::string path = FontPath();
    if (path.empty()) {
        std::call_once(reported, [] {
            Log::Warning("No font file for texts (fonts-dejavu-core); texts are not drawn.");
        });
        return nullptr;
    }
    if (!TextEngineReady()) return nullptr;
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixels);
    if (font == nullptr) {
        std::call_once(reported, [&path] {
            Log::Warning("The font " + path + " could not be opened: " + TTF_GetError());
        });
        return nullptr;
    }
    fonts_[pixels] = font;
    return font;
}

// The key is size and text without colour, which is applied by modulation when drawing. The width
// and height are meant for use only when the result is not null.
SDL_Texture* SceneRenderer::LineTexture(const std::string& line, int pixels, int& w, int& h) {
    const auto key = std::make_pair(pixels, line);
    if (auto found = lines_.find(key); found != lines_.end()) {
        w = found->second.width;
        h = found->second.height;
        return found->second.texture;
    }
    TTF_Font* font = FontAt(pixels);
    if (font == nullptr) return nullptr;
    // Lines change as games count and animate: keep a bounded set.
    if (lines_.size() >= 1024) {
        // The whole cache is emptied at once, which invalidates textures returned earlier. Callers
        // must therefore draw a line before asking for the next, as DrawText and DrawImmediateGui
        // do.
        for (auto& [k, cached] : lines_) SDL_DestroyTexture(cached.texture);
        lines_.clear();
    }
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (surface == nullptr) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    // The size must be read before the surface is freed.
    w = surface->w;
    h = surface->h;
    SDL_FreeSurface(surface);
    if (texture == nullptr) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    lines_[key] = CachedLine{texture, w, h};
    return texture;
}

// ---------------------------------------------------------------------------------------------
// [offscreen]

Picture RenderOffscreen(int width, int height) {
    Picture picture;
    if (width <= 0 || height <= 0 || width > Texture2D::kMaxDimension ||
        height > Texture2D::kMaxDimension) {
        Log::Error("A picture of " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels cannot be drawn.");
        return picture;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        Log::Error(std::string("No surface to draw on: ") + SDL_GetError());
        return picture;
    }
    // This renderer draws into the surface's own memory, so the surface must outlive it and holds
    // the finished picture.
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        Log::Error(std::string("The software renderer could not start: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return picture;
    }
    {
        // The inner block ends the scene's life, and with it its cached textures, before the
        // renderer is destroyed below.
        SceneRenderer scene(renderer);
        scene.Draw(width, height);
        // SDL may queue drawing commands; presenting carries them out, so that the surface is
        // complete when its rows are read.
        SDL_RenderPresent(renderer);
    }
    picture.width = width;
    picture.height = height;
    // Widened before multiplying, so that the byte count is not computed in int.
    picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    SDL_LockSurface(surface);
    for (int y = 0; y < height; ++y) {
        // Rows in the surface start pitch bytes apart, which may be more than width * 4, so they
        // are copied one at a time into a buffer without padding.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                          static_cast<std::ptrdiff_t>(y) * surface->pitch;
        std::copy_n(row, static_cast<std::size_t>(width) * 4,
                    picture.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    SDL_UnlockSurface(surface);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    // The screen is opaque: whatever blending left in alpha, the picture shows no holes.
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    return picture;
}

bool WritePng(const Picture& picture, const std::string& path, std::string& error) {
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba.empty()) {
        error = "nothing to write";
        return false;
    }
    // The writer reads height rows of width * 4 bytes, so rgba must hold that many; the check
    // above rules out only an empty one. It returns 0 on failure.
    if (stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.rgba.data(),
                       picture.width * 4) == 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace engine::desktop
