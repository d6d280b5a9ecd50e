// Loadables: the explicit routine stack, LoadableObject (with its offer side), the wrappers of
// routines and engine operations.
//
// [SECTION] LoadableRoutineStack
// [SECTION] LoadableObject
// [SECTION] LoadableObject as a scene offer
// [SECTION] LoadableEnumerator
// [SECTION] LoadableAsyncOperation

#include "scenes/loadable_object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/coroutine_handler.h"
#include "engine/core/guard.h"
#include "engine/core/text.h"
#include "engine/core/time.h"
#include "scenes/scene_hooks.h"
#include "scenes/scene_loader_base.h"

namespace Brumo::SceneManagement {

// ---- [SECTION] LoadableRoutineStack ----------------------------------------------------------

LoadableRoutineStack::LoadableRoutineStack(engine::RoutinePtr root,
                                           std::function<void()> after_advance)
    : after_advance_(std::move(after_advance)) {
    stack_.reserve(5);
    // A null root leaves the stack empty, so the first MoveNext answers false.
    if (root) stack_.push_back(std::move(root));
}

// Example: the root yields routine A and A yields a wait. One call advances the root, pushes A,
// advances A and returns true with A's wait. The next call resumes A; if A ends there, it is
// popped and the root advances in that same call.
bool LoadableRoutineStack::MoveNext() {
    while (!stack_.empty()) {
        // Held here: the routine may be popped below while its frame is still in use.
        engine::RoutinePtr top = stack_.back();
        bool alive = false;
        const bool failed = !engine::Guarded([&] { alive = top->MoveNext(); },
                                             [](const engine::CaughtError& error) {
                                                 detail::Exception("Loadable", error.AsException());
                                             });
        // Runs after a failed or final advance too, while the routine is still on the stack.
        if (after_advance_) after_advance_();
        // The routine or the callback may have called Abandon; pop_back on the emptied vector
        // would be undefined behaviour.
        if (stack_.empty()) break;  // abandoned from inside the advance
        if (failed || !alive) {
            // A size of 1 means the root itself is on top. A failure at size 2 or more belongs to
            // a nested routine and leaves the flag alone.
            if (failed && stack_.size() == 1) root_failed_ = true;
            stack_.pop_back();
            continue;
        }
        engine::YieldInstruction& wait = top->Current();
        if (auto* nested = std::get_if<engine::RoutinePtr>(&wait); nested != nullptr && *nested) {
            if (std::find(stack_.begin(), stack_.end(), *nested) != stack_.end()) {
                // A routine that yields itself or an ancestor would spin in this frame for ever.
                detail::Error("A loading routine yielded a routine that is already running.");
                // The empty wait hands control back to the caller. The yielding routine stays on
                // top and is advanced again by the next call.
                current_.emplace<std::monostate>();
                return true;
            }
            stack_.push_back(*nested);
            continue;
        }
        current_ = wait;
        return true;
    }
    current_.emplace<std::monostate>();
    return false;
}

void LoadableRoutineStack::Abandon() {
    stack_.clear();
    current_.emplace<std::monostate>();
}

// ---- [SECTION] LoadableObject ----------------------------------------------------------------

LoadableObject::LoadableObject(std::string identifier) : identifier_(std::move(identifier)) {}

// lock() gives null for an object without a shared owner, where shared_from_this() would throw, so
// callers only have to test the result.
std::shared_ptr<LoadableObject> LoadableObject::Self(const char* operation) {
    std::shared_ptr<LoadableObject> self = weak_from_this().lock();
    if (!self) {
        detail::Error(std::string("LoadableObject ") + identifier_ +
                      " is not held by std::shared_ptr, so " + operation + " cannot list it.");
    }
    return self;
}

std::string LoadableObject::GetProgressBytesString() {
    if (content_length == 0) return {};
    const double total = static_cast<double>(content_length);
    return BytesToString(static_cast<double>(progress()) * total, total);
}

// A static coroutine that takes the pointer by value: its frame then owns a reference, and the
// object outlives each suspension even if its other owners let go.
engine::Routine LoadableObject::DefaultLoader(std::shared_ptr<LoadableObject> self) {
    self->is_done_ = false;
    self->loadPrepared = true;
    engine::RoutinePtr instruction;
    // If GetInstruction fails or returns null, nothing is yielded and the object is marked done in
    // this same step, so a transition waiting for it is not held up.
    detail::Guard("Loadable", [&] { instruction = self->GetInstruction(); });
    // Nested: whoever steps this loader steps the instruction on the same stack, so a failing
    // instruction is dropped and the object still reaches done.
    if (instruction) co_yield instruction;
    // loadPrepared is public. A subclass that clears it during the load is not marked done here
    // and has to call SetDone itself.
    if (self->loadPrepared) self->is_done_ = true;
}

engine::RoutinePtr LoadableObject::StartDefaultLoader(std::shared_ptr<LoadableObject> self) {
    // Set when the loader is made, not when it first steps, so a GetEnumerator or LoadAsync call
    // in between cannot create a second loader.
    started_ = true;
    return engine::MakeRoutine(DefaultLoader(std::move(self)));
}

engine::RoutinePtr LoadableObject::GetEnumerator() {
    loadMode = modeLoadForNextScene;
    std::shared_ptr<LoadableObject> self = Self("GetEnumerator");
    if (!self) return nullptr;
    if (!started_ && !loadPrepared) return StartDefaultLoader(std::move(self));
    // Loading is already under way, for example through LoadAsync, so the caller gets a routine
    // that only watches isDone() and GetInstruction is not run twice.
    return std::make_shared<WaitUntilDone>(std::move(self));
}

void LoadableObject::LoadForNextScene() {
    if (is_done_) {
        detail::Error("LoadableObject already loaded, but you try call LoadForNextScene().");
        return;
    }
    if (auto self = Self("LoadForNextScene")) SceneLoaderBase::AddLoadable(std::move(self));
}

void LoadableObject::LoadAsync() {
    if (is_done_ || started_ || loadPrepared) return;
    std::shared_ptr<LoadableObject> self = Self("LoadAsync");
    if (!self) return;
    loadMode = modeLoadAsync;
    // On the explicit stack, not the host's own nesting: there a failing instruction would end
    // the whole loader and the object would never report done.
    CoroutineHandler::Start(
        std::make_shared<LoadableRoutineStack>(StartDefaultLoader(std::move(self))));
}

void LoadableObject::LoadOnZeroScene() {
    if (is_done_) {
        detail::Error("LoadableObject already loaded, but you try call LoadOnZeroScene().");
        return;
    }
    std::shared_ptr<LoadableObject> self = Self("LoadOnZeroScene");
    if (!self) return;
    // Outside the zero scene the load begins in the background and the object is listed as well.
    // The loader's later GetEnumerator call then finds it started and merely waits for the rest.
    if (!started_ && !loadPrepared &&
        SceneLoaderBase::GetCurrentSceneName() != SceneLoaderBase::zero_scene) {
        LoadAsync();
    }
    SceneLoaderBase::AddLoadable(std::move(self));
}

bool LoadableObject::IsValidURL() const {
    // An absolute URI: scheme "https" (any case), "://", a host of URI characters, then an
    // optional port and a path, query or fragment of printable characters.
    const std::string& s = identifier_;
    constexpr std::string_view kScheme = "https://";
    // The size test also refuses a bare scheme with nothing after it.
    if (s.size() <= kScheme.size() ||
        !engine::EqualsIgnoreCase(std::string_view(s).substr(0, kScheme.size()), kScheme))
        return false;
    for (char c : s) {
        // Without the cast, bytes from 0x80 up could be negative chars and fall under the 0x20
        // limit. As unsigned values they pass here, so a path may hold non-ASCII text.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>') return false;
    }
    std::size_t pos = kScheme.size();
    const std::size_t authority_end = s.find_first_of("/?#", pos);
    std::string_view authority(
        s.data() + pos, (authority_end == std::string::npos ? s.size() : authority_end) - pos);
    // User information up to the last '@' is dropped first; a colon inside it would otherwise be
    // taken for the start of the port.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    // A bracketed host has colons of its own, so the port is looked for only after the closing
    // bracket. A close at index 1 means empty brackets.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        host = authority.substr(0, close + 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority.front() != ':') return false;
    } else {
        const std::size_t colon = host.find(':');
        host = host.substr(0, colon);
        // Leaves only the port part: "host:8443" becomes ":8443", and a host without a colon
        // leaves an empty view, which skips the port check below.
        authority.remove_prefix(colon == std::string_view::npos ? authority.size() : colon);
        if (host.empty()) return false;
        for (char c : host) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                  c == '~' || c == '%')) {
                return false;
            }
        }
        if (host.front() == '.' || host.find("..") != std::string_view::npos) return false;
    }
    if (!authority.empty()) {  // ":port"
        authority.remove_prefix(1);
        // Refuses a colon with no digits after it. The limit of five digits also keeps the sum
        // below at 99999 or less, so it cannot overflow before the range check.
        if (authority.empty() || authority.size() > 5) return false;
        int port = 0;
        for (char c : authority) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            port = port * 10 + (c - '0');
        }
        if (port > 65535) return false;
    }
    return true;
}

