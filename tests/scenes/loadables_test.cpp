// Loadables: the loader's list, LoadableObject and its offer side, the wrappers, and the
// loadables step driven through real scene switches frame by frame.

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/async_operation.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "scene_flow_fixture.h"
#include "scenes/loadable_object.h"
#include "scenes/scene_hooks.h"
#include "scenes/scene_loader_base.h"

namespace {

using Brumo::Language;
using Brumo::SceneManagement::ILoadable;
using Brumo::SceneManagement::LoadableAsyncOperation;
using Brumo::SceneManagement::LoadableObject;
using Brumo::SceneManagement::LoadablePtr;
using Brumo::SceneManagement::OfferReply;
using Brumo::SceneManagement::SceneHooks;
using Brumo::SceneManagement::SceneLoaderBase;
using Brumo::SceneManagement::SceneSet;
using engine::LogType;
using scene_test::SceneFlowTest;

// Signed 64-bit, to match the byte counts given to StepLoadable; in the tables below a double
// operand turns the whole product into a double.
constexpr std::int64_t kMiB = 1024 * 1024;

// Loads over `frames` frames with its progress rising evenly; can fail at a given frame.
class StepLoadable final : public LoadableObject {
public:
    // With bytes left at 0 the object has no content length, so its bytes text stays empty and it
    // counts as a plain load rather than a download.
    StepLoadable(std::string id, int frames, std::int64_t bytes = 0)
        : LoadableObject(std::move(id)), frames_(frames) {
        content_length = bytes;
    }

    // Returns the public field, which the routine writes each frame and a test may also set
    // directly without running anything.
    [[nodiscard]] float progress() const override { return value; }
    // Passes a shared pointer into the coroutine, so the object lives at least as long as its
    // routine. The object therefore has to be owned by a std::shared_ptr; on a bare one
    // shared_from_this() throws.
    [[nodiscard]] engine::RoutinePtr GetInstruction() override {
        return engine::MakeRoutine(
            Run(std::static_pointer_cast<StepLoadable>(shared_from_this()), frames_));
    }

    float value = 0;
    int runs = 0;
    // The default of -1 never matches, as the frame index starts at 0.
    int fail_at = -1;          // frame index at which the routine throws
    bool throw_value = false;  // throws an int there instead of an error object
    std::vector<std::int64_t> frames_seen;

private:
    // Static, with self taken by value: the coroutine frame holds its own reference instead of a
    // bare this. With frames = 4 the value goes 0.25, 0.5, 0.75, 1 with a yield after each, so the
    // routine ends on the resume after the value has reached 1.
    static engine::Routine Run(std::shared_ptr<StepLoadable> self, int frames) {
        ++self->runs;
        for (int i = 0; i < frames; ++i) {
            self->frames_seen.push_back(engine::Time::frameCount());
            // Checked before the progress is raised: with fail_at = 3 and 10 frames the value
            // stays at 0.3, and no later frame runs.
            if (i == self->fail_at) {
                // An int is not a std::exception, so a handler for that type alone would let it
                // through.
                if (self->throw_value) throw 7;
                throw std::runtime_error("download broke");
            }
            // Uses i + 1 so that the last frame gives exactly 1 instead of stopping one step
            // short.
            self->value = static_cast<float>(i + 1) / static_cast<float>(frames);
            co_yield nullptr;
        }
    }
    int frames_;
};

// A bare ILoadable with a routine of its own; it becomes done only when told.
class PlainLoadable final : public ILoadable {
public:
    explicit PlainLoadable(std::string id) : id_(std::move(id)) {}
    [[nodiscard]] std::string identifier() const override { return id_; }
    [[nodiscard]] bool isDone() const override { return done; }
    [[nodiscard]] float progress() const override { return 0; }
    [[nodiscard]] std::string GetProgressBytesString() override { return {}; }
    // Counts the request before it can fail, so asked also covers calls that throw. With no
    // routine set it returns null.
    [[nodiscard]] engine::RoutinePtr GetEnumerator() override {
        ++asked;
        if (enumerator_throws) throw std::runtime_error("no routine");
        return routine ? routine() : nullptr;
    }
    // The throw comes before done is set, so a failed disposal is still counted but leaves the
    // object not done.
    void Dispose() override {
        ++disposed;
        if (dispose_throws) throw std::runtime_error("dispose failed");
        done = true;
    }

