/*
 * Drives the purchase buttons, the price label and the please-wait indicator against the simulated
 * store, in a world that moves only when a test steps it. A typical test builds a component,
 * starts a purchase by click or through the billing manager, runs frames until the store's delayed
 * answer arrives, then checks visibility, texts and event counts. Platform, language preference,
 * advert state and current panel are all static state shared with the code under test, so the
 * order of set-up matters: a test sets them before the component that reads them starts or wakes.
 */
#include "purchases/purchase_buttons.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ads_interop.h"
#include "core/language.h"
#include "engine/core/component_name.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/startup.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/input/device.h"
#include "engine/io/prefs.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "localization/localization_storage.h"
#include "purchases/billing_manager.h"
#include "purchases/purchase_progress_indicator.h"
#include "purchases_fixture.h"
#include "ui/warning_panel.h"

namespace {

using Brumo::Language;
using Brumo::WarningPanel;
using Brumo::ADS::Core::AdsInterop;
using Brumo::IAP::BillingManagerBase;
using Brumo::IAP::IAPPriceText;
using Brumo::IAP::InAppPurchaseButton;
using Brumo::IAP::PurchaseAdsButton;
using Brumo::IAP::PurchaseButton;
using Brumo::IAP::PurchaseProgressIndicator;
using Brumo::IAP::RestorePurchaseButton;
using engine::GameObject;
using engine::TransformKind;
using purchases_testing::EventLog;
using Strings = std::vector<std::string>;

// A warning panel with the parts the indicator uses: a message, a progress image, an accept
// button.
void BuildWarningPanel(GameObject& root) {
    root.rectTransform()->Stretch();
    root.AddComponent<engine::Image>();
    auto& panel = root.AddComponent<WarningPanel>();
    auto part = [&root](const char* name) -> GameObject& {
        GameObject& p = GameObject::Create(name, root.transform(), TransformKind::Rect);
        // Parts start inactive, so a part found active later was switched on by the code under
        // test. Message() and the accept button check both depend on this.
        p.SetActive(false);
        return p;
    };
    panel.warning_text = &part("Message").AddComponent<engine::Text>();
    panel.process_indicator = &part("Indicator").AddComponent<engine::Image>();
    GameObject& accept = part("Accept");
    accept.AddComponent<engine::Image>();
    panel.accept_button = &accept.AddComponent<engine::Button>();
}

// Counts a scene event's raises.
struct Counter {
    int count = 0;
    void Hit() { ++count; }
};

class PurchaseButtonsTest : public purchases_testing::PurchasesFixture {
protected:
    void SetUp() override {
        PurchasesFixture::SetUp();
        // Android is the default here; a test for another platform overwrites it before the
        // component or the indicator reads it.
        engine::Application::state().platform = engine::RuntimePlatform::Android;
        // The panel is built from this template path, so the builder has to be registered before a
        // purchase can show one.
        engine::Templates::Register(WarningPanel::kTemplatePath, TransformKind::Rect,
                                    &BuildWarningPanel);
    }

    // A buy button on its own scene object, started (its first frame has run).
    template <typename Button = InAppPurchaseButton>
    static Button& MakeButton(const std::string& product, bool disable_on_off_ads = false) {
        GameObject& object = GameObject::Create("Buy " + product, TransformKind::Rect);
        object.AddComponent<engine::Image>();
        auto& button = object.AddComponent<Button>();
        button.nameProduct = product;
        button.disableOnOffAds = disable_on_off_ads;
        // AddComponent ran before the product and the flag were assigned, so the button can act on
        // them no earlier than this frame. Callers therefore get back a button that may already
        // have hidden itself.
        Frame();
        return button;
    }

    // Buys through the billing manager and lets the store answer.
    void Buy(const std::string& product) {
        // The store answers after the fixture's purchase_delay of 1.0 s. The wait covers that
        // delay, and the extra frame leaves room for the answer to reach the listeners.
        BillingManagerBase::Purchase(product);
        RunFor(1.0);
        Frame();
    }

