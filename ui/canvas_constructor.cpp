/*
 * Builds UI hierarchies in code, with the larger builders resting on the smaller ones. AddObject
 * creates a rect-transform child, Place writes its layout values, and AddText gives labels the
 * shared default font. Buttons, toggles and input fields combine these with engine components. A
 * new canvas also makes sure that an event system exists. A built toggle carries a ChangeToggle
 * component, which listens to the engine toggle, moves the flag and passes the change on to the
 * caller's callback.
 */
#include "ui/canvas_constructor.h"

#include <utility>

#include "core/service_container.h"
#include "engine/core/static_reset.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_layout.h"

namespace Brumo {

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::TransformKind;

// Anchored to the parent's opposite corners, so a child with a zero size delta matches the parent
// at whatever size it has.
constexpr CanvasConstructor::Anchor kFull{0, 0, 1, 1};

// The size delta is added to the span between the anchors, so width and height are absolute only
// where minimum and maximum meet. With anchors {0, 1, 1, 1}, a width of 0 means the parent's full
// width, while a height of 40 means 40 units.
void Place(RectTransform& rect, CanvasConstructor::Anchor anchor,
           CanvasConstructor::Rectangle rectangle, float pivotX, float pivotY) {
    rect.pivot = {pivotX, pivotY};
    rect.anchorMin = {anchor.minX, anchor.minY};
    rect.anchorMax = {anchor.maxX, anchor.maxY};
    rect.anchoredPosition = {rectangle.x, rectangle.y};
    rect.sizeDelta = {rectangle.width, rectangle.height};
}

// A label stretched over its parent (button and toggle captions, input field text).
engine::Text& AddFullSizeText(engine::Transform& parent, std::string label) {
    engine::Text& text = CanvasConstructor::AddText(parent, kFull, {0, 0, 0, 0}, 0.5f, 0.5f);
    text.text = std::move(label);
    return text;
}

}  // namespace

// ---- ChangeToggle ----------------------------------------------------------------------------

void CanvasConstructor::ChangeToggle::OnChange(bool isOn) {
    // A flag that is already destroyed only skips the drawing; the event below is still sent.
    if (engine::Image* flag = background.get()) {
        flag->color = isOn ? kFlagOnColor : kFlagOffColor;
        if (RectTransform* rect = flag->rectTransform()) {
            // Only the anchors move. The size delta stays at the zero AddToggle gave it, so the
            // flag fills exactly half the toggle at any width: 0 to 0.5 when on, 0.5 to 1 when
            // off.
            rect->anchorMin = {isOn ? 0.0f : 0.5f, 0};
            rect->anchorMax = {isOn ? 0.5f : 1.0f, 1};
        }
    }
    OnChangeEvent.Invoke(*this, isOn);
}

void CanvasConstructor::ChangeToggle::OnDestroy() {
    // The toggle may outlive this component; it must not call into a destroyed one.
    if (engine::Toggle* t = toggle.get()) {
        // Rebuilt from the same object and method that AddToggle subscribed; the two pairs must
        // stay the same for the removal to find its entry.
        t->onValueChanged.Remove(engine::Delegate<void(bool)>(this, &ChangeToggle::OnChange));
    }
}

// ---- constructors and fonts -------------------------------------------------------------------

CanvasConstructor::CanvasConstructor(std::string nameObj, RectTransform& canvasRect) {
    Build(std::move(nameObj), canvasRect);
}

CanvasConstructor::CanvasConstructor(std::string nameObj) {
    Build(std::move(nameObj), ServiceContainer::canvas());
}

void CanvasConstructor::Build(std::string nameObj, RectTransform& canvasRect) {
    RectTransform* rect = nullptr;
    GameObject& go = AddObject(std::move(nameObj), canvasRect, rect);
    // With anchors from 0 to 1, any leftover size delta would make the container larger or smaller
    // than the canvas.
    rect->sizeDelta = {0, 0};
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    // The container belongs to the canvas's hierarchy, not to this builder, so it stays when the
    // builder goes out of scope.
    baseObject = &go;
    baseTran = rect;
}

