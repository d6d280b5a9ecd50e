/*
 * Checks the general helpers: time stamps kept in preferences, hashing and the stored identifier,
 * enum names, random choices, list copies, text and number helpers, and canvas-group fades. Tests
 * of random helpers seed the engine's generator, draw the expected values themselves, then seed it
 * again with the same number before calling the helper. Work that the engine defers, such as
 * saving preferences or running a fade, moves on only when a test steps the world through Frame.
 * Errors are observed through the log captured by the fixture.
 */
#include "core/utils.h"

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/wall_clock.h"
#include "engine/core/world.h"
#include "engine/io/prefs.h"
#include "engine/ui/animator.h"
#include "engine/ui/camera.h"
#include "engine/ui/ui.h"
#include "testing/world_fixture.h"

namespace game {
enum class Scenes { InitScene, MainMenu, Level_1, Level_2 };
// Lists the members again so that the helpers can turn names into values and pick members at
// random; a member added to the enum has to be added here too.
BRUMO_ENUM_MEMBERS(Scenes, InitScene, MainMenu, Level_1, Level_2)
}  // namespace game

namespace {

using Brumo::Utils;
using game::Scenes;
using Clock = std::chrono::system_clock;

class UtilsTest : public testing_support::LogFixture {
protected:
    // One step of 1/60 s, which is what lets a deferred save happen and a running fade advance.
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
};

// ---- time stamps ----------------------------------------------------------------------------

TEST_F(UtilsTest, TimeStampFormat) {
    // The Unix epoch is tick 621355968000000000 since 0001-01-01; the top bit marks local time.
    EXPECT_EQ(Utils::ToBinaryTime(Clock::time_point{}), -8602016068854775808LL);
    // A tick is 100 ns, so a time cut to whole microseconds converts to exactly 10 ticks for each
    // and the comparison below can be exact.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now());
    const std::int64_t stamp = Utils::ToBinaryTime(now);
    // The local-time mark is the sign bit, so the stamp is negative. For the epoch that is
    // 621355968000000000 - 2^63 = -8602016068854775808, the number checked above.
    EXPECT_LT(stamp, 0);
    // The mask clears the top two bits, which hold the kind of time, and leaves the 62-bit tick
    // count.
    const auto ticks = static_cast<std::uint64_t>(stamp) & 0x3FFFFFFFFFFFFFFFULL;
    const auto expected_ticks =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() * 10 +
        621355968000000000LL;
    EXPECT_EQ(ticks, static_cast<std::uint64_t>(expected_ticks));
}

TEST_F(UtilsTest, TimeStampRoundTrip) {
    const Clock::time_point cases[] = {
        Clock::time_point{}, std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now()),
        Clock::time_point{std::chrono::seconds(4102444800)},  // 2100-01-01
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.time_since_epoch().count());
        // The stamp goes through decimal text because that is the form in which it is stored in
        // preferences.
        const std::string text = std::to_string(Utils::ToBinaryTime(t));
        const auto back = Utils::ParseTimeStamp(text);
        ASSERT_TRUE(back.has_value());
        // Exact equality is fair because none of the cases has a part smaller than a microsecond,
        // which the stamp could lose.
        EXPECT_EQ(*back, t);
    }
}

TEST_F(UtilsTest, UnreadableTimeStamps) {
    // The whole text has to be a number: a leading space or a trailing letter is refused, and the
    // row of twenty nines doesn't fit in 64 bits.
    const char* cases[] = {"",
                           "abc",
                           "12x",
                           " -8602016068854775808",
                           "99999999999999999999",
                           "3155378976000000000"};  // past the end of the calendar
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Utils::ParseTimeStamp(text).has_value());
    }
    // The UTC form of the same format is read too.
    const auto utc = static_cast<std::int64_t>(621355968000000000ULL | 0x4000000000000000ULL);
    // UTC is marked by bit 62 with the sign bit clear, so this stamp is positive; with the mark
    // removed it holds the epoch's ticks.
    EXPECT_EQ(Utils::ParseTimeStamp(std::to_string(utc)), Clock::time_point{});
}

