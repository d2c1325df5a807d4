/*
 * Builds queries, runs the matcher over a text's index and turns the positions of a match into
 * rich text. The positions count graphemes, so highlight() must split the text with the same
 * QStringAdapter that the index uses.
 */
#include "tavimo/models/search/FuzzyText.h"

#include "handlers/directory/fuzzySearch.h"

#include <array>
#include <numeric>

namespace {

const QString kMarkStart = QStringLiteral("<u><b>");
const QString kMarkEnd = QStringLiteral("</b></u>");

} // namespace

FuzzyText::FuzzyText(const QString& text, std::shared_ptr<Store> store)
    : text_(text), data_(std::array<QString, 1>{text}, std::move(store)) {}

FuzzyText::Query FuzzyText::query(const QString& text) {
    // The flag asks for exact case: "anna" passes false, "Anna" passes true.
    return Query(text, !text.isLower(), {0});
}

qsizetype FuzzyText::length(const Query& query) {
    const auto& tokens = query.tokens();
    return std::accumulate(tokens.begin(), tokens.end(), qsizetype{0},
                           [](qsizetype sum, const auto& token) { return sum + qsizetype(token.size()); });
}

std::optional<vantorel::FuzzyMatch> FuzzyText::match(const Query& query) const {
    return vantorel::fuzzySearch(data_, query);
}

QString FuzzyText::highlight(const vantorel::FuzzyMatch& match) const {
    const QStringList graphemes = QStringAdapter::graphemes(text_);
    QString result;
    auto matched = match.matched.begin();
    bool inRun = false;
    for (qsizetype position = 0; position < graphemes.size(); ++position) {
        // One iterator walks the matched positions alongside the text, which relies on them being
        // in ascending order.
        const bool isMatched = matched != match.matched.end() && qsizetype(matched->first) == position;
        if (isMatched) {
            ++matched;
        }
        // Marks are written only where a run starts or ends: with positions 1 and 2 of "abcd"
        // matched, the start mark precedes b and the end mark precedes d.
        if (isMatched != inRun) {
            result += isMatched ? kMarkStart : kMarkEnd;
            inRun = isMatched;
        }
        result += graphemes.at(position).toHtmlEscaped();
    }
    // A run that reaches the last grapheme has no unmatched one after it to close it.
    if (inRun) {
        result += kMarkEnd;
    }
    return result;
}
