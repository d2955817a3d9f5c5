/*
 * Reads an expression text once into a list of terms, each either a comparison with an integer
 * operand or a text that must or must not occur, and matches cells against it. The constructor
 * cuts and folds the text, splits it at exact " && " and " || ", and classifies each piece by its
 * leading operator. Matches cuts the cell, folding it only when some term looks for text, reads
 * the cell's number at most once for all comparisons, and combines the term values from left to
 * right. MatchCell parses the expression again on each call.
 */
#include "filter/FilterExpression.h"

#include <cstring>

#include "filter/TextNumbers.h"

namespace {

// Copies at most kFilterTextSize - 1 bytes, folded unless the case matters.
size_t CopyCut(char* destination, const char* source, bool fold)
{
    size_t n = 0;
    // n + 1 < kFilterTextSize leaves room for the terminator, so at most 999 bytes are kept.
    for (; n + 1 < kFilterTextSize && source[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(source[n]);
        destination[n] = static_cast<char>(fold ? FoldByte(c) : c);
    }
    destination[n] = '\0';
    return n;
}

// The operand's own text picks its kind, whatever the column: ">=3:00" gives 180, ">=180" also
// gives 180.
int64_t Operand(const char* text) { return std::strchr(text, ':') ? ParseTimeText(text) : ParseDecimal(text); }

}  // namespace

bool FilterExpression::IsTimeColumn(const char* column)
{
    // The terminator is compared as well, so "LENGTH" matches but "lengths" does not.
    auto same = [](const char* a, const char* b) {
        for (;; ++a, ++b) {
            if (FoldByte(static_cast<unsigned char>(*a)) != FoldByte(static_cast<unsigned char>(*b))) return false;
            if (!*a) return true;
        }
    };
    return column && (same(column, "length") || same(column, "fade"));
}

FilterExpression::FilterExpression(const char* text, bool wholeWord, bool matchCase)
    : wholeWord_(wholeWord), matchCase_(matchCase), needsText_(false)
{
    char copy[kFilterTextSize];
    // A null text counts as empty, which gives one Present term with empty text.
    const size_t length = CopyCut(copy, text ? text : "", !matchCase);

    // Terms end only at exactly " && " or " || "; every other spacing and
    // every lone "&" or "|" belongs to the term.
    std::vector<std::pair<std::string, bool>> pieces;
    std::string term;
    bool orBefore = false;
    for (size_t i = 0; i < length; ++i) {
        // i + 4 <= length keeps all four bytes inside the copy. In "a && b" the split is at i = 1;
        // after i += 3 and the loop's ++, reading resumes at 5.
        if (copy[i] == ' ' && i + 4 <= length && copy[i + 3] == ' ' &&
            ((copy[i + 1] == '&' && copy[i + 2] == '&') || (copy[i + 1] == '|' && copy[i + 2] == '|'))) {
            pieces.emplace_back(term, orBefore);
            term.clear();
            // The joiner is stored with the term that follows it.
            orBefore = copy[i + 1] == '|';
            i += 3;
            continue;
        }
        term += copy[i];
    }
    pieces.emplace_back(term, orBefore);

    for (const auto& piece : pieces) {
        const std::string& t = piece.first;
        Term parsed{Kind::Present, piece.second, std::string(), 0};
        size_t skip = 0;
        // Two-byte operators are tried before their one-byte prefixes. So "!=5" is NotEqual with
        // operand 5, and "!5" is Absent with text "5".
        if (t.compare(0, 2, ">=") == 0) parsed.kind = Kind::GreaterEqual, skip = 2;
        else if (t.compare(0, 1, ">") == 0) parsed.kind = Kind::Greater, skip = 1;
        else if (t.compare(0, 2, "<=") == 0) parsed.kind = Kind::LessEqual, skip = 2;
        else if (t.compare(0, 1, "<") == 0) parsed.kind = Kind::Less, skip = 1;
        else if (t.compare(0, 2, "==") == 0) parsed.kind = Kind::Equal, skip = 2;
        else if (t.compare(0, 2, "!=") == 0) parsed.kind = Kind::NotEqual, skip = 2;
        else if (t.compare(0, 1, "!") == 0) parsed.kind = Kind::Absent, skip = 1;
        if (parsed.kind == Kind::Present || parsed.kind == Kind::Absent) {
            // Absent drops the "!"; Present keeps the whole term. The text was already folded
            // along with the copy.
            parsed.text = t.substr(skip);
            needsText_ = true;
        } else {
            // ParseDecimal skips leading blanks. An operand without digits reads as 0.
            parsed.operand = Operand(t.c_str() + skip);
        }
        terms_.push_back(std::move(parsed));
    }
}

bool FilterExpression::Occurs(const char* cell, size_t length, const std::string& needle) const
{
    const size_t n = needle.size();
    if (n > length) return false;
    // Without whole word, an empty needle matches every cell.
    if (!wholeWord_) return n == 0 || std::strstr(cell, needle.c_str()) != nullptr;
    // Every occurrence counts: "Castles Castle" holds the word "castle".
    for (size_t at = 0; at + n <= length; ++at) {
        // The first byte is checked before memcmp so that most positions are rejected cheaply.
        if (n && (cell[at] != needle[0] || std::memcmp(cell + at, needle.data(), n) != 0)) continue;
        const bool wordBefore = at > 0 && IsWordByte(static_cast<unsigned char>(cell[at - 1]));
        // at + n <= length, so cell[at + n] is at most the terminator, which is not a word byte.
        const bool wordAfter = IsWordByte(static_cast<unsigned char>(cell[at + n]));
        if (!wordBefore && !wordAfter) return true;
    }
    return false;
}

bool FilterExpression::Matches(const char* cell, bool timeCell) const
{
    if (!cell) cell = "";
    char copy[kFilterTextSize];
    // Folding is needed only for text terms. It leaves digits, signs and colons unchanged, so
    // comparisons read the same number either way.
    const size_t length = CopyCut(copy, cell, !matchCase_ && needsText_);
    bool numberRead = false;
    int64_t number = 0;
    bool result = false;
    for (size_t i = 0; i < terms_.size(); ++i) {
        const Term& t = terms_[i];
        bool value;
        if (t.kind == Kind::Present || t.kind == Kind::Absent) {
            value = Occurs(copy, length, t.text) == (t.kind == Kind::Present);
        } else {
            // The number is read lazily, so expressions with only text terms never parse the cell.
            if (!numberRead) {
                // folding never touches digits, blanks, signs or colons
                number = timeCell ? ParseTimeText(copy) : ParseDecimal(copy);
                numberRead = true;
            }
            switch (t.kind) {
            case Kind::Greater: value = number > t.operand; break;
            case Kind::GreaterEqual: value = number >= t.operand; break;
            case Kind::Less: value = number < t.operand; break;
            case Kind::LessEqual: value = number <= t.operand; break;
            case Kind::Equal: value = number == t.operand; break;
            // Only NotEqual reaches the default, since the text kinds are handled above.
            default: value = number != t.operand; break;
            }
        }
        // There is no precedence: "a || b && c" is evaluated as (a || b) && c.
        if (i == 0) result = value;
        else if (t.orBefore) result = result || value;
        else result = result && value;
    }
    return result;
}

bool MatchCell(const char* cell, const char* column, const char* expression, bool wholeWord, bool matchCase)
{
    return FilterExpression(expression, wholeWord, matchCase).Matches(cell, FilterExpression::IsTimeColumn(column));
}