std::shared_ptr<const engine::Font> CanvasConstructor::defaultFont() {
    static std::shared_ptr<const engine::Font> font;
    // The flag exists only for its initialiser, which registers the reset hook once however often
    // this is called. The hook drops the cached font when the framework's static state is reset.
    static const bool registered =
        engine::StaticReset::Register(engine::StaticReset::Layer::Framework, [] { font.reset(); });
    (void)registered;
    // Tested on each call instead of being loaded in a static initialiser, because after a reset
    // the font has to be loaded again.
    if (!font) font = engine::Font::GetBuiltin("Arial.ttf");
    return font;
}

// ---- canvases ----------------------------------------------------------------------------------

namespace {

// Active in the hierarchy, or will be once the objects of a running build wake: an asleep object
// reads inactive in the hierarchy until then, so its own flag and its parents' decide.
bool ActiveUpTheChain(const GameObject& go) {
    // Starts at the object's own transform and ends at the root, so one switched-off ancestor is
    // enough to answer false.
    for (const engine::Transform* t = &go.transform(); t != nullptr; t = t->parent()) {
        if (!t->gameObject().activeSelf()) return false;
    }
    return true;
}

}  // namespace

void CanvasConstructor::CreateEventSystemIfNotExist() {
    if (engine::EventSystem::current() != nullptr) return;
    // One that is enabled and active in the hierarchy but not current yet (asleep while a scene
    // or template is being built, or waiting for the current one to go) becomes current on its
    // own: a second would only wait behind it. One under an inactive parent never does.
    for (GameObject* root : engine::AllRootObjects()) {
        // The argument asks for inactive objects too, since a sleeping system would otherwise be
        // missed; ActiveUpTheChain then sorts out the ones that are really switched off.
        for (engine::EventSystem* system :
             root->GetComponentsInChildren<engine::EventSystem>(true)) {
            if (system->enabled() && ActiveUpTheChain(system->gameObject())) return;
        }
    }
    GameObject::Create("EventSystem").AddComponent<engine::EventSystem>();
}

engine::Canvas& CanvasConstructor::CreateCanvas(std::string nameObj, engine::RenderMode renderMode,
                                                RectTransform*& rectTran) {
    GameObject& go = GameObject::Create(std::move(nameObj), TransformKind::Rect);
    auto& canvas = go.AddComponent<engine::Canvas>();
    canvas.renderMode = renderMode;
    go.AddComponent<engine::GraphicRaycaster>();
    auto& scaler = go.AddComponent<engine::CanvasScaler>();
    scaler.uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    rectTran = go.rectTransform();
    // Runs for each canvas built here, but creates nothing when a usable event system is already
    // present, so several canvases share one.
    CreateEventSystemIfNotExist();
    return canvas;
}

RectTransform& CanvasConstructor::CreateCanvas(std::string nameObj, engine::RenderMode renderMode,
                                               int sortingOrder) {
    RectTransform* rect = nullptr;
    engine::Canvas& canvas = CreateCanvas(std::move(nameObj), renderMode, rect);
    canvas.sortingOrder = sortingOrder;
    return *rect;
}

RectTransform& CanvasConstructor::CreateSimpleCanvas() {
    RectTransform& rect =
        CreateCanvas("SimpleCanvas", engine::RenderMode::ScreenSpaceOverlay, -500);
    // CreateCanvas leaves the reference resolution at the scaler's default, so it is set here
    // through the canvas's own object.
    if (auto* scaler = rect.gameObject().GetComponent<engine::CanvasScaler>()) {
        scaler->referenceResolution = {700, 700};
    }
    return rect;
}

// ---- objects and layout ------------------------------------------------------------------------

