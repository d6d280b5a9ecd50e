// Scenes: the build list, loads and unloads as the frame loop drives them, and the active scene.

#include <algorithm>
#include <string>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/world_internal.h"

namespace engine {

// Keeps the list of loadable scenes and carries out loads and unloads in two stages.
// LoadSceneAsync and UnloadSceneAsync only check the request and queue an operation;
// LoadDriver::Advance and LoadDriver::Unloads do the work later. Advance activates at most one
// load per call, in request order, while Unloads handles all that were queued when it began. An
// unloaded scene has loaded_ cleared but is not taken out of w.scenes here, so lookups test that
// flag and also pass over persistent scenes.
void SceneManager::SetBuildList(std::vector<SceneInfo> scenes) {
    TheWorld().build = std::move(scenes);
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(TheWorld().build.size()); }

std::string SceneManager::GetSceneNameByBuildIndex(int index) {
    const auto& build = TheWorld().build;
    if (index < 0 || index >= static_cast<int>(build.size())) return "";
    return build[static_cast<std::size_t>(index)].name;
}

// The first entry with the name wins, and -1 means there is none.
int SceneManager::GetBuildIndexByName(std::string_view name) {
    const auto& build = TheWorld().build;
    for (std::size_t i = 0; i < build.size(); ++i) {
        if (build[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

SceneLoadPtr SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    const int index = GetBuildIndexByName(name);
    if (index < 0) {
        Log::Error("Scene '" + std::string(name) +
                   "' cannot be loaded: it is not in the build list.");
        return nullptr;
    }
    return LoadSceneAsync(index, mode);
}

SceneLoadPtr SceneManager::LoadSceneAsync(int build_index, LoadSceneMode mode) {
    World::Impl& w = TheWorld();
    if (build_index < 0 || build_index >= static_cast<int>(w.build.size())) {
        Log::Error("Scene with build index " + std::to_string(build_index) +
                   " cannot be loaded: it is not in the build list.");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->name_ = w.build[static_cast<std::size_t>(build_index)].name;
    op->build_index_ = build_index;
    op->mode_ = mode;
    // A negative frame count is treated as 0, which lets the load activate on the first Advance
    // that reaches it.
    op->load_frames_ = std::max(0, w.build[static_cast<std::size_t>(build_index)].load_frames);
    w.loads.push_back(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    World::Impl& w = TheWorld();
    if (scene == nullptr || !scene->loaded_ || scene->persistent_) {
        Log::Error("Unload refused: the scene is not loaded.");
        return nullptr;
    }
    if (sceneCount() <= 1) {
        Log::Error("Unload refused: '" + scene->name_ + "' is the only loaded scene.");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->name_ = scene->name_;
    op->scene_ = scene;
    w.unloads.push_back({scene, op});
    return op;
}

// The index -1 marks a scene that does not come from the build list.
Scene& SceneManager::CreateScene(std::string name) {
    return TheWorld().NewScene(std::move(name), -1);
}

Scene* SceneManager::GetActiveScene() { return TheWorld().active; }

bool SceneManager::SetActiveScene(Scene* scene) {
    World::Impl& w = TheWorld();
    if (scene == nullptr || !scene->loaded_ || scene->persistent_) return false;
    // Choosing the scene that is already active succeeds without raising the event.
    if (scene == w.active) return true;
    Scene* old = w.active;
    // Changed before the event, so handlers that ask for the active scene get the new one.
    w.active = scene;
    LoadDriver::Raise("activeSceneChanged", w.active_changed, old, scene);
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (const auto& s : TheWorld().scenes) {
        if (s->loaded_ && !s->persistent_ && s->name_ == name) return s.get();
    }
    return nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int index) {
    for (const auto& s : TheWorld().scenes) {
        // The test for index >= 0 keeps a search for -1 from matching scenes made by CreateScene.
        if (s->loaded_ && !s->persistent_ && s->build_index_ == index && index >= 0) return s.get();
    }
    return nullptr;
}

int SceneManager::sceneCount() {
    int n = 0;
    for (const auto& s : TheWorld().scenes) n += s->loaded_ && !s->persistent_ ? 1 : 0;
    return n;
}

// Counts only loaded, non-persistent scenes. With a persistent scene, A, an unloaded B and C,
// index 1 gives C. A negative or too large index gives null.
Scene* SceneManager::GetSceneAt(int index) {
    for (const auto& s : TheWorld().scenes) {
        if (!s->loaded_ || s->persistent_) continue;
        if (index-- == 0) return s.get();
    }
    return nullptr;
}

void SceneManager::MoveGameObjectToScene(GameObject& object, Scene& scene) {
    if (object.transform().parent() != nullptr || !scene.loaded_) {
        Log::Error("Only a root object can move to a loaded scene.");
        return;
    }
    auto owned = Lifecycle::Detach(object);
    if (!owned) return;
    // Only the root's pointer needs changing, as children find their scene by climbing to it.
    object.scene_ = &scene;
    scene.roots_.push_back(std::move(owned));
}

Event<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() { return TheWorld().scene_loaded; }
Event<Scene*>& SceneManager::sceneUnloaded() { return TheWorld().scene_unloaded; }
Event<Scene*, Scene*>& SceneManager::activeSceneChanged() { return TheWorld().active_changed; }

void LoadDriver::UnloadScene(World::Impl& w, Scene& scene) {
    // Roots are destroyed one by one; a callback may destroy or create others, so re-read.
    while (!scene.roots_.empty()) {
        GameObject& root = *scene.roots_.front();
        Lifecycle::BusyScope busy;
        // A root that is already being destroyed must not be marked a second time.
        if (!root.IsDestroying()) Lifecycle::MarkDestroying(root);
        Lifecycle::Teardown(root);
        // Detaching removes the root from roots_, which moves the loop forward. The object is
        // freed at the end of each pass, after Teardown and while the busy scope is still held.
        auto owned = Lifecycle::Detach(root);
    }
    scene.loaded_ = false;
    // Leaves no active scene for the moment; ActivateLoad and Unloads pick the next one.
    if (w.active == &scene) w.active = nullptr;
    if (!w.silent) Raise("sceneUnloaded", w.scene_unloaded, &scene);
}

void LoadDriver::ActivateLoad(World::Impl& w, SceneLoadOperation& op) {
    // A copy, because callbacks or the builder could replace the build list while the entry is in
    // use.
    const SceneInfo info = w.build[static_cast<std::size_t>(op.build_index_)];
    // Saved first, since unloading clears w.active and the event still has to name the old scene.
    Scene* old_active = w.active;
    // The old scenes go before the new one is created, so this loop cannot unload it.
    if (op.mode_ == LoadSceneMode::Single) {
        for (const auto& s : w.scenes) {
            if (s->loaded_ && !s->persistent_) UnloadScene(w, *s);
        }
    }
    Scene& scene = w.NewScene(info.name, op.build_index_);
    op.scene_ = &scene;
    Scene* previous_creating = w.creating;
    w.creating = &scene;
    {
        // Objects made while the new scene's objects wake belong to the new scene too.
        DeferredActivation batch;
        // A builder that fails does not stop the load: the scene keeps what was made and the
        // events still follow.
        if (info.build) Guarded("scene builder", [&] { info.build(scene); });
    }
    w.creating = previous_creating;
    // An additive load becomes active only when no scene is active.
    if (op.mode_ == LoadSceneMode::Single || w.active == nullptr) {
        w.active = &scene;
        Raise("activeSceneChanged", w.active_changed, old_active, &scene);
    }
    // Raised after the batch has closed, so the scene's objects have been activated by then.
    Raise("sceneLoaded", w.scene_loaded, &scene, op.mode_);
}

void LoadDriver::Advance(World::Impl& w) {
    // Loads activate in request order; a held activation holds the ones behind it.
    while (!w.loads.empty()) {
        // Holds its own reference, since the queue's is dropped before activation.
        SceneLoadPtr op = w.loads.front();
        if (op->frames_done_ < op->load_frames_) {
            ++op->frames_done_;
            // Progress climbs to 0.9 over the load frames: with 3 frames it reads 0.3, 0.6 and
            // 0.9, and the third call goes straight on to activation.
            op->SetProgress(0.9f * static_cast<float>(op->frames_done_) /
                            static_cast<float>(op->load_frames_));
            if (op->frames_done_ < op->load_frames_) return;
        } else {
            op->SetProgress(0.9f);
        }
        // A held load stays at the front with progress 0.9 and is checked again on each call.
        if (!op->allowSceneActivation) return;
        // Removed before activation, so a load requested by a callback queues up behind the
        // remaining ones.
        w.loads.pop_front();
        ActivateLoad(w, *op);
        op->Complete();
        return;  // one activation per frame
    }
}
void LoadDriver::Unloads(World::Impl& w) {
    // Taken out first, so unloads requested by callbacks wait for the next call and do not disturb
    // this loop.
    auto unloads = std::move(w.unloads);
    w.unloads.clear();
    for (auto& u : unloads) {
        // The scene may have gone already, for example through a Single load; the operation still
        // completes.
        if (u.scene->loaded_) {
            UnloadScene(w, *u.scene);
            if (w.active == nullptr) {
                for (const auto& s : w.scenes) {
                    if (s->loaded_ && !s->persistent_) {
                        // The first loaded scene in list order takes over, and its event reports
                        // null as the old scene.
                        SceneManager::SetActiveScene(s.get());
                        break;
                    }
                }
            }
        }
        u.op->Complete();
    }
}

}  // namespace engine
