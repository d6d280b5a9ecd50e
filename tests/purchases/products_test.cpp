/*
 * Pins down how product settings and store metadata become typed values: prices in millionths,
 * subscription periods, product descriptors and the product object the game reads. The parsing
 * tests run tables of good and bad input, where bad input must give a fixed fallback instead of an
 * exception. The settings tests write a JSON file, drop the loaded settings and read the list
 * again, relying on a process-wide source of product names. The metadata tests build products from
 * JSON text, with the current platform choosing which keys count.
 */
#include "purchases/products.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/brumo_settings.h"
#include "engine/input/device.h"
#include "engine/io/resources.h"
#include "purchases/decimal.h"
#include "purchases/iap_product.h"
#include "purchases/subscription_period.h"
#include "testing/world_fixture.h"

namespace {

using Brumo::IAP::Decimal;
using Brumo::IAP::IAPProduct;
using Brumo::IAP::ProductProperties;
using Brumo::IAP::Products;
using Brumo::IAP::ProductType;
using Brumo::IAP::SubscriptionPeriod;
using Unit = SubscriptionPeriod::Unit;

TEST(DecimalTest, ParsesAndFormatsWithoutBinaryFloats) {
    struct Row {
        const char* text;
        // Millionths of a unit; nullopt means Parse must reject the text, and the formatted column
        // is then null.
        std::optional<std::int64_t> micros;
        const char* formatted;  // "0.##"
    };
    // Halves round away from zero, both when parsing to millionths (1.0000005 gives 1000001) and
    // when formatting to two places (0.005 gives 0.01, -1.255 gives -1.26). A negative value that
    // rounds to zero loses its sign, so -0.001 prints as 0. Exponents and currency signs are
    // rejected, not skipped.
    const Row rows[] = {
        {"2.5", 2500000, "2.5"},
        {"0.99", 990000, "0.99"},
        {"3", 3000000, "3"},
        {"2.999", 2999000, "3"},
        {"0.005", 5000, "0.01"},
        {"-1.255", -1255000, "-1.26"},
        {"-0.001", -1000, "0"},
        {"1.0000005", 1000001, "1"},
        {".5", 500000, "0.5"},
        {"", std::nullopt, nullptr},
        {"abc", std::nullopt, nullptr},
        {"1e2", std::nullopt, nullptr},
        {"$1.99", std::nullopt, nullptr},
        {"-", std::nullopt, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto parsed = Decimal::Parse(row.text);
        ASSERT_EQ(parsed.has_value(), row.micros.has_value());
        // Rejected rows stop here, before the empty optional is dereferenced or the null text
        // compared.
        if (!parsed) continue;
        EXPECT_EQ(parsed->micros(), *row.micros);
        EXPECT_EQ(parsed->Format2(), row.formatted);
    }
    EXPECT_EQ(Decimal::FromMicros(2500000).ToString(), "2.5");
    // The double nearest to 2.99 is not exact, yet the result must be exactly 2990000 millionths.
    EXPECT_EQ(Decimal::FromDouble(2.99)->micros(), 2990000);
    // Twenty digits exceed a 64-bit integer even before scaling to millionths, so the parse must
    // fail instead of wrapping.
    EXPECT_FALSE(Decimal::Parse("99999999999999999999"));
}

TEST(SubscriptionPeriodTest, FromPeriodText) {
    struct Row {
        std::optional<std::string> text;
        Unit unit;
        int number;
        int months;
    };
    // Days and weeks count as 0 months, while an unreadable period gives -1, so the two can be
    // told apart. The first usable number and unit pair wins: P1Y2M is 12 months, not 14. Parts
    // without a number or with one too large for an int are passed over, so PM3Y reads as three
    // years and P99999999999M1W as one week.
    const Row rows[] = {
        {"P1W", Unit::Week, 1, 0},          {"P6M", Unit::Month, 6, 6},
        {"P1Y", Unit::Year, 1, 12},         {"P3D", Unit::Day, 3, 0},
        {"", Unit::NotAvailable, 0, -1},    {std::nullopt, Unit::NotAvailable, 0, -1},
        {"PT", Unit::NotAvailable, 0, -1},  {"PM3Y", Unit::Year, 3, 36},
        {"P1Y2M", Unit::Year, 1, 12},       {"P99999999999M1W", Unit::Week, 1, 0},
        {"P1X", Unit::NotAvailable, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.value_or("(null)"));
        // The view points into the row's own string, which outlives the period built from it.
        const SubscriptionPeriod period(row.text ? std::optional<std::string_view>(*row.text)
                                                 : std::nullopt);
        EXPECT_EQ(period.unit, row.unit);
        EXPECT_EQ(period.number, row.number);
        EXPECT_EQ(period.totalMonth(), row.months);
    }
}

TEST(SubscriptionPeriodTest, FromIosUnitCode) {
    struct Row {
        std::optional<std::string> code;
        int number;
        Unit unit;
    };
    // Codes 0 to 3 run from year down to day. An empty or absent code gives the same result as 0,
    // but an unknown code such as 7, or a negative count, makes the unit NotAvailable. The number
    // is kept even then, unlike the text form, which resets it to 0.
    const Row rows[] = {
        {"0", 2, Unit::Year},         {"1", 3, Unit::Month},         {"2", 1, Unit::Week},
        {"3", 5, Unit::Day},          {"", 1, Unit::Year},           {std::nullopt, 1, Unit::Year},
        {"7", 1, Unit::NotAvailable}, {"1", -1, Unit::NotAvailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code.value_or("(null)") + " x" + std::to_string(row.number));
        const SubscriptionPeriod period(
            row.code ? std::optional<std::string_view>(*row.code) : std::nullopt, row.number);
        EXPECT_EQ(period.unit, row.unit);
        EXPECT_EQ(period.number, row.number);
    }
    // A store's absurd number of years does not overflow the month count.
    EXPECT_EQ(SubscriptionPeriod(Unit::Year, std::numeric_limits<int>::max()).totalMonth(),
              std::numeric_limits<int>::max());
}

TEST(ProductPropertiesTest, TextEqualityAndTheEmptyDescriptor) {
    const ProductProperties admob("SKU_ADMOB", "admob", ProductType::NonConsumable, true);
    // -10 marks a descriptor that carries no old numeric index; the settings tests below rely on
    // the same value.
    EXPECT_EQ(admob.productObsolete, -10);
    EXPECT_FALSE(admob.premium);
    EXPECT_EQ(admob.ToString(), "SKU_ADMOB [admob] NonConsumable and off ads");
    const ProductProperties coins("SKU_COINS", "coins", ProductType::Consumable, false, true);
    EXPECT_EQ(coins.ToString(), "SKU_COINS [coins] Consumable");
    // A type outside the enumeration prints as its number instead of failing.
    ProductProperties odd("X", "x", static_cast<ProductType>(7), false);
    EXPECT_EQ(odd.ToString(), "X [x] 7");

    // Only the product name decides equality: the sku, type and advert flag all differ here.
    EXPECT_EQ(admob, ProductProperties("SKU_ADMOB", "other", ProductType::Consumable, false));
    EXPECT_NE(admob, coins);
    EXPECT_TRUE(admob == Products::SKU_ADMOB);
    EXPECT_TRUE(Products::SKU_COINS == coins);
    EXPECT_FALSE(admob == Products::SKU_COINS);
    // Since equality looks at the name alone, the hash must too, or equal descriptors could land
    // in different buckets.
    EXPECT_EQ(std::hash<ProductProperties>{}(admob), std::hash<std::string>{}("SKU_ADMOB"));

    const ProductProperties empty = ProductProperties::empty();
    EXPECT_EQ(empty.product, "Empty");
    EXPECT_EQ(empty.sku, "");
    EXPECT_EQ(empty.type, ProductType::NonConsumable);
    EXPECT_FALSE(empty.ads_related || empty.premium);
    // The empty descriptor is matched by its name "Empty", like any other product.
    EXPECT_TRUE(empty == Products::Empty);
}

class ProductSettingsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        dir_ = std::filesystem::temp_directory_path() / "brumo-product-settings";
        std::filesystem::create_directories(dir_);
        engine::Resources::SetRoot(dir_);
    }
    void TearDown() override {
        LogFixture::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // settings are dropped. Without the Unload, a list that was already loaded could be returned
    // in place of the new file.
    void WriteSettings(const std::string& text) {
        std::ofstream(dir_ / "ProjectSettings.json") << text;
        Brumo::BrumoSettings::Unload();
    }
    std::filesystem::path dir_;
};

TEST_F(ProductSettingsTest, OlderIndicesBecomeNamesAndAdmobAlwaysRemovesAdverts) {
    // Supplies the names that old numeric indices are looked up in; index 1 below resolves to
    // SKU_ADMOB.
    Brumo::IAP::RegisterProductsEnumeration();
    WriteSettings(R"({"android_products_SKU": [
        {"productObsolete": 1, "product": "", "sku": "admob", "type": 1, "ads_related": false},
        {"productObsolete": 9, "product": "", "sku": "nine", "type": 0},
        {"product": "SKU_ADMOB", "sku": "a2", "type": 1},
        {"productObsolete": -10, "product": "SKU_COINS", "sku": "coins", "type": 0}]})");
    const auto& list = Brumo::BrumoSettings::settings().android_products_SKU;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].product, "SKU_ADMOB");
    // The file says false here, but the resolved name SKU_ADMOB forces the flag on. The third
    // entry omits the flag and gets the same treatment.
    EXPECT_TRUE(list[0].ads_related);
    // Once the name is resolved the index is reset to -10, the value for entries that already go
    // by name.
    EXPECT_EQ(list[0].productObsolete, -10);
    // An index with no matching name yields a visible placeholder, and the entry stays in the
    // list.
    EXPECT_EQ(list[1].product, "9_NotFound");
    EXPECT_TRUE(list[2].ads_related);
    EXPECT_EQ(list[3].product, "SKU_COINS");
    EXPECT_FALSE(list[3].ads_related);
}