    bool done = false;
    bool enumerator_throws = false;
    bool dispose_throws = false;
    int asked = 0;
    int disposed = 0;
    // A factory rather than a stored routine: each GetEnumerator call gets a fresh one that starts
    // from the beginning.
    std::function<engine::RoutinePtr()> routine;

private:
    std::string id_;
};

// An engine operation the test completes by hand.
class ManualOperation final : public engine::AsyncOperation {
public:
    // Set changes only the progress and Finish completes the operation, so a test can hold it at a
    // half-way value for as long as it likes.
    void Set(float p) { SetProgress(p); }
    void Finish() { Complete(); }
};

// Yields once before throwing, so the error comes out of a later resume in the middle of the load
// and not from the call that creates the routine.
engine::Routine Throwing() {
    co_yield nullptr;
    throw std::runtime_error("routine broke");
}

// Never finishes by itself; a loadable running it can only leave the step by being removed.
engine::Routine Forever() {
    while (true) co_yield nullptr;
}

class LoadablesTest : public SceneFlowTest {
protected:
    // False both when the transition does not finish and when it ends on another scene. Finish()
    // runs first, since Current() is only worth comparing after the switch is over.
    static bool SwitchAndFinish(const std::string& scene) {
        SceneLoaderBase::SwitchToScene(scene, 0.1f);
        return Finish() && Current() == scene;
    }
};

// ---- BytesToString and the bytes text ------------------------------------------------------

TEST(BytesToStringTest, UsesTheUnitOfTheTotal) {
    struct Case {
        double current, total;
        const char* text;
    };
    // The total alone picks the unit: 1023 stays in bytes, while 1024 becomes 1 Kb and the current
    // value is then divided by 1024 as well. Numbers are rounded to two decimals with trailing
    // zeros dropped, so a third of a Mb reads 0.33, and 1234567 bytes out of 2.5 Gb is about 0.001
    // and reads 0.
    const Case cases[] = {
        {1.5 * kMiB, 3.0 * kMiB, "1.5/3 Mb"},
        {512, 1000, "512/1000 b"},
        {0, 0, "0/0 b"},
        {1536, 2048, "1.5/2 Kb"},
        {1023, 1024, "1/1 Kb"},  // 0.999 rounds to 1
        {1000, 1023, "1000/1023 b"},
        {1234567, 2.5 * 1024 * kMiB, "0/2.5 Gb"},
        {kMiB / 3.0, kMiB, "0.33/1 Mb"},
        // Beyond Gb the numbers stay in Gb rather than losing their unit.
        {5.0 * 1024 * 1024 * kMiB, 5.0 * 1024 * 1024 * kMiB, "5120/5120 Gb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoadableObject::BytesToString(c.current, c.total), c.text);
    }
}

TEST(BytesToStringTest, ProgressBytesStringIsEmptyWithoutALength) {
    auto loadable = std::make_shared<StepLoadable>("a", 1);
    EXPECT_EQ(loadable->GetProgressBytesString(), "");
    // The current amount is derived from the progress and not counted separately: 0.5 of 3 Mb
    // gives 1.5.
    loadable->content_length = 3 * kMiB;
    loadable->value = 0.5f;
    EXPECT_EQ(loadable->GetProgressBytesString(), "1.5/3 Mb");
}

TEST(LoadableUrlTest, OnlyAbsoluteHttpsAddresses) {
    struct Case {
        const char* id;
        bool valid;
    };
    // The scheme is matched without regard to case, and plain http is refused. A host must be
    // present and free of spaces, an IPv6 host needs its closing bracket, and a port must be given
    // after a colon and fit the range up to 65535.
    const Case cases[] = {
        {"https://example.org/lang/english", true},
        {"HTTPS://example.org", true},
        {"https://127.0.0.1:8443/t?x=1#y", true},
        {"https://[::1]:443/t", true},
        {"http://example.org/t", false},
        {"LanguageText/Textenglish", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.org", false},
        {"https://example.org:99999/", false},
        {"https://example.org:/", false},
        {"https://[::1/t", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A temporary on the stack is enough here, because the check reads only the identifier and
        // needs no shared ownership.
        EXPECT_EQ(StepLoadable(c.id, 1).IsValidURL(), c.valid);
    }
}

// ---- the loader's list -----------------------------------------------------------------------

TEST_F(LoadablesTest, ListSkipsNullAndDoneAndRemovesByIdentifier) {
    // Already done before it is added, so the list must refuse it: there would be nothing to wait
    // for.
    auto done = std::make_shared<PlainLoadable>("done");
    done->done = true;
    SceneLoaderBase::AddLoadable(nullptr);
    SceneLoaderBase::AddLoadable(done);
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());

    auto a1 = std::make_shared<PlainLoadable>("a");
    auto a2 = std::make_shared<PlainLoadable>("a");
    auto b = std::make_shared<StepLoadable>("b", 1);
    // Two objects share the identifier "a" and one of them is added twice, which gives the removal
    // below three entries to match and leaves b as the only other one.
    SceneLoaderBase::AddLoadable(a1);
    SceneLoaderBase::AddLoadable(b);
    SceneLoaderBase::AddLoadable(a2);
    SceneLoaderBase::AddLoadable(a2);  // no duplicate check
    EXPECT_EQ(SceneLoaderBase::loaddable_list().size(), 4u);
    // The search goes by type: it passes over a1, which stands earlier in the list, and gives null
    // for a type that is not listed.
    EXPECT_EQ(SceneLoaderBase::FindLoadable<StepLoadable>(), b);
    EXPECT_EQ(SceneLoaderBase::FindLoadable<LoadableAsyncOperation>(), nullptr);

    // The first match fails to dispose. The removal has to log that and go on, or the remaining
    // entries with the same identifier would stay behind.
    a1->dispose_throws = true;
    // Passing a2 removes by its identifier and not by pointer, so a1 goes too. Of the four entries
    // three leave, and a2 is disposed twice because it was listed twice.
    SceneLoaderBase::RemoveLoadable(a2);
    EXPECT_TRUE(Logged(LogType::Exception, "Loadable"));
    EXPECT_EQ(a1->disposed, 1);
    EXPECT_EQ(a2->disposed, 2);
    ASSERT_EQ(SceneLoaderBase::loaddable_list().size(), 1u);

    SceneLoaderBase::RemoveLoadable(std::string());
    EXPECT_TRUE(SceneLoaderBase::IsResourcesAreWaiting());
    // Disposal makes b done without its routine ever running, and the waiting check looks only at
    // that.
    b->Dispose();
    EXPECT_FALSE(SceneLoaderBase::IsResourcesAreWaiting());
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty()) << "a check that finds nothing clears";
}

TEST_F(LoadablesTest, NothingWaitingCostsTheTransitionOneFrame) {
    // Null tells the caller that there is no step to run, which is why the count message must not
    // show up in the switch below.
    EXPECT_EQ(SceneLoaderBase::LoadResourcesAction(), nullptr);
    EXPECT_TRUE(Logged(LogType::Info, "Not found waiting respurces for target scene"));
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_EQ(log_->Count(LogType::Info, "Load resources for scene count: "), 0u);
}

// ---- the loadables step through real switches ------------------------------------------------

TEST_F(LoadablesTest, TwoLoadablesShareTheProgress) {
    // Both take 60 frames and each owns half of the bar, so either half has to climb 0.5. At no
    // more than 1/60 per frame that takes at least 30 frames, well within the load.
    auto a = std::make_shared<StepLoadable>("a", 60);
    auto b = std::make_shared<StepLoadable>("b", 60);
    // Two different entry points, one list: the step reports a count of 2 and runs them in the
    // order they were added.
    a->LoadForNextScene();
    b->Preload();
    struct Report {
        float value;
        bool in_a, in_b;
    };
    std::vector<Report> reports;
    SceneLoaderBase::OnLoadProgressChange += [&](float p) {
        // loadPrepared tells a loadable that has started from one still waiting its turn. in_b
        // waits for a to be done, so no report belongs to both.
        reports.push_back({p, a->loadPrepared && !a->isDone(), a->isDone() && !b->isDone()});
    };
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_TRUE(a->isDone() && b->isDone());
    EXPECT_TRUE(Logged(LogType::Info, "Load resources for scene count: 2"));
    EXPECT_TRUE(Logged(LogType::Info, "Load resources for scene: a"));
    EXPECT_TRUE(Logged(LogType::Info, "Load resources for scene done!"));
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());

    // The minimum starts at the top of the range and the maxima at the bottom, so the first report
    // of each kind replaces them.
    float max_a = 0, min_b = 1, max_b = 0, last = 0;
    int count_a = 0, count_b = 0;
    for (const Report& r : reports) {
        // Reports from the rest of the transition are left out; the limits below hold only while a
        // loadable is running.
        if (!r.in_a && !r.in_b) continue;
        EXPECT_GE(r.value, last) << "the bar never runs back";
        // Assumes a frame of 1/60 second; the small extra allows for float rounding.
        EXPECT_LE(r.value - last, 1.0f / 60 + 1e-4f) << "at most one unit per second";
        last = r.value;
        if (r.in_a) {
            max_a = std::max(max_a, r.value);
            ++count_a;
        } else {
            min_b = std::min(min_b, r.value);
            max_b = std::max(max_b, r.value);
            ++count_b;
        }
    }
    EXPECT_GT(count_a, 30);
    EXPECT_GT(count_b, 30);
    // The overall value is the finished loadables plus the progress of the current one, divided by
    // the count. For a that ends at (0 + 1) / 2 = 0.5, and for b it goes from (1 + 0) / 2 to (1 +
    // 1) / 2 = 1.
    EXPECT_LE(max_a, 0.5f + 1e-4f);
    EXPECT_GT(max_a, 0.4f);
    EXPECT_GE(min_b, max_a - 1e-4f);
    EXPECT_GT(max_b, 0.9f);
    EXPECT_LE(max_b, 1.0f + 1e-4f);
}

TEST_F(LoadablesTest, AFailingLoadableIsLoggedAndTheTransitionCompletes) {
    struct Case {
        const char* name;
        std::function<LoadablePtr()> make;
    };
    // The failures come at different points: inside the instruction after some progress, inside a
    // routine that the loadable supplies itself, and in the request for the routine, before there
    // is anything to run.
    const Case cases[] = {
        {"instruction throws",
         [] {
             auto l = std::make_shared<StepLoadable>("broken", 10);
             l->fail_at = 3;
             return LoadablePtr(l);
         }},
        {"instruction throws a non-standard value",
         [] {
             auto l = std::make_shared<StepLoadable>("broken", 10);
             l->fail_at = 3;
             l->throw_value = true;
             return LoadablePtr(l);
         }},
        {"own routine throws, never done",
         [] {
             auto l = std::make_shared<PlainLoadable>("broken");
             l->routine = [] { return engine::MakeRoutine(Throwing()); };
             return LoadablePtr(l);
         }},
        {"enumerator throws",
         [] {
             auto l = std::make_shared<PlainLoadable>("broken");
             l->enumerator_throws = true;
             return LoadablePtr(l);
         }},
    };
    // Four cases share three scenes: the index taken modulo 3 gives MainMenu, Level_1, RateMe and
    // MainMenu again, so each switch goes to a scene other than the current one.
    const char* scenes[] = {"MainMenu", "Level_1", "RateMe"};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this an exception logged by an earlier case would satisfy the check of a later
        // one.
        log_->Clear();
        LoadablePtr broken = c.make();
        auto after = std::make_shared<StepLoadable>("after", 3);
        // The broken one must be listed first, otherwise the second would already be loaded before
        // anything failed. It is added through the loader because a PlainLoadable has no
        // LoadForNextScene.
        SceneLoaderBase::AddLoadable(broken);
        after->LoadForNextScene();
        ASSERT_TRUE(SwitchAndFinish(scenes[i++ % 3]));
        EXPECT_TRUE(Logged(LogType::Exception, "Loadable"));
        EXPECT_TRUE(after->isDone()) << "the loadable after the broken one still loads";
        EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());
    }
}