GameObject& CanvasConstructor::AddObject(std::string name, engine::Transform& parent,
                                         RectTransform*& rectTran) {
    GameObject& go = GameObject::Create(std::move(name), parent, TransformKind::Rect);
    // Not null, because the object was just created with TransformKind::Rect; the builders below
    // dereference it without a check.
    rectTran = go.rectTransform();
    return go;
}

GameObject& CanvasConstructor::AddObject(std::string name, engine::Transform& parent,
                                         RectTransform*& rectTran, Anchor anchor,
                                         Rectangle rectangle, float pivotX, float pivotY) {
    GameObject& go = AddObject(std::move(name), parent, rectTran);
    Place(*rectTran, anchor, rectangle, pivotX, pivotY);
    return go;
}

GameObject& CanvasConstructor::AddObject(std::string name, engine::Transform& parent, Anchor anchor,
                                         Rectangle rectangle, float pivotX, float pivotY) {
    RectTransform* rect = nullptr;
    return AddObject(std::move(name), parent, rect, anchor, rectangle, pivotX, pivotY);
}

// No anchors or size are set here. The caller places the row afterwards, leaves that to a parent
// layout group, or uses the overload with a height.
RectTransform& CanvasConstructor::AddHorizontal(engine::Transform& parent) {
    RectTransform* rect = nullptr;
    GameObject& go = AddObject("Horizontal", parent, rect);
    auto& group = go.AddComponent<engine::HorizontalLayoutGroup>();
    group.spacing = 10;
    group.padding = engine::RectOffset(5, 5, 5, 5);
    return *rect;
}

RectTransform& CanvasConstructor::AddHorizontal(engine::Transform& parent, float height,
                                                float positionY) {
    RectTransform& rect = AddHorizontal(parent);
    // Both anchors and the pivot lie on the top edge and y grows upwards, so the distance below
    // the top is negated. A positionY of 50 with a height of 40 covers the strip from 50 to 90
    // below the parent's top.
    Place(rect, {0, 1, 1, 1}, {0, -positionY, 0, height}, 0.5f, 1);
    return rect;
}

RectTransform& CanvasConstructor::AddVertical(engine::Transform& parent) {
    RectTransform* rect = nullptr;
    GameObject& go = AddObject("Vertical", parent, rect);
    go.AddComponent<engine::VerticalLayoutGroup>();
    return *rect;
}

// ---- texts, buttons, toggles --------------------------------------------------------------------

engine::Text& CanvasConstructor::AddText(engine::Transform& parent, Anchor anchor,
                                         Rectangle rectangle, float pivotX, float pivotY) {
    GameObject& go = AddObject("Text", parent, anchor, rectangle, pivotX, pivotY);
    auto& text = go.AddComponent<engine::Text>();
    text.font = defaultFont();
    // The font size follows the rectangle, so callers control how large a text looks through the
    // space they give it.
    text.resizeTextForBestFit = true;
    text.color = kTextColor;
    text.alignment = engine::TextAnchor::MiddleCenter;
    return text;
}

engine::Text& CanvasConstructor::AddText(engine::Transform& parent, engine::Vector2 anchorMin,
                                         engine::Vector2 anchorMax, float height) {
    // The height comes on top of the anchor span. With equal y anchors it is the text's whole
    // height; with anchors from 0.25 to 0.75 in a parent 200 high, a height of 30 gives 100 + 30 =
    // 130.
    return AddText(parent, {anchorMin.x, anchorMin.y, anchorMax.x, anchorMax.y}, {0, 0, 0, height},
                   0.5f, 0.5f);
}

engine::Text& CanvasConstructor::AddText(std::string label, engine::Transform& parent, float height,
                                         float positionY) {
    // Uses the same top-edge placement as the row builder: lines of height 30 at positions 0, 30
    // and 60 stack without gaps.
    engine::Text& text = AddText(parent, {0, 1, 1, 1}, {0, -positionY, 0, height}, 0.5f, 1);
    text.text = std::move(label);
    return text;
}