// The unit comes from the total alone, so both numbers share it. For 1572864 of 3145728 bytes the
// base-1024 logarithm of the total is about 2.16, k is 2, the scale is 1048576 and the numbers are
// 1.5 and 3 in Mb.
std::string LoadableObject::BytesToString(double current, double total) {
    static constexpr const char* kUnits[] = {"b", "Kb", "Mb", "Gb"};
    int k = 0;
    // A zero, negative or non-finite total has no usable logarithm and stays in bytes.
    if (total > 0 && std::isfinite(total)) {
        k = static_cast<int>(std::floor(std::log(total) / std::log(1024.0)));
        // Beyond Gb the numbers stay in Gb: a unit is never left off while the numbers are
        // divided for it.
        k = std::clamp(k, 0, 3);
    }
    const double scale = std::pow(1024.0, k);
    auto round2 = [](double v) {
        if (!std::isfinite(v)) return 0.0;
        const double r = std::nearbyint(v * 100.0) / 100.0;
        return r == 0.0 ? 0.0 : r;  // no "-0"
    };
    return fmt::format("{}/{} {}", round2(current / scale), round2(total / scale), kUnits[k]);
}

// ---- [SECTION] LoadableObject as a scene offer -----------------------------------------------

bool LoadableObject::IsValid() { return !is_done_ && dependent_scenes.has_value(); }

