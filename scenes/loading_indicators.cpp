/*
 * Turns scene-load progress into three visuals: an image fill, a percentage text and a stretching
 * rectangle. Enabling a component first puts its widget in the start state and then subscribes to
 * the loader's progress event; disabling it removes the same object-and-method pair. In between,
 * values passed to SceneLoaderBase::ChangeLoadProgress reach OnLoadProgress directly.
 */
#include "scenes/loading_indicators.h"

#include <algorithm>

#include <fmt/format.h>

#include "scenes/scene_loader_base.h"

namespace Brumo::SceneManagement {

// ---- LoadingIndicator ------------------------------------------------------------------------

void LoadingIndicator::OnEnable() {
    // Reset before subscribing, so a component enabled again does not show where the previous load
    // ended.
    if (engine::Image* image = indicator.get()) image->set_fillAmount(0);
    SceneLoaderBase::OnLoadProgressChange += {this, &LoadingIndicator::OnLoadProgress};
}

void LoadingIndicator::OnDisable() {
    SceneLoaderBase::OnLoadProgressChange -= {this, &LoadingIndicator::OnLoadProgress};
}

void LoadingIndicator::OnLoadProgress(float progress) {
    if (engine::Image* image = indicator.get()) image->set_fillAmount(progress);
}

// ---- LoadingPercent --------------------------------------------------------------------------

void LoadingPercent::OnEnable() {
    if (engine::Text* text = percent_field.get()) text->text.clear();
    SceneLoaderBase::OnLoadProgressChange += {this, &LoadingPercent::OnLoadProgress};
}

void LoadingPercent::OnDisable() {
    SceneLoaderBase::OnLoadProgressChange -= {this, &LoadingPercent::OnLoadProgress};
}

void LoadingPercent::OnLoadProgress(float progress) {
    if (engine::Text* text = percent_field.get()) {
        // Nothing is clamped here: 0.456 gives "45.6%" and 1 gives "100.0%".
        text->text = fmt::format("{:.1f}%", static_cast<double>(progress) * 100.0);
    }
}

// ---- LoadingProgressRect ---------------------------------------------------------------------

void LoadingProgressRect::Awake() {
    // Fills only an unset reference, so a rectangle assigned beforehand keeps being the one
    // resized.
    if (!transform) transform = gameObject().rectTransform();
}

void LoadingProgressRect::OnEnable() {
    if (engine::RectTransform* rect = transform.get()) rect->anchorMax = {0, 1};
    SceneLoaderBase::OnLoadProgressChange += {this, &LoadingProgressRect::OnLoadProgress};
}

void LoadingProgressRect::OnDisable() {
    SceneLoaderBase::OnLoadProgressChange -= {this, &LoadingProgressRect::OnLoadProgress};
}

void LoadingProgressRect::OnLoadProgress(float progress) {
    if (engine::RectTransform* rect = transform.get()) rect->anchorMax = {progress, 1};
}

}  // namespace Brumo::SceneManagement