engine::Button& CanvasConstructor::AddButton(engine::Transform& parent, std::string label,
                                             engine::Action onClick) {
    RectTransform* rect = nullptr;
    // The button keeps the rect a new object starts with; the caller or a parent layout group has
    // to size it.
    GameObject& go = AddObject("Button", parent, rect);
    auto& body = go.AddComponent<engine::Image>();
    body.color = kBodyColor;
    auto& button = go.AddComponent<engine::Button>();
    button.targetGraphic = &body;
    AddFullSizeText(go.transform(), std::move(label));
    // An empty action is not subscribed, so a caller may pass none and add listeners later through
    // the returned button.
    if (onClick) button.onClick += std::move(onClick);
    return button;
}

engine::Toggle& CanvasConstructor::AddToggle(engine::Transform& parent, std::string label,
                                             bool isOn, ChangeToggle::Callback onChange) {
    RectTransform* rect = nullptr;
    GameObject& go = AddObject("Toggle", parent, rect);
    go.AddComponent<engine::Image>().color = kBodyColor;
    auto& toggle = go.AddComponent<engine::Toggle>();

    RectTransform* flag_rect = nullptr;
    GameObject& flag_go = AddObject("Flag", go.transform(), flag_rect);
    // Cleared once here, because OnChange sets only the anchors and relies on the size delta being
    // zero.
    flag_rect->sizeDelta = {0, 0};
    auto& flag = flag_go.AddComponent<engine::Image>();
    toggle.targetGraphic = &flag;

    engine::Text& text = AddFullSizeText(go.transform(), std::move(label));

    auto& change = go.AddComponent<ChangeToggle>();
    // The references have to be filled before the OnChange call below, which reaches the flag
    // through them.
    change.background = &flag;
    change.label = &text;
    change.toggle = &toggle;

    // Set before anything listens, drawn once, and only then handed to the caller: the caller's
    // callback hears changes, not the initial state.
    toggle.SetIsOnWithoutNotify(isOn);
    toggle.onValueChanged += engine::Delegate<void(bool)>(&change, &ChangeToggle::OnChange);
    // Setting the state without notification draws nothing, so the first drawing is asked for
    // directly. OnChangeEvent has no listeners yet, and its Invoke reaches nobody.
    change.OnChange(isOn);
    if (onChange) change.OnChangeEvent += std::move(onChange);
    return toggle;
}

// ---- scroll views and input fields --------------------------------------------------------------

RectTransform& CanvasConstructor::AddRectView(engine::Transform& parent, float contentHeight,
                                              RectTransform*& viewTran) {
    GameObject& view = AddObject("RectView", parent, viewTran);
    viewTran->pivot = {0.5f, 1};
    auto& scroll = view.AddComponent<engine::ScrollRect>();
    // The content is exactly as wide as the view, so there is nothing to scroll sideways.
    scroll.horizontal = false;
    scroll.vertical = true;
    scroll.viewport = viewTran;
    view.AddComponent<engine::Image>().color = kScrollViewColor;
    view.AddComponent<engine::Mask>();

    RectTransform* content = nullptr;
    // Pinned to the view's top edge and stretched to its width. A contentHeight of 900 in a view
    // 300 high leaves 600 to scroll. Nothing here grows the content later, so a caller adding more
    // must raise its size delta.
    AddObject("Content", view.transform(), content, {0, 1, 1, 1}, {0, 0, 0, contentHeight}, 0.5f,
              1);
    scroll.content = content;
    return *content;
}

engine::InputField& CanvasConstructor::AddInputField(engine::Transform& parent) {
    RectTransform* rect = nullptr;
    GameObject& go = AddObject("InputField", parent, rect);
    go.AddComponent<engine::Image>();
    auto& field = go.AddComponent<engine::InputField>();
    engine::Text& text = AddFullSizeText(go.transform(), "");
    // Keeps markup that a user types visible as plain characters instead of having it applied as
    // formatting.
    text.supportRichText = false;
    // The field shows its input through this child, which is why the caption starts out empty.
    field.textComponent = &text;
    return field;
}

}  // namespace Brumo
