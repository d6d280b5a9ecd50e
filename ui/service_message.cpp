#include "ui/service_message.h"

#include <utility>

#include "core/service_container.h"
#include "engine/core/log.h"

namespace Brumo {

void ServiceMessage::OnAgentAwake() {
    // The template may wire the label itself; otherwise take the text it carries. A bare agent
    // on the container must not pick up a text of some other service below it.
    if (!message && !ServiceContainer::IsContainer(&gameObject())) {
        message = GetComponentInChildren<engine::Text>(true);
    }
    if (message) return;
    is_empty_prefab = true;
    if (!ServiceContainer::IsContainer(&gameObject())) {
        // A message object with nothing to write on would only show an empty box.
        engine::Log::Warning("Brumo::ServiceMessage: " + gameObject().GetPath() +
                             " has no text label; messages are not shown");
        gameObject().SetActive(false);
    }
}

ServiceMessage& ServiceMessage::Show(std::string text, float duration) {
    if (Instance() == nullptr) {
        engine::RectTransform& canvas = ServiceContainer::canvas();
        const int before = canvas.childCount();
        if (CheckUIAgent(path, false) && Instance() == nullptr && canvas.childCount() > before) {
            engine::GameObject& copy = canvas.GetChild(canvas.childCount() - 1)->gameObject();
            if (copy.GetComponent<ServiceMessage>() == nullptr) {
                // A template without the component still is the message: give it one.
                engine::Log::Warning(
                    "Brumo::ServiceMessage: template \"ServiceMessage\" has no ServiceMessage "
                    "component; one is added");
                copy.AddComponent<ServiceMessage>();
            }
            // An agent asleep on a template saved inactive wakes now.
            copy.SetActive(true);
        }
        if (Instance() == nullptr) {
            CheckAgent();
            if (ServiceMessage* bare = Instance()) bare->is_empty_prefab = true;
        }
    }
    ServiceMessage& agent = *Instance();
    if (agent.is_empty_prefab) return agent;

    agent.CancelTimedHide();
    // Other service UI may have been added since it was made; the message stays on top.
    agent.transform().SetAsLastSibling();
    agent.gameObject().SetActive(true);
    agent.SetMessage(std::move(text));
    if (duration > 0) agent.HideDelay(duration);
    return agent;
}

void ServiceMessage::Hide(float delay) {
    ServiceMessage* agent = Instance();
    if (agent == nullptr || agent->is_empty_prefab) return;
    agent->HideDelay(delay);
}

ServiceMessage& ServiceMessage::HideDelay(float delay) {
    if (is_empty_prefab) return *this;
    if (delay <= 0) return HideMessage();
    CancelTimedHide();
    // Hosted by the message itself: a hidden (inactive) message has nothing left to hide.
    if (gameObject().activeInHierarchy()) hide_job_ = StartCoroutine(HideAfter(this, delay));
    return *this;
}

ServiceMessage& ServiceMessage::HideMessage() {
    // A bare agent sits on the service container, which must never be switched off.
    if (is_empty_prefab) return *this;
    CancelTimedHide();
    gameObject().SetActive(false);
    return *this;
}

engine::Routine ServiceMessage::HideAfter(engine::Ref<ServiceMessage> self, float delay) {
    co_yield engine::WaitForSeconds{delay};
    if (ServiceMessage* agent = self.get()) {
        agent->hide_job_.reset();
        agent->gameObject().SetActive(false);
    }
}

void ServiceMessage::CancelTimedHide() {
    if (!hide_job_) return;
    engine::Coroutine job = std::move(hide_job_);
    hide_job_.reset();
    StopCoroutine(job);
}

ServiceMessage& ServiceMessage::SetPosition(engine::TextAnchor anchor) {
    if (is_empty_prefab) return *this;
    const int index = static_cast<int>(anchor);
    if (index < 0 || index > 8) {
        engine::Log::Error("Brumo::ServiceMessage: anchor " + std::to_string(index) +
                           " is not one of the nine text anchors");
        return *this;
    }
    if (engine::RectTransform* rect = gameObject().rectTransform()) {
        const engine::Vector2 point{static_cast<float>(index % 3) * 0.5f,
                                    1.0f - static_cast<float>(index / 3) * 0.5f};
        rect->pivot = point;
        rect->anchorMin = point;
        rect->anchorMax = point;
    }
    return *this;
}

ServiceMessage& ServiceMessage::SetAlligment(engine::TextAnchor anchor) {
    if (is_empty_prefab) return *this;
    if (engine::Text* text = message.get()) text->alignment = anchor;
    return *this;
}

ServiceMessage& ServiceMessage::SetMessage(std::string text) {
    if (is_empty_prefab) return *this;
    if (engine::Text* label = message.get()) label->text = std::move(text);
    return *this;
}

bool ServiceMessage::isShown() const {
    return !is_empty_prefab && gameObject().activeInHierarchy();
}

}  // namespace Brumo
