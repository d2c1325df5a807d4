// Rendering one message of 2,000 characters with the usual markup and a few mentions.

#include "handlers/markdown/MarkdownParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times the conversion of one fixed text to HTML; the text is built before the loop, while
// constructing the parser counts in every pass.
std::string message() {
    const std::string paragraph =
        "Hello @<ann@example.org(Ann Lee)>, the **release** notes are at https://example.org/notes and "
        "~~yesterday's~~ today's _build_ passed. See [the plan](https://example.org/plan) and `make test`.\n";
    std::string text;
    while (text.size() + paragraph.size() <= 2000) {
        text += paragraph;
    }
    // Ten whole 192-byte paragraphs give 1,920 bytes and an eleventh would pass 2,000, so 80 plain
    // letters fill up without cutting any markup.
    text.append(2000 - text.size(), 'x');
    return text;
}

void BM_MarkdownToHtml(benchmark::State& state) {
    const std::string text = message();
    for (auto _ : state) {
        vantorel::MarkdownParser parser;
        // Keeps the unused result from being optimised away.
        benchmark::DoNotOptimize(parser.toHtml(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownToHtml)->Unit(benchmark::kMicrosecond);

} // namespace