TEST_F(UtilsTest, HasTimePassed) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::optional<std::string> stored;  // nullopt: key missing
        Clock::duration delay;
        // Answers for a missing or unreadable stamp. In the rows with a readable stamp it is the
        // opposite of the expected result, so a default used by mistake fails the test.
        bool def_val;
        bool passed;
    };
    // A negative duration gives a stamp in the future: ago(-1h) lies one hour ahead.
    const auto ago = [](Clock::duration d) {
        return std::to_string(Utils::ToBinaryTime(Clock::now() - d));
    };
    const Case cases[] = {
        {"missing key, default false", std::nullopt, 0s, false, false},
        {"missing key, default true", std::nullopt, 0s, true, true},
        {"unreadable text", std::string("not a time"), 0s, true, true},
        {"unreadable text, default false", std::string("not a time"), 0s, false, false},
        {"two days ago, one day wait", ago(48h), 24h, false, true},
        {"an hour ago, one day wait", ago(1h), 24h, true, false},
        // The clock was moved back: the stamp counts as expired, so nothing waits for ever.
        {"in the future", ago(-1h), 24h, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the stamp of the previous case would still be there when a missing key is
        // tested.
        engine::Prefs::DeleteKey("stamp");
        if (c.stored) engine::Prefs::SetString("stamp", *c.stored);
        EXPECT_EQ(Utils::HasTimePassed("stamp", c.delay, c.def_val), c.passed);
    }
    // The whole-number form of the wait counts days: 72 hours are three days, so a wait of 2 is
    // over and a wait of 4 is not.
    engine::Prefs::SetString("stamp", ago(72h));
    EXPECT_TRUE(Utils::HasTimePassed("stamp", 2, false));
    EXPECT_FALSE(Utils::HasTimePassed("stamp", 4, true));
}

TEST_F(UtilsTest, TheWaitFollowsTheEngineWallClockMovedForwardAndBack) {
    Utils::SetCurrentTimeToPref("stamp");
    EXPECT_FALSE(Utils::HasTimePassed("stamp", 2, true));
    // 2 * 86400 - 60 = 172740 s, one minute short of two days. The 120 s added below put the clock
    // one minute past them.
    engine::WallClock::Advance(2 * 86400 - 60);
    EXPECT_FALSE(Utils::HasTimePassed("stamp", 2, true));
    engine::WallClock::Advance(120);
    EXPECT_TRUE(Utils::HasTimePassed("stamp", 2, false));
    // Now the stamp lies years ahead of the clock, which counts as expired, so setting the clock
    // back can't lock the player out.
    engine::WallClock::Set(*engine::WallClock::ParseIso8601("2001-01-01T00:00:00Z"));
    EXPECT_TRUE(Utils::HasTimePassed("stamp", 2, false)) << "stamp in the future";
    // An impossible month and free text both give an empty result, so a caller has to check before
    // dereferencing.
    EXPECT_FALSE(engine::WallClock::ParseIso8601("2001-13-01T00:00:00Z"));
    EXPECT_FALSE(engine::WallClock::ParseIso8601("yesterday"));
}

TEST_F(UtilsTest, SetCurrentTimeToPrefStoresNowAndSavesNextFrame) {
    const auto before = Clock::now();
    Utils::SetCurrentTimeToPref("last_bonus");
    const auto stored = Utils::ParseTimeStamp(engine::Prefs::GetString("last_bonus"));
    ASSERT_TRUE(stored.has_value());
    // A stamp counts whole 100 ns ticks and may fall just below a finer clock reading taken
    // earlier; one microsecond covers the rounding.
    EXPECT_GE(*stored + std::chrono::microseconds(1), before);
    EXPECT_LE(*stored, Clock::now());
    EXPECT_FALSE(Utils::HasTimePassed("last_bonus", 1, true));
    // The new value is readable at once but reaches storage with the next step, so several changes
    // in one frame need no save of their own.
    EXPECT_TRUE(engine::Prefs::HasUnsavedChanges());
    Frame();
    EXPECT_FALSE(engine::Prefs::HasUnsavedChanges());
}

