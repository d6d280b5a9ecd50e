#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/used_assemblies.h"

namespace Brumo::SceneManagement {

// What an offer did when the scene loader asked it during a scene change.
enum class OfferReply : std::uint8_t {
    Skipped = 0,     // nothing shown; the loader asks the next offer
    ShownNoAds = 1,  // the offer redirected the running transition to its own scene
    ShowWithAds = 2  // a full-screen advert is on screen now; the transition waits for it to close
};

// A set of scene names, as offers are configured with them.
using SceneSet = std::set<std::string, std::less<>>;

// Something that may appear between two scenes while the screen is dark: an interstitial advert,
// a scene of its own, a side effect. The scene loader keeps a registry of offers and asks them,
// highest priority first, at every scene change; the first one that shows ends the check.
// Main thread only. An offer that throws from TryShow is logged by the loader and skipped.
class ISceneOffer {
public:
    virtual ~ISceneOffer() = default;

    // True when the offer has nothing to offer in this build; such an offer is never registered.
    [[nodiscard]] virtual bool IsEmpty() = 0;
    // False once the offer became unusable; the loader then drops it at its next check.
    [[nodiscard]] virtual bool IsValid() = 0;
    // Offers with higher values are asked first.
    [[nodiscard]] virtual int priority() const = 0;
    // Skipped: no side effects. ShownNoAds: only after
    // SceneLoaderBase::SetTargetScene(OfferScene()). ShowWithAds: only when a full-screen advert
    // was requested and will report its visibility to AdsInterop.
    virtual OfferReply TryShow(const std::string& current_scene,
                               const std::string& target_scene) = 0;
    // The scene names the offer is configured with (what they mean is the offer's own); null
    // when it has none. The set is owned by the offer and lives as long as it does.
    [[nodiscard]] virtual const SceneSet* ScenesList() = 0;
    // The offer's own scene, or empty for offers without a scene.
    [[nodiscard]] virtual std::string OfferScene() = 0;
};

using SceneOfferPtr = std::shared_ptr<ISceneOffer>;

// The offer classes marked for automatic registration, per code module. There is no run-time
// reflection, so a marked class enters this table through BRUMO_INITIALIZE_SCENE_OFFER (or an
// explicit Mark<T>() from a module's Register... function, which also survives a static library
// dropping an object file nobody references). The table describes the program's code, not its
// state: a static reset leaves it alone. SceneLoaderBase::InitializeSceneOffers creates one
// instance of every class marked for UsedAssemblies::custom.
class SceneOfferRegistry {
public:
    struct Entry {
        std::string full_name;
        // Null when the marked class is no ISceneOffer (the loader logs that).
        std::function<SceneOfferPtr()> create;
    };

    // Marks a class of `module`; marking the same name twice keeps the first. Returns true so it
    // can initialise a static.
    static bool Mark(std::string_view module, std::string full_name,
                     std::function<SceneOfferPtr()> create);
    template <typename T>
    static bool Mark(std::string_view module = UsedAssemblies::custom);

    // The classes marked for `module`, in marking order.
    [[nodiscard]] static std::vector<Entry> Marked(std::string_view module);
    // Forgets the marks of `module` (tests that mark classes of their own clean up with this).
    static void Unmark(std::string_view module, std::string_view full_name);

private:
    static std::string NameOf(const std::type_info& info);
};

template <typename T>
bool SceneOfferRegistry::Mark(std::string_view module) {
    std::function<SceneOfferPtr()> create;
    if constexpr (std::is_base_of_v<ISceneOffer, T> && std::is_default_constructible_v<T>) {
        create = [] { return SceneOfferPtr(std::make_shared<T>()); };
    }
    return Mark(module, NameOf(typeid(T)), std::move(create));
}

}  // namespace Brumo::SceneManagement

// Marks an offer class of the game's module for automatic registration. Place it at namespace
// scope in the class's .cpp, after the class is complete. The class needs a parameterless
// constructor.
#define BRUMO_INITIALIZE_SCENE_OFFER(ClassName)                             \
    [[maybe_unused]] static const bool brumo_scene_offer_mark_##ClassName = \
        ::Brumo::SceneManagement::SceneOfferRegistry::Mark<ClassName>(      \
            ::Brumo::UsedAssemblies::custom)