TEST_F(ProductSettingsTest, AFailedEnumerationLookupLeavesTheDescriptor) {
    // The exception must be caught and logged during loading, leaving the entry with its old name
    // and index 2 instead of losing the whole list.
    Brumo::IAP::ProductProperties::SetProductsEnumeration(
        []() -> std::vector<std::string> { throw std::runtime_error("no game assembly"); });
    WriteSettings(
        R"({"android_products_SKU": [{"productObsolete": 2, "product": "old", "sku": "p"}]})");
    const auto& list = Brumo::BrumoSettings::settings().android_products_SKU;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].product, "old");
    EXPECT_EQ(list[0].productObsolete, 2);
    EXPECT_TRUE(
        log_->Contains(engine::LogType::Exception, "IAP ProductProperties De-serialize error:"));
    // The name source is static and outlives this test, so the throwing one has to be replaced
    // before other tests load settings.
    Brumo::IAP::RegisterProductsEnumeration();
}

// Metadata in both key sets: the running platform decides which keys are read.
class IAPProductTest : public testing_support::LogFixture {
protected:
    // Builds a subscription from JSON text. With given_texts the currency, price, title and
    // description are passed in; otherwise they are nullopt, which makes the product take them
    // from the metadata.
    static IAPProduct Make(const char* json, bool given_texts = false) {
        IAPProduct::Metadata metadata;
        // The last argument turns off exceptions: malformed text comes back as a discarded value,
        // and the metadata then stays default-constructed.
        auto parsed = nlohmann::json::parse(json, nullptr, false);
        if (!parsed.is_discarded()) metadata = parsed;
        const ProductProperties props("SKU_SUB", "sub", ProductType::Subscription, false);
        if (given_texts)
            return IAPProduct(props, metadata, Decimal::FromMicros(990000), "EUR", "0,99 €",
                              "Title", "Text");
        return IAPProduct(props, metadata, Decimal::FromMicros(990000), std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
    }
    // Call this before Make, so that building the product and reading it see the same platform.
    static void OnIPhone() {
        engine::Application::state().platform = engine::RuntimePlatform::IPhonePlayer;
    }
};

constexpr const char* kAndroid = R"({
  "price_currency_code": "USD", "price": "$4.99", "title": "Club", "description": "Monthly",
  "subscriptionPeriod": "P1M", "freeTrialPeriod": "P3D",
  "introductoryPriceAmountMicros": 2500000, "introductoryPrice": "$2.50",
  "introductoryPricePeriod": "P1W", "introductoryPriceCycles": 2})";

