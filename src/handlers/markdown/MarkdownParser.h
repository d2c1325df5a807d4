#pragma once

#include "communication-sdk/TextWithMentions.h"

#include <functional>
#include <memory>
#include <string>

struct cmark_node;
struct cmark_parser;

namespace vantorel {

class Participant;

// Message texts in markdown: CommonMark with the GitHub extensions strikethrough, table,
// autolink, tasklist and tagfilter, and mentions. Made on the stack for one use and
// used by one thread at a time; every call parses the whole text again.
class MarkdownParser {
public:
    // The participant with the given user id, or empty when there is none.
    using ParticipantLookup = std::function<std::shared_ptr<Participant>(const std::string& userId)>;

    MarkdownParser();
    ~MarkdownParser();
    MarkdownParser(const MarkdownParser&) = delete;
    MarkdownParser& operator=(const MarkdownParser&) = delete;

    // Safe to show: raw HTML is left out, and links and images keep their address only
    // when it is http, https, mailto or a participant link. One trailing line feed is
    // removed, here and in the plain text.
    std::string toHtml(const std::string& text);
    // Not wrapped, however long a line is.
    std::string toPlainText(const std::string& text);
    // The mentions whose user id the look-up knows; exceptions of the look-up pass through.
    TextWithMentions getMentions(const std::string& text, const ParticipantLookup& findParticipant);

private:
    struct DocumentDeleter {
        void operator()(cmark_node* document) const;
    };
    using Document = std::unique_ptr<cmark_node, DocumentDeleter>;

    Document parse(const std::string& text);

    cmark_parser* parser_;
};

} // namespace vantorel