// The work is the side effect of listing; the reply is the same either way. With dependent_scenes
// {"Level_2"}, going from "MainMenu" to "Level_2" lists the object, while going to "Level_3" or
// reloading "Level_2" does not.
OfferReply LoadableObject::TryShow(const std::string& current_scene,
                                   const std::string& target_scene) {
    if (current_scene != target_scene && dependent_scenes.has_value() &&
        (dependent_scenes->empty() || dependent_scenes->count(target_scene) > 0)) {
        if (auto self = Self("TryShow")) SceneLoaderBase::AddLoadable(std::move(self));
    }
    return OfferReply::Skipped;
}

// The pointer leads into this object, so it must not be kept past a ClearNecessaryAll call, which
// empties the optional.
const SceneSet* LoadableObject::ScenesList() {
    return dependent_scenes.has_value() ? &*dependent_scenes : nullptr;
}

bool LoadableObject::IsOfferRegistered() const {
    const std::vector<SceneOfferPtr>* list = SceneLoaderBase::offers_list();
    if (list == nullptr) return false;
    return std::any_of(list->begin(), list->end(), [this](const SceneOfferPtr& offer) {
        // The registry holds ISceneOffer pointers, and with several base classes that subobject
        // can have a different address from the whole object, so the comparison is made on the
        // interface.
        return offer.get() == static_cast<const ISceneOffer*>(this);
    });
}

void LoadableObject::SetNecessaryFor(SceneSet necessary_for_scenes) {
    if (is_done_) return;
    std::shared_ptr<LoadableObject> self = Self("SetNecessaryFor");
    if (!self) return;
    // Has to be worked out before the set is moved into dependent_scenes below.
    const bool heading_there =
        SceneLoaderBase::IsLoadingLevel() &&
        (necessary_for_scenes.empty() ||
         necessary_for_scenes.count(SceneLoaderBase::GetTargetSceneName()) > 0);
    // Whether it is registered is asked of the registry itself: dependent_scenes also stays set
    // after the branch that lists it without registering.
    const bool registered = IsOfferRegistered();
    dependent_scenes = std::move(necessary_for_scenes);
    // A transition to one of these scenes is already running, so the object goes straight onto the
    // waiting list and its registration, if it had one, is withdrawn. Otherwise it is registered,
    // unless it already was; then replacing the scene set is enough.
    if (heading_there) {
        SceneLoaderBase::AddLoadable(self);
        if (registered) SceneLoaderBase::RemoveOffer(self.get());
    } else if (!registered) {
        SceneLoaderBase::AddOffer(self);
    }
}