// Numbers appear both as JSON numbers and as text, so the accessors must cope with either form.
constexpr const char* kIos = R"({
  "isoCurrencyCode": "EUR", "localizedPriceString": "4,99 €", "localizedTitle": "Club",
  "localizedDescription": "Yearly", "subscriptionPeriodUnit": "0", "subscriptionNumberOfUnits": 1,
  "freeTrialPeriod": "P1W", "introductoryPrice": "1.5", "introductoryPriceLocale": "EUR",
  "unit": "2", "numberOfUnits": "1", "introductoryPriceNumberOfPeriods": 3})";

TEST_F(IAPProductTest, AndroidKeys) {
    const IAPProduct p = Make(kAndroid);
    EXPECT_EQ(p.isoCurrencyCode(), "USD");
    EXPECT_EQ(p.localizedPriceString(), "$4.99");
    EXPECT_EQ(p.localizedTitle(), "Club");
    EXPECT_EQ(p.localizedDescription(), "Monthly");
    EXPECT_EQ(p.subscriptionPeriod(), SubscriptionPeriod(Unit::Month, 1));
    EXPECT_EQ(p.GetProudctPeriodInMonth(), 1);
    EXPECT_EQ(p.freeTrialPeriod(), SubscriptionPeriod(Unit::Day, 3));
    EXPECT_EQ(p.introductoryPeriod(), SubscriptionPeriod(Unit::Week, 1));
    // The introductory week is shorter than a month and counts as 0, not as the -1 of an
    // unavailable period.
    EXPECT_EQ(p.GetIntroductoryPeriodInMonth(), 0);
    EXPECT_EQ(p.introductoryPrice(), Decimal::FromMicros(2500000));
    EXPECT_EQ(p.introductoryPriceString(), "$2.50");
    // This JSON has no locale key, and the expected value equals its currency code.
    EXPECT_EQ(p.introductoryPriceLocale(), "USD");
    EXPECT_EQ(p.introductoryPriceCycles(), 2);
    // On Android both unit accessors return the introductory period text, P1W, not the
    // subscription's own P1M.
    EXPECT_EQ(p.subscriptionPeriodUnit(), "P1W");
    EXPECT_EQ(p.unit(), "P1W");
    EXPECT_TRUE(p.hasOriginJson());
    EXPECT_EQ(p.storeSpecificId(), "sub");
}