TEST_F(LoadablesTest, NestedRoutinesRunInTheSameFrameOnTheExplicitStack) {
    struct Trace {
        std::vector<std::string> events;
        std::vector<std::int64_t> frames;
        void Mark(const std::string& e) {
            events.push_back(e);
            frames.push_back(engine::Time::frameCount());
        }
    };
    // Shared, because every coroutine below keeps its own copy of the pointer in its frame.
    auto trace = std::make_shared<Trace>();
    struct Body {
        static engine::Routine Inner(std::shared_ptr<Trace> t) {
            t->Mark("inner");
            // This statement is what makes the function a coroutine; with no co_return or co_yield
            // the body would not compile as one.
            co_return;
        }
        static engine::Routine Broken(std::shared_ptr<Trace> t) {
            t->Mark("broken");
            throw std::runtime_error("nested broke");
            // Never reached, but needed: it makes this a coroutine, so the error is raised when
            // the step runs the routine and not in the call inside Middle.
            co_return;
        }
        static engine::Routine Middle(std::shared_ptr<Trace> t) {
            t->Mark("middle");
            // Yielding a routine makes the step run it to its end and then resume Middle, with no
            // frame lost in between.
            co_yield Inner(t);
            t->Mark("middle after inner");
            // The child's error is logged and ends only the child. Middle carries on with its next
            // line, so one broken part does not cancel the routines around it.
            co_yield Broken(t);
            t->Mark("middle after broken");
        }
        static engine::Routine Outer(std::shared_ptr<Trace> t) {
            t->Mark("outer");
            co_yield Middle(t);
            t->Mark("outer after middle");
            // The only plain yield in the chain, and so the only place where a frame passes.
            co_yield nullptr;
            t->Mark("outer next frame");
        }
    };
    auto loadable =
        std::make_shared<LoadableObject::LoadableEnumerator>("nested", Body::Outer(trace));
    loadable->LoadForNextScene();
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    const std::vector<std::string> expected = {"outer",
                                               "middle",
                                               "inner",
                                               "middle after inner",
                                               "broken",
                                               "middle after broken",
                                               "outer after middle",
                                               "outer next frame"};
    ASSERT_EQ(trace->events, expected);
    // Covers events 1 to 6 of the eight. The last is left out because it comes after the plain
    // yield and is compared with the next frame below.
    for (std::size_t i = 1; i + 1 < trace->frames.size(); ++i) {
        EXPECT_EQ(trace->frames[i], trace->frames[0]) << trace->events[i];
    }
    EXPECT_EQ(trace->frames.back(), trace->frames[0] + 1);
    EXPECT_TRUE(Logged(LogType::Exception, "nested broke"));
    EXPECT_TRUE(loadable->isDone());
}

