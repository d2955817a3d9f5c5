// The playlist filter's and the Find dialog's expressions, matched against
// list cells. Portable (no windows.h).
//
// An expression is a row of terms joined by exactly " && " or " || ",
// combined from left to right without precedence. A term is a comparison
// (">", ">=", "<", "<=", "==", "!=" and a number or time), a negation ("!"
// and a text that must not occur) or a text that must occur. Letters fold
// to lower case unless the case must match; with whole word a found text
// counts only with no letter, digit or "_" on either side.
//
// The expression is read once and then matched against any number of cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest expression and cell text taken into account; the rest is cut.
constexpr size_t kFilterTextSize = 1000;

class FilterExpression
{
public:
    FilterExpression(const char* text, bool wholeWord, bool matchCase);

    // Whether the cell matches. timeCell: the cell's number is a time text
    // (the "Length" and "Fade" columns); otherwise a decimal integer.
    bool Matches(const char* cell, bool timeCell) const;

    // "Length" and "Fade" in any letter case.
    static bool IsTimeColumn(const char* column);

    size_t TermCount() const { return terms_.size(); }

private:
    enum class Kind { Greater, GreaterEqual, Less, LessEqual, Equal, NotEqual, Absent, Present };
    struct Term {
        Kind kind;
        bool orBefore;       // joined to what went before by " || "
        std::string text;    // Absent/Present: the text looked for (folded)
        int64_t operand;     // comparisons
    };

    bool Occurs(const char* cell, size_t length, const std::string& needle) const;

    std::vector<Term> terms_;
    bool wholeWord_;
    bool matchCase_;
    bool needsText_;
};

// One cell, one expression: the expression read and matched at once.
bool MatchCell(const char* cell, const char* column, const char* expression, bool wholeWord, bool matchCase);

// ASCII only, bytes taken as unsigned: every build and locale agrees.
inline unsigned char FoldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
inline bool IsWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