// ---- identity and hashing -------------------------------------------------------------------

TEST_F(UtilsTest, Md5OfKnownTexts) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // The last text is spelled out as raw UTF-8 bytes, because the digest is taken over bytes and
    // must not depend on the encoding of the source file.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "8a669e9418750c81ab90ae159a8ec410"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::Md5Sum(c.text), c.digest);
    }
}

TEST_F(UtilsTest, UidIsCreatedOnceStoredAndSaved) {
    const std::string uid = Utils::GetUID();
    // 32 hexadecimal digits and 4 dashes make 36 characters. The check stops the test here on a
    // wrong length, since the lines below index into the text.
    ASSERT_EQ(uid.size(), 36u);
    for (std::size_t i = 0; i < uid.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(uid[i], '-');
        } else {
            EXPECT_TRUE((uid[i] >= '0' && uid[i] <= '9') || (uid[i] >= 'a' && uid[i] <= 'f'));
        }
    }
    // Index 14 is the first digit of the third group, which holds the version; 4 is the one for
    // random identifiers.
    EXPECT_EQ(uid[14], '4');  // a random identifier
    EXPECT_EQ(engine::Prefs::GetString("UID"), uid);
    EXPECT_EQ(Utils::GetUID(), uid);
    Frame();
    EXPECT_FALSE(engine::Prefs::HasUnsavedChanges());

    // A stored value is returned as it stands, with no check of its form, so an identifier set by
    // other code stays in use.
    engine::Prefs::SetString("UID", "given-elsewhere");
    EXPECT_EQ(Utils::GetUID(), "given-elsewhere");
}

// ---- enumerations and exceptions ------------------------------------------------------------

TEST_F(UtilsTest, ToEnumIgnoresCase) {
    struct Case {
        const char* text;
        Scenes expected;
    };
    // The whole name has to match apart from case: "Level_" begins two member names and still
    // gives the default.
    const Case cases[] = {
        {"level_1", Scenes::Level_1},  {"LEVEL_2", Scenes::Level_2}, {"MainMenu", Scenes::MainMenu},
        {"Level_3", Scenes::MainMenu},  // no member: the default given
        {"", Scenes::MainMenu},        {"Level_", Scenes::MainMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::ToEnum<Scenes>(c.text, Scenes::MainMenu), c.expected);
    }
    // With no default given, unknown text yields InitScene, which is both the first member and the
    // one with value 0.
    EXPECT_EQ(Utils::ToEnum<Scenes>("nothing"), Scenes::InitScene);
}

TEST_F(UtilsTest, EnumNamesAndRandomMembers) {
    std::set<std::string> names;
    Utils::Add(names, Scenes::Level_2);
    Utils::Add(names, Scenes::InitScene);
    EXPECT_EQ(names, (std::set<std::string>{"InitScene", "Level_2"}));
    std::set<Scenes> seen;
    // With an even choice, the chance that 200 draws miss one of the four members is about 4 *
    // 0.75^200, far below one in a billion.
    for (int i = 0; i < 200; ++i) seen.insert(Utils::GetRandomEnum<Scenes>());
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(UtilsTest, LogExceptionNamesTheContext) {
    Utils::LogException(std::runtime_error("boom"), "Create storage icon");
    const auto entries = log_->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Exception);
    // The message joins the context, the exception's type name and its text in this order;
    // searching for a part of it allows other text around it.
    EXPECT_NE(entries[0].message.find("Create storage icon std::runtime_error - boom"),
              std::string::npos);
}

// ---- collections and random choices ---------------------------------------------------------