TEST_F(LoadablesTest, AHandWrittenRoutineYieldingARoutineIsNested) {
    // Not a coroutine: the step's stack, not the language, does the nesting.
    class Yielder final : public engine::IRoutine {
    public:
        explicit Yielder(int* order) : order_(order) {}
        // The first call hands out the child and the second runs after the child has ended. Each
        // part appends a digit: 0 becomes 1 in the child, then 1 * 10 + 2 = 12 here. A child that
        // was never run would leave 2, and one run too late 21.
        bool MoveNext() override {
            switch (step_++) {
                case 0:
                    current_ = engine::MakeRoutine(Child(order_));
                    return true;
                case 1:
                    *order_ = *order_ * 10 + 2;  // after the child, same frame
                    return false;
                default:
                    return false;
            }
        }
        // Returns a reference, so the yielded routine has to live in a member and not in a local
        // of MoveNext.
        engine::YieldInstruction& Current() override { return current_; }

    private:
        static engine::Routine Child(int* order) {
            *order = *order * 10 + 1;
            co_return;
        }
        int* order_;
        int step_ = 0;
        engine::YieldInstruction current_;
    };
    int order = 0;
    auto loadable = std::make_shared<LoadableObject::LoadableEnumerator>(
        "hand", std::make_shared<Yielder>(&order));
    loadable->LoadForNextScene();
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_EQ(order, 12);
}

