#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace engine {
class Image;
class Text;
class Texture2D;
class Transform;
}  // namespace engine

namespace engine::desktop {

// A picture read back from a renderer: width x height RGBA8 pixels, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Draws what the engine holds onto an SDL renderer: the world sprites the main camera sees
// (perspective, far ones first), then the root canvases in sorting order (images
// with their colour, sprite and fill, texts as the UI model laid them out, canvas-group alpha,
// masks as clipping; inactive objects skipped). It only reads the engine: layout and
// hit-testing stay the engine's, so a headless picture and a window frame are the same.
// Texts use the DejaVu font standing in for the engine's built-in font; without the font file
// texts are left out (logged once). Main thread only; the renderer must outlive it.
class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* renderer);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears to the background and draws the engine's canvases onto a target of
    // width x height pixels.
    void Draw(int width, int height);

    // The background colour behind everything.
    static constexpr Color kBackground{0.45f, 0.55f, 0.65f, 1};

private:
    struct Clip {
        bool active = false;
        Rect rect;  // screen pixels, origin bottom left
    };
    void DrawWorld(int width, int height);
    void DrawTree(const Transform& transform, Clip clip);
    void DrawImage(const Image& image, Clip clip);
    void DrawText(const Text& text, Clip clip);
    void ApplyClip(Clip clip);
    void DrawImmediateGui();
    SDL_Texture* TextureFor(const std::shared_ptr<const Texture2D>& texture);
    TTF_Font* FontAt(int pixels);
    SDL_Texture* LineTexture(const std::string& line, int pixels, int& w, int& h);

    SDL_Renderer* renderer_;
    int height_ = 0;
    struct CachedTexture {
        std::weak_ptr<const Texture2D> source;
        SDL_Texture* texture = nullptr;
    };
    std::map<const Texture2D*, CachedTexture> textures_;
    std::map<int, TTF_Font*> fonts_;
    struct CachedLine {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
    };
    std::map<std::pair<int, std::string>, CachedLine> lines_;
};

// The path of the font file texts are drawn with, or "" when none is installed.
[[nodiscard]] std::string FontPath();

// Draws the engine's canvases at width x height with SDL's software renderer (no window or
// display needed). An empty picture when the size is not positive or SDL fails (logged).
[[nodiscard]] Picture RenderOffscreen(int width, int height);

// Writes `picture` as a PNG file; false with `error` set when it cannot.
bool WritePng(const Picture& picture, const std::string& path, std::string& error);

}  // namespace engine::desktop