// Once the object is done this returns early and leaves the registration and the scene set as they
// are.
void LoadableObject::ClearNecessaryAll() {
    if (is_done_) return;
    SceneLoaderBase::RemoveOffer(static_cast<const ISceneOffer*>(this));
    if (auto self = weak_from_this().lock()) SceneLoaderBase::RemoveLoadable(LoadablePtr(self));
    dependent_scenes.reset();
}

// ---- [SECTION] LoadableEnumerator ------------------------------------------------------------

LoadableObject::LoadableEnumerator::LoadableEnumerator(std::string identifier,
                                                       engine::RoutinePtr routine)
    : LoadableObject(std::move(identifier)), routine_(std::move(routine)) {}

LoadableObject::LoadableEnumerator::LoadableEnumerator(std::string identifier,
                                                       engine::Routine routine)
    : LoadableEnumerator(std::move(identifier), engine::MakeRoutine(std::move(routine))) {}

float LoadableObject::LoadableEnumerator::progress() const {
    // At 5 seconds 5 × 0.3 = 1.5, which gives 0.5; the value returns to 0 about every 3.3 seconds.
    // The remainder is taken in double and narrowed afterwards, which keeps the fraction fine when
    // the game time is large.
    return static_cast<float>(std::fmod(engine::Time::timeAsDouble() * 0.3, 1.0));
}

// ---- [SECTION] LoadableAsyncOperation --------------------------------------------------------

LoadableAsyncOperation::LoadableAsyncOperation(engine::AsyncOperationPtr op)
    : operation(std::move(op)) {
    if (!operation) {
        disposed = true;
        return;
    }
    // The address serves as identity. The wrapper shares ownership of the operation, so the
    // address is not reused while it does, and two wrappers of one operation have the same
    // identifier.
    hashCode = std::to_string(reinterpret_cast<std::uintptr_t>(operation.get()));
}

bool LoadableAsyncOperation::isDone() const {
    return disposed || !operation || operation->isDone();
}

float LoadableAsyncOperation::progress() const { return operation ? operation->progress() : 1.0f; }

// Hands out the object itself as the routine, sharing ownership with whoever steps it; null when
// no std::shared_ptr holds it.
engine::RoutinePtr LoadableAsyncOperation::GetEnumerator() { return weak_from_this().lock(); }

LoadableAsyncOperation& LoadableAsyncOperation::OnComplete(Callback onComplete) {
    if (!onComplete) {
        detail::Error("Value cannot be null. Parameter name: onComplete");
        return *this;
    }
    // A disposed wrapper counts as finished, so the callback runs now even if the operation itself
    // is still going.
    if (disposed || !operation) {
        detail::Guard("OnComplete", [&] { onComplete(operation); });
        return *this;
    }
    // Weak: the operation keeps its callbacks, and must not keep itself alive through them.
    std::weak_ptr<engine::AsyncOperation> weak = operation;
    // The lambda captures the callback and not this wrapper, so completion still reaches the
    // callback after the wrapper is gone.
    operation->OnCompleted([call = std::move(onComplete), weak](engine::AsyncOperation&) {
        const engine::AsyncOperationPtr op = weak.lock();
        detail::Guard("OnComplete", [&] { call(op); });
    });
    return *this;
}

LoadableAsyncOperation& LoadableAsyncOperation::LoadForNextScene() {
    if (auto self = weak_from_this().lock()) {
        SceneLoaderBase::AddLoadable(std::move(self));
    } else {
        detail::Error("LoadableAsyncOperation " + hashCode +
                      " is not held by std::shared_ptr, so LoadForNextScene cannot list it.");
    }
    return *this;
}

namespace LoadableExtensions {

// The wrapper is only returned, not listed; the caller adds LoadForNextScene when a transition
// should wait for it. With a null operation the callback runs before this returns.
std::shared_ptr<LoadableAsyncOperation> OnComplete(engine::AsyncOperationPtr operation,
                                                   LoadableAsyncOperation::Callback callback) {
    auto loadable = std::make_shared<LoadableAsyncOperation>(std::move(operation));
    loadable->OnComplete(std::move(callback));
    return loadable;
}

}  // namespace LoadableExtensions

}  // namespace Brumo::SceneManagement