TEST_F(LoadablesTest, DownloadShowsTheBytesMessageInTheCurrentLanguage) {
    struct Case {
        Language language;
        const char* suffix;
    };
    const Case cases[] = {
        {Language::English, " Please wait, the update is downloading."},
        {Language::Russian, " Пожалуйста, подождите, скачивается обновление."},
    };
    const char* scenes[] = {"MainMenu", "Level_1"};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Fresh for each case. The hooks hold references to these locals, so they are set again on
        // every pass.
        std::vector<std::string> shown;
        int hidden = 0;
        SceneHooks::SetLoadingMessage([&](const std::string& text) { shown.push_back(text); },
                                      [&] { ++hidden; });
        SceneHooks::SetCurrentLanguage([lang = c.language] { return lang; });
        // Four frames over 3 Mb: the first shows 0.25 * 3 = 0.75 and the last 1 * 3 = 3, which are
        // the two texts checked below.
        auto download = std::make_shared<StepLoadable>("https://example.org/t", 4, 3 * kMiB);
        download->LoadForNextScene();
        ASSERT_TRUE(SwitchAndFinish(scenes[i++]));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), std::string("0.75/3 Mb") + c.suffix);
        EXPECT_EQ(shown.back(), std::string("3/3 Mb") + c.suffix);
        EXPECT_EQ(hidden, 1) << "hidden once, when the step ends";
    }
}