    static void Click(engine::Component& target) {
        // A reference cast throws when the component is no click handler, so a wrong target fails
        // the test instead of passing as a click that did nothing.
        dynamic_cast<engine::IPointerClickHandler&>(target).OnPointerClick({});
    }
};

// ---- Buy buttons ----------------------------------------------------------------------------

TEST_F(PurchaseButtonsTest, AnOwnedProductsButtonIsHiddenAtStartAConsumablesStaysAfterEachBuy) {
    StartStore();
    Buy("SKU_PREMIUM");
    // The purchase came before the button existed, so the button's own start hides it, not a
    // purchase event. The next button leaves disableOnOffAds false, so it stays although
    // SKU_PREMIUM has removed the adverts.
    EXPECT_FALSE(MakeButton("SKU_PREMIUM").gameObject().activeSelf());
    EXPECT_TRUE(MakeButton("SKU_ADMOB").gameObject().activeSelf());

    InAppPurchaseButton& coins = MakeButton("SKU_COINS");
    Counter complete;
    coins.onPurchaseComplete += engine::Action(&complete, &Counter::Hit);
    // Created after the purchase of SKU_PREMIUM, so the log starts empty and the exact comparisons
    // below see the coins events alone.
    EventLog events;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Click(coins);
        // No frame has run since the click, so the preparation event is raised within the click
        // itself. Take() also empties the log, which leaves the result event alone for the next
        // check.
        EXPECT_EQ(events.Take(), Strings{"preparation SKU_COINS"});
        RunFor(1.0);
        Frame();
        EXPECT_EQ(events.Take(), Strings{"succeeded SKU_COINS"});
        // The product counts as purchased and its button still stays, so ownership alone does not
        // hide a button: the product type decides too.
        EXPECT_TRUE(BillingManagerBase::IsProductPurchased("SKU_COINS"));
        EXPECT_TRUE(coins.gameObject().activeSelf());
        EXPECT_EQ(complete.count, round);
    }
    // Hidden by the game, a consumable's button stays hidden through its own results too.
    coins.gameObject().SetActive(false);
    Buy("SKU_COINS");
    EXPECT_FALSE(coins.gameObject().activeSelf());
    // Two clicks plus the purchase made while the button was hidden give 3, so an inactive button
    // still receives results and raises its scene event.
    EXPECT_EQ(complete.count, 3);
}

TEST_F(PurchaseButtonsTest, ANonConsumablesButtonHidesOnItsPurchaseNotOnAFailure) {
    StartStore();
    PurchaseButton& admob = MakeButton<PurchaseButton>("SKU_ADMOB");
    Counter complete, failed;
    admob.onPurchaseComplete += engine::Action(&complete, &Counter::Hit);
    admob.onPurchaseFailed += engine::Action(&failed, &Counter::Hit);

    // The outcome is keyed by the store's sku, "admob", not by the product name. It applies to one
    // purchase.
    store_->SetNextOutcome("admob", *sim::store::Outcome::Parse("fail"));
    Click(admob);
    RunFor(1.0);
    Frame();
    EXPECT_TRUE(admob.gameObject().activeSelf());
    EXPECT_EQ(failed.count, 1);
    EXPECT_EQ(complete.count, 0);

    // The forced failure was used up by the first click, so this identical click succeeds:
    // complete goes from 0 to 1 while failed stays at 1.
    Click(admob);
    RunFor(1.0);
    Frame();
    EXPECT_FALSE(admob.gameObject().activeSelf());
    EXPECT_EQ(complete.count, 1);
    EXPECT_EQ(failed.count, 1);
}

// A revoked purchase (the store no longer owns it, the stored state says bought) shows the
// button again; the revocation raises neither scene event.
TEST_F(PurchaseButtonsTest, ARevokedPurchaseShowsTheButtonAgain) {
    // No store is started in this test. The stored 1 is what makes the product owned, and it must
    // be written before the button's first frame reads it.
    engine::Prefs::SetInt("BillingManager:Product:SKU_PREMIUM", 1);
    InAppPurchaseButton& premium = MakeButton("SKU_PREMIUM");
    // One counter serves both events, so a single zero at the end rules out either of them.
    Counter events;
    premium.onPurchaseComplete += engine::Action(&events, &Counter::Hit);
    premium.onPurchaseFailed += engine::Action(&events, &Counter::Hit);
    EXPECT_FALSE(premium.gameObject().activeSelf());
    // Takes the store's sku, "premium", while the button holds SKU_PREMIUM. The button reacts
    // during the call, so no frame is needed before the check.
    BillingManagerBase::PurchaseCancelled("premium");
    EXPECT_TRUE(premium.gameObject().activeSelf());
    EXPECT_EQ(events.count, 0);
}

