// Scene offers: the marked-class table, the loader's registry and offers check, and the offer
// base classes.
//
// [SECTION] Marked classes
// [SECTION] Registry
// [SECTION] Offers check
// [SECTION] SceneOfferBase
// [SECTION] SleeplessSceneBaseOffer and SceneOfferExtension

#include "scenes/scene_offers.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <utility>

#include "core/agent_object.h"
#include "core/brumo_debug.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "scenes/scene_hooks.h"
#include "scenes/scene_loader_base.h"

namespace Brumo::SceneManagement {

namespace {

// The argument is a polymorphic reference, so typeid gives the run-time type and logs name the
// concrete offer class, not ISceneOffer.
std::string TypeNameOf(const ISceneOffer& offer) {
    return BrumoDebugExtensions::ShortTypeName(typeid(offer));
}

// OfferScene() is the offer's own code and may throw. Guard keeps that away from the caller, and
// the text then ends right after the colon, as it does for an offer without a scene.
std::string Describe(ISceneOffer& offer) {
    std::string scene;
    detail::Guard("offer", [&] { scene = offer.OfferScene(); });
    return TypeNameOf(offer) + ":" + scene;
}

// A null set contains nothing, so callers can pass the result of ScenesList() straight in.
bool Contains(const SceneSet* scenes, const std::string& scene) {
    return scenes != nullptr && scenes->find(scene) != scenes->end();
}

}  // namespace

// ---- [SECTION] Marked classes ----------------------------------------------------------------

namespace {

struct MarkedModule {
    std::string module;
    std::vector<SceneOfferRegistry::Entry> entries;
};

// The program's marked classes: filled at static initialisation and by Register... functions,
// never reset (it describes the code, like type information would).
std::deque<MarkedModule>& MarkedModules() {
    // A function-local static is built on first use, so a mark made during the static
    // initialisation of another .cpp finds the table ready whatever the order.
    static std::deque<MarkedModule> modules;
    return modules;
}

}  // namespace

// A module gets its row with its first mark. The name alone decides what counts as known, so a
// class marked by both the macro and a Register... function ends up with one entry; the second
// factory is dropped and the result is still true.
bool SceneOfferRegistry::Mark(std::string_view module, std::string full_name,
                              std::function<SceneOfferPtr()> create) {
    auto& modules = MarkedModules();
    auto it = std::find_if(modules.begin(), modules.end(),
                           [&](const MarkedModule& m) { return m.module == module; });
    if (it == modules.end()) {
        modules.push_back(MarkedModule{std::string(module), {}});
        it = std::prev(modules.end());
    }
    const bool known = std::any_of(it->entries.begin(), it->entries.end(),
                                   [&](const Entry& e) { return e.full_name == full_name; });
    if (!known) it->entries.push_back(Entry{std::move(full_name), std::move(create)});
    return true;
}

// Returns a copy, so a class marked while the loader is creating offers does not disturb the
// loader's loop; it is simply not part of that round. An unknown module gives an empty vector.
std::vector<SceneOfferRegistry::Entry> SceneOfferRegistry::Marked(std::string_view module) {
    for (const MarkedModule& m : MarkedModules()) {
        if (m.module == module) return m.entries;
    }
    return {};
}

// Removes the mark alone: an offer already created from it stays in the loader's list until
// RemoveOffer or a failed validity check takes it out.
void SceneOfferRegistry::Unmark(std::string_view module, std::string_view full_name) {
    for (MarkedModule& m : MarkedModules()) {
        if (m.module == module) {
            std::erase_if(m.entries, [&](const Entry& e) { return e.full_name == full_name; });
        }
    }
}

std::string SceneOfferRegistry::NameOf(const std::type_info& info) { return FullTypeName(info); }

// ---- [SECTION] Registry ----------------------------------------------------------------------

std::vector<SceneOfferPtr>* SceneLoaderBase::offers_list() { return TheState().offers_list.get(); }

// A null list means that the registry was not built yet. An empty list means that it was built
// without a usable offer, and it is not built again here.
void SceneLoaderBase::EnsureOffers() {
    if (!TheState().offers_list) InitializeSceneOffers();
}

// Compares instead of subtracting, because a difference of two extreme priorities could overflow
// int.
int SceneLoaderBase::SortByPriority(const ISceneOffer& x, const ISceneOffer& y) {
    const int a = x.priority();
    const int b = y.priority();
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace {

// Ascending order, while CheckAllOffers walks from the back, so the highest priority is asked
// first. The sort is stable, so among equals the one added last is asked first: with priorities 10
// and 80 listed, a new 80 goes to the very end and precedes the older 80.
void Sort(std::vector<SceneOfferPtr>& list) {
    std::stable_sort(list.begin(), list.end(), [](const SceneOfferPtr& a, const SceneOfferPtr& b) {
        return SceneLoaderBase::SortByPriority(*a, *b) < 0;
    });
}

}  // namespace

// Builds the list aside and installs it in one step at the end, replacing whatever list was there,
// including offers that came in through AddOffer.
void SceneLoaderBase::InitializeSceneOffers() {
    auto list = std::make_unique<std::vector<SceneOfferPtr>>();
    list->reserve(4);
    for (const SceneOfferRegistry::Entry& entry :
         SceneOfferRegistry::Marked(UsedAssemblies::custom)) {
        if (!entry.create) {
            detail::Error("Offer " + entry.full_name + " are not ISceneOffer");
            continue;
        }
        // Each class has its own Guard, so one that throws from its constructor or IsEmpty() is
        // left out and the remaining classes are still created.
        detail::Guard("create offer", [&] {
            SceneOfferPtr offer = entry.create();
            if (offer && !offer->IsEmpty()) list->push_back(std::move(offer));
        });
    }
    if (!list->empty()) Sort(*list);
    // Read before the move below, which leaves the local pointer null.
    const std::size_t count = list->size();
    TheState().offers_list = std::move(list);
    detail::Log("Initialize Scene Offers count: " + std::to_string(count));
}

// Null, empty and already listed offers are ignored, as is one whose IsEmpty() throws. The marked
// classes are loaded first through EnsureOffers(); otherwise a list created for this one offer
// would make the registry look initialised and they would be missed.
void SceneLoaderBase::AddOffer(SceneOfferPtr offer) {
    if (!offer) return;
    bool empty = true;
    if (!detail::Guard("offer", [&] { empty = offer->IsEmpty(); }) || empty) return;
    EnsureOffers();
    auto& list = *offers_list();
    if (std::find(list.begin(), list.end(), offer) != list.end()) return;
    list.push_back(offer);
    Sort(list);
    detail::Log("Add Scene Offer: " + Describe(*offer));
}

// Matches by object identity, so another instance of the same class stays. It does not build the
// registry, since before that there is nothing to remove.
void SceneLoaderBase::RemoveOffer(const ISceneOffer* offer) {
    std::vector<SceneOfferPtr>* list = offers_list();
    if (offer == nullptr || list == nullptr) return;
    auto it = std::find_if(list->begin(), list->end(),
                           [&](const SceneOfferPtr& o) { return o.get() == offer; });
    if (it == list->end()) return;
    SceneOfferPtr keep = *it;  // alive until the log line is written
    detail::Log("Remove Scene Offer: " + Describe(*keep));
    list->erase(it);
}

// Keeps offer scenes out of the "previous scene". Going from Menu through an offer scene to Level,
// the first change stores Menu; on leaving the offer scene the name matches an offer, false is
// returned and Menu remains.
bool SceneLoaderBase::TrySetPreviousSceneName(const std::string& scene) {
    if (const std::vector<SceneOfferPtr>* list = offers_list()) {
        for (const SceneOfferPtr& offer : *list) {
            std::string offer_scene;
            detail::Guard("offer", [&] { offer_scene = offer->OfferScene(); });
            if (!offer_scene.empty() && offer_scene == scene) return false;
        }
    }
    TheState().previous_scene = scene;
    return true;
}

void SceneLoaderBase::LogOffer(int index, std::string_view message) {
    if (!BrumoDebugExtensions::IsEnabled(BrumoDebug::SceneLoader)) return;
    const std::vector<SceneOfferPtr>* list = offers_list();
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->size())) return;
    detail::Log(std::string(message) + Describe(*(*list)[static_cast<std::size_t>(index)]));
}

