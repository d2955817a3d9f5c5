// The matcher's speed: cells per second for the kinds of expressions the
// filter fields and the Find dialog hold, over 50 000 generated cells.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/FilterExpression.h"

namespace {

const std::vector<std::string>& Titles()
{
    // Built once on the first call and shared by every benchmark.
    static const std::vector<std::string> titles = [] {
        static const char* const words[] = {"Castle", "Forest", "Theme", "Battle", "Ending", "Map", "Boss",
                                            "Town",   "Cave",   "Sky",   "Water",  "Fire",   "Night"};
        std::vector<std::string> t;
        unsigned state = 7;
        for (int i = 0; i < 50000; ++i) {
            std::string title;
            for (int w = 0; w < 4; ++w) {
                // A linear congruential step with a fixed seed, so the titles are the same on
                // every run. (state >> 16) % 13 picks one of the 13 words.
                state = state * 214013u + 2531011u;
                if (w) title += ' ';
                title += words[(state >> 16) % 13];
            }
            // Each title is four words plus its index, so no two cells are equal.
            t.push_back(title + " " + std::to_string(i));
        }
        return t;
    }();
    return titles;
}

const std::vector<std::string>& Lengths()
{
    static const std::vector<std::string> lengths = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 50000; ++i) {
            char text[16];
            // Minutes are (i * 7) % 9 and seconds (i * 13) % 60, spanning 0:00 to 8:59; i = 10
            // gives "7:10".
            std::snprintf(text, sizeof(text), "%d:%02d", (i * 7) % 9, (i * 13) % 60);
            t.push_back(text);
        }
        return t;
    }();
    return lengths;
}

void Run(benchmark::State& state, const char* expression, bool wholeWord, bool matchCase, bool time)
{
    const std::vector<std::string>& cells = time ? Lengths() : Titles();
    // The expression is parsed outside the timed loop, so only Matches is measured.
    const FilterExpression e(expression, wholeWord, matchCase);
    size_t hits = 0;
    for (auto _ : state) {
        for (const std::string& cell : cells) hits += e.Matches(cell.c_str(), time);
    }
    // DoNotOptimize keeps the hit count from being discarded along with the calls.
    benchmark::DoNotOptimize(hits);
    // Items are iterations times the 50 000 cells.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}

}  // namespace

// The arguments are the expression, whole word, match case and whether the cells are times.
BENCHMARK_CAPTURE(Run, word, "castle", false, false, false)->Unit(benchmark::kMillisecond);
// With match case, the cells are never folded.
BENCHMARK_CAPTURE(Run, word_case, "Castle", false, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, whole_word, "castle", true, false, false)->Unit(benchmark::kMillisecond);
// Evaluated as (castle && !night) || boss, since there is no precedence.
BENCHMARK_CAPTURE(Run, three_terms, "castle && !night || boss", false, false, false)->Unit(benchmark::kMillisecond);
// Both operands and every cell are read as time texts.
BENCHMARK_CAPTURE(Run, time_range, ">=3:00 && <5:00", false, false, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
