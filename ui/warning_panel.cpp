// The warning panel.
// [live]      the live panel and Show
// [setters]   chained configuration
// [progress]  endless and fixed progress
// [closing]   HideMessage, the timed close, ordered-view visibility
// [messages]  the fixed messages of the framework services

#include "ui/warning_panel.h"

#include <cmath>
#include <exception>

#include "core/agent_object.h"
#include "core/const_settings.h"
#include "core/delayed_call_handler.h"
#include "core/do_smooth_instruction.h"
#include "core/service_container.h"
#include "core/utils.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "ui/small_components.h"
#include "ui/ui_hooks.h"
#include "ui/ui_static_reset.h"

namespace Brumo {

// ---------------------------------------------------------------------------------------------
// [live]

namespace {

struct PanelState {
    engine::Ref<WarningPanel> live;
};

PanelState& Panels() {
    static PanelState s;
    // Registered once, on the first access; the reset forgets the live panel but does not destroy
    // it.
    static const bool registered = detail::RegisterUiReset([] { s = PanelState{}; });
    (void)registered;
    return s;
}

void Activate(engine::Component* part) {
    if (part != nullptr) part->gameObject().SetActive(true);
}

}  // namespace

// The Ref can still resolve while the panel is being destroyed, so such a panel is filtered out
// here and callers get null.
WarningPanel* WarningPanel::Current() {
    WarningPanel* live = Panels().live.get();
    return live != nullptr && !live->IsDestroying() ? live : nullptr;
}

// A bare panel counts as well, since Show stores it as live too. A panel playing its closing
// animation does not, because HideMessage has already dropped it.
bool WarningPanel::IsShown() { return Current() != nullptr; }

// Always returns a usable panel. If the template is missing or lacks the component, a bare panel
// is added to the service canvas, and is_empty_prefab turns most setters into no-ops, so chained
// calls need no null check.
WarningPanel& WarningPanel::Show(bool layer_above_fade, bool isOrderedView) {
    Panels().live.reset();  // an older panel stays on screen until it closes
    WarningPanel* panel = nullptr;
    if (engine::TemplatePtr source = engine::Templates::Load(kTemplatePath)) {
        // First child: beneath the screen fade; last child: above it.
        engine::GameObject& copy = ServiceContainer::InstantiateUI(*source, !layer_above_fade);
        panel = copy.GetComponent<WarningPanel>();
        if (panel == nullptr) {
            engine::Log::Error("Brumo::WarningPanel: the template " + std::string(kTemplatePath) +
                               " has no WarningPanel component");
            // The copy is already on the canvas, so it has to be removed before the bare panel
            // takes its place.
            engine::Destroy(copy);
        }
    } else {
        engine::Log::Warning(FullTypeName(typeid(WarningPanel)) + ": Prefab not found to path " +
                             std::string(kTemplatePath));
    }
    if (panel == nullptr) {
        panel = &ServiceContainer::AddComponentUI<WarningPanel>();
        panel->is_empty_prefab = true;
    }
    // Set before the panel joins the ordered views, so it is already the live one when AddView
    // runs.
    Panels().live = panel;
    if (!layer_above_fade && isOrderedView) {
        // Records the membership that LeaveOrderedViews later undoes. Only panels beneath the fade
        // take part; with layer_above_fade set, isOrderedView has no effect.
        panel->ordered_ = true;
        OrderedViewsManager::AddView(panel, 0);
    }
    if (engine::Animator* a = panel->animator.get()) a->SetTrigger("Show");
    return *panel;
}

WarningPanel& WarningPanel::Show(std::string_view message, bool layer_above_fade,
                                 bool isOrderedView) {
    return Show(layer_above_fade, isOrderedView).SetMessage(message);
}

void WarningPanel::Hide() {
    if (WarningPanel* live = Current()) live->HideMessage();
}

// ---------------------------------------------------------------------------------------------
// [setters]

WarningPanel& WarningPanel::SetTitle(std::string_view title) {
    if (is_empty_prefab) return *this;
    if (engine::Text* label = tigle_text.get()) {
        Activate(label);
        label->text = std::string(title);
    }
    return *this;
}

WarningPanel& WarningPanel::SetMessage(std::string_view message) {
    if (is_empty_prefab) return *this;
    if (engine::Text* label = warning_text.get()) {
        Activate(label);
        label->text = std::string(message);
    }
    return *this;
}

WarningPanel& WarningPanel::SetToggle(std::string_view toggle_message,
                                      engine::Delegate<void(bool)> on_toggle, bool def_value) {
    if (is_empty_prefab) return *this;
    engine::Toggle* t = toggle.get();
    if (t == nullptr) return *this;
    // An empty caption is the way to hide the toggle; its listeners and value are left as they
    // were.
    if (toggle_message.empty()) {
        t->gameObject().SetActive(false);
        return *this;
    }
    Activate(t);
    if (engine::Text* label = toggle_text.get()) {
        Activate(label);
        label->text = std::string(toggle_message);
    }
    // The order matters: old listeners go first, then the default is set, then the new listener is
    // added. Setting def_value therefore notifies neither the previous callback nor the new one.
    t->onValueChanged.Clear();
    t->set_isOn(def_value);
    if (on_toggle) t->onValueChanged.Add(std::move(on_toggle));
    return *this;
}

// On false, value is left untouched, so the caller can preset a default. The toggle need not be
// visible for its state to be read.
bool WarningPanel::TryGetToggleValue(bool& value) const {
    const engine::Toggle* t = toggle.get();
    if (is_empty_prefab || t == nullptr) return false;
    value = t->isOn();
    return true;
}

WarningPanel& WarningPanel::SetImage(std::shared_ptr<engine::Sprite> sprite, bool isBlinking) {
    if (is_empty_prefab) return *this;
    engine::Image* picture = image.get();
    if (picture == nullptr) return *this;
    Activate(picture);
    picture->sprite = std::move(sprite);
    // Installed once per panel, so calling SetImage again to swap the sprite does not make one
    // click count twice.
    if (!image_clicks_) {
        image_clicks_ = true;
        auto* clicks = picture->GetComponent<PointerClickHandler>();
        if (clicks == nullptr) clicks = &picture->gameObject().AddComponent<PointerClickHandler>();
        clicks->OnClick([self = engine::Ref<WarningPanel>(this)](engine::PointerEventData) {
            WarningPanel* owner = self.get();
            if (owner == nullptr) return;
            // Looked up at click time and invoked through the button's event, so the image runs
            // whatever OnAccept has added by then, including callbacks added after the image was
            // set.
            if (engine::Button* accept = owner->accept_button.get()) accept->onClick.Invoke();
        });
    }
    if (isBlinking) {
        // The blink starts from the present alpha and heads for the far end: 0.5 goes to 1, while
        // a fully opaque 1 goes down to 0.25, so there is a visible change in both cases.
        const float from = picture->color.a;
        const float to = from < 1 ? 1.0f : 0.25f;
        const engine::Ref<engine::Image> target(picture);
        auto blink = DoSmoothInstruction::Create(from, to, 1.0f, [target](float alpha) {
            if (engine::Image* shown = target.get()) shown->color.a = alpha;
        });
        // Real time keeps the image blinking while the game is paused.
        blink->SetUnscaleTime(true).SetLoop(-1, true);
        StartCoroutine(engine::RoutinePtr(blink));
    }
    return *this;
}

WarningPanel& WarningPanel::OnAccept(engine::Action on_accept, bool close_on_accept) {
    if (is_empty_prefab) return *this;
    engine::Button* button = accept_button.get();
    if (button == nullptr) return *this;
    Activate(button);
    // Callbacks add up over repeated calls. The caller's action goes in before Close, so it is
    // registered ahead of the closing step.
    if (on_accept) button->onClick.Add(std::move(on_accept));
    if (close_on_accept) button->onClick.Add(engine::Action(this, &WarningPanel::Close));
    return *this;
}

WarningPanel& WarningPanel::OnCancel(engine::Action on_cancel, bool cloase_on_cancel) {
    if (is_empty_prefab) return *this;
    engine::Button* button = cancel_button.get();
    if (button == nullptr) return *this;
    Activate(button);
    if (on_cancel) button->onClick.Add(std::move(on_cancel));
    if (cloase_on_cancel) {
        const engine::Action closing(this, &WarningPanel::Close);
        // Taking the close out and adding it back keeps it behind the callback just added, rather
        // than leaving it in its earlier place or listing it twice.
        button->onClick.Remove(closing);
        button->onClick.Add(closing);
    }
    return *this;
}

// Has no check for a bare panel, because it touches only the panel's own event and no template
// part.
WarningPanel& WarningPanel::OnFadeClick(engine::Action on_fade_click, bool close_on_click) {
    const engine::Action closing(this, &WarningPanel::Close);
    // Removes earlier closes until the size stops shrinking, whether Remove takes out one entry or
    // several. The latest close_on_click therefore decides: passing false also cancels a close
    // requested before, while other callbacks stay.
    while (click_on_fade.size() > 0) {
        const std::size_t before = click_on_fade.size();
        click_on_fade.Remove(closing);
        if (click_on_fade.size() == before) break;
    }
    if (on_fade_click) click_on_fade.Add(std::move(on_fade_click));
    if (close_on_click) click_on_fade.Add(closing);
    return *this;
}

void WarningPanel::OnPointerClick(const engine::PointerEventData& data) {
    // Only the dimmed background itself: a click on the box or its parts is not a fade click.
    if (data.pointerPressRaycast.gameObject.get() != &gameObject()) return;
    click_on_fade.Invoke();
}

// ---------------------------------------------------------------------------------------------
// [progress]

namespace {

// Time bounced between 0 and 1: one second up, one second down.
float PingPong(double t) {
    // The phase runs from 0 to 2 and its second half is mirrored: t = 3.25 gives phase 1.25 and
    // returns 0.75.
    const double phase = std::fmod(t, 2.0);
    return static_cast<float>(phase <= 1.0 ? phase : 2.0 - phase);
}

}  // namespace

// The flag makes repeated calls harmless: a second fill routine would write the same image in
// parallel. It stays set until StopEndless, and OnVisibilityChanged reads it to know whether to
// resume.
WarningPanel& WarningPanel::SetEndlessProgress(bool with_rotation) {
    if (is_empty_prefab || endless_process_enabled) return *this;
    engine::Image* indicator = process_indicator.get();
    if (indicator == nullptr) return *this;
    Activate(indicator);
    // A template may already carry a rotation; a second one would double the turn per frame.
    if (with_rotation && indicator->GetComponent<EndlessRotation>() == nullptr) {
        indicator->gameObject().AddComponent<EndlessRotation>();
    }
    endless_process_enabled = true;
    StartEndlessFill();
    return *this;
}

void WarningPanel::StartEndlessFill() {
    const engine::Ref<engine::Image> target = process_indicator;
    // The lambda captures nothing and takes the image as a parameter. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the lambda object when
    // StartEndlessFill returns.
    auto fill = [](engine::Ref<engine::Image> indicator) -> engine::Routine {
        for (;;) {
            // Resolved anew on each pass, because the image can be destroyed between frames; the
            // routine then ends by itself.
            engine::Image* shown = indicator.get();
            if (shown == nullptr) co_return;
            // The fill depends only on the clock, so a restarted routine needs no saved progress.
            // Unscaled time keeps it moving during a pause.
            const float value = PingPong(engine::Time::unscaledTimeAsDouble());
            shown->set_fillAmount(value);
            if (value < 0.01f || value > 0.99f) {
                engine::Vector3& scale = shown->transform().localScale;
                scale = {-scale.x, 1, 1};
            }
            co_yield nullptr;
        }
    };
    StartCoroutine(fill(target));
}

void WarningPanel::StopEndless() {
    if (engine::Image* indicator = process_indicator.get()) {
        if (auto* rotation = indicator->GetComponent<EndlessRotation>()) engine::Destroy(rotation);
    }
    // Stops all coroutines of this component, not just the fill.
    StopAllCoroutines();
    endless_process_enabled = false;
}

WarningPanel& WarningPanel::HideProgressIndicator() {
    if (is_empty_prefab) return *this;
    // Stopped before the image is hidden, which also clears the flag so that a later
    // SetEndlessProgress can start again.
    StopEndless();
    if (engine::Image* indicator = process_indicator.get()) {
        indicator->gameObject().SetActive(false);
    }
    return *this;
}

WarningPanel& WarningPanel::SetProgress(float percent) {
    if (is_empty_prefab) return *this;
    try {
        // The endless fill has to end first, or its next frame would overwrite the fixed amount
        // set below.
        StopEndless();
        engine::Image* indicator = process_indicator.get();
        if (indicator == nullptr) return *this;
        Activate(indicator);
        // Despite its name, percent is handed on unscaled as the fill amount.
        indicator->set_fillAmount(percent);
    } catch (const std::exception& e) {
        Utils::LogException(e, "Warning Panel progress");
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------
// [closing]

void WarningPanel::Close() { HideMessage(); }

// Reached from both the closing path and OnDestroy. Clearing the flag before RemoveView means the
// view is removed once, even if that call leads back here.
void WarningPanel::LeaveOrderedViews() {
    if (!ordered_) return;
    ordered_ = false;
    OrderedViewsManager::RemoveView(this);
}

// Only arms the timer that Update checks; a later call replaces the earlier due time. With the
// clock at 10 and a delay of 3, the panel is due at 13, and at 12.5 Update sets close_delay to
// 0.5.
WarningPanel& WarningPanel::HideMessage(float delay) {
    close_delay = delay;
    close_due_ = engine::Time::unscaledTimeAsDouble() + engine::Time::Seconds(delay);
    return *this;
}

void WarningPanel::Update() {
    // Values of -10 or lower mean that no timed close is pending; -20 is what the closing code
    // writes. The gap below zero leaves room for a remaining time that has slightly overshot.
    if (close_delay <= -10) return;
    const double now = engine::Time::unscaledTimeAsDouble();
    // Recomputed from the fixed due time rather than reduced by each frame's delta, so rounding
    // errors do not pile up.
    close_delay = static_cast<float>(close_due_ - now);
    // The one rule of timed waits: the first frame whose elapsed real time reaches the delay.
    if (engine::Time::Reached(now, close_due_, engine::Time::unscaledDeltaTime())) {
        close_delay = -20;
        HideMessage();
    }
}

WarningPanel& WarningPanel::HideMessage() {
    if (disposed) return *this;
    // Set first, so a second close from a button, a fade click or the timer returns above and
    // neither replays the animation nor schedules another destroy.
    disposed = true;
    close_delay = -20;
    // Checked against this panel because a newer Show may already own the slot; closing an older
    // panel must not clear it.
    if (Panels().live.get() == this) Panels().live.reset();
    if (is_empty_prefab) {
        LeaveOrderedViews();
        // Destroys the component alone: the object it sits on is the shared service canvas.
        engine::Destroy(this);
        return *this;
    }
    if (engine::Animator* a = animator.get()) a->SetTrigger("Hide");
    // Destruction waits half a second after the Hide trigger, and the panel keeps its place among
    // the ordered views until then. The Ref covers a panel destroyed by other means in between.
    DelayedCallHandler::DelayedCall(
        [self = engine::Ref<WarningPanel>(this)] {
            WarningPanel* closing = self.get();
            if (closing == nullptr) return;
            closing->LeaveOrderedViews();
            engine::Destroy(closing->gameObject());
        },
        0.5f, true);
    return *this;
}

// Covers panels destroyed without HideMessage, for instance along with their parent; after a
// normal close both steps find nothing left to do.
void WarningPanel::OnDestroy() {
    LeaveOrderedViews();
    if (Panels().live.get() == this) Panels().live.reset();
}

void WarningPanel::OnVisibilityChanged(bool visible) {
    if (IsDestroying()) return;
    // A bare panel lives on the service canvas itself, which it must never switch off.
    const bool was_active = is_empty_prefab || gameObject().activeSelf();
    if (!is_empty_prefab) gameObject().SetActive(visible);
    if (!visible) return;
    // A panel shown again becomes the live one, unless it is already closing, in which case
    // Current must not return it.
    if (!disposed) Panels().live = this;
    // Only a real switch from inactive to active replays the opening; a repeated visible call, or
    // one on a bare panel, stops here.
    if (!was_active) {
        if (engine::Animator* a = animator.get()) a->SetTrigger("Show");
        // Routines ended when the object was switched off.
        if (endless_process_enabled) StartEndlessFill();
    }
}

// ---------------------------------------------------------------------------------------------
// [messages]

std::string WarningPanel::UpdateTitleText(Language language) {
    return language == Language::Russian ? "Вышло важное обновление!" : "Update is available!";
}

std::string WarningPanel::UpdateMessageText(Language language) {
    return language == Language::Russian ? "Пожалуйста, обновите игру!" : "Please update!";
}

std::string WarningPanel::TryLaterText(Language language) {
    return language == Language::Russian
               ? "Ой, что-то сломалось. Пожалуйста, повторите попытку позже."
               : "Oh, something broken. Please try again later.";
}

std::string WarningPanel::PleaseWaitText(Language language) {
    switch (language) {
        case Language::Arabic:
            return "ارجوك انتظر";
        case Language::Chinese:
            return "请耐心等待";
        case Language::French:
            return "S'il vous plaît, attendez";
        case Language::German:
            return "Warten Sie mal";
        case Language::Italian:
            return "Attendere prego";
        case Language::Polish:
            return "Proszę czekać";
        case Language::Portuguese:
            return "Por favor aguarde";
        case Language::Russian:
            return "Пожалуйста, подождите";
        case Language::Spanish:
            return "Por favor espera";
        // Language::None, which UiHooks gives without a hook, ends up here along with languages
        // that have no case of their own.
        default:
            return "Please wait";
    }
}

std::string WarningPanel::WaitNetworkConnectionText(Language language) {
    return language == Language::Russian ? "Ожидание сетевого подключения"
                                         : "Waiting for network connection";
}

WarningPanel& WarningPanel::ShowUpdateApplication() {
    const Language language = UiHooks::CurrentLanguage();
    WarningPanel& panel = Show(true, true);
    panel.SetTitle(UpdateTitleText(language)).SetMessage(UpdateMessageText(language));
    // On Android, accepting opens the store page and the panel stays up, as close_on_accept is
    // false. Elsewhere there is no callback and the button just closes the panel.
    if (engine::Application::platform() == engine::RuntimePlatform::Android) {
        panel.OnAccept(
            [] { engine::Application::OpenURL(ConstSettings::GetApplicationMarketURL()); }, false);
    } else {
        panel.OnAccept({}, true);
    }
    return panel;
}

WarningPanel& WarningPanel::ShowWarningTryLater(bool layer_above_fade, bool isOrderedView) {
    // A live panel is returned as it is, whatever it displays: its text stays and both arguments
    // are ignored, so repeated failures do not stack panels.
    if (WarningPanel* live = Current()) return *live;
    return Show(TryLaterText(UiHooks::CurrentLanguage()), layer_above_fade, isOrderedView);
}

WarningPanel& WarningPanel::ShowPleaseWait(bool layer_above_fade, bool externalLink) {
    // The second argument is passed on as isOrderedView. The fade click gets no callback, only the
    // close, so the player can dismiss the wait.
    return Show(layer_above_fade, externalLink)
        .SetMessage(PleaseWaitText(UiHooks::CurrentLanguage()))
        .SetEndlessProgress(true)
        .OnFadeClick({}, true);
}

WarningPanel& WarningPanel::ShowNoConnection(bool layer_above_fade, bool isOrderedView) {
    return Show(layer_above_fade, isOrderedView)
        .SetImage(engine::Resources::LoadSprite("Nointernet"), true);
}

}  // namespace Brumo
