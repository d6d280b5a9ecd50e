/*
 * Checks the static advert state: which advert types are enabled and supported, how a change is
 * masked, stored and announced, and how the mute and fullscreen flags notify listeners. The state
 * is made on first use from two stored preference keys, so a test has to write those keys before
 * it first touches AdsInterop. Later writes go through the setters, which limit the request to the
 * supported types, and saving follows on the next frame.
 */
#include "core/ads_interop.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::ADS::AdTypeFlags;
using Brumo::ADS::Core::AdsInterop;
using engine::Prefs;

// The keys are spelled out here, so renaming one in the tested code, which would orphan players'
// stored choices, fails the tests.
constexpr const char* kTypes = "typesadsavailable";
constexpr const char* kOld = "AdmobDisabled";
// Smaller than Everything, so masking has a visible effect.
constexpr AdTypeFlags kBanners = AdTypeFlags::Small | AdTypeFlags::Interstitial;

class AdsInteropTest : public testing_support::LogFixture {
protected:
    void RecordEnabled(AdTypeFlags flags) { enabled_events.push_back(flags); }
    void Subscribe() {
        AdsInterop::OnEnabledAdsChanged +=
            engine::Delegate<void(AdTypeFlags)>(this, &AdsInteropTest::RecordEnabled);
    }
    // Saving is left to the frame loop, so a test must step a frame to see it.
    static void Frame() { engine::World::Get().Step(1.0 / 60); }
    std::vector<AdTypeFlags> enabled_events;
};

