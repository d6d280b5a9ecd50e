#pragma once

#include <memory>
#include <string>

#include "core/safe_event.h"
#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"

namespace Brumo {

// Builds simple UI from code, without object templates: canvases, stretched containers, rows and
// columns, labels, buttons, two-state toggles, scrolling lists and input fields. Service screens
// (the hidden menu and its pages) are drawn with it.
//
// Every builder makes its new object a child of the given parent with local values kept, and
// returns engine-owned objects by reference: keep an engine::Ref if you need one past the call.
// Main thread only.
class CanvasConstructor {
public:
    // Anchors as fractions of the parent: minimum x, minimum y, maximum x, maximum y.
    struct Anchor {
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
    };
    // A placement given as (x, y, width, height): (x, y) becomes the anchored position and
    // (width, height) the size delta.
    using Rectangle = engine::Rect;

    // The state behind a built toggle: the sliding flag, the label and the toggle. Lives on the
    // toggle's object, so it goes away with it. OnChangeEvent hears every change of the toggle
    // after it was built (not its initial state).
    class ChangeToggle final : public engine::Component {
    public:
        using Callback = engine::Delegate<void(ChangeToggle&, bool)>;

        engine::Ref<engine::Image> background;  // the flag
        engine::Ref<engine::Text> label;
        engine::Ref<engine::Toggle> toggle;
        SafeEvent<Callback> OnChangeEvent;

        // Draws the state: the flag covers the left half in the "on" colour when on, the right
        // half in the "off" colour when off; then tells OnChangeEvent.
        void OnChange(bool isOn);

    protected:
        void OnDestroy() override;
    };

    static constexpr engine::Color kBodyColor{190 / 255.f, 200 / 255.f, 200 / 255.f, 1};
    static constexpr engine::Color kFlagOnColor{150 / 255.f, 220 / 255.f, 160 / 255.f, 1};
    static constexpr engine::Color kFlagOffColor{215 / 255.f, 160 / 255.f, 160 / 255.f, 1};
    static constexpr engine::Color kScrollViewColor{0.8f, 0.8f, 0.8f, 0.3f};
    static constexpr engine::Color kTextColor = engine::Color::black();

    // A container named `nameObj` stretched over `canvasRect`.
    CanvasConstructor(std::string nameObj, engine::RectTransform& canvasRect);
    // The same over the service canvas.
    explicit CanvasConstructor(std::string nameObj);

    engine::Ref<engine::GameObject> baseObject;
    engine::Ref<engine::RectTransform> baseTran;

    // The engine's built-in font "Arial.ttf", loaded on first use and reused.
    [[nodiscard]] static std::shared_ptr<const engine::Font> defaultFont();

    // Creates "EventSystem" when no event system is current or waiting to become current (one
    // that is asleep in a batch being built counts). The engine's event system reads the
    // pointer input itself, so it needs no separate input module.
    static void CreateEventSystemIfNotExist();

    // A root object with a canvas in `renderMode`, a graphic raycaster and a canvas scaler that
    // scales with the screen size in "expand" mode; makes sure an event system exists.
    static engine::Canvas& CreateCanvas(std::string nameObj, engine::RenderMode renderMode,
                                        engine::RectTransform*& rectTran);
    // The same with the sorting order set; returns the canvas's rectangle.
    static engine::RectTransform& CreateCanvas(std::string nameObj, engine::RenderMode renderMode,
                                               int sortingOrder);
    // "SimpleCanvas": screen-space overlay, sorting order -500, reference resolution 700 x 700.
    static engine::RectTransform& CreateSimpleCanvas();

    static engine::GameObject& AddObject(std::string name, engine::Transform& parent,
                                         engine::RectTransform*& rectTran);
    // With pivot, anchors, anchored position and size delta set.
    static engine::GameObject& AddObject(std::string name, engine::Transform& parent,
                                         engine::RectTransform*& rectTran, Anchor anchor,
                                         Rectangle rectangle, float pivotX, float pivotY);
    static engine::GameObject& AddObject(std::string name, engine::Transform& parent, Anchor anchor,
                                         Rectangle rectangle, float pivotX, float pivotY);

    // "Horizontal" with a horizontal layout group: spacing 10, padding 5 on every side.
    static engine::RectTransform& AddHorizontal(engine::Transform& parent);
    // The same as a full-width row `height` high whose top edge lies `positionY` below the
    // parent's top edge.
    static engine::RectTransform& AddHorizontal(engine::Transform& parent, float height,
                                                float positionY);
    // "Vertical" with a vertical layout group at its defaults.
    static engine::RectTransform& AddVertical(engine::Transform& parent);

    // "Text": the default font, best fit, black, centred both ways.
    static engine::Text& AddText(engine::Transform& parent, Anchor anchor, Rectangle rectangle,
                                 float pivotX, float pivotY);
    static engine::Text& AddText(engine::Transform& parent, engine::Vector2 anchorMin,
                                 engine::Vector2 anchorMax, float height);
    // A full-width line `height` high whose top edge lies `positionY` below the parent's top.
    static engine::Text& AddText(std::string label, engine::Transform& parent, float height,
                                 float positionY);

    // "Button": an image in the body colour, a button and a full-size label; `onClick` listens.
    static engine::Button& AddButton(engine::Transform& parent, std::string label,
                                     engine::Action onClick);
    // "Toggle" with the flag child "Flag" and a full-size label, set to `isOn` before anything
    // listens; `onChange` hears later changes only. Its ChangeToggle is on the same object.
    static engine::Toggle& AddToggle(engine::Transform& parent, std::string label, bool isOn,
                                     ChangeToggle::Callback onChange);
    // "RectView" (in `viewTran`): a vertical scroll view that is its own viewport, with an image
    // in the scroll view colour and a mask; returns its content "Content", `contentHeight` high
    // and hanging from the top.
    static engine::RectTransform& AddRectView(engine::Transform& parent, float contentHeight,
                                              engine::RectTransform*& viewTran);
    // "InputField": an image and an input field whose text component is a full-size child text
    // with rich text off.
    static engine::InputField& AddInputField(engine::Transform& parent);

private:
    void Build(std::string nameObj, engine::RectTransform& canvasRect);
};

}  // namespace Brumo