TEST_F(UtilsTest, ShuffleThisSwapsFromTheEnd) {
    engine::Random::InitState(77);
    // The expected order is built by hand: for n from 6 down to 2, slot n - 1 is swapped with a
    // slot drawn from 0 to n - 1. The helper must make the same draws in the same order, or the
    // shared seed gives another result.
    std::vector<int> expected{0, 1, 2, 3, 4, 5};
    for (std::size_t n = expected.size(); n > 1; --n)
        std::swap(
            expected[n - 1],
            expected[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(n)))]);

    engine::Random::InitState(77);
    std::vector<int> list{0, 1, 2, 3, 4, 5};
    Utils::ShuffleThis(list);
    EXPECT_EQ(list, expected);

    // A single element needs no swap and must come back unchanged.
    std::vector<int> one{9};
    Utils::ShuffleThis(one);
    EXPECT_EQ(one, std::vector<int>{9});
}

TEST_F(UtilsTest, ShuffleInPlaceOrCopy) {
    std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
    engine::Random::InitState(5);
    // The flag asks for a copy, so the source stays as it was; with false the list itself is
    // shuffled. The same seed before both calls makes the two orders comparable.
    const auto copy = Utils::Shuffle(list, true);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    engine::Random::InitState(5);
    const auto in_place = Utils::Shuffle(list, false);
    EXPECT_EQ(in_place, copy);
    EXPECT_EQ(list, copy);

    // No seed is set for the array, so the test checks that the elements are kept and not which
    // order they get.
    std::array<int, 4> array{1, 2, 3, 4};
    const auto shuffled = Utils::Shuffle(array, true);
    EXPECT_EQ(array, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), array.begin()));
}

TEST_F(UtilsTest, RandomIndexWithPredicate) {
    const std::vector<int> list{10, 11, 12, 13, 14};
    // The start the next draw gives, found by drawing it once with the same seed.
    engine::Random::InitState(3);
    const int start = engine::Random::Range(0, 5);

    engine::Random::InitState(3);
    // When nothing matches, the walk goes full circle and answers with its starting index, so a
    // caller can't take the result as proof of a match.
    EXPECT_EQ(Utils::GetRandomIndex(list, [](int) { return false; }), start);
    // The walk goes forward cyclically from the start: the only match is found wherever it is.
    const int target = (start + 3) % 5;
    engine::Random::InitState(3);
    // The value at index i is 10 + i, so the predicate accepts one index, three steps after the
    // start. From a start of 3 the walk has to wrap past the end to reach index 1.
    EXPECT_EQ(Utils::GetRandomIndex(list, [&](int v) { return v == 10 + target; }), target);
    engine::Random::InitState(3);
    EXPECT_EQ(Utils::GetRandomElement(list, [](int v) { return v % 2 == 1; }) % 2, 1);

    // An empty list has no index to give, so the helpers throw instead of returning a marker
    // value.
    const std::vector<int> empty;
    try {
        (void)Utils::GetRandomIndex(empty, [](int) { return true; });
        FAIL() << "no error for an empty list";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Get Random Element from empty list");
    }
    EXPECT_THROW((void)Utils::GetRandomElement(empty), std::invalid_argument);
}

