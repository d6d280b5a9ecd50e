/*
 * Builds the canvas object one component at a time and returns a reference to it; each call
 * creates another object, with no lookup of an earlier one.
 */
#include "content/placeholder_ui.h"

#include "engine/ui/ui.h"

namespace content {

engine::GameObject& MakePlaceholderCanvas() {
    engine::GameObject& canvas = engine::GameObject::Create("Canvas", engine::TransformKind::Rect);
    canvas.AddComponent<engine::Canvas>();
    auto& scaler = canvas.AddComponent<engine::CanvasScaler>();
    scaler.uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    scaler.screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    canvas.AddComponent<engine::GraphicRaycaster>();
    return canvas;
}

}  // namespace content
