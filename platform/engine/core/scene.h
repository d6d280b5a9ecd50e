#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async_operation.h"
#include "engine/core/event.h"

namespace engine {

class GameObject;
std::vector<GameObject*> AllRootObjects();
// The same into `out` (cleared first), for callers that walk the tree every frame.
void AllRootObjects(std::vector<GameObject*>& out);

// A loaded (or once loaded) scene. Scene pointers stay valid for the life of the world, so code
// may keep one across frames and ask isLoaded(). Main thread only.
class Scene {
public:
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] int buildIndex() const { return build_index_; }
    [[nodiscard]] int handle() const { return handle_; }
    [[nodiscard]] bool isLoaded() const { return loaded_; }
    [[nodiscard]] std::vector<GameObject*> GetRootGameObjects() const;
    [[nodiscard]] int rootCount() const { return static_cast<int>(roots_.size()); }

private:
    friend class World;
    friend class GameObject;
    friend class Transform;
    friend class Lifecycle;
    friend class LoadDriver;
    friend class SceneManager;
    friend std::vector<GameObject*> AllRootObjects();
    friend void AllRootObjects(std::vector<GameObject*>& out);
    std::string name_;
    int build_index_ = -1;
    int handle_ = 0;
    bool loaded_ = false;
    bool persistent_ = false;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

// An entry of the build list: the scene's name and the content code that fills it.
struct SceneInfo {
    std::string name;
    std::function<void(Scene&)> build;
    // Frames the load takes before it is ready to activate (progress reaches 0.9).
    int load_frames = 3;
};

enum class LoadSceneMode { Single, Additive };

// A scene load in progress. Progress climbs to 0.9 while loading; with activation held it stays
// there until allowSceneActivation is set; activation brings isDone and progress 1.
class SceneLoadOperation final : public AsyncOperation {
public:
    bool allowSceneActivation = true;
    [[nodiscard]] const std::string& sceneName() const { return name_; }
    [[nodiscard]] Scene* scene() const { return scene_; }

private:
    friend class LoadDriver;
    friend class SceneManager;
    std::string name_;
    int build_index_ = -1;
    LoadSceneMode mode_ = LoadSceneMode::Single;
    int frames_done_ = 0;
    int load_frames_ = 0;
    Scene* scene_ = nullptr;
};

using SceneLoadPtr = std::shared_ptr<SceneLoadOperation>;

// Scenes: the build list, loading, unloading and the active scene.
class SceneManager {
public:
    static void SetBuildList(std::vector<SceneInfo> scenes);
    [[nodiscard]] static int sceneCountInBuildSettings();
    // Name of the build entry, or "" when out of range.
    [[nodiscard]] static std::string GetSceneNameByBuildIndex(int index);
    // Build index of a name, or -1.
    [[nodiscard]] static int GetBuildIndexByName(std::string_view name);

    // Loads asynchronously; a name or index not in the build list fails at once: logged error,
    // null.
    static SceneLoadPtr LoadSceneAsync(std::string_view name,
                                       LoadSceneMode mode = LoadSceneMode::Single);
    static SceneLoadPtr LoadSceneAsync(int build_index, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads a loaded scene at the end of the frame; null (logged) if it is not loaded or is the
    // only loaded scene.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);
    // An empty loaded scene that is not in the build list.
    static Scene& CreateScene(std::string name);

    [[nodiscard]] static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* scene);
    [[nodiscard]] static Scene* GetSceneByName(std::string_view name);
    [[nodiscard]] static Scene* GetSceneByBuildIndex(int index);
    [[nodiscard]] static int sceneCount();
    [[nodiscard]] static Scene* GetSceneAt(int index);
    static void MoveGameObjectToScene(GameObject& object, Scene& scene);

    // (scene, mode) after a scene has loaded and its objects exist.
    static Event<Scene*, LoadSceneMode>& sceneLoaded();
    static Event<Scene*>& sceneUnloaded();
    // (previous active scene, new active scene).
    static Event<Scene*, Scene*>& activeSceneChanged();
};

}  // namespace engine
