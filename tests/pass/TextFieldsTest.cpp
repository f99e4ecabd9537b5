/*
 * Tests the text helpers that passes are read with. Fields split on every tab, and trailing empty
 * fields are kept. Lines end at LF or CR LF. Integers and doubles parse with the C library's
 * lenient rules, and record numbers are held at kRecordNumberLimit. The last test ties the
 * one-pass range parser to the per-field parser by comparing their values field by field.
 */
#include "pass/TextFields.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(TextFields, SplitKeepsTheTextAfterTheLastTab)
{
    std::vector<std::string_view> fields;
    // Three tabs give four fields, and the two after the trailing tabs are empty, so a trailing
    // tab is never dropped.
    SplitTabs("1\t2.5\t\t", fields);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2], "");
    EXPECT_EQ(fields[3], "");
    // An empty text still gives one empty field. The size drops from 4 to 1, so the vector is
    // refilled rather than appended to.
    SplitTabs("", fields);
    EXPECT_EQ(fields.size(), 1u);
}

TEST(TextFields, LinesAcceptLfAndCrLf)
{
    LineReader reader("a\r\nb\nc");
    std::string_view line;
    std::vector<std::string_view> lines;
    while (reader.Next(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(TextFields, IntegersParseLikeTheCLibrary)
{
    struct Case
    {
        const char* text;
        int value;
    } cases[] = {{"42", 42},
                 {"-1708", -1708},
                 {"  7", 7},
                 {"+3", 3},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"3.9", 3},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(TextFields, RecordNumbersAreHeldAtTheirBound)
{
    // 2000000000 fits in an int but lies beyond the record bound, so it comes back as the limit;
    // the negative side mirrors it at -kRecordNumberLimit.
    EXPECT_EQ(ParseRecordInt("2000000000"), kRecordNumberLimit);
    EXPECT_EQ(ParseRecordInt("-2000000000"), -kRecordNumberLimit);
    EXPECT_EQ(ParseRecordInt("65535"), 65535);
}

TEST(TextFields, DoublesParseInTheCLocale)
{
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {
        {"52341.27", 52341.27}, {"-0.5", -0.5}, {" 1e3", 1000}, {"3,5", 3}, {"x", 0}, {"", 0}, {"--1", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.value) << c.text;
}

// The one-pass range parser must read every TAB-terminated field exactly as ParseRecordInt does.
TEST(TextFields, TabTerminatedIntsMatchTheFieldParser)
{
    const std::string_view text = "3000\t12abc\t 7\t\t-5\t99999999\t123456789\t+4\tlast";
    std::vector<int> values;
    // Only the eight fields that end in a tab are counted: the untabbed "last" is left out, and
    // "no tab" gives zero.
    ASSERT_EQ(ParseTabTerminatedInts(text, values), 8u);
    std::vector<std::string_view> fields;
    SplitTabs(text, fields);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], ParseRecordInt(fields[i])) << fields[i];
    // Field 6, 123456789, is one of the values held at the bound by both parsers.
    EXPECT_EQ(values[6], kRecordNumberLimit);
    EXPECT_EQ(ParseTabTerminatedInts("no tab", values), 0u);
}
