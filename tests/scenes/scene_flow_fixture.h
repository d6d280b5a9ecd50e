#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brumo_debug.h"
#include "core/brumo_settings.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"
#include "scenes/scene_loader_base.h"
#include "scenes/scene_offer.h"
#include "scenes/service_fade.h"
#include "testing/frames.h"
#include "testing/world_fixture.h"

namespace scene_test {

using testing_support::kFrame;

// A world with a small build list ("InitScene" active), a "FadeScreen" template with a loading
// child, and the SceneLoader log category on, so tests can read the flow's log lines.
class SceneFlowTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        engine::Prefs::OpenInMemory();
        auto& settings = Brumo::BrumoSettings::settings();
        settings.first_scene_name = "MainMenu";
        settings.transition_duration = 0.5f;
        settings.transition_method = Brumo::TransitionMethod::Tween;
        Brumo::BrumoDebugExtensions::SetEnabled(Brumo::BrumoDebug::SceneLoader, true);
        engine::Templates::Register(
            "FadeScreen", engine::TransformKind::Rect, [](engine::GameObject& root) {
                root.AddComponent<engine::CanvasGroup>().alpha = 0;
                root.AddComponent<engine::Image>().color = engine::Color::black();
                engine::GameObject::Create("Loading", root.transform(), engine::TransformKind::Rect)
                    .SetActive(false);
                root.AddComponent<Brumo::SceneManagement::ServiceFade>();
            });
        // Offer classes the game marks would take part in every switch: set them aside.
        saved_marks_ =
            Brumo::SceneManagement::SceneOfferRegistry::Marked(Brumo::UsedAssemblies::custom);
        for (const auto& e : saved_marks_) {
            Brumo::SceneManagement::SceneOfferRegistry::Unmark(Brumo::UsedAssemblies::custom,
                                                               e.full_name);
        }
        SetBuild({"InitScene", "MainMenu", "Level_1", "RateMe"});
        engine::SceneManager::LoadSceneAsync("InitScene");
        RunUntil([] { return Current() == "InitScene"; });
        log_->Clear();
    }

    void TearDown() override {
        LogFixture::TearDown();
        for (auto& e : saved_marks_) {
            Brumo::SceneManagement::SceneOfferRegistry::Mark(Brumo::UsedAssemblies::custom,
                                                             e.full_name, e.create);
        }
    }

    static void SetBuild(const std::vector<std::string>& names, int load_frames = 3) {
        std::vector<engine::SceneInfo> build;
        for (const auto& name : names) build.push_back({name, nullptr, load_frames});
        engine::SceneManager::SetBuildList(std::move(build));
    }

    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::World::Get().Step(kFrame);
    }
    // Steps until `done` holds; the number of frames it took, or -1 after `limit` frames.
    static int RunUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            engine::World::Get().Step(kFrame);
        }
        return done() ? limit : -1;
    }
    static std::string Current() {
        return Brumo::SceneManagement::SceneLoaderBase::GetCurrentSceneName();
    }
    static bool Idle() { return !Brumo::SceneManagement::SceneLoaderBase::IsLoadingLevel(); }

    // Runs a whole switch to its end; false when it never completes.
    static bool Finish() { return RunUntil(Idle) >= 0; }

    std::vector<Brumo::SceneManagement::SceneOfferRegistry::Entry> saved_marks_;

    bool Logged(engine::LogType type, const std::string& text) const {
        return log_->Contains(type, text);
    }
};

}  // namespace scene_test