TEST_F(PurchaseButtonsTest, AResultForAnotherProductNeitherRefreshesNorRaises) {
    StartStore();
    InAppPurchaseButton& premium = MakeButton("SKU_PREMIUM");
    Counter complete, failed;
    premium.onPurchaseComplete += engine::Action(&complete, &Counter::Hit);
    premium.onPurchaseFailed += engine::Action(&failed, &Counter::Hit);
    // A refresh would show it again (premium is not owned): staying hidden proves there was none.
    premium.gameObject().SetActive(false);
    // Success, failure and cancellation are each sent for coins, so all three kinds of result pass
    // the premium button by.
    Buy("SKU_COINS");
    store_->SetNextOutcome("coins", *sim::store::Outcome::Parse("fail"));
    Buy("SKU_COINS");
    BillingManagerBase::PurchaseCancelled("coins");
    EXPECT_FALSE(premium.gameObject().activeSelf());
    // The counters only go up, so a sum of 0 means that both are 0.
    EXPECT_EQ(complete.count + failed.count, 0);
}

TEST_F(PurchaseButtonsTest, WithDisableOnOffAdsAnyAdvertRemovalHidesTheButton) {
    StartStore();
    InAppPurchaseButton& coins = MakeButton("SKU_COINS", true);
    InAppPurchaseButton& club = MakeButton("SKU_CLUB", true);
    // The same product as the button above but without the flag: that it stays visible shows that
    // the flag, not the subscription, ties a button to the advert state.
    InAppPurchaseButton& plain = MakeButton("SKU_CLUB");
    ASSERT_TRUE(coins.gameObject().activeSelf());
    Buy("SKU_PREMIUM");  // removes adverts
    EXPECT_EQ(AdsInterop::enabledAds(), Brumo::ADS::AdTypeFlags::None);
    EXPECT_FALSE(coins.gameObject().activeSelf());
    EXPECT_FALSE(club.gameObject().activeSelf());
    EXPECT_TRUE(plain.gameObject().activeSelf());

    // Adverts come back: the subscription's button follows its own state again, the consumable's
    // keeps the state it had.
    BillingManagerBase::PurchaseCancelled("premium");
    // An assertion that stops the test, because the two checks below mean something only once
    // adverts are allowed again.
    ASSERT_TRUE(AdsInterop::AllowAdditionalAd());
    EXPECT_TRUE(club.gameObject().activeSelf());
    EXPECT_FALSE(coins.gameObject().activeSelf());
}

TEST_F(PurchaseButtonsTest, SetProductRefreshesPriceAndStateThePropertyDoesNot) {
    StartStore();
    Buy("SKU_ADMOB");
    PurchaseButton& button = MakeButton<PurchaseButton>("SKU_COINS");
    GameObject& price = GameObject::Create("Price", TransformKind::Rect);
    // Attached after the button's first frame, so the label stays empty until something refreshes
    // it, which makes a refresh visible to the checks.
    button.priceText = &price.AddComponent<engine::Text>();

    // SKU_ADMOB is already owned, so a refresh here would hide the button. It stays visible with
    // an empty price, which shows that the property changes the name and nothing else.
    button.set_product(Brumo::IAP::Products::SKU_ADMOB);
    EXPECT_EQ(button.nameProduct, "SKU_ADMOB");
    EXPECT_EQ(button.product(), Brumo::IAP::Products::SKU_ADMOB);
    EXPECT_TRUE(button.gameObject().activeSelf());
    EXPECT_EQ(button.priceText->text, "");

    // The second comparison matters: without it the test would also pass if both sides held the
    // plug text instead of a store price.
    button.SetProduct("SKU_COINS");
    EXPECT_EQ(button.priceText->text, BillingManagerBase::GetLocalizedPrice("SKU_COINS"));
    EXPECT_NE(button.priceText->text, BillingManagerBase::GetEmptyPricePlug());
    // The same product as was set through the property above, now with a refresh, so its ownership
    // takes effect and the button hides.
    button.SetProduct("SKU_ADMOB");
    EXPECT_FALSE(button.gameObject().activeSelf());
}

// ---- Price label ----------------------------------------------------------------------------

