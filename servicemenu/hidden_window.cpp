// The service window.
// [parent]   controls of extensions on real rows and blocks
// [window]   creation, extensions, closing
// [build]    the build steps, one a frame

#include "servicemenu/hidden_window.h"

#include <algorithm>
#include <utility>

#include "analytics/in_app_services.h"
#include "core/const_settings.h"
#include "core/service_container.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/ui/event_system.h"
#include "servicemenu/hidden_information.h"
#include "servicemenu/test_helper.h"

namespace Brumo {

namespace {

using Utility::HiddenMenuExtension;
using Utility::HiddenMenuExtensions;

// Object names follow the labels, spaces as '_', so that tools can reach a control by path.
std::string ObjectName(std::string_view label) {
    // Without a line break, find gives npos and substr keeps the whole label. "Debug Ads\nslow"
    // becomes "Debug_Ads": the cut comes first, so a second line of the label never reaches the
    // name.
    std::string name(label.substr(0, label.find('\n')));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

void NameAfter(engine::Component& control, std::string_view label) {
    control.gameObject().set_name(ObjectName(label));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [parent]

CanvasMenuParent::CanvasMenuParent(engine::RectTransform& target, Mode mode, float height)
    : target_(&target), mode_(mode), height_(height) {}

// Gives the place for the next control and counts it. In Row mode that is the target itself. In
// Block mode controls are grouped in sixes, so a seventh opens a second row.
engine::Transform& CanvasMenuParent::Slot() {
    ++count_;
    if (mode_ == Mode::Row) return *target_;
    constexpr int kPerRow = 6;
    if (row_ == nullptr || in_row_ == kPerRow) {
        // The new row sits at the height reached so far, then height_ moves past it. The height is
        // taken when a row opens, not when it fills, so one control costs as much as six.
        row_ = &CanvasConstructor::AddHorizontal(*target_, HiddenWindow::singleControllLineHeight,
                                                 height_);
        height_ += HiddenWindow::singleControllLineHeight;
        in_row_ = 0;
    }
    ++in_row_;
    return *row_;
}

void CanvasMenuParent::AddToggle(std::string label, bool is_on,
                                 std::function<void(bool)> on_changed) {
    engine::Transform& slot = Slot();
    // The name has to be taken here, because the label is moved into the toggle just below and
    // can't be read afterwards.
    std::string name = ObjectName(label);
    engine::Toggle& toggle = CanvasConstructor::AddToggle(
        slot, std::move(label), is_on,
        CanvasConstructor::ChangeToggle::Callback(
            [on_changed = std::move(on_changed)](CanvasConstructor::ChangeToggle&, bool on) {
                // An extension may pass an empty function. Calling an empty std::function throws,
                // hence the test before the call; AddButton does the same for its click.
                if (on_changed) on_changed(on);
            }));
    toggle.gameObject().set_name(std::move(name));
}

void CanvasMenuParent::AddButton(std::string label, std::function<void()> on_click) {
    engine::Transform& slot = Slot();
    std::string name = ObjectName(label);
    engine::Button& button =
        CanvasConstructor::AddButton(slot, std::move(label), engine::Action([on_click] {
                                         if (on_click) on_click();
                                     }));
    button.gameObject().set_name(std::move(name));
}

// Labels bypass Slot and count themselves. In Row mode the text is spread over the whole row; in
// Block mode it takes a 25-unit strip of its own, and height_ moves on by as much.
void CanvasMenuParent::AddLabel(std::string text) {
    if (mode_ == Mode::Row) {
        ++count_;
        CanvasConstructor::AddText(*target_, {0, 0, 1, 1}, {0, 0, 0, 0}, 0.5f, 0.5f).text =
            std::move(text);
        return;
    }
    ++count_;
    constexpr float kLabelHeight = 25;
    engine::Text& label =
        CanvasConstructor::AddText(std::move(text), *target_, kLabelHeight, height_);
    label.color = engine::Color::white();
    height_ += kLabelHeight;
    row_ = nullptr;  // the controls after a label start a row of their own
}

// ---------------------------------------------------------------------------------------------
// [window]

namespace {

// Keeps a window alive as long as its object, and runs its build.
class WindowOwner final : public engine::Component {
public:
    // The control callbacks below capture a bare this, so this reference is what keeps them valid.
    // It goes when the component on the window's base object does.
    std::shared_ptr<HiddenWindow> window;
};

}  // namespace

HiddenWindow::Extension::Extension(HiddenMenuExtension kind, int priority_,
                                   Utility::HiddenMenuExtensionEntry operation)
    : type(kind), priority(priority_), entry(std::move(operation)) {}

void HiddenWindow::Extension::LogAttachFailed(const std::exception& error) const {
    HiddenMenuExtensions::LogAttachFailed(entry, error);
}

HiddenWindow& HiddenWindow::Create(std::string backToSceneName) {
    return Create(std::move(backToSceneName), CreateSimpleCanvas());
}

// Ownership ends up in the base object: it carries the WindowOwner, which holds the window. The
// caller gets a plain reference that must not be used after that object is destroyed.
HiddenWindow& HiddenWindow::Create(std::string backToSceneName, engine::RectTransform& parent) {
    auto window = std::make_shared<HiddenWindow>(std::move(backToSceneName), parent);
    // Taken before the pointer is moved into the owner, since window is empty from then on while
    // the build still has to be started.
    HiddenWindow& ref = *window;
    auto& owner = ref.baseObject->AddComponent<WindowOwner>();
    owner.window = std::move(window);
    // Started only once the owner holds the window, because the build steps use its members over
    // several frames.
    owner.StartCoroutine(ref.Build());
    return ref;
}

HiddenWindow::HiddenWindow(std::string backTo, engine::RectTransform& parent)
    : CanvasConstructor("HiddenWindow", parent), backToSceneName(std::move(backTo)) {
    HiddenInformation::set_isOpened(true);
    // The layout has to be current before the parent's height is read on the next line.
    engine::Canvas::ForceUpdateCanvases();
    const float canvas_height = parent.rect().height;
    const float screen_height = static_cast<float>(engine::Screen::height());
    // Converts the safe area offset from screen pixels to canvas units. With a canvas 1000 high, a
    // screen of 2000 and a safe area y of 100, the result is 50. A screen height of 0 gives 0
    // instead of a division by zero.
    safeAreaTopOffset =
        screen_height > 0 ? canvas_height * (engine::Screen::safeArea().y / screen_height) : 0;
}

// Fills the list that every AttachExtensions overload and the later build steps walk. Until it has
// run the list is empty and nothing is attached. Clearing first keeps a repeated call from
// doubling the entries.
void HiddenWindow::FindExtensions() {
    extensions.clear();
    for (auto& entry : HiddenMenuExtensions::FindExtensions())
        extensions.emplace_back(entry.type, entry.priority, std::move(entry));
    // The registry answers highest priority first; equal priorities keep their order.
    std::stable_sort(
        extensions.begin(), extensions.end(),
        [](const Extension& a, const Extension& b) { return a.priority > b.priority; });
}

// Runs the extensions of one kind in list order, all on the same text, so each sees what the
// earlier ones wrote. The result counts those for which Attach returned true; the other overloads
// count the same way.
int HiddenWindow::AttachExtensions(HiddenMenuExtension kind, std::string& text) {
    int ran = 0;
    for (const Extension& e : extensions)
        if (e.type == kind && HiddenMenuExtensions::Attach(e.entry, text)) ++ran;
    return ran;
}

int HiddenWindow::AttachExtensions(HiddenMenuExtension kind, Utility::IHiddenMenuParent& parent) {
    int ran = 0;
    for (const Extension& e : extensions)
        if (e.type == kind && HiddenMenuExtensions::Attach(e.entry, parent)) ++ran;
    return ran;
}

// The one height variable is handed to each extension in turn, so a later one starts from the
// value the earlier ones left.
int HiddenWindow::AttachExtensions(HiddenMenuExtension kind, Utility::IHiddenMenuParent& content,
                                   float& height) {
    int ran = 0;
    for (const Extension& e : extensions)
        if (e.type == kind && HiddenMenuExtensions::Attach(e.entry, content, height)) ++ran;
    return ran;
}

int HiddenWindow::AttachExtensions(HiddenMenuExtension kind) {
    int ran = 0;
    for (const Extension& e : extensions)
        if (e.type == kind && HiddenMenuExtensions::Attach(e.entry)) ++ran;
    return ran;
}

void HiddenWindow::CloseWindow() {
    // The flag is set before any extension runs, so a second click, or an OnClosed extension that
    // calls back into CloseWindow, returns here and the scene is loaded once.
    if (closing_) return;
    closing_ = true;
    (void)AttachExtensions(HiddenMenuExtension::OnClosed);
    // The load is requested after the OnClosed extensions have run, so they still find the
    // window's objects. The completion callback captures nothing, since the window may be gone by
    // the time the scene is ready.
    auto load = engine::SceneManager::LoadSceneAsync(backToSceneName);
    if (load) {
        load->OnCompleted(
            [](engine::AsyncOperation&) { CanvasConstructor::CreateEventSystemIfNotExist(); });
    }
}

void HiddenWindow::OpenRateAppURL() { Services::InAppReview::Launch(engine::Action()); }

// Compares the wanted state with the existing instance, so switching on twice adds no second
// helper and switching off without one does nothing.
void HiddenWindow::ToggleTestHelper(CanvasConstructor::ChangeToggle&, bool enabled) {
    TestHelper* existing = TestHelper::instance();
    if (enabled && existing == nullptr) {
        (void)ServiceContainer::AddComponent<TestHelper>();
    } else if (!enabled && existing != nullptr) {
        engine::Destroy(existing);
    }
}

// Both upright orientations give 4; every other value, landscape or not, falls to 7.
int HiddenWindow::ControlsPerRow() {
    const auto o = engine::Screen::orientation();
    const bool portrait = o == engine::ScreenOrientation::Portrait ||
                          o == engine::ScreenOrientation::PortraitUpsideDown;
    return portrait ? 4 : 7;
}

// Each of the three lines ends in a line break, so an extension can append its own text straight
// away. CreateProjectInfoText removes the last break before it counts the lines.
std::string HiddenWindow::BaseInformation() {
    using engine::Application;
    using engine::SystemInfo;
    return Application::identifier() + ": <b>" + Application::version() + "</b>\n" +
           Application::engineName() + " " + Application::engineVersion() + " Prototype: <b>" +
           ConstSettings::version + "</b>\n" +
           "Core: " + std::to_string(SystemInfo::processorCount()) + "x" +
           std::to_string(SystemInfo::processorFrequency()) + "hz " +
           SystemInfo::operatingSystem() +
           " RAM: " + std::to_string(SystemInfo::systemMemorySize()) +
           " GPU: " + std::to_string(SystemInfo::graphicsMemorySize()) + "\n";
}

// ---------------------------------------------------------------------------------------------
// [build]

engine::Routine HiddenWindow::Build() {
    // The order matters. The container must exist before anything is placed in it, the extensions
    // must be found before the info text asks for them, and text, lines and blocks each start at
    // the content_height_ the step before left.
    CreateMainContainer();
    co_yield nullptr;
    FindExtensions();
    SetProgress(0.4f);
    co_yield nullptr;
    CreateProjectInfoText();
    SetProgress(0.5f);
    co_yield nullptr;
    CreateControllLines();
    SetProgress(0.7f);
    co_yield nullptr;
    CreateControllBlocks();
}

// Maps 0 to 1 onto the anchors 0.1 to 0.9, so 0.5 lands on 0.5 and 0.7 on 0.66. Only the right
// edge moves. Without a bar the call does nothing.
void HiddenWindow::SetProgress(float value) {
    if (engine::RectTransform* bar = loadProgressRect.get())
        bar->anchorMax = {0.1f + 0.8f * value, bar->anchorMax.y};
}

void HiddenWindow::CreateMainContainer() {
    content_height_ = safeAreaTopOffset + 5;
    engine::RectTransform& base = *baseTran.get();
    baseObject->AddComponent<engine::Image>().color = {0, 0.208f, 0.208f, 1};

    engine::RectTransform* view = nullptr;
    engine::RectTransform& content = AddRectView(base, 1000, view);
    const engine::Rect safe = engine::Screen::safeArea();
    // At least 1, as the safe area is divided by it. With a width of 2000 and a safe area from 100
    // to 1900, the view's anchors become 0.05 and 0.95.
    const float width = std::max(1.0f, static_cast<float>(engine::Screen::width()));
    view->anchorMin = {safe.x / width, 0};
    view->anchorMax = {safe.xMax() / width, 1};
    view->sizeDelta = {0, 0};
    view->anchoredPosition = {0, 0};
    // Belongs with the width of -rightScrollOffset that the later steps set: the content gets
    // narrower by the whole offset and moves left by half of it, which leaves the strip on the
    // right to the scrollbar. Change both together.
    content.anchoredPosition = {-rightScrollOffset / 2, content.anchoredPosition.y};
    mainContentTran = &content;
    mainScrollRect = view->gameObject().GetComponent<engine::ScrollRect>();

    engine::RectTransform* bar_rect = nullptr;
    engine::GameObject& bar_go =
        AddObject("Scroll", *view, bar_rect, {1, 0, 1, 1}, {0, 0, rightScrollOffset, 0}, 1, 0.5f);
    bar_go.AddComponent<engine::Image>().color = {1, 1, 1, 0.7f};
    auto& bar = bar_go.AddComponent<engine::Scrollbar>();
    bar.direction = engine::Scrollbar::Direction::BottomToTop;
    engine::RectTransform* handle = nullptr;
    engine::GameObject& handle_go = AddObject("Handle", *bar_rect, handle);
    handle->Stretch();
    handle_go.AddComponent<engine::Image>().color = {0.63f, 1, 0.63f, 1};
    bar.handleRect = handle;
    if (engine::ScrollRect* scroll = mainScrollRect.get()) {
        scroll->horizontal = false;
        scroll->set_verticalScrollbar(&bar);
        scroll->verticalScrollbarVisibility = engine::ScrollRect::ScrollbarVisibility::AutoHide;
    }

    // A child of the base rather than of the scroll view, so it stays put over the content while
    // the steps run. CreateControllBlocks removes it at the end.
    engine::RectTransform* loading = nullptr;
    engine::GameObject& loading_go = AddObject("Loading", base, loading);
    loading->Stretch();
    loading_go.AddComponent<engine::Image>().color = {0.6f, 0.6f, 0.6f, 0.7f};
    engine::RectTransform* progress = nullptr;
    // Both horizontal anchors start at 0.1, so the bar has no width until SetProgress moves the
    // right one.
    engine::GameObject& progress_go =
        AddObject("Progress", *loading, progress, {0.1f, 0.5f, 0.1f, 0.5f},
                  {0, 0, 0, singleControllLineHeight}, 0, 0.5f);
    progress_go.AddComponent<engine::Image>().color = {0.3f, 1, 0.3f, 1};
    loadProgressRect = progress;
}

void HiddenWindow::CreateProjectInfoText() {
    engine::RectTransform* content = mainContentTran.get();
    if (content == nullptr) return;
    std::string info = BaseInformation();
    (void)AttachExtensions(HiddenMenuExtension::BuildInfo, info);
    // A closing line break would count as one more, empty line and leave a gap of 30 under the
    // text.
    if (!info.empty() && info.back() == '\n') info.pop_back();
    // Must be counted before info is moved into the text. Three base lines and one from an
    // extension hold three breaks, so 4 lines and a height of 120. Lines that wrap on screen are
    // not counted.
    const auto lines = 1 + std::count(info.begin(), info.end(), '\n');
    constexpr float kLineHeight = 30;
    const float height = kLineHeight * static_cast<float>(lines);
    engine::Text& text = AddText(std::move(info), *content, height, content_height_);
    text.gameObject().set_name("Info");
    text.color = engine::Color::white();
    text.alignment = engine::TextAnchor::UpperCenter;
    text.resizeTextMaxSize = 30;
    infoText = &text;
    content_height_ += height;
    content->sizeDelta = {-rightScrollOffset, content_height_};
}

// Works with a height of its own, measured from the top of the "Lines" container. Only at the end
// is the sum given to the container and added to content_height_, so the blocks start below all
// rows.
void HiddenWindow::CreateControllLines() {
    engine::RectTransform* content = mainContentTran.get();
    if (content == nullptr) return;
    engine::RectTransform* lines = nullptr;
    AddObject("Lines", *content, lines, {0, 1, 1, 1}, {0, -content_height_, 0, 0}, 0.5f, 1);
    linesContainer = lines;
    float height = 0;
    const auto new_row = [&]() -> engine::RectTransform& {
        engine::RectTransform& row = AddHorizontal(*lines, singleControllLineHeight, height);
        // Named before the height grows, so the first row is "Row0". When an empty row is taken
        // back, its number is used again by the next one.
        row.gameObject().set_name(
            "Row" + std::to_string(static_cast<int>(height / singleControllLineHeight)));
        height += singleControllLineHeight;
        return row;
    };

    engine::RectTransform& first = new_row();
    NameAfter(AddButton(first, "Rate app", engine::Action([this] { OpenRateAppURL(); })),
              "Rate app");
    NameAfter(AddToggle(first, "Test Helper", TestHelper::instance() != nullptr,
                        ChangeToggle::Callback(
                            [this](ChangeToggle& t, bool on) { ToggleTestHelper(t, on); })),
              "Test Helper");
    NameAfter(AddButton(first, "Clear data", engine::Action([] { engine::Prefs::DeleteAll(); })),
              "Clear data");
    NameAfter(AddButton(first, "Close", engine::Action([this] { CloseWindow(); })), "Close");

    // Utility controls: a new row before every ControlsPerRow-th, counting from the first. An
    // extension that adds nothing takes no place (and starts no row).
    const int per_row = ControlsPerRow();
    // Counts extensions that added something, not controls: one that adds three buttons still
    // takes one place. With 4 per row, the first and the fifth start a row.
    int placed = 0;
    utility_rows_ = 0;
    engine::RectTransform* row = nullptr;
    for (const Extension& e : extensions) {
        if (e.type != HiddenMenuExtension::Utility) continue;
        const bool starts_row = placed % per_row == 0;
        // When no row is started, row can't be null: placed is then past a multiple of per_row, so
        // an earlier extension has filled and kept the current one.
        if (starts_row) row = &new_row();
        CanvasMenuParent parent(*row, CanvasMenuParent::Mode::Row);
        (void)HiddenMenuExtensions::Attach(e.entry, parent);
        // The number of controls decides, not the result of Attach, so a row that already holds a
        // control is kept even if its extension failed afterwards.
        if (parent.count() > 0) {
            ++placed;
            if (starts_row) ++utility_rows_;
        } else if (starts_row) {
            // The row was opened for this extension alone. As placed is unchanged, the next
            // extension starts a row again, at the height given back here.
            engine::Destroy(row->gameObject());
            height -= singleControllLineHeight;
            row = nullptr;
        }
    }

    SafeEvent<void(engine::RectTransform&)>& on_create = HiddenInformation::onCreateGUI();
    // One line is reserved for each subscriber before they are called, whatever they draw: two
    // subscribers move the rows below down by two line heights.
    height += singleControllLineHeight * static_cast<float>(on_create.Count());
    on_create.Invoke(*lines);
    for (const Extension& e : extensions) {
        if (e.type != HiddenMenuExtension::GUILine) continue;
        engine::RectTransform& line_row = AddHorizontal(*lines, singleControllLineHeight, height);
        CanvasMenuParent parent(line_row, CanvasMenuParent::Mode::Row);
        // Here the result of Attach decides. The height grows only on success, so the next row
        // takes the place of a failed one and no gap is left.
        if (HiddenMenuExtensions::Attach(e.entry, parent)) {
            height += singleControllLineHeight;
        } else {
            engine::Destroy(line_row.gameObject());
        }
    }
    lines->sizeDelta = {0, height};
    content_height_ += height;
    content->sizeDelta = {-rightScrollOffset, content_height_};
}

// The last step. Even without a content object it takes the loading cover away and marks the
// window as built.
void HiddenWindow::CreateControllBlocks() {
    engine::RectTransform* content = mainContentTran.get();
    if (content != nullptr) {
        for (const Extension& e : extensions) {
            if (e.type != HiddenMenuExtension::GUIBlock) continue;
            CanvasMenuParent parent(*content, CanvasMenuParent::Mode::Block, content_height_);
            (void)HiddenMenuExtensions::Attach(e.entry, parent, content_height_);
        }
        // Set once after the loop, when content_height_ has its final value; otherwise the scroll
        // range would end above the last block.
        content->sizeDelta = {-rightScrollOffset, content_height_};
    }
    if (engine::RectTransform* bar = loadProgressRect.get()) {
        // The bar's parent is the "Loading" object, so destroying it removes the grey cover and
        // the bar together.
        if (engine::Transform* loading = bar->parent()) engine::Destroy(loading->gameObject());
    }
    built_ = true;
}

}  // namespace Brumo
