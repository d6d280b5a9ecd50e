/*
 * Checks how CSV text is cut into rows and how a cell's text gets its type. The table-driven tests
 * pass literal inputs through CSVReader::Read or CSVValue::FromText and compare the results with
 * expected values. The first line of an input becomes the header that its rows refer to, so
 * lookups by column name depend on both the header and the row's own length. The tests share no
 * state and can run in any order.
 */
#include "localization/csv_reader.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Brumo::Localization::CSVReader;
using Brumo::Localization::CSVRow;
using Brumo::Localization::CSVValue;
using Rows = std::vector<std::vector<std::string>>;

// The rows as cell texts, column order.
Rows Texts(const std::vector<CSVRow>& rows) {
    // Takes text(), the cell as read, and not ToString(), which would turn "007" into "7" and hide
    // changes to the raw text.
    Rows out;
    for (const CSVRow& row : rows) {
        auto& cells = out.emplace_back();
        for (const CSVValue& value : row.values()) cells.push_back(value.text());
    }
    return out;
}

// The expected rows leave out the header line, so an input with nothing but a header expects an
// empty list.
struct ReadCase {
    const char* name;
    std::string data;
    Rows rows;
};

// Two cases need care. An unclosed quote makes its whole line one cell, comma included, and the
// next lines are read as usual. A line is skipped only when its first cell is truly empty:
// ",orphan" goes, while "  ,kept" stays because blanks count as content.
TEST(CSVReaderTest, QuotingLinesAndCells) {
    const ReadCase cases[] = {
        {"plain, final newline",
         "Keys,English\nhello,Hello\nbye,Bye\n",
         {{"hello", "Hello"}, {"bye", "Bye"}}},
        {"no final newline",
         "Keys,English\nhello,Hello\nbye,Bye",
         {{"hello", "Hello"}, {"bye", "Bye"}}},
        {"quoted comma stays in the cell",
         "Keys,English,Russian\ngreet,\"Hello, friend\",Privet",
         {{"greet", "Hello, friend", "Privet"}}},
        {"doubled quotes in a quoted cell become one",
         "Keys,English\nk,\"Say \"\"hi\"\"\"",
         {{"k", "Say \"hi\""}}},
        {"doubled quotes and a comma",
         "Keys,English\nk,\"a \"\"b, c\"\" d\",",
         {{"k", "a \"b, c\" d"}}},
        {"empty quoted cell", "Keys,English\nk,\"\"", {{"k", ""}}},
        {"blanks outside the quotes go", "Keys,English\nk,  \"x, y\"  ", {{"k", "x, y"}}},
        {"stray quotes at the ends of an unquoted cell go",
         "Keys,English\nk,abc\"\"",
         {{"k", "abc"}}},
        {"line break inside quotes stays in the cell",
         "Keys,English\nmulti,\"line one\nline two\"\nnext,Next",
         {{"multi", "line one\nline two"}, {"next", "Next"}}},
        {"CRLF inside quotes is kept as written",
         "Keys,English\r\nmulti,\"one\r\ntwo\r\nthree\"\r\nnext,Next\r\n",
         {{"multi", "one\r\ntwo\r\nthree"}, {"next", "Next"}}},
        {"a quote never closed does not swallow the table",
         "Keys,English\nbad,\"oops\nok,Fine\nok2,Fine2",
         {{"bad,\"oops"}, {"ok", "Fine"}, {"ok2", "Fine2"}}},
        {"empty fields", "a,b,c\nk,,z\nk2,,\n", {{"k", "", "z"}, {"k2", "", ""}}},
        {"every line break form",
         "Keys,English\r\nk1,v1\rk2,v2\n\rk3,v3\nk4,v4",
         {{"k1", "v1"}, {"k2", "v2"}, {"k3", "v3"}, {"k4", "v4"}}},
        {"LF CR LF is a break and a blank line", "Keys,English\n\r\nk,v", {{"k", "v"}}},
        {"blank lines and lines with an empty first cell are skipped",
         "Keys,English\n\n,orphan\n  ,kept\nk,v\n\n",
         {{"  ", "kept"}, {"k", "v"}}},
        {"cells beyond the header are dropped, short lines stay short",
         "a,b\n1,2,3\nx",
         {{"1", "2"}, {"x"}}},
        {"backslashes are removed", "Keys,English\nk,C:\\dir\\file", {{"k", "C:dirfile"}}},
        {"byte-order mark", "\xEF\xBB\xBFKeys,English\nk,v", {{"k", "v"}}},
        {"header only", "Keys,English", {}},
        {"header and newline", "Keys,English\n", {}},
        {"empty", "", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(CSVReader::Read(c.data)), c.rows);
    }
}