TEST_F(IAPProductTest, IosKeys) {
    OnIPhone();
    const IAPProduct p = Make(kIos);
    EXPECT_EQ(p.isoCurrencyCode(), "EUR");
    EXPECT_EQ(p.localizedPriceString(), "4,99 €");
    EXPECT_EQ(p.localizedDescription(), "Yearly");
    EXPECT_EQ(p.subscriptionPeriod(), SubscriptionPeriod(Unit::Year, 1));
    EXPECT_EQ(p.GetProudctPeriodInMonth(), 12);
    EXPECT_EQ(p.freeTrialPeriod(), SubscriptionPeriod(Unit::Week, 1));
    EXPECT_EQ(p.introductoryPeriod(), SubscriptionPeriod(Unit::Week, 1));
    EXPECT_EQ(p.introductoryPrice(), Decimal::FromMicros(1500000));
    // Here the text is put together from the price and its locale, whereas the Android value is
    // the store's own string.
    EXPECT_EQ(p.introductoryPriceString(), "1.5 EUR");
    // The cycle count comes from introductoryPriceNumberOfPeriods on this platform; the same entry
    // is read as text below.
    EXPECT_EQ(p.introductoryPriceCycles(), 3);
    EXPECT_EQ(p.subscriptionPeriodUnit(), "0");
    EXPECT_EQ(p.numberOfUnits(), "1");
    EXPECT_EQ(p.introductoryPriceNumberOfPeriods(), "3");
}

TEST_F(IAPProductTest, GivenTextsWinOverMetadata) {
    const IAPProduct p = Make(kAndroid, true);
    // The metadata holds USD, $4.99 and Club, so these results can only come from the passed
    // arguments.
    EXPECT_EQ(p.isoCurrencyCode(), "EUR");
    EXPECT_EQ(p.localizedPriceString(), "0,99 €");
    EXPECT_EQ(p.localizedTitle(), "Title");
}