TEST_F(LoadablesTest, AnEmptyBytesTextHidesTheMessage) {
    std::vector<std::string> shown;
    int hidden = 0;
    SceneHooks::SetLoadingMessage([&](const std::string& text) { shown.push_back(text); },
                                  [&] { ++hidden; });
    // The download has a length and runs first, so it gives one text for each of its 6 frames. The
    // second loadable then gives empty texts, which must not reach the show callback.
    auto download = std::make_shared<StepLoadable>("d", 6, 1000);
    auto plain = std::make_shared<StepLoadable>("p", 3);  // no length: no text
    download->LoadForNextScene();
    plain->LoadForNextScene();
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_EQ(shown.size(), 6u);
    EXPECT_EQ(hidden, 1) << "the first empty text hides it; the step does not hide it again";
}

TEST_F(LoadablesTest, RemovingEveryPendingLoadableEndsTheStep) {
    // Neither loadable can end by itself, so if the transition finishes it is because of the
    // removals.
    auto endless = std::make_shared<LoadableObject::LoadableEnumerator>("endless", Forever());
    auto other = std::make_shared<PlainLoadable>("other");
    other->routine = [] { return engine::MakeRoutine(Forever()); };
    endless->LoadForNextScene();
    SceneLoaderBase::AddLoadable(other);
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    // A negative result would mean the condition was never met. Waiting for loadPrepared makes
    // sure the step is already running the first loadable when it is removed.
    ASSERT_GE(RunUntil([&] { return endless->loadPrepared; }), 0);
    Frames(5);
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel());
    // Both ways of removal are used, by identifier for the running one and by pointer for the one
    // still waiting.
    SceneLoaderBase::RemoveLoadable("endless");
    SceneLoaderBase::RemoveLoadable(LoadablePtr(other));
    EXPECT_TRUE(endless->isDone()) << "removal disposes";
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
    EXPECT_EQ(other->asked, 0) << "the step ended without running the removed one";
}

// ---- LoadableObject ----------------------------------------------------------------------------

TEST_F(LoadablesTest, LoadOnZeroSceneWaitsForTheFirstTransition) {
    auto texts = std::make_shared<StepLoadable>("texts", 5);
    // The fixture is still in InitScene here, so the object is only put on the list and waits
    // there.
    texts->LoadOnZeroScene();
    Frames(3);
    EXPECT_FALSE(texts->loadPrepared) << "in InitScene nothing starts before the transition";
    EXPECT_EQ(texts->runs, 0);
    SceneLoaderBase::StaticAwake();  // the start-up switch to the first scene, end of frame
    Frames(1);
    // Checked before Finish(), so a start-up switch that never began is not taken for one that is
    // over.
    ASSERT_TRUE(SceneLoaderBase::IsLoadingLevel());
    ASSERT_TRUE(Finish());
    ASSERT_EQ(Current(), "MainMenu");
    EXPECT_TRUE(texts->isDone());
    EXPECT_EQ(texts->runs, 1);
    EXPECT_EQ(texts->loadMode, LoadableObject::modeLoadForNextScene);

    // Elsewhere it starts at once, and the next transition waits for it.
    auto later = std::make_shared<StepLoadable>("later", 40);
    later->LoadOnZeroScene();
    EXPECT_EQ(later->loadMode, LoadableObject::modeLoadAsync);
    // Two frames out of 40: the load is certainly under way and far from its end when the next
    // switch starts.
    Frames(2);
    EXPECT_TRUE(later->loadPrepared);
    EXPECT_FALSE(later->isDone());
    ASSERT_TRUE(SwitchAndFinish("Level_1"));
    EXPECT_TRUE(later->isDone());
    EXPECT_EQ(later->runs, 1) << "waited for, not loaded twice";

    // Both calls come after the load has finished. They are refused with an error and must not
    // list the object again, or the next transition would take it up once more.
    later->LoadOnZeroScene();
    later->LoadForNextScene();
    EXPECT_TRUE(Logged(LogType::Error,
                       "LoadableObject already loaded, but you try call LoadOnZeroScene()."));
    EXPECT_TRUE(Logged(LogType::Error,
                       "LoadableObject already loaded, but you try call LoadForNextScene()."));
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());
}

