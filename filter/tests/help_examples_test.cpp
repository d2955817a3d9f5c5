// The filter examples the help file gives hold with the matcher: each row
// of the Examples table on the filter page, read from the page itself, is
// matched against cells it must and must not show.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filter/FilterExpression.h"

namespace {

std::string Unescape(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {{"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""},
                                                            {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), plain);
    return text;
}

struct Example {
    std::string column;
    std::string expression;
};

// The rows "<tr><td>column</td><td><code>expression</code></td>..." after
// the "Examples" heading.
std::vector<Example> PageExamples()
{
    std::ifstream page(VELMORA_SOURCE_DIR "/help/filter.htm");
    std::stringstream all;
    all << page.rdbuf();
    const std::string text = all.str();
    std::vector<Example> examples;
    size_t at = text.find("<h2>Examples</h2>");
    const size_t end = at == std::string::npos ? at : text.find("</table>", at);
    const std::string open = "<tr><td>", middle = "</td><td><code>", close = "</code>";
    while (at != std::string::npos && (at = text.find(open, at)) < end) {
        const size_t columnEnd = text.find(middle, at);
        const size_t codeEnd = text.find(close, columnEnd);
        if (columnEnd == std::string::npos || codeEnd == std::string::npos) break;
        examples.push_back({text.substr(at + open.size(), columnEnd - at - open.size()),
                            Unescape(text.substr(columnEnd + middle.size(), codeEnd - columnEnd - middle.size()))});
        at = codeEnd;
    }
    return examples;
}

struct Cells {
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

// What each example's words promise, as cells.
const std::map<std::string, Cells> kPromises = {
    {"quest", {{"Star Quest", "QUEST FOR GLORY", "conquest"}, {"Star Voyage", ""}}},
    {"!quest", {{"Star Voyage", ""}, {"Star Quest", "quest"}}},
    {">=3:00 && <5:00", {{"3:00", "4:59", "4:00"}, {"2:59", "5:00", "0"}}},
    {">=1993 && <=1995", {{"1993", "1994", "1995"}, {"1992", "1996", ""}}},
    {"sato || tanaka", {{"Sato", "K. Tanaka", "sato & tanaka"}, {"Suzuki", ""}}},
};

}  // namespace

TEST(HelpExamples, EveryExampleOnTheFilterPageShowsWhatItSays)
{
    const std::vector<Example> examples = PageExamples();
    ASSERT_GE(examples.size(), 5u) << "the Examples table of help/filter.htm";
    for (const Example& example : examples) {
        const auto promise = kPromises.find(example.expression);
        ASSERT_NE(kPromises.end(), promise) << "an example without cells here: " << example.expression;
        for (const char* cell : promise->second.shown)
            EXPECT_TRUE(MatchCell(cell, example.column.c_str(), example.expression.c_str(), false, false))
                << example.column << " " << example.expression << " on \"" << cell << "\"";
        for (const char* cell : promise->second.hidden)
            EXPECT_FALSE(MatchCell(cell, example.column.c_str(), example.expression.c_str(), false, false))
                << example.column << " " << example.expression << " on \"" << cell << "\"";
    }
}