TEST_F(IAPProductTest, IntroductoryPriceOnAndroid) {
    struct Row {
        const char* json;
        std::int64_t micros;
    };
    // A whole number is accepted as a JSON number or as text. Negative, fractional, non-numeric
    // and absent amounts all become zero, so 1.5 is not cut down to 1.
    const Row rows[] = {
        {R"({"introductoryPriceAmountMicros": 2500000})", 2500000},
        {R"({"introductoryPriceAmountMicros": "2500000"})", 2500000},
        {R"({"introductoryPriceAmountMicros": 0})", 0},
        {R"({"introductoryPriceAmountMicros": -5})", 0},
        {R"({"introductoryPriceAmountMicros": "lots"})", 0},
        {R"({"introductoryPriceAmountMicros": 1.5})", 0},
        {R"({})", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(Make(row.json).introductoryPrice().micros(), row.micros);
    }
}

TEST_F(IAPProductTest, MissingAndMalformedMetadata) {
    const IAPProduct p = Make(R"({"n": 5, "s": "7", "f": 2.5, "t": "free", "b": true, "z": null})");
    EXPECT_EQ(p.GetMetaInt("n"), 5);
    EXPECT_EQ(p.GetMetaInt("s"), 7);
    EXPECT_EQ(p.GetMetaInt("missing"), -1);
    EXPECT_EQ(p.GetMetaInt("t"), -1);
    EXPECT_EQ(p.GetMetaInt("z"), -1);
    // A fraction is no valid integer, so 2.5 gives the -1 fallback instead of 2; the decimal
    // accessor reads the same entry exactly.
    EXPECT_EQ(p.GetMetaInt("f"), -1);
    EXPECT_EQ(p.GetMetaDecimal("f"), Decimal::FromMicros(2500000));
    EXPECT_EQ(p.GetMetaDecimal("t"), Decimal{}) << "a price text with no digits";
    EXPECT_EQ(p.GetMetaDecimal("missing"), Decimal{});
    EXPECT_EQ(p.GetMetadata("n"), "5");
    EXPECT_EQ(p.GetMetadata("b"), "True");
    // A JSON null is treated like an absent key, not as the text "null".
    EXPECT_EQ(p.GetMetadata("z"), std::nullopt);
    EXPECT_EQ(p.GetMetadata("missing"), std::nullopt);

    // Three ways to have no usable metadata: text that does not parse, valid JSON that is not an
    // object, and an object without keys. Each must give the same defaults.
    for (const char* bad : {"not json", "[1,2]", "{}"}) {
        SCOPED_TRACE(bad);
        const IAPProduct none = Make(bad);
        EXPECT_FALSE(none.hasOriginJson());
        EXPECT_EQ(none.localizedTitle(), "");
        EXPECT_EQ(none.subscriptionPeriod().unit, Unit::NotAvailable);
        EXPECT_EQ(none.introductoryPrice(), Decimal{});
        EXPECT_EQ(none.introductoryPriceCycles(), -1);
    }
}

TEST_F(IAPProductTest, EqualityByName) {
    const IAPProduct a = Make("{}");
    IAPProduct b = Make(kAndroid);
    // One product has no metadata and the other a full set, yet they are equal because both carry
    // the name SKU_SUB.
    EXPECT_EQ(a, b);
    b.properties.product = "Other";
    EXPECT_NE(a, b);
    // The constant offset makes this hash differ from that of a ProductProperties with the same
    // name.
    EXPECT_EQ(a.Hash(), std::hash<std::string>{}("SKU_SUB") + 363513814u);
    std::unordered_set<IAPProduct> set{a};
    // The lookup uses a separate product with other metadata, and finds the stored one through its
    // name.
    EXPECT_EQ(set.count(Make(kIos)), 1u);
    // The Apple variant takes its name from the same properties, so it also equals a plain
    // product.
    const Brumo::IAP::AppleProductMetadata apple(a.properties, std::nullopt, {}, "USD", "$1", "",
                                                 "");
    EXPECT_EQ(apple, a);
}

}  // namespace