// ---- [SECTION] Offers check ------------------------------------------------------------------

OfferReply SceneLoaderBase::CheckAllOffers(const std::string& current_scene_ref,
                                           const std::string& target_scene_ref) {
    // Copies: the caller passes its handler's target, which a redirecting offer changes, and the
    // suspended scene must be the target from before the redirect.
    const std::string current_scene = current_scene_ref;
    const std::string target_scene = target_scene_ref;
    EnsureOffers();
    State& s = TheState();
    if (s.offers_list->empty()) {
        detail::Log("Check Scene Offers skipped, offers not found");
        s.suspended_scene.clear();
        TrySetPreviousSceneName(current_scene);
        detail::Log("All Offers are checked and skipped");
        return OfferReply::Skipped;
    }
    detail::Log("Check Scene Offers found: " + std::to_string(s.offers_list->size()));
    // A snapshot: offers may add or remove offers (themselves included) while they are asked.
    const std::vector<SceneOfferPtr> snapshot = *s.offers_list;
    // Walks backwards because the list is sorted by ascending priority.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const SceneOfferPtr& offer = *it;
        auto& list = *s.offers_list;
        const auto listed = std::find(list.begin(), list.end(), offer);
        if (listed == list.end()) continue;  // removed by an earlier offer
        // LogOffer looks the offer up in the live list, whose positions may differ from those in
        // the snapshot by now.
        const int index = static_cast<int>(listed - list.begin());
        bool valid = false;
        // An offer that throws here is passed over but stays registered and is asked again at the
        // next scene change; a returned false is what removes it.
        if (!detail::Guard("offer", [&] { valid = offer->IsValid(); })) continue;
        if (!valid) {
            LogOffer(index, "Check Scene Offers removed invalid: ");
            list.erase(listed);
            continue;
        }
        OfferReply reply = OfferReply::Skipped;
        if (!detail::Guard("offer", [&] { reply = offer->TryShow(current_scene, target_scene); })) {
            continue;
        }
        if (reply == OfferReply::ShownNoAds) {
            if (BrumoDebugExtensions::IsEnabled(BrumoDebug::SceneLoader)) {
                detail::Log("Scene Offer redirect to " + GetTargetSceneName() + ": " +
                            Describe(*offer));
            }
            // On a change from Menu to Level that an offer redirects to Rate, the loader's target
            // is now Rate while the local copy still says Level. Level is stored so that
            // CompleteOffer can continue to it.
            s.suspended_scene = target_scene;
            TrySetPreviousSceneName(current_scene);
            return OfferReply::ShownNoAds;
        }
        if (reply == OfferReply::ShowWithAds) {
            s.suspended_scene.clear();
            if (BrumoDebugExtensions::IsEnabled(BrumoDebug::SceneLoader)) {
                detail::Log("Scene Offer Shown with Ads: " + Describe(*offer));
            }
            TrySetPreviousSceneName(current_scene);
            return OfferReply::ShowWithAds;
        }
    }
    // Nothing interrupted this change, so a name left from an earlier redirect must not remain as
    // the scene to resume.
    s.suspended_scene.clear();
    TrySetPreviousSceneName(current_scene);
    detail::Log("All Offers are checked and skipped");
    return OfferReply::Skipped;
}