// Header names are neither trimmed nor unquoted, unlike quoted cells, so " English" is found only
// with its leading blank.
TEST(CSVReaderTest, HeaderNamesAreKeptAsWritten) {
    const auto rows = CSVReader::Read("\"Keys\", English,Russian \nk,a,b");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THAT(rows[0].header().names, testing::ElementsAre("\"Keys\"", " English", "Russian "));
    EXPECT_EQ(rows[0].Find("English"), nullptr);
    ASSERT_NE(rows[0].Find(" English"), nullptr);
    EXPECT_EQ(rows[0].Find(" English")->text(), "a");

    // The byte-order mark is the one thing taken off a header; left in, it would become part of
    // the first column's name.
    const auto bom = CSVReader::Read("\xEF\xBB\xBFKeys,English\nk,v");
    ASSERT_EQ(bom.size(), 1u);
    EXPECT_EQ(bom[0].header().names.front(), "Keys");
}

TEST(CSVReaderTest, FindByColumnActsLikeAMap) {
    // A later column of the same name overwrites an earlier one, but only where the row has it.
    const auto rows = CSVReader::Read("a,b,a\n1,2,3\n4,5");
    ASSERT_EQ(rows.size(), 2u);
    // The row 1,2,3 reaches the second "a" and gives 3; the row 4,5 ends before it, so the first
    // "a" still answers with 4.
    EXPECT_EQ(rows[0].Find("a")->text(), "3");
    EXPECT_EQ(rows[1].Find("a")->text(), "4");
    // IndexOf looks at the header alone and names the last "a", even though this row has no cell
    // there and At(2) is null.
    EXPECT_EQ(rows[1].header().IndexOf("a"), 2);
    EXPECT_EQ(rows[1].At(2), nullptr);
    EXPECT_EQ(rows[1].Find("missing"), nullptr);
    EXPECT_FALSE(rows[1].Contains("c"));
}

struct ValueCase {
    const char* text;
    CSVValue::Type type;
    std::string as_string;
};

// 2147483648 is one above the largest int, so it becomes a float and prints as 2147483600, which
// still rounds to the same float. 1e40 does not fit a float and stays a string.
TEST(CSVReaderTest, CellsAreClassifiedAsIntFloatOrString) {
    using T = CSVValue::Type;
    const ValueCase cases[] = {
        {"007", T::Int, "7"},
        {"-12", T::Int, "-12"},
        {" 42 ", T::Int, "42"},
        {"+5", T::Int, "5"},
        {"2147483647", T::Int, "2147483647"},
        {"2147483648", T::Float, "2147483600"},
        {"1.50", T::Float, "1.5"},
        {"1e3", T::Float, "1000"},
        {".5", T::Float, "0.5"},
        {"1e40", T::String, "1e40"},
        {"nan", T::String, "nan"},
        {"inf", T::String, "inf"},
        {"+-1", T::String, "+-1"},
        {"0x10", T::String, "0x10"},
        {"12abc", T::String, "12abc"},
        {"", T::String, ""},
        {"Hello", T::String, "Hello"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CSVValue value = CSVValue::FromText(c.text);
        EXPECT_EQ(value.type(), c.type);
        EXPECT_EQ(value.ToString(), c.as_string);
        // The original text survives whatever type was chosen, so " 42 " keeps its blanks here
        // although ToString gives "42".
        EXPECT_EQ(value.text(), c.text);
    }
    EXPECT_EQ(CSVValue::FromText("007").AsInt(), 7);
    EXPECT_FLOAT_EQ(CSVValue::FromText("007").AsFloat(), 7.0f);
    EXPECT_FLOAT_EQ(CSVValue::FromText("-1.25").AsFloat(), -1.25f);
    // A float cell is not truncated to an int: the answer is 0, not -1.
    EXPECT_EQ(CSVValue::FromText("-1.25").AsInt(), 0);
    EXPECT_FLOAT_EQ(CSVValue::FromText("abc").AsFloat(), 0.0f);
}

// Quotes are removed before the type is chosen, so quoting a number does not make it a string.
TEST(CSVReaderTest, QuotedNumberIsStillANumber) {
    const auto rows = CSVReader::Read("Keys,Count\nk,\"007\"");
    ASSERT_EQ(rows.size(), 1u);
    const CSVValue* count = rows[0].Find("Count");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->IsInt());
    EXPECT_EQ(count->AsInt(), 7);
    EXPECT_EQ(count->text(), "007");
}

}  // namespace