TEST_F(LoadablesTest, BackgroundLoadReachesDoneEvenWhenItsInstructionFails) {
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    auto broken = std::make_shared<StepLoadable>("broken", 10);
    // Fails in the third of ten frames, so the object can only become done because the failure
    // itself ends the load.
    broken->fail_at = 2;
    broken->LoadAsync();
    broken->LoadAsync();  // already started: nothing
    ASSERT_GE(RunUntil([&] { return broken->isDone(); }, 30), 0);
    EXPECT_EQ(broken->runs, 1);
    EXPECT_TRUE(Logged(LogType::Exception, "Loadable"));
    broken->LoadForNextScene();
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());
}

TEST_F(LoadablesTest, SetNecessaryForLoadsOnlyForItsScenes) {
    auto level_data = std::make_shared<StepLoadable>("level data", 3);
    // Registers the object as an offer and not as a waiting loadable. Each switch then asks it,
    // and it moves itself to the loader's list when the target is one of its scenes.
    level_data->SetNecessaryFor({"Level_1"});
    ASSERT_NE(SceneLoaderBase::FindOffer<StepLoadable>(), nullptr);
    ASSERT_NE(level_data->ScenesList(), nullptr);

    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_FALSE(level_data->loadPrepared) << "not needed by MainMenu";
    ASSERT_TRUE(SwitchAndFinish("RateMe"));
    EXPECT_FALSE(level_data->loadPrepared);
    ASSERT_TRUE(SwitchAndFinish("Level_1"));
    EXPECT_TRUE(level_data->isDone());
    EXPECT_EQ(level_data->runs, 1);
    // Done: no longer valid, so the next check drops it.
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_EQ(SceneLoaderBase::FindOffer<StepLoadable>(), nullptr);
}

TEST_F(LoadablesTest, SetNecessaryForDuringATransitionToItsSceneListsItAtOnce) {
    auto data = std::make_shared<StepLoadable>("data", 3);
    data->SetNecessaryFor({"Level_1"});
    // The switch starts while the data is bound to Level_1, so this transition does not pick it up
    // by itself.
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    // The offer check for this switch will not ask again, so the object has to leave the offers
    // and join the list directly to be loaded in time.
    data->SetNecessaryFor({});  // every scene, and a transition is running
    EXPECT_EQ(SceneLoaderBase::FindOffer<StepLoadable>(), nullptr) << "no longer an offer";
    EXPECT_EQ(SceneLoaderBase::FindLoadable<StepLoadable>(), data);
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(data->isDone());
}

TEST_F(LoadablesTest, ClearNecessaryAllWithdrawsIt) {
    auto data = std::make_shared<StepLoadable>("data", 3);
    data->SetNecessaryFor({"MainMenu"});
    // Clears the scene set as well as the registration, so the switch to its former scene below
    // loads nothing.
    data->ClearNecessaryAll();
    EXPECT_FALSE(data->dependent_scenes.has_value());
    EXPECT_EQ(SceneLoaderBase::FindOffer<StepLoadable>(), nullptr);
    ASSERT_TRUE(SwitchAndFinish("MainMenu"));
    EXPECT_FALSE(data->loadPrepared);

    auto listed = std::make_shared<StepLoadable>("listed", 3);
    listed->LoadForNextScene();
    // The same call also covers an object already on the loader's list. It ends up done by
    // disposal, although no frame has passed and its routine has not run.
    listed->ClearNecessaryAll();
    EXPECT_TRUE(listed->isDone()) << "removal from the list disposes";
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());
}