TEST_F(PurchaseButtonsTest, ThePriceLabelShowsThePriceOrThePlugInTheCurrentLanguage) {
    Brumo::BrumoSettings::settings().available_languages = {Language::English, Language::Russian,
                                                            Language::Spanish};
    const struct {
        Language language;
        const char* plug;
    } rows[] = {
        {Language::English, "Buy"}, {Language::Russian, "Купить"}, {Language::Spanish, "Comprar"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(Brumo::LanguageName(row.language));
        // The language is chosen through the stored preference, as the enumeration's integer
        // value. It is written before the label is built and refreshed, so no language event is
        // needed.
        engine::Prefs::SetInt("CurrentLanguage", static_cast<int>(row.language));
        GameObject& object = GameObject::Create("Price", TransformKind::Rect);
        // The text must be in place before IAPPriceText is added, since the label takes it over as
        // defaultValue on being added; the check below runs without a frame between.
        object.AddComponent<engine::Text>().text = "Designed";
        auto& label = object.AddComponent<IAPPriceText>();
        EXPECT_EQ(label.defaultValue, "Designed");
        label.product = "SKU_COINS";
        label.Refresh();  // no store yet: the manager's plug
        EXPECT_EQ(label.field->text, row.plug);
    }
    StartStore();
    GameObject& object = GameObject::Create("Price", TransformKind::Rect);
    // Kept inactive while it is put together, so that the product is set by the time the label
    // wakes. Activation alone then fills in the price, with no call to Refresh().
    object.SetActive(false);
    object.AddComponent<engine::Text>();
    object.AddComponent<IAPPriceText>().product = "SKU_COINS";
    object.SetActive(true);
    EXPECT_EQ(object.GetComponent<engine::Text>()->text,
              BillingManagerBase::GetLocalizedPrice("SKU_COINS"));
    // Spanish is still the current language from the last row, so "Comprar" is the plug that would
    // show if the label had found no price.
    EXPECT_NE(object.GetComponent<engine::Text>()->text, "Comprar");
}

// ---- Remove-adverts and restore buttons -----------------------------------------------------

TEST_F(PurchaseButtonsTest, TheRemoveAdvertsButtonFollowsTheAdvertState) {
    StartStore();
    GameObject& object = GameObject::Create("NoAds", TransformKind::Rect);
    // No product is assigned: the button chooses one itself, and the preparation event below shows
    // that it is SKU_ADMOB.
    auto& button = object.AddComponent<PurchaseAdsButton>();
    Frame();
    EXPECT_TRUE(object.activeSelf());
    EventLog events;
    Click(button);
    EXPECT_EQ(events.Take(), Strings{"preparation SKU_ADMOB"});
    RunFor(1.0);
    Frame();
    EXPECT_FALSE(object.activeSelf());
    // Adverts back (the purchase revoked): shown again.
    AdsInterop::set_enabledAds(AdsInterop::supportedAds());
    EXPECT_TRUE(object.activeSelf());

    // Off phones and tablets there are no adverts to remove: hidden, and a click buys nothing.
    events.Take();
    engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer;
    // The button is asked directly to judge its state again, now under the changed platform.
    button.EnableButton();
    EXPECT_FALSE(object.activeSelf());
    Click(button);
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(PurchaseButtonsTest, TheRestoreButtonExistsOnIPhoneOnlyAndSpeaksTheLanguage) {
    Brumo::BrumoSettings::settings().available_languages = {Language::English, Language::Danish,
                                                            Language::Dutch, Language::Russian};
    const struct {
        engine::RuntimePlatform platform;
        Language language;
        bool shown;
        const char* label;
    } rows[] = {
        {engine::RuntimePlatform::Android, Language::English, false, "Designed"},
        {engine::RuntimePlatform::IPhonePlayer, Language::English, true, "Restore purchases"},
        {engine::RuntimePlatform::IPhonePlayer, Language::Danish, true, "Restore purchases"},
        {engine::RuntimePlatform::IPhonePlayer, Language::Dutch, true, "Genoprette indkøb"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Brumo::LanguageName(row.language));
        engine::Application::state().platform = row.platform;
        engine::Prefs::SetInt("CurrentLanguage", static_cast<int>(row.language));
        GameObject& object = GameObject::Create("Restore", TransformKind::Rect);
        // Inactive until the label is attached and holds its text, because the button decides on
        // visibility and wording while it is being activated.
        object.SetActive(false);
        auto& button = object.AddComponent<RestorePurchaseButton>();
        GameObject& text = GameObject::Create("Label", object.transform(), TransformKind::Rect);
        button.label = &text.AddComponent<engine::Text>();
        button.label->text = "Designed";
        object.SetActive(true);
        // On Android the button switches its object off again during SetActive(true), so
        // activeSelf is already false here, and the label keeps "Designed".
        EXPECT_EQ(object.activeSelf(), row.shown);
        EXPECT_EQ(button.label->text, row.label);
    }

    // The language event relabels it; a tap restores.
    RestorePurchaseButton* shown = GameObject::FindObjectOfType<RestorePurchaseButton>();
    ASSERT_NE(shown, nullptr);
    // The stored preference still holds Dutch from the last row, so the Russian text can come only
    // from the language passed with the event.
    Brumo::Localization::LocalizationStorage::OnLanguageLoaded().Invoke(Language::Russian);
    EXPECT_EQ(shown->label->text, "Восстановить покупки");
    StartStore();
    EventLog events;
    Click(*shown);
    // Checked before a frame runs, so the log holds the start of the restore but not yet its
    // result.
    EXPECT_EQ(events.Take(), Strings{"restore"});
}

// ---- Please-wait indicator ------------------------------------------------------------------

class ProgressIndicatorTest : public PurchaseButtonsTest {
protected:
    void SetUp() override {
        PurchaseButtonsTest::SetUp();
        // Has to follow the base set-up: the platform is examined in this call, and off phones and
        // tablets the indicator would not start listening.
        PurchaseProgressIndicator::StaticAwake();
        StartStore();
    }
    // A message whose object is inactive reads as empty, so a comparison with a text also proves
    // that the text is showing.
    static std::string Message(const WarningPanel& panel) {
        const engine::Text* text = panel.warning_text.get();
        return text != nullptr && text->gameObject().activeSelf() ? text->text : "";
    }
};

TEST_F(ProgressIndicatorTest, ThePleaseWaitPanelCoversAPurchaseUntilTheStoreAnswers) {
    BillingManagerBase::Purchase("SKU_ADMOB");
    // Read straight after Purchase() with no frame between: the panel is put up during the
    // preparation event.
    WarningPanel* panel = PurchaseProgressIndicator::panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Message(*panel), "Please wait");
    // A second preparation while it is up shows no other panel.
    BillingManagerBase::Purchase("SKU_PREMIUM");
    EXPECT_EQ(PurchaseProgressIndicator::panel(), panel);
    RunFor(1.0);
    Frame();
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
    // The indicator has let go of the panel, but the object lives on while its hide animation
    // plays, which is why it can still be read through the raw pointer.
    EXPECT_TRUE(panel->disposed);

    // A restore is covered the same way; a cancellation (a revocation) leaves it alone.
    BillingManagerBase::RestoreProducts();
    WarningPanel* restoring = PurchaseProgressIndicator::panel();
    ASSERT_NE(restoring, nullptr);
    BillingManagerBase::PurchaseCancelled("admob");
    EXPECT_EQ(PurchaseProgressIndicator::panel(), restoring);
    // The fixture's restore_delay is 0.5 s, so one second is enough for the restore to be answered
    // and the panel to close.
    RunFor(1.0);
    Frame();
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
}

TEST_F(ProgressIndicatorTest, WithoutAnAnswerThePanelClosesAfterTwentySecondsOfRealTime) {
    auto settings = store_->settings();
    // Well past the twenty seconds under test, so the store's answer cannot be what closes the
    // panel.
    settings.purchase_delay = 100;
    store_->SetSettings(settings);
    // Paused game time does not hold it: the close runs on real time.
    engine::Time::set_timeScale(0);
    BillingManagerBase::Purchase("SKU_ADMOB");
    // A Ref rather than a raw pointer, since the panel is destroyed some time after it closes and
    // the Ref can be tested for that first.
    const engine::Ref<WarningPanel> panel(PurchaseProgressIndicator::panel());
    ASSERT_TRUE(panel);
    // 20 s at 60 frames a second: up for 1,199 frames, closed by the 1,200th.
    for (int i = 0; i < 1199; ++i) Frame();
    EXPECT_EQ(PurchaseProgressIndicator::panel(), panel.get());
    Frame();
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
    ASSERT_TRUE(panel) << "closing: destroyed after its hide animation";
    EXPECT_TRUE(panel->disposed);
    // The next preparation shows a new panel.
    BillingManagerBase::Purchase("SKU_PREMIUM");
    ASSERT_NE(PurchaseProgressIndicator::panel(), nullptr);
    // The old panel may still be playing its hide animation, so this shows that a closing panel is
    // not taken up again.
    EXPECT_NE(PurchaseProgressIndicator::panel(), panel.get());
    engine::Time::set_timeScale(1);
}

TEST_F(ProgressIndicatorTest, AnOfflineFailureLeavesTheNetworkNoticeAnOnlineOneJustCloses) {
    store_->SetNextOutcome("admob", *sim::store::Outcome::Parse("fail"));
    Buy("SKU_ADMOB");
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
    EXPECT_EQ(WarningPanel::Current(), nullptr);

    // The first forced failure has been used up, so the outcome is set again for this purchase.
    store_->SetNextOutcome("admob", *sim::store::Outcome::Parse("fail"));
    BillingManagerBase::Purchase("SKU_ADMOB");
    const engine::Ref<WarningPanel> please_wait(PurchaseProgressIndicator::panel());
    ASSERT_TRUE(please_wait);
    // The connection drops after the purchase began and before its answer, so the choice between
    // closing and the notice rests on the connection at the moment of failure.
    engine::Application::state().reachability = engine::NetworkReachability::NotReachable;
    RunFor(1.0);
    Frame();
    EXPECT_TRUE(please_wait->disposed);
    // The notice takes the place of the please-wait panel behind the same accessor, so the two are
    // told apart by comparing pointers.
    WarningPanel* notice = PurchaseProgressIndicator::panel();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice, please_wait.get());
    EXPECT_EQ(Message(*notice), "Waiting for network connection");
    EXPECT_TRUE(notice->endless_process_enabled);
    ASSERT_TRUE(notice->accept_button);
    EXPECT_TRUE(notice->accept_button->gameObject().activeSelf());
    notice->accept_button->onClick.Invoke();
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
    EXPECT_TRUE(notice->disposed);

    // In Russian, and closed by a tap on its background this time.
    Brumo::BrumoSettings::settings().available_languages = {Language::English, Language::Russian};
    engine::Prefs::SetInt("CurrentLanguage", static_cast<int>(Language::Russian));
    store_->SetNextOutcome("admob", *sim::store::Outcome::Parse("fail"));
    // This purchase is offline from its start, unlike the one above, and ends in the same notice.
    Buy("SKU_ADMOB");
    notice = PurchaseProgressIndicator::panel();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(Message(*notice), "Ожидание сетевого подключения");
    notice->click_on_fade.Invoke();
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
    engine::Application::state().reachability =
        engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

// The module's registration: the indicator starts after the first scene, the buttons resolve by
// class name.
TEST_F(PurchaseButtonsTest, TheModulesRegistrationNamesTheIndicatorAndTheButtons) {
    Brumo::IAP::RegisterPurchasesInitialisers();
    // Registering twice is deliberate: the second call must not log a registry error about the
    // names already present.
    Brumo::IAP::RegisterPurchasesInitialisers();
    EXPECT_FALSE(Logged(engine::LogType::Error, "ComponentRegistry"));
    GameObject& object = GameObject::Create("Buttons", TransformKind::Rect);
    for (const char* name : {"InAppPurchaseButton", "PurchaseButton", "IAPPriceText",
                             "PurchaseAdsButton", "RestorePurchaseButton"}) {
        SCOPED_TRACE(name);
        engine::Component* added = engine::ComponentRegistry::AddComponent(object, name);
        ASSERT_NE(added, nullptr);
        // The name is read back from the created component, so a name registered for the wrong
        // class fails here although a component was added.
        EXPECT_EQ(engine::ComponentClassName(*added), name);
    }
    // Takes the place of StaticAwake() and StartStore(), which this test does not call. The 0.5 s
    // that follow are the store's init_delay.
    engine::Startup::Run(engine::StartupPhase::AfterFirstScene);  // the store provider too
    RunFor(0.5);
    Frame();
    BillingManagerBase::Purchase("SKU_ADMOB");
    EXPECT_NE(PurchaseProgressIndicator::panel(), nullptr);
}

TEST_F(PurchaseButtonsTest, OffPhonesAndTabletsTheIndicatorDoesNotListen) {
    engine::Application::state().platform = engine::RuntimePlatform::LinuxPlayer;
    PurchaseProgressIndicator::StaticAwake();
    // Android is back before the purchase, so the missing panel shows that the platform was judged
    // once, in StaticAwake(), and not again at each purchase.
    engine::Application::state().platform = engine::RuntimePlatform::Android;
    StartStore();
    BillingManagerBase::Purchase("SKU_ADMOB");
    EXPECT_EQ(PurchaseProgressIndicator::panel(), nullptr);
    EXPECT_EQ(WarningPanel::Current(), nullptr);
}

}  // namespace
