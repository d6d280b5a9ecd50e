#pragma once

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace Brumo::SceneManagement {

// Loading UI components for the fade screen: each follows SceneLoaderBase::OnLoadProgressChange
// while it is enabled. Main thread only.

// Shows the progress as the fill amount of an image.
class LoadingIndicator : public engine::Component {
public:
    engine::Ref<engine::Image> indicator;
    void OnLoadProgress(float progress);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Shows the progress as a percentage with one decimal ("45.0%").
class LoadingPercent : public engine::Component {
public:
    engine::Ref<engine::Text> percent_field;
    void OnLoadProgress(float progress);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Grows a rectangle from the left edge to the full width: its upper-right anchor is
// (progress, 1). `transform` defaults to its own rectangle.
class LoadingProgressRect : public engine::Component {
public:
    engine::Ref<engine::RectTransform> transform;
    void OnLoadProgress(float progress);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Brumo::SceneManagement