// ---- [SECTION] SceneOfferBase ----------------------------------------------------------------

std::string SceneOfferBase::target_scene() { return SceneLoaderBase::GetTargetSceneName(); }

// Decides on registration: the loader leaves an offer out when this is true, so a scene missing
// from the build turns the offer off instead of sending a transition to a scene that can't load.
// The error is reported in the editor; a player build disables the offer without a message.
bool SceneOfferBase::IsEmpty() {
    const SceneSet* scenes = ScenesList();
    if (scenes == nullptr || scenes->empty()) return true;
    const std::string scene = OfferScene();
    if (scene.empty() || scene == SceneLoaderBase::none_scene) return true;
    if (engine::SceneManager::GetBuildIndexByName(scene) < 0) {
        if (engine::Application::isEditor()) {
            detail::Error(TypeNameOf(*this) + ": scene " + scene +
                          " in build not found and offer logic is disabled.");
        }
        return true;
    }
    return false;
}

// Network reachability is tested first, so while offline the scene list is not consulted. A
// subclass that overrides this replaces both conditions.
bool SceneOfferBase::CanBeShown(const std::string& current_scene) {
    return engine::Application::internetReachability() !=
               engine::NetworkReachability::NotReachable &&
           Contains(ScenesList(), current_scene);
}

float SceneOfferBase::Interval(const std::string&) { return default_interval; }

