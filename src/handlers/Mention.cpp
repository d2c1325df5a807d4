/*
 * Corrects a mention's reported place against the text itself. The constructor stores the parser's
 * values, then locate finds the bounds of the line and picks the markup nearest to the reported
 * column.
 */
#include "handlers/Mention.h"

#include "handlers/mentionsExtension.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace vantorel {

namespace {

struct LineSpan {
    std::size_t start;
    std::size_t end; // at its line break, or the end of the text
};

LineSpan lineSpan(const std::string& text, int line) {
    std::size_t start = 0;
    for (int seen = 0; seen < line && start < text.size(); ++seen) {
        const std::size_t lineBreak = text.find_first_of("\r\n", start);
        if (lineBreak == std::string::npos) {
            start = text.size();
            break;
        }
        start = lineBreak + (text.compare(lineBreak, 2, "\r\n") == 0 ? 2 : 1);
    }
    return {start, std::min(text.find_first_of("\r\n", start), text.size())};
}

} // namespace

Mention::Mention(std::shared_ptr<Participant> participant, int line, int column, int length,
                 const std::string& text)
    : participant_(std::move(participant)), line_(line), column_(column), length_(length) {
    locate(text);
}

void Mention::locate(const std::string& text) {
    const LineSpan span = lineSpan(text, line_);
    const std::size_t reported = span.start + static_cast<std::size_t>(column_);
    const auto distance = [reported](std::size_t at) { return at > reported ? at - reported : reported - at; };
    std::optional<std::size_t> nearest;
    for (std::size_t at = text.find('@', span.start); at < span.end; at = text.find('@', at + 1)) {
        // Beyond the reported column distances only grow, so the search can stop. On a tie the
        // earlier markup stays: with 10 reported, 8 wins over 12.
        if (nearest && at > reported && distance(at) >= distance(*nearest)) {
            break;
        }
        if (mentionMarkupLength(text, at) && (!nearest || distance(at) < distance(*nearest))) {
            nearest = at;
        }
    }
    // With no markup on the line, the parser's column and length stand.
    if (!nearest) {
        position_ = static_cast<int>(reported);
        return;
    }
    position_ = static_cast<int>(*nearest);
    column_ = static_cast<int>(*nearest - span.start);
    length_ = static_cast<int>(*mentionMarkupLength(text, *nearest));
}

} // namespace vantorel