TEST_F(LoadablesTest, AsAnOfferItAlwaysSkipsAndListsItselfForItsScenes) {
    auto data = std::make_shared<StepLoadable>("data", 1);
    EXPECT_FALSE(data->IsValid()) << "not an offer until it has scenes";
    // Set directly and not through SetNecessaryFor, so nothing is registered and the offer methods
    // can be called by hand.
    data->dependent_scenes = SceneSet{"A"};
    EXPECT_TRUE(data->IsValid());
    EXPECT_EQ(data->priority(), 40);
    EXPECT_FALSE(data->IsEmpty());
    EXPECT_EQ(data->OfferScene(), "");
    // The arguments are the scene being left and the target. Going from A to A lists nothing
    // although A is in the set, nor does B to C; only B to A does. The reply is Skipped even then,
    // so the object never stops the check or redirects the switch.
    EXPECT_EQ(data->TryShow("A", "A"), OfferReply::Skipped);
    EXPECT_EQ(data->TryShow("B", "C"), OfferReply::Skipped);
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());
    EXPECT_EQ(data->TryShow("B", "A"), OfferReply::Skipped);
    EXPECT_EQ(SceneLoaderBase::loaddable_list().size(), 1u);
    data->Dispose();
    EXPECT_FALSE(data->IsValid());
}

TEST_F(LoadablesTest, AnObjectNotHeldBySharedPtrIsRefused) {
    // Lives on the stack. The loader keeps shared pointers, and this object has none to give, so
    // each call has to log and do nothing; GetEnumerator returns null and does not throw.
    StepLoadable local("local", 1);
    local.LoadForNextScene();
    local.SetNecessaryFor({"A"});
    EXPECT_TRUE(SceneLoaderBase::loaddable_list().empty());
    EXPECT_EQ(local.GetEnumerator(), nullptr);
    EXPECT_TRUE(Logged(LogType::Error, "is not held by std::shared_ptr"));
}

// ---- LoadableAsyncOperation ------------------------------------------------------------------

TEST_F(LoadablesTest, AsyncOperationHoldsTheTransitionUntilItCompletes) {
    auto op = std::make_shared<ManualOperation>();
    std::vector<engine::AsyncOperationPtr> completed;
    // Wraps the operation and hooks up the callback in one call; the result is used like any other
    // loadable.
    auto loadable = Brumo::SceneManagement::LoadableExtensions::OnComplete(
        op, [&](const engine::AsyncOperationPtr& o) { completed.push_back(o); });
    EXPECT_FALSE(loadable->identifier().empty());
    EXPECT_EQ(loadable->GetProgressBytesString(), "");
    loadable->LoadForNextScene();
    SceneLoaderBase::SwitchToScene("MainMenu", 0.1f);
    // Long enough for a switch without waiting loadables to be over, so still loading here means
    // that the operation holds it.
    Frames(60);
    EXPECT_TRUE(SceneLoaderBase::IsLoadingLevel()) << "waits for the operation";
    op->Set(0.5f);
    EXPECT_FLOAT_EQ(loadable->progress(), 0.5f);
    op->Finish();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Current(), "MainMenu");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], op);
}

TEST_F(LoadablesTest, AsyncOperationEdgeCases) {
    // Without an operation the wrapper starts out disposed and done, so it can never hold up a
    // transition.
    LoadableAsyncOperation none(nullptr);
    EXPECT_TRUE(none.disposed);
    EXPECT_TRUE(none.isDone());
    EXPECT_EQ(none.identifier(), "");
    int called = 0;
    // There is no completion left to wait for, so the callback runs inside this call and is given
    // a null operation.
    none.OnComplete([&](const engine::AsyncOperationPtr& o) {
        EXPECT_EQ(o, nullptr);
        ++called;
    });
    EXPECT_EQ(called, 1) << "disposed: called at once";
    none.OnComplete(nullptr);
    EXPECT_TRUE(Logged(LogType::Error, "onComplete"));

    auto op = std::make_shared<ManualOperation>();
    auto wrapped = std::make_shared<LoadableAsyncOperation>(op);
    EXPECT_TRUE(wrapped->MoveNext());
    // Disposal makes the wrapper done while the operation is still pending. Reset takes that back,
    // and done then depends on the operation again.
    wrapped->Dispose();
    EXPECT_TRUE(wrapped->isDone());
    EXPECT_FALSE(wrapped->MoveNext());
    wrapped->Reset();
    EXPECT_FALSE(wrapped->isDone());
    // The callback's error is logged and does not escape from Finish(), and the wrapper still
    // counts as done afterwards.
    wrapped->OnComplete([](const engine::AsyncOperationPtr&) { throw std::runtime_error("cb"); });
    op->Finish();
    EXPECT_TRUE(Logged(LogType::Exception, "OnComplete"));
    EXPECT_TRUE(wrapped->isDone());
}

}  // namespace