TEST_F(UtilsTest, RandomChildWithPredicate) {
    auto& parent = engine::GameObject::Create("Parent");
    // A parent without children gives null, although this selector would accept any child.
    EXPECT_EQ(Utils::GetRandomElement<engine::Transform>(parent.transform(),
                                                         [](engine::Transform& t) { return &t; }),
              nullptr);
    for (const char* name : {"a", "b", "c"}) engine::GameObject::Create(name, parent.transform());
    // The selector both filters and converts: it returns the component wanted from a child, or
    // null to pass on to the next one.
    auto* found = Utils::GetRandomElement<engine::Transform>(
        parent.transform(),
        [](engine::Transform& t) { return t.gameObject().name() == "b" ? &t : nullptr; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->gameObject().name(), "b");
    // If every child is refused the answer is null, unlike GetRandomIndex, which falls back to its
    // starting index.
    EXPECT_EQ(
        Utils::GetRandomElement<engine::Transform>(
            parent.transform(), [](engine::Transform&) -> engine::Transform* { return nullptr; }),
        nullptr);
}

TEST_F(UtilsTest, CopiesWithOneChange) {
    const std::vector<int> base{1, 2, 3};
    EXPECT_EQ(Utils::CopyAndAddToEnd(base, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Utils::CopyAndAddToEnd(std::vector<int>{}, 4), std::vector<int>{4});
    struct Case {
        int index;
        std::vector<int> expected;
    };
    // Index 3 is one past the end and -1 lies before the start; both give an unchanged copy and no
    // error.
    const Case cases[] = {{0, {2, 3}}, {2, {1, 2}}, {3, {1, 2, 3}}, {-1, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Utils::CopyAndRemoveAt(base, c.index), c.expected);
    }
    // A set iterates in sorted order, so the copied list is {1, 3} whatever the order of
    // insertion.
    EXPECT_EQ(Utils::CopyList(std::set<int>{3, 1}), (std::vector<int>{1, 3}));
}

TEST_F(UtilsTest, CollectionsAsText) {
    // A sequence is labelled by position and a map by its own keys; EnumerableToString, checked
    // last, writes the same lines without the length header.
    EXPECT_EQ(Utils::ConvertToString(std::vector<std::string>{"a", "b"}),
              "Length = 2\n0:\ta\n1:\tb\n");
    EXPECT_EQ(Utils::ConvertToString(std::vector<int>{}), "Length = 0\n");
    EXPECT_EQ(Utils::ConvertToString(std::map<std::string, int>{{"coins", 5}, {"stars", 3}}),
              "Length = 2\ncoins:\t5\nstars:\t3\n");
    EXPECT_EQ(Utils::EnumerableToString(std::vector<Scenes>{Scenes::Level_1}), "0:\tLevel_1\n");
}

// ---- small numeric and text helpers ---------------------------------------------------------

TEST_F(UtilsTest, UnencodeHtml) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Numeric references are dropped, not decoded, so "Tom&#39;s" loses its apostrophe. One
    // without a closing semicolon stays: in "x&#1;y&#2" the first goes and the second remains.
    const Case cases[] = {
        {"Tom&#39;s game", "Toms game"},
        {"&#8220;quoted&#8221;", "quoted"},
        {"no references", "no references"},
        {"a &amp; b", "a &amp; b"},  // named references are not character references
        {"open &#39 without end", "open &#39 without end"},
        {"x&#1;y&#2", "xy&#2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utils::UnencodeHtml(c.text), c.expected);
    }
}

TEST_F(UtilsTest, CalcMultiplier) {
    // The result is the distance divided by the last argument: |2 - 8| / 2 = 3, the same in both
    // directions.
    EXPECT_FLOAT_EQ(Utils::CalcMultiplier(2.0f, 8.0f, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(Utils::CalcMultiplier(8.0f, 2.0f, 2.0f), 3.0f);
    // A zero divisor gives 0 here, not infinity.
    EXPECT_FLOAT_EQ(Utils::CalcMultiplier(1.0f, 5.0f, 0.0f), 0.0f);
    // For vectors the straight-line distance counts: the root of 9 + 16 is 5, and 5 / 5 = 1.
    EXPECT_FLOAT_EQ(Utils::CalcMultiplier(engine::Vector3{0, 0, 0}, engine::Vector3{3, 4, 0}, 5),
                    1.0f);
    EXPECT_FLOAT_EQ(Utils::CalcMultiplier(engine::Vector2{1, 1}, engine::Vector2{4, 5}, 0), 0.0f);
}

TEST_F(UtilsTest, AspectDelta) {
    EXPECT_FLOAT_EQ(Utils::GetAspectDelta(1, 2), 0);  // no main camera
    auto& object = engine::GameObject::Create("Main Camera");
    object.set_tag("MainCamera");
    auto& camera = object.AddComponent<engine::Camera>();
    struct Case {
        float aspect, lo, hi, delta;
    };
    // The delta is the position of the aspect between the two bounds, held within 0 to 1: 1.25
    // between 1 and 2 gives 0.25, while 3 gives 1 and 0.5 gives 0.
    const Case cases[] = {
        {1.5f, 1, 2, 0.5f}, {1.5f, 2, 1, 0.5f}, {3, 1, 2, 1}, {0.5f, 1, 2, 0}, {1.25f, 1, 2, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        camera.set_aspect(c.aspect);
        EXPECT_FLOAT_EQ(Utils::GetAspectDelta(c.lo, c.hi), c.delta);
    }
}

TEST_F(UtilsTest, ClipLength) {
    auto& object = engine::GameObject::Create("Hero");
    auto& animator = object.AddComponent<engine::Animator>();
    // Two clips share the name "Punch"; the first one listed decides, so the length is 0.4 and not
    // 9.
    animator.clips = {{"Idle", 1.0f}, {"Punch", 0.4f}, {"Punch", 9.0f}};
    EXPECT_FLOAT_EQ(Utils::GetClipLength(&animator, "Punch"), 0.4f);
    EXPECT_TRUE(log_->Entries().empty());
    // An unknown clip gives length 0 and an error naming the animator's object, so the caller can
    // carry on without a special case.
    EXPECT_FLOAT_EQ(Utils::GetClipLength(&animator, "Kick"), 0.0f);
    EXPECT_TRUE(
        log_->Contains(engine::LogType::Error, "Animator [Hero] have no clip with name: Kick"));
}

// ---- canvas-group fading --------------------------------------------------------------------

TEST_F(UtilsTest, FadeInActivatesFadeOutDeactivates) {
    // The routine is hosted on a separate object, since the panel starts inactive and is switched
    // off again by the fade-out.
    auto& host_object = engine::GameObject::Create("Host");
    auto& host = host_object.AddComponent<engine::Animator>();  // any component hosts routines
    auto& panel = engine::GameObject::Create("Panel", engine::TransformKind::Rect);
    auto& group = panel.AddComponent<engine::CanvasGroup>();
    group.alpha = 0;
    panel.SetActive(false);

    int done = 0;
    // The target of 1.5 lies above the range of alpha, and the fade must end at 1.
    host.StartCoroutine(Utils::FadeAction(
        &group, 1.5f, 0.5f, [&] { ++done; }, true));
    // No frame has passed yet: the panel is switched on as soon as the routine starts, so the fade
    // is visible from its beginning.
    EXPECT_TRUE(panel.activeSelf());
    // 20 frames are about 0.33 s of the 0.5 s fade, so it is still running; the 15 below bring it
    // to about 0.58 s, past the end.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_LT(group.alpha, 1.0f);
    EXPECT_EQ(done, 0);
    for (int i = 0; i < 15; ++i) Frame();
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);
    EXPECT_EQ(done, 1);

    // A fade of zero length finishes inside StartCoroutine, so alpha, the active state and the
    // callback are all settled with no frame in between.
    host.StartCoroutine(Utils::FadeAction(
        &group, 0, 0, [&] { ++done; }, true));
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(done, 2);
}

TEST_F(UtilsTest, FadeOfADestroyedGroupEndsQuietly) {
    auto& host = engine::GameObject::Create("Host").AddComponent<engine::Animator>();
    auto& panel = engine::GameObject::Create("Panel", engine::TransformKind::Rect);
    auto& group = panel.AddComponent<engine::CanvasGroup>();
    bool called = false;
    host.StartCoroutine(Utils::FadeAction(
        &group, 0, 1, [&] { called = true; }, true));
    // One frame puts the fade under way, so the group disappears in the middle of it and not
    // before it starts.
    Frame();
    engine::Destroy(panel);
    // 90 frames are 1.5 s, well past the one-second fade, so a callback that was still going to
    // come would have come by now.
    for (int i = 0; i < 90; ++i) Frame();
    EXPECT_FALSE(called);
    EXPECT_TRUE(log_->Entries().empty());
}

}  // namespace
