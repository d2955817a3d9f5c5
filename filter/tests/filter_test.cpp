// The filter's matcher, its history and the number texts, natively under the
// sanitizers: one table of expression x cell x column x switches -> result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/FilterExpression.h"
#include "filter/FilterHistory.h"
#include "filter/TextNumbers.h"

namespace {

struct MatchCase {
    const char* expression;
    const char* cell;
    const char* column;
    bool wholeWord;
    bool matchCase;
    bool expected;
};

const MatchCase kCases[] = {
    // substring terms, case folding
    {"castle", "Dark Castle", "Title", false, false, true},
    {"castle", "Dark Castle", "Title", false, true, false},
    {"Castle", "Dark Castle", "Title", false, true, true},
    {"CASTLE", "dark castle", "Title", false, false, true},
    {"", "anything", "Title", false, false, true},
    {"=", "a = b", "Title", false, false, true},     // a lone "=" is text
    {"=", "a b", "Title", false, false, false},
    {"=x", "a=x", "Title", false, false, true},
    // whole word: both cell ends, "_" and digits, a later occurrence
    {"castle", "castle", "Title", true, false, true},
    {"castle", "castle of doom", "Title", true, false, true},
    {"castle", "dark castle", "Title", true, false, true},
    {"castle", "Castles", "Title", true, false, false},
    {"castle", "sandcastle", "Title", true, false, false},
    {"castle", "castle_2", "Title", true, false, false},
    {"castle", "2castle", "Title", true, false, false},
    {"castle", "castle-2", "Title", true, false, true},
    {"castle", "Castles Castle", "Title", true, false, true},
    {"castle", "Castles castle2 castle.", "Title", true, false, true},
    {"castle", "Castles castle2", "Title", true, false, false},
    {"castle", "Castles Castle", "Title", true, true, false},
    // negation
    {"!castle", "dark castle", "Game", false, false, false},
    {"!castle", "dark forest", "Game", false, false, true},
    {"!castle", "Castles", "Game", true, false, true},
    {"!", "anything", "Game", false, false, false},   // the empty text always occurs
    {"!", "", "Game", false, false, false},
    // comparisons on decimal cells
    {">5", "6", "Date", false, false, true},
    {">5", "5", "Date", false, false, false},
    {">=5", "5", "Date", false, false, true},
    {"<5", "4", "Date", false, false, true},
    {"<5", "5", "Date", false, false, false},
    {"<=5", "5", "Date", false, false, true},
    {"==5", "5", "Date", false, false, true},
    {"==5", "05", "Date", false, false, true},
    {"!=5", "5", "Date", false, false, false},
    {"!=5", "6", "Date", false, false, true},
    {">=", "0", "Date", false, false, true},          // no operand reads as 0
    {">=", "-1", "Date", false, false, false},
    {">-3", "-2", "Date", false, false, true},
    {">-3", "-4", "Date", false, false, false},
    {"== +7", "  7 songs", "Date", false, false, true},   // blanks, a sign, junk after
    {"==0", "no digits", "Date", false, false, true},
    {"==0", "x12", "Date", false, false, true},        // reading stops at the first other character
    {"==1995", "1995-03-01", "Date", false, false, true},
    {">1000000000000000000000000000000000000000", "99999999999999999999999999999999999999999", "Date", false,
     false, false},                                      // 40 digits: both held at the same end
    {">=1000000000000000000000000000000000000000", "99999999999999999999999999999999999999999", "Date", false,
     false, true},
    {"<0", "-1000000000000000000000000000000000000000", "Date", false, false, true},
    {">4294967296", "4294967297", "Date", false, false, true},   // 64-bit, not 32-bit
    // times: Length and Fade cells, operands with ":"
    {">=3:00 && <5:00", "3:00", "Length", false, false, true},
    {">=3:00 && <5:00", "4:59", "Length", false, false, true},
    {">=3:00 && <5:00", "5:00", "Length", false, false, false},
    {">=3:00 && <5:00", "2:59", "Length", false, false, false},
    {">=180 && <300", "3:00", "Length", false, false, true},
    {">=180 && <300", "4:59", "Length", false, false, true},
    {">=180 && <300", "5:00", "Length", false, false, false},
    {">=180 && <300", "2:59", "length", false, false, false},
    {">1:00", "61", "Fade", false, false, true},
    {">1:00", "1:00", "Title", false, false, false},   // other columns read the cell as a decimal: 1
    {">0:30", "1:00", "Title", false, false, false},   // cell 1, operand 30 seconds
    // joining: exactly " && " and " || ", left to right without precedence
    {"a&&b", "a&&b", "Title", false, false, true},
    {"a&&b", "a b", "Title", false, false, false},
    {"a  && b", "b a", "Title", false, false, false},  // the term is "a " (one blank kept)
    {"a  && b", "a  b", "Title", false, false, true},
    {"a || b && c", "b c", "Title", false, false, true},
    {"a || b && c", "a", "Title", false, false, false},   // (a or b) and c
    {"a && b || c", "c", "Title", false, false, true},    // (a and b) or c
    {" && x", "x", "Title", false, false, true},          // leading: an empty first term
    {" && x", "y", "Title", false, false, false},
    {"x && ", "x", "Title", false, false, true},          // trailing: an empty last term
    {"x && ", "y", "Title", false, false, false},
    {"x &&", "x &&", "Title", false, false, true},        // " &&" at the end is part of the term
    {"x &&", "x", "Title", false, false, false},
    {"x || ", "y", "Title", false, false, true},
    {" ||", " ||", "Title", false, false, true},
    {"a || !a", "zzz", "Title", false, false, true},
    {">5 || castle", "castle", "Title", false, false, true},
    // bytes above 0x7F: neither letters nor folded
    {"\xC9t\xE9", "\xC9T\xC9", "Title", false, false, false},
    {"\xC9t\xC9", "\xC9T\xC9", "Title", false, false, true},
    {"t", "\xE9t\xE9", "Title", true, false, true},
    {"\xFF", "\xFE\xFF\xFE", "Title", true, false, true},
    {"\x80\xFF", "\x80\xFF", "Title", false, true, true},
};

TEST(FilterExpression, TableOfExpressionsCellsColumnsAndSwitches)
{
    for (const MatchCase& c : kCases) {
        const bool expected = c.expected;
        EXPECT_EQ(expected, MatchCell(c.cell, c.column, c.expression, c.wholeWord, c.matchCase))
            << '"' << c.expression << "\" on \"" << c.cell << "\" (" << c.column << (c.wholeWord ? ", whole word" : "")
            << (c.matchCase ? ", case" : "") << ")";
        // The same expression read once serves any number of cells.
        FilterExpression once(c.expression, c.wholeWord, c.matchCase);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(expected, once.Matches(c.cell, FilterExpression::IsTimeColumn(c.column))) << c.expression;
    }
}

TEST(FilterExpression, LongTextsAreCutNotOverrun)
{
    // 999 characters of operators and blanks, and a cell longer than the cut.
    const char pattern[] = "&|!<>=: ";
    std::string junk;
    unsigned state = 1;
    while (junk.size() < 999) {
        state = state * 214013u + 2531011u;
        junk += pattern[(state >> 16) % 8];
    }
    std::string joined;
    while (joined.size() < 999) joined += " && >= || !";
    const std::string cell(5000, 'a');
    for (const std::string& text : {junk, joined}) {
        FilterExpression e(text.c_str(), true, false);
        e.Matches(cell.c_str(), false);
        e.Matches(text.c_str(), true);
    }
    EXPECT_GT(FilterExpression(joined.c_str(), false, false).TermCount(), 100u);

    // A word found only beyond the 999th character of the cell is not seen.
    std::string far(1200, ' ');
    far.replace(1100, 6, "castle");
    EXPECT_FALSE(MatchCell(far.c_str(), "Title", "castle", false, false));
    far.replace(10, 6, "castle");
    EXPECT_TRUE(MatchCell(far.c_str(), "Title", "castle", false, false));
}

TEST(TextNumbers, DecimalsAndTimes)
{
    struct Decimal {
        const char* text;
        int64_t value;
    } decimals[] = {
        {"42", 42}, {"  -17x", -17}, {"\t+8", 8}, {"", 0}, {"abc", 0}, {"- 5", 0}, {"--5", 0},
        {"1234567890123", INT64_C(1234567890123)},
    };
    for (const Decimal& d : decimals) EXPECT_EQ(d.value, ParseDecimal(d.text)) << d.text;
    // Forty digits: held at the ends of the range, never wrapped.
    EXPECT_EQ(INT64_MAX, ParseDecimal("9999999999999999999999999999999999999999"));
    EXPECT_EQ(INT64_MAX, ParseDecimal("9223372036854775808"));
    EXPECT_EQ(INT64_MAX, ParseDecimal("9223372036854775807"));
    EXPECT_EQ(INT64_C(922337203685477580), ParseDecimal("922337203685477580"));
    EXPECT_EQ(-INT64_MAX, ParseDecimal("-9999999999999999999999999999999999999999"));

    struct Time {
        const char* text;
        int32_t seconds;
    } times[] = {
        {"3:00", 180}, {"1:02:03", 3723}, {"1:00:00:00", 86400}, {"45", 45}, {"", 0}, {":30", 30},
        {"99999999999999999999:00", INT32_MAX}, {"-9999999999:00", INT32_MIN},
    };
    for (const Time& t : times) EXPECT_EQ(t.seconds, ParseTimeText(t.text)) << t.text;

    char text[kTimeTextSize];
    FormatSeconds(299, text);
    EXPECT_STREQ("4:59", text);
    FormatSeconds(-5, text);
    EXPECT_STREQ("0", text);
    FormatSeconds(90061, text);
    EXPECT_STREQ("1:01:01:01", text);
    EXPECT_EQ(90061, ParseTimeText(text));
}

TEST(FilterHistory, DuplicatesFullAndUnterminatedSlots)
{
    HistorySlots slots{};
    EXPECT_FALSE(AddToHistory(slots, ""));
    EXPECT_TRUE(AddToHistory(slots, "castle"));
    EXPECT_FALSE(AddToHistory(slots, "castle"));   // equal: kept once
    EXPECT_TRUE(AddToHistory(slots, "Castle"));    // the case counts
    EXPECT_EQ((std::vector<std::string>{"Castle", "castle"}), HistoryNewestFirst(slots));

    // A gap is filled first.
    slots[0][0] = '\0';
    EXPECT_TRUE(AddToHistory(slots, "gap"));
    EXPECT_STREQ("gap", slots[0]);

    // Full: the oldest goes, the new one is the newest.
    HistorySlots full{};
    for (int i = 0; i < kHistorySlots; ++i) AddToHistory(full, std::to_string(i).c_str());
    EXPECT_TRUE(AddToHistory(full, "new"));
    std::vector<std::string> expected{"new", "9", "8", "7", "6", "5", "4", "3", "2", "1"};
    EXPECT_EQ(expected, HistoryNewestFirst(full));

    // A long text is cut to 99 characters and then counts as equal.
    const std::string longText(150, 'x');
    HistorySlots cut{};
    EXPECT_TRUE(AddToHistory(cut, longText.c_str()));
    EXPECT_EQ(99u, std::strlen(cut[0]));
    EXPECT_FALSE(AddToHistory(cut, longText.c_str()));

    // A block read whole from outside, without a single zero: every slot
    // ends at its last byte, and nothing reads past it.
    char block[10][10][100];
    std::memset(block, 'q', sizeof(block));
    EndTextSlots(&block[0][0][0], 100, 100);
    for (auto& field : block) {
        for (auto& slot : field) ASSERT_EQ(99u, strnlen(slot, 100));
        EXPECT_EQ(10u, HistoryNewestFirst(field).size());
        EXPECT_FALSE(AddToHistory(field, std::string(99, 'q').c_str()));
        EXPECT_TRUE(AddToHistory(field, "new"));
        EXPECT_EQ("new", HistoryNewestFirst(field).front());
    }
}

}  // namespace
