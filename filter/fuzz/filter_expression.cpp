// Fuzz target: the filter matcher against a plain transcription of the
// per-cell steps (copy and fold both texts, split at " && " / " || ",
// evaluate each term, combine from left to right).
//
// Input: byte 0 holds the switches (bit 0 whole word, bit 1 match case,
// bit 2 a time column); the rest is the expression, a zero byte, the cell.
// The expression is read once and matched twice, against the cell and
// against the expression's own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/FilterExpression.h"
#include "filter/TextNumbers.h"

namespace {

void CopyFolded(char* destination, const char* source, bool fold)
{
    std::strncpy(destination, source, kFilterTextSize - 1);
    destination[kFilterTextSize - 1] = '\0';
    if (!fold) return;
    for (char* p = destination; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
}

bool WordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool Substring(const char* cell, const std::string& text, bool wholeWord)
{
    const size_t cellLength = std::strlen(cell), n = text.size();
    for (size_t at = 0; at + n <= cellLength; ++at) {
        if (std::strncmp(cell + at, text.c_str(), n) != 0) continue;
        if (!wholeWord) return true;
        const bool before = at > 0 && WordByte(cell[at - 1]);
        const bool after = WordByte(cell[at + n]);
        if (!before && !after) return true;
    }
    return false;
}

bool Transcribed(const char* cellText, const char* expressionText, bool wholeWord, bool matchCase, bool timeColumn)
{
    char cell[kFilterTextSize], expression[kFilterTextSize];
    CopyFolded(cell, cellText, !matchCase);
    CopyFolded(expression, expressionText, !matchCase);

    std::vector<std::string> terms;
    std::vector<int> relations;  // before each term from the second: 0 And, 1 Or
    std::string current;
    for (const char* p = expression; *p;) {
        if (*p == ' ' && std::strncmp(p, " && ", 4) == 0) {
            terms.push_back(current), relations.push_back(0), current.clear(), p += 4;
        } else if (*p == ' ' && std::strncmp(p, " || ", 4) == 0) {
            terms.push_back(current), relations.push_back(1), current.clear(), p += 4;
        } else {
            current += *p++;
        }
    }
    terms.push_back(current);

    const int64_t c = timeColumn ? ParseTimeText(cell) : ParseDecimal(cell);
    auto operand = [](const std::string& t, size_t skip) -> int64_t {
        const char* v = t.c_str() + skip;
        return std::strchr(t.c_str(), ':') ? ParseTimeText(v) : ParseDecimal(v);
    };
    bool result = false;
    for (size_t i = 0; i < terms.size(); ++i) {
        const std::string& t = terms[i];
        bool value;
        if (t.compare(0, 2, ">=") == 0) value = c >= operand(t, 2);
        else if (t.compare(0, 1, ">") == 0) value = c > operand(t, 1);
        else if (t.compare(0, 2, "<=") == 0) value = c <= operand(t, 2);
        else if (t.compare(0, 1, "<") == 0) value = c < operand(t, 1);
        else if (t.compare(0, 2, "==") == 0) value = c == operand(t, 2);
        else if (t.compare(0, 2, "!=") == 0) value = c != operand(t, 2);
        else if (t.compare(0, 1, "!") == 0) value = !Substring(cell, t.substr(1), wholeWord);
        else value = Substring(cell, t, wholeWord);
        if (i == 0) result = value;
        else if (relations[i - 1] == 1) result = result || value;
        else result = result && value;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool wholeWord = data[0] & 1, matchCase = data[0] & 2, timeColumn = data[0] & 4;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = rest.find('\0');
    const std::string expression = rest.substr(0, zero);
    const std::string cell = zero == std::string::npos ? std::string() : std::string(rest.c_str() + zero + 1);

    const FilterExpression once(expression.c_str(), wholeWord, matchCase);
    for (const std::string* text : {&cell, &expression}) {
        if (once.Matches(text->c_str(), timeColumn) !=
            Transcribed(text->c_str(), expression.c_str(), wholeWord, matchCase, timeColumn)) {
            std::abort();
        }
    }
    return 0;
}
