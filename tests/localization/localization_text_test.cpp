/*
 * Checks how language tables are parsed from JSON, XML and comma-separated text and how keys are
 * then looked up. TryParse takes the content, a format and a language name and fills a
 * LocalizationText, whose data list keeps file order and duplicates; Find and Lookup answer from
 * an index that must agree with a walk through that list. A failed parse returns false, logs one
 * error and leaves the result untouched. Most parser tests loop over case arrays, and all input is
 * built in memory, so the only shared state is the fixture's log, which must be cleared between
 * cases that count errors.
 */
#include "localization/localization_text.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/world_fixture.h"

namespace {

using Brumo::TextFormat;
using Brumo::Localization::LocalizationText;
using Brumo::Localization::LocalTextData;
using Entries = std::vector<LocalTextData>;

// Prefix of the messages the table code logs, used both for whole comparisons and for checks of
// how a message starts.
const std::string kLogTag = "Brumo Localization \u25BA ";

class LocalizationTextTest : public testing_support::LogFixture {
protected:
    // Returns copies of the error entries only, so messages of other types do not disturb the
    // counts. The list is a snapshot: call it again after more has been logged.
    std::vector<engine::LogEntry> Errors() const {
        std::vector<engine::LogEntry> errors;
        for (const auto& entry : log_->Entries())
            if (entry.type == engine::LogType::Error) errors.push_back(entry);
        return errors;
    }
};

TEST_F(LocalizationTextTest, LookupTakesTheFirstEntryAndFallsBackToTheDefault) {
    LocalizationText table;
    table.data = {{"Hello", "Hi"}, {"Hello", "Second"}, {"Empty", ""}};

    EXPECT_EQ(table.Lookup("Hello", ""), "Hi");
    // A key that exists with an empty text returns that empty text; the default is used only when
    // the key is missing.
    EXPECT_EQ(table.Lookup("Empty", "fallback"), "");
    // Letter case counts; a non-empty default is returned without an error.
    EXPECT_EQ(table.Lookup("hello", "default"), "default");
    // The manager's one-argument form passes "####" as the default: silent.
    EXPECT_EQ(table.Lookup("hello", LocalizationText::empty), "####");
    EXPECT_TRUE(log_->Entries().empty());

    // An empty default means the caller supplied none, so the placeholder is returned and the miss
    // is logged. This is the only lookup in the test that logs, hence the exact count of one.
    EXPECT_EQ(table.Lookup("Missing", ""), "####");
    ASSERT_EQ(log_->Entries().size(), 1u);
    EXPECT_EQ(log_->Entries()[0].type, engine::LogType::Error);
    EXPECT_EQ(log_->Entries()[0].message, kLogTag + "Text with key 'Missing'  does not exist .");

    // Find gives a pointer to the first matching entry, or null on a miss, and leaves reporting to
    // Lookup.
    ASSERT_NE(table.Find("Hello"), nullptr);
    EXPECT_EQ(table.Find("Hello")->text, "Hi");
    EXPECT_EQ(table.Find("nope"), nullptr);
}

// The index must answer what the walk in file order answers, for every key of a big table with
// repeated keys (the first wins), keys that differ only in case or by a byte, the empty key, and
// keys that are missing; also after entries are added one by one and after the list is replaced.
TEST_F(LocalizationTextTest, TheIndexAnswersExactlyWhatTheLinearSearchAnswers) {
    Entries entries;
    // 5000 entries share 3700 keys, so those with i from 3700 to 4999 repeat key_0 to key_1299
    // with a new text. key_5, for example, comes from i = 5 and again from i = 3705.
    for (int i = 0; i < 5000; ++i) {
        entries.push_back({"key_" + std::to_string(i % 3700), "text " + std::to_string(i)});
    }
    entries.push_back({"", "empty key"});
    entries.push_back({"Key_1", "upper"});
    entries.push_back({"", "second empty key"});
    // The empty key and "Key_1" exist; the others miss narrowly: a cut-off key, a trailing blank,
    // and key_3700, one past the highest key, 3699. The loop below adds 100 existing keys, some
    // held twice and some once.
    std::vector<std::string> probes{"", "Key_1", "key_", "key_1 ", "missing", "key_3700"};
    for (int i = 0; i < 3700; i += 37) probes.push_back("key_" + std::to_string(i));

    // Compares the two answers as pointers, not as texts, so finding a later duplicate counts as a
    // mismatch even if its text were the same. On a miss both must be null.
    const auto expect_agree = [&](const LocalizationText& table) {
        for (const std::string& probe : probes) {
            SCOPED_TRACE(probe);
            EXPECT_EQ(table.Find(probe), table.data.FindLinear(probe));
        }
        for (const LocalTextData& entry : table.data) {
            // ASSERT leaves the lambda at the first mismatch, where EXPECT could report thousands.
            // It requires a function that returns void, which this lambda does.
            ASSERT_EQ(table.Find(entry.key), table.data.FindLinear(entry.key));
        }
    };

    LocalizationText loaded;
    // Assigning a whole list and appending entry by entry are two ways to fill the table, and the
    // index has to be right after both, so each gets its own object.
    loaded.data = entries;
    expect_agree(loaded);
    EXPECT_EQ(loaded.Lookup("key_5", ""), "text 5");  // not "text 3705"
    EXPECT_EQ(loaded.Lookup("", ""), "empty key");

    LocalizationText grown;
    for (const LocalTextData& entry : entries) grown.data.push_back(entry);
    EXPECT_EQ(grown.data, entries);
    expect_agree(grown);

    // A copy keeps a working index of its own; replacing the entries replaces the index.
    LocalizationText copy = loaded;
    loaded.data = {{"key_5", "replaced"}};
    EXPECT_EQ(loaded.Lookup("key_5", ""), "replaced");
    EXPECT_EQ(loaded.Find("key_6"), nullptr);
    EXPECT_EQ(copy.Lookup("key_6", ""), "text 6");
    // Clearing has to empty the index as well, or Find would return a pointer to an entry that no
    // longer exists.
    loaded.data.clear();
    EXPECT_EQ(loaded.Find("key_5"), nullptr);
}

// A parsed table comes indexed: a repeated key answers its first entry in each file form.
TEST_F(LocalizationTextTest, AParsedTableAnswersTheFirstOfARepeatedKey) {
    // Each content holds the keys a, b, a, so "first" shows that the later duplicate did not
    // replace the earlier one. TextFormat::Obsolete is the comma-separated form.
    const struct {
        TextFormat format;
        std::string content;
    } cases[] = {
        {TextFormat::JsonSingleRoot,
         R"({"data": [{"key": "a", "text": "first"}, {"key": "b", "text": "B"},
                      {"key": "a", "text": "second"}]})"},
        {TextFormat::XmlSingleRoot,
         R"(<LocalizationText><data><String key="a" text="first"/><String key="b" text="B"/><String key="a" text="second"/></data></LocalizationText>)"},
        {TextFormat::Obsolete, "Keys,English\na,first\nb,B\na,second\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Brumo::Localization::TextFormatName(c.format));
        LocalizationText table;
        // Stops the test if parsing fails, since lookups in an unfilled table would only add
        // misleading failures.
        ASSERT_TRUE(LocalizationText::TryParse(c.content, c.format, table, "English"));
        EXPECT_EQ(table.Lookup("a", ""), "first");
        EXPECT_EQ(table.Lookup("b", ""), "B");
    }
}