// The comparison is strict: with a showing completed at 100 s and the default interval of 65 s,
// the offer is held back up to and including 165 s. The initial lowest float stays hugely negative
// after the interval is added, so the first showing passes.
bool SceneOfferBase::IsDelayShowPassed(const std::string& current_scene) {
    return engine::Time::time() > last_show_time + Interval(current_scene);
}

OfferReply SceneOfferBase::OnShow(const std::string&) { return OfferReply::ShownNoAds; }

OfferReply SceneOfferBase::OnClose() { return OfferReply::Skipped; }

// The checks run from configuration to timing, and OnShow comes last because a subclass may do
// real work there. The redirect follows OnShow, so an offer that answers Skipped or throws leaves
// the loader's target untouched.
OfferReply SceneOfferBase::TryShow(const std::string& current_scene,
                                   const std::string& target_scene) {
    const std::string offer_scene = OfferScene();
    if (target_scene == offer_scene) {
        detail::Error("You can't call transition to " + offer_scene +
                      "! You must configure offer handler in CustomSettings scripts.");
        return OfferReply::Skipped;
    }
    // The player is leaving the offer's scene; redirecting now would send them straight back into
    // it.
    if (current_scene == offer_scene) return OfferReply::Skipped;
    if (!allowOnSameScene && current_scene == target_scene) return OfferReply::Skipped;
    if (!IsDelayShowPassed(current_scene) || !CanBeShown(current_scene)) {
        return OfferReply::Skipped;
    }
    const OfferReply reply = OnShow(current_scene);
    if (reply == OfferReply::Skipped) return reply;
    SceneLoaderBase::SetTargetScene(offer_scene);
    return reply;
}

// The time is stored before the load continues, so an offers check during that load already sees
// the new interval. The interval therefore counts from the end of a showing, not its start.
// OnClose() runs after the continuation was requested, and its reply is ignored.
void SceneOfferBase::OnComplete() {
    last_show_time = engine::Time::time();
    SceneOfferExtension::CompleteOffer(*this);
    OnClose();
}

// ---- [SECTION] SleeplessSceneBaseOffer and SceneOfferExtension -------------------------------

void SleeplessSceneBaseOffer::SetNeverSleep(bool never) {
    engine::Screen::set_sleepTimeout(never ? never_sleep : sleep_timeout_seconds);
}

// Has a side effect: with IsNeverSleepScreen() the timeout is switched off once, here, and the
// offer reports itself empty. It is then not registered, so its later per-scene checks don't turn
// sleeping back on.
bool SleeplessSceneBaseOffer::IsEmpty() {
    if (IsNeverSleepScreen()) {
        SetNeverSleep(true);
        return true;
    }
    const SceneSet* scenes = ScenesList();
    return scenes == nullptr || scenes->empty();
}

// If the scene list was emptied after registration, the normal timeout is restored before the
// loader drops the offer; afterwards no call from the loader would do it.
bool SleeplessSceneBaseOffer::IsValid() {
    const SceneSet* scenes = ScenesList();
    if (scenes != nullptr && !scenes->empty()) return true;
    SetNeverSleep(false);
    return false;
}

// Uses the scene change as a signal to set the timeout for the target scene, then answers Skipped
// so that the loader goes on to the next offer. A reload of the same scene leaves the setting
// alone.
OfferReply SleeplessSceneBaseOffer::TryShow(const std::string& current_scene,
                                            const std::string& target_scene) {
    if (current_scene != target_scene) SetNeverSleep(IsNotSleep(target_scene));
    return OfferReply::Skipped;
}

bool SleeplessSceneBaseOffer::IsNotSleep(const std::string& target_scene) {
    return Contains(ScenesList(), target_scene);
}

// A live transition handler takes over completely. Without one, the change that led to the offer's
// scene has ended, and a new switch starts to the name CheckAllOffers stored when the offer
// redirected.
void SceneOfferExtension::CompleteOffer(ISceneOffer& offer) {
    if (std::shared_ptr<TransitionHandler> handler = SceneLoaderBase::GetTransitionHandler()) {
        handler->CompleteOffer(offer);
        return;
    }
    const std::string suspended = SceneLoaderBase::GetSuspendedSceneName();
    detail::Log("Complete Offer and continue load: " + suspended);
    SceneLoaderBase::SwitchToScene(suspended, -1);
}

}  // namespace Brumo::SceneManagement