TEST_F(AdsInteropTest, StoredStateDecidesTheEnabledTypesAtFirstUse) {
    struct Row {
        const char* name;
        std::optional<int> types;  // stored "typesadsavailable"
        std::optional<int> old;    // stored "AdmobDisabled"
        AdTypeFlags enabled;
    };
    const Row rows[] = {
        {"nothing stored", {}, {}, AdTypeFlags::Everything},
        {"a stored subset reads back as all types", 4, {}, AdTypeFlags::Everything},
        {"stored 0 means no adverts", 0, {}, AdTypeFlags::None},
        {"old flag set, new key absent", {}, 1, AdTypeFlags::None},
        {"old flag clear", {}, 0, AdTypeFlags::Everything},
        {"new key wins over the old flag", 4, 1, AdTypeFlags::Everything},
        {"new key 0 wins over a clear old flag", 0, 0, AdTypeFlags::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::LogFixture::SetUp();  // a fresh start: state is made on first use
        // An absent key and a stored 0 mean different things: absent gives all types, 0 gives
        // none. That is why the rows use optionals and write only the values they hold.
        if (row.types) Prefs::SetInt(kTypes, *row.types);
        if (row.old) Prefs::SetInt(kOld, *row.old);
        Subscribe();
        // This read makes the state. In the row with 4 and 1 the old flag alone would give None,
        // but the new key is present and decides.
        EXPECT_EQ(AdsInterop::enabledAds(), row.enabled);
        EXPECT_EQ(AdsInterop::supportedAds(), AdTypeFlags::Everything);
        EXPECT_TRUE(enabled_events.empty()) << "first use announces nothing";
        // The old key must exist exactly when the row put it there, since deleting it waits for
        // the first change.
        EXPECT_EQ(Prefs::HasKey(kOld), row.old.has_value()) << "first use writes nothing";
        enabled_events.clear();
    }
}

TEST_F(AdsInteropTest, AdsManagerSetUpMasksStoresAndAnnounces) {
    Subscribe();
    // The answer is the reconciled value before masking; the stored state is masked.
    EXPECT_EQ(AdsInterop::InitAndGetAd(kBanners, AdTypeFlags::None), AdTypeFlags::Everything);
    EXPECT_EQ(AdsInterop::enabledAds(), kBanners);
    EXPECT_EQ(enabled_events, std::vector<AdTypeFlags>{kBanners});
    // -1 is the answer for a missing key, so a key that was never written cannot pass for a stored
    // value.
    EXPECT_EQ(Prefs::GetInt(kTypes, -1), static_cast<int>(kBanners));
    EXPECT_TRUE(Prefs::HasUnsavedChanges());
    Frame();
    EXPECT_FALSE(Prefs::HasUnsavedChanges()) << "the change must be saved on the next frame";

    // Everything asked, only what is supported granted; granting it again changes nothing.
    AdsInterop::set_enabledAds(AdTypeFlags::Everything);
    EXPECT_EQ(AdsInterop::enabledAds(), kBanners);
    EXPECT_EQ(enabled_events.size(), 1u);
}

TEST_F(AdsInteropTest, WithoutAdvertsTheSetUpKeepsNoneSilently) {
    Prefs::SetInt(kTypes, 0);
    Subscribe();
    // None masked with the supported types is still None, so nothing changes and no event is sent,
    // yet the supported set is updated.
    EXPECT_EQ(AdsInterop::InitAndGetAd(kBanners, AdTypeFlags::None), AdTypeFlags::None);
    EXPECT_EQ(AdsInterop::enabledAds(), AdTypeFlags::None);
    EXPECT_EQ(AdsInterop::supportedAds(), kBanners);
    EXPECT_TRUE(enabled_events.empty());
}

TEST_F(AdsInteropTest, FirstChangeDeletesTheOldFlag) {
    Prefs::SetInt(kOld, 1);
    Subscribe();
    // This read turns the old flag into None before the change below; without it the test would
    // not show that the change starts from the old flag.
    ASSERT_EQ(AdsInterop::enabledAds(), AdTypeFlags::None);
    // No set-up call has narrowed the supported types, so Rewarded passes the mask unchanged.
    AdsInterop::set_enabledAds(AdTypeFlags::Rewarded);
    EXPECT_FALSE(Prefs::HasKey(kOld));
    // Pins the stored number for Rewarded. By the table above, a 4 is read back as all types at
    // the next start.
    EXPECT_EQ(Prefs::GetInt(kTypes, -1), 4);
    EXPECT_EQ(enabled_events, std::vector<AdTypeFlags>{AdTypeFlags::Rewarded});

    // Removing adverts (a purchase) survives a restart as "none".
    AdsInterop::set_enabledAds(AdTypeFlags::None);
    // 0 is the one stored value in the table that reads back as None, so the choice holds after a
    // restart.
    EXPECT_EQ(Prefs::GetInt(kTypes, -1), 0);
}

TEST_F(AdsInteropTest, MuteAnnouncesChangesFullscreenAnnouncesEveryWrite) {
    std::vector<bool> muted, fullscreen;
    // The handlers capture local vectors by reference, so they must not be called after this test
    // body returns.
    AdsInterop::OnMuteSoundsChanged +=
        engine::Delegate<void(bool)>([&](bool v) { muted.push_back(v); });
    AdsInterop::OnFullscreenAdVisibilityChanged +=
        engine::Delegate<void(bool)>([&](bool v) { fullscreen.push_back(v); });
    // Each value comes twice: the repeat is silent for mute, giving true, false, but is announced
    // for fullscreen, giving all four.
    for (const bool value : {true, true, false, false}) {
        AdsInterop::set_muteSounds(value);
        AdsInterop::set_isFullscreenAdVisible(value);
    }
    EXPECT_EQ(muted, (std::vector<bool>{true, false}));
    EXPECT_EQ(fullscreen, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(AdsInterop::isFullscreenAdVisible());
}

TEST_F(AdsInteropTest, AdditionalAdvertsOnlyOnPhonesWithAdvertsEnabled) {
    struct Row {
        engine::RuntimePlatform platform;
        AdTypeFlags enabled;
        bool allowed;
    };
    const Row rows[] = {
        {engine::RuntimePlatform::Android, AdTypeFlags::Everything, true},
        {engine::RuntimePlatform::IPhonePlayer, AdTypeFlags::Small, true},
        {engine::RuntimePlatform::Android, AdTypeFlags::None, false},
        {engine::RuntimePlatform::LinuxPlayer, AdTypeFlags::Everything, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.platform));
        engine::Application::state().platform = row.platform;
        // The rows share one state without a reset, so each sets both platform and types. The last
        // row turns adverts back on, so only the platform can refuse it.
        AdsInterop::set_enabledAds(row.enabled);
        EXPECT_EQ(AdsInterop::AllowAdditionalAd(), row.allowed);
    }
}

}  // namespace