// Input that must parse, with the complete list of entries expected in file order. The name only
// labels a failure.
struct ParseCase {
    const char* name;
    std::string content;
    Entries entries;
};

// Input that must be refused. The reason is matched as a substring, so it need not repeat the
// language or the form.
struct FailCase {
    const char* name;
    std::string content;
    // Part of the logged reason.
    const char* reason;
};

// Nested arrays `depth` levels deep under an ignored member of the table object.
std::string JsonNestedUnderRoot(int depth) {
    // The root object is level one, so only depth - 1 arrays are added: depth 3 gives
    // {"x":[[]],"data":[]}. The depth must be at least 1, because a negative count would turn into
    // a huge string length. The empty data array makes the text a valid, empty table.
    return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + ",\"data\":[]}";
}

TEST_F(LocalizationTextTest, JsonFormReadsTheDataArray) {
    // Expected entries show the lenient side of the reader: absent or null fields become empty
    // strings, unknown members are skipped, and of a repeated member the last one counts, so the
    // first "data" array and the key "k" leave no trace.
    const ParseCase cases[] = {
        {"entries in file order, duplicates kept",
         R"({"data":[{"key":"a","text":"A"},{"key":"b","text":"B"},{"key":"a","text":"A2"}]})",
         {{"a", "A"}, {"b", "B"}, {"a", "A2"}}},
        {"empty table", R"({"data":[]})", {}},
        {"missing and null fields are empty",
         R"({"data":[{"text":"no key"},{"key":"no text"},{"key":null,"text":null}]})",
         {{"", "no key"}, {"no text", ""}, {"", ""}}},
        {"other members are ignored at any level",
         R"({"loaded_lang":10,"meta":{"a":[1,{"b":null}]},"data":[{"key":"k","extra":[{"key":"x"}],"text":"t"}]})",
         {{"k", "t"}}},
        {"a repeated member counts the last time",
         R"({"data":[{"key":"old","text":"Old"}],"data":[{"key":"k","key":"k2","text":"t"}]})",
         {{"k2", "t"}}},
        {"escapes, unicode, byte-order mark and blanks",
         "\xEF\xBB\xBF \n{ \"data\" : [ {\"key\":\"q\",\"text\":\"\\\"caf\\u00e9\\\"\\nline\"} ] "
         "}\n",
         {{"q", "\"caf\xC3\xA9\"\nline"}}},
        {"nesting up to the limit", JsonNestedUnderRoot(LocalizationText::kMaxJsonDepth), {}},
    };
    // Both JSON formats must read every case in the same way.
    for (const TextFormat format : {TextFormat::JsonSingleRoot, TextFormat::JsonSeveralRoot}) {
        for (const ParseCase& c : cases) {
            SCOPED_TRACE(c.name);
            LocalizationText result;
            ASSERT_TRUE(LocalizationText::TryParse(c.content, format, result, "English"));
            EXPECT_EQ(result.data, c.entries);
            // The language is not taken from the content: one case carries a loaded_lang member of
            // 10, and the field still stays None.
            EXPECT_EQ(result.loaded_lang, Brumo::Language::None);
        }
    }
    // One check after the loop is enough, because the log is not cleared between cases and would
    // keep an error from any of them.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LocalizationTextTest, XmlFormReadsStringElements) {
    // Only elements named exactly String inside the first data element count, and only their exact
    // key and text attributes. The last element of the look-alike case has keys, ke, texts and
    // text, so it gives an empty key with the text "t". Entities are decoded, so &#xA; becomes a
    // line break.
    const ParseCase cases[] = {
        {"entries in file order, duplicates kept",
         R"(<LocalizationText><data><String key="a" text="A"/><String key="b" text="B"/><String key="a" text="A2"/></data></LocalizationText>)",
         {{"a", "A"}, {"b", "B"}, {"a", "A2"}}},
        {"serializer header, namespaces, entities and line breaks",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<LocalizationText xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "  <loaded_lang>None</loaded_lang>\n"
         "  <data>\n"
         "    <String key=\"amp\" text=\"Tom &amp; Jerry &lt;3&#xA;&quot;ok&quot;\" />\n"
         "  </data>\n"
         "</LocalizationText>\n",
         {{"amp", "Tom & Jerry <3\n\"ok\""}}},
        {"missing attributes are empty, other elements ignored",
         R"(<LocalizationText><data><String text="no key"/><Other key="x" text="y"/><String key="no text" lang="en"/></data></LocalizationText>)",
         {{"", "no key"}, {"no text", ""}}},
        {"names that only begin alike, instructions and text are no entries",
         R"(<LocalizationText><data><Strings key="x" text="y"/><Strin key="x"/><?String key="p" text="q"?>String<![CDATA[String]]><String keys="x" ke="y" texts="z" text="t"/></data></LocalizationText>)",
         {{"", "t"}}},
        {"empty data", "<LocalizationText><data/></LocalizationText>", {}},
        {"only the first data element is read",
         R"(<LocalizationText><data><String key="a" text="A"/></data><data><String key="b" text="B"/></data></LocalizationText>)",
         {{"a", "A"}}},
        {"deep nesting inside an entry is ignored",
         "<LocalizationText><data><String key=\"k\" text=\"t\">" +
             [] {
                 // Builds 20000 nested elements inside one entry, a depth at which a reader that
                 // calls itself for each level could run out of stack. The entry must still be
                 // read from its attributes alone.
                 std::string deep;
                 for (int i = 0; i < 20000; ++i) deep += "<n>";
                 for (int i = 0; i < 20000; ++i) deep += "</n>";
                 return deep;
             }() +
             "</String></data></LocalizationText>",
         {{"k", "t"}}},
    };
    // The two XML formats share the cases as the JSON ones do.
    for (const TextFormat format : {TextFormat::XmlSingleRoot, TextFormat::XmlSeveralRoot}) {
        for (const ParseCase& c : cases) {
            SCOPED_TRACE(c.name);
            LocalizationText result;
            ASSERT_TRUE(LocalizationText::TryParse(c.content, format, result, "English"));
            EXPECT_EQ(result.data, c.entries);
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LocalizationTextTest, CsvFormReadsTheLanguageColumn) {
    // Fields are matched to columns by the header. With "Keys,Russian,English" the line "a,A-ru"
    // ends before the third column and gives no entry, while "c,C-ru," reaches it and gives an
    // empty text. With English twice, "k,a,b" yields b but "k2,c" yields c. Texts are not read as
    // numbers: 007 and 3.10 keep their zeros.
    const ParseCase cases[] = {
        {"quoted comma, without the quotes",
         "Keys,English,Russian\ngreet,\"Hello, friend\",Privet\nbye,Bye,Poka\n",
         {{"greet", "Hello, friend"}, {"bye", "Bye"}}},
        {"texts are kept as written and trimmed",
         "Keys,English\n 007 , 007 \npi,3.10\nq,\"Say \"\"hi\"\"\"\n",
         {{"007", "007"}, {"pi", "3.10"}, {"q", "Say \"hi\""}}},
        {"a line too short for the language column gives no entry",
         "Keys,Russian,English\na,A-ru\nb,B-ru,B\nc,C-ru,\n",
         {{"b", "B"}, {"c", ""}}},
        {"a repeated column: the last one the line reaches",
         "Keys,English,English\nk,a,b\nk2,c\n",
         {{"k", "b"}, {"k2", "c"}}},
        {"Keys need not come first", "English,Keys\nHello,greet\n", {{"greet", "Hello"}}},
        {"multi-line text", "Keys,English\nm,\"one\ntwo\"\n", {{"m", "one\ntwo"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalizationText result;
        ASSERT_TRUE(LocalizationText::TryParse(c.content, TextFormat::Obsolete, result, "English"));
        EXPECT_EQ(result.data, c.entries);
    }
    // The language argument selects the column, so the same kind of table now gives the Russian
    // text. The last line has no line break and must still be read.
    LocalizationText russian;
    ASSERT_TRUE(LocalizationText::TryParse("Keys,English,Russian\ngreet,Hello,Privet",
                                           TextFormat::Obsolete, russian, "Russian"));
    EXPECT_EQ(russian.data, (Entries{{"greet", "Privet"}}));
    EXPECT_TRUE(Errors().empty());
}

// Adds the format to a failing case, since each refusal depends on the parser that reads it.
struct FormFailCase {
    TextFormat format;
    FailCase c;
};

TEST_F(LocalizationTextTest, ATableThatDoesNotParseFailsAndKeepsTheResult) {
    // One level beyond the depth that the JSON test accepts, so the two tests together fix the
    // limit from both sides.
    const std::string deep_json = JsonNestedUnderRoot(LocalizationText::kMaxJsonDepth + 1);
    // These brackets are never closed, yet the expected reason is the depth and not a syntax
    // error, so the limit has to act during reading, before the end of the input is reached.
    const std::string very_deep_json = "{\"x\":" + std::string(100000, '[');
    // Indexes in the reasons count from zero: in [{"key":"a"},"b"] the faulty entry is the second,
    // reported as data[1]. Column names must match the header as written, so neither "Key" nor a
    // quoted "English" is accepted. The last case casts 9 to the enum to reach the branch for
    // unknown formats.
    const FormFailCase cases[] = {
        {TextFormat::JsonSingleRoot, {"empty", "", "unexpected end of input"}},
        {TextFormat::JsonSingleRoot, {"not JSON", "<html>404</html>", "syntax error"}},
        {TextFormat::JsonSingleRoot,
         {"cut off", R"({"data":[{"key":"a","text":"b")", "syntax error"}},
        {TextFormat::JsonSingleRoot, {"trailing garbage", R"({"data":[]} x)", "syntax error"}},
        {TextFormat::JsonSingleRoot, {"not an object", R"([{"key":"a"}])", "not a JSON object"}},
        {TextFormat::JsonSeveralRoot, {"a string", R"("data")", "not a JSON object"}},
        {TextFormat::JsonSingleRoot, {"no data", R"({"error":"not found"})", "no \"data\" array"}},
        {TextFormat::JsonSingleRoot, {"null data", R"({"data":null})", "no \"data\" array"}},
        {TextFormat::JsonSingleRoot,
         {"data not an array", R"({"data":{"key":"a"}})", "\"data\" is not an array"}},
        {TextFormat::JsonSingleRoot,
         {"data a number", R"({"data":3})", "\"data\" is not an array"}},
        {TextFormat::JsonSingleRoot,
         {"entry not an object", R"({"data":[{"key":"a"},"b"]})", "data[1] is not an object"}},
        {TextFormat::JsonSeveralRoot,
         {"entry an array", R"({"data":[[]]})", "data[0] is not an object"}},
        {TextFormat::JsonSingleRoot,
         {"key a number", R"({"data":[{"key":5,"text":"t"}]})", "data[0].key is not a string"}},
        {TextFormat::JsonSingleRoot,
         {"text an object", R"({"data":[{"key":"k","text":{}}]})", "data[0].text is not a string"}},
        {TextFormat::JsonSingleRoot,
         {"invalid UTF-8", "{\"data\":[{\"key\":\"\xC3\x28\"}]}", "syntax error"}},
        {TextFormat::JsonSingleRoot, {"one level too deep", deep_json, "nested deeper than 64"}},
        {TextFormat::JsonSingleRoot, {"very deep", very_deep_json, "nested deeper than 64"}},
        {TextFormat::XmlSingleRoot, {"empty", "", "No document element"}},
        {TextFormat::XmlSingleRoot,
         {"cut off", "<LocalizationText><data><String key=\"a\"", "at byte"}},
        {TextFormat::XmlSeveralRoot,
         {"mismatched tags", "<LocalizationText><data></LocalizationText>", "at byte"}},
        {TextFormat::XmlSingleRoot, {"JSON", R"({"data":[]})", "at byte"}},
        {TextFormat::XmlSingleRoot,
         {"another root", "<Texts><data/></Texts>", "root element is <Texts>"}},
        {TextFormat::XmlSingleRoot,
         {"no data", "<LocalizationText><date/></LocalizationText>", "no <data> element"}},
        {TextFormat::XmlSeveralRoot,
         {"two top-level elements",
          "<LocalizationText><data/></LocalizationText><LocalizationText/>",
          "more than one top-level element"}},
        {TextFormat::XmlSingleRoot,
         {"repeated attribute",
          R"(<LocalizationText><data><String key="a" text="A" key="b"/></data></LocalizationText>)",
          "repeats the attribute \"key\""}},
        {TextFormat::Obsolete, {"header only", "Keys,English\n", "no rows"}},
        {TextFormat::Obsolete, {"empty", "", "no rows"}},
        {TextFormat::Obsolete,
         {"no language column", "Keys,Russian\nk,v", "no column \"English\""}},
        {TextFormat::Obsolete, {"no Keys column", "Key,English\nk,v", "no column \"Keys\""}},
        {TextFormat::Obsolete,
         {"language column name in quotes", "Keys,\"English\"\nk,v", "no column \"English\""}},
        {TextFormat::none, {"no format", R"({"data":[]})", "no text format"}},
        {static_cast<TextFormat>(9), {"unknown format", R"({"data":[]})", "unknown text format 9"}},
    };
    for (const FormFailCase& fc : cases) {
        // The format is part of the trace because names such as "empty" and "cut off" occur under
        // more than one format.
        SCOPED_TRACE(std::string(Brumo::Localization::TextFormatName(fc.format)) + ": " +
                     fc.c.name);
        // Starts each case with an empty log, so the count of one below belongs to this case
        // alone.
        log_->Clear();
        LocalizationText result;
        // Fills the result with values that no case contains, so a parser that cleared or partly
        // wrote it before failing would be noticed.
        result.loaded_lang = Brumo::Language::French;
        result.data = {{"kept", "Kept"}};
        EXPECT_FALSE(LocalizationText::TryParse(fc.c.content, fc.format, result, "English"));
        EXPECT_EQ(result.data, (Entries{{"kept", "Kept"}}));
        EXPECT_EQ(result.loaded_lang, Brumo::Language::French);
        const auto errors = Errors();
        // Must hold before errors[0] is read; it also demands that a failure is reported once and
        // not again by an outer step.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0].message,
                    testing::StartsWith(kLogTag + "Text table for English does not parse as "));
        EXPECT_THAT(errors[0].message, testing::HasSubstr(fc.c.reason));
    }
}

TEST_F(LocalizationTextTest, FailureNamesTheLanguageAndForm) {
    LocalizationText result;
    // An empty object is valid JSON without a data member, which gives a short, fixed reason. The
    // whole message is compared here, while the cases above check only its start and a part of it.
    EXPECT_FALSE(LocalizationText::TryParse("{}", TextFormat::JsonSingleRoot, result, "Russian"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].message,
              kLogTag + "Text table for Russian does not parse as JSON: no \"data\" array");
}

TEST_F(LocalizationTextTest, OversizedTextIsRefusedBeforeParsing) {
    // A valid table padded with blanks to one byte over the limit.
    std::string content = R"({"data":[{"key":"k","text":"t"}]})";
    // Blanks after the closing brace are allowed in JSON, so the size is the only ground for
    // refusing this text as JSON. The limit is 16 * 1024 * 1024 = 16777216 bytes, and the content
    // has 16777217.
    content.resize(LocalizationText::kMaxContentBytes + 1, ' ');
    // The content is neither XML nor a comma-separated table, so getting the size as the reason
    // for those forms too shows that the length is checked before any parser runs.
    for (const TextFormat format :
         {TextFormat::JsonSingleRoot, TextFormat::XmlSingleRoot, TextFormat::Obsolete}) {
        log_->Clear();
        LocalizationText result;
        EXPECT_FALSE(LocalizationText::TryParse(content, format, result, "English"));
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_THAT(Errors()[0].message, testing::HasSubstr("more than the limit of 16777216"));
    }
}

}  // namespace
