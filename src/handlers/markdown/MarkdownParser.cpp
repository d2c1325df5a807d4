#include "handlers/markdown/MarkdownParser.h"

#include "handlers/markdown/mentionsExtension.h"
#include "misc/Helper.h"
#include "misc/util.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/registry.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// Every soft line break is a hard one. Raw HTML and dangerous links are not rendered
// (no CMARK_OPT_UNSAFE): the texts come from other members and the program shows the HTML;
// raw HTML shows as typed (showRawHtmlAsText).
constexpr int kOptions = CMARK_OPT_HARDBREAKS;

constexpr const char* kExtensionNames[] = {"strikethrough", "table",     "autolink",
                                           "tasklist",      "tagfilter", "mentions"};

constexpr const char* kAllowedSchemes[] = {"http", "https", "mailto", "participant"};

// Longer texts are shown as they stand: for some shapes (deeply nested containers, long runs
// of brackets) the library's work grows faster than the text, and a parse holds every other
// message's parse up.
constexpr std::size_t kLongestMarkdownText = 32 * 1024;
// The library makes every line after a table's delimiter row a row of as many cells as the
// table has columns, however short the line: a few kilobytes would ask for millions of cells.
constexpr std::size_t kMostTableCells = 10'000;
// Block quotes and lists that one line may open or continue at once.
constexpr std::size_t kDeepestNesting = 32;

// cmark-gfm keeps the special characters of the attached extensions in tables of the
// process, which each parse sets up and clears again; two parses at once would clear
// them under each other's feet.
std::mutex parseMutex;

int registerMentions(cmark_plugin* plugin) {
    return cmark_plugin_register_syntax_extension(plugin, createMentionsExtension());
}

void ensureExtensionsRegistered() {
    static std::once_flag once;
    std::call_once(once, [] {
        cmark_gfm_core_extensions_ensure_registered();
        cmark_register_plugin(registerMentions);
    });
}

struct IteratorDeleter {
    void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};
using Iterator = std::unique_ptr<cmark_iter, IteratorDeleter>;

// Calls visit for every node of the document as it is entered.
template <typename Visit>
void forEachNode(cmark_node* document, Visit visit) {
    const Iterator iterator(cmark_iter_new(document));
    for (cmark_event_type event; (event = cmark_iter_next(iterator.get())) != CMARK_EVENT_DONE;) {
        if (event == CMARK_EVENT_ENTER) {
            visit(cmark_iter_get_node(iterator.get()));
        }
    }
}

bool isAllowedDestination(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string scheme = url.substr(0, colon);
    for (const char* allowed : kAllowedSchemes) {
        if (Helper::equalsIgnoreCase(scheme, allowed)) {
            return true;
        }
    }
    return false;
}

void dropDisallowedDestinations(cmark_node* document) {
    forEachNode(document, [](cmark_node* node) {
        const cmark_node_type type = cmark_node_get_type(node);
        if ((type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) &&
            !isAllowedDestination(util::safeString(cmark_node_get_url(node)))) {
            cmark_node_set_url(node, "");
        }
    });
}

std::string withoutTrailingLineFeed(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

cmark_node* textNode(const std::string& literal) {
    cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(text, literal.c_str());
    return text;
}

// A paragraph of the lines, each after the first on a line of its own.
cmark_node* paragraphOfLines(const std::string& lines) {
    cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
    std::size_t start = 0;
    for (std::size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n', start)) {
        cmark_node_append_child(paragraph, textNode(lines.substr(start, end - start)));
        cmark_node_append_child(paragraph, cmark_node_new(CMARK_NODE_LINEBREAK));
        start = end + 1;
    }
    cmark_node_append_child(paragraph, textNode(lines.substr(start)));
    return paragraph;
}

// Raw HTML in a member's text is shown as the text they typed: never as mark-up (the texts
// come from other members and the program shows the HTML), and never left out, which would
// leave a message that starts with a tag an empty bubble.
void showRawHtmlAsText(cmark_node* document) {
    std::vector<cmark_node*> html;
    forEachNode(document, [&html](cmark_node* node) {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK) {
            html.push_back(node);
        }
    });
    for (cmark_node* node : html) {
        std::string literal = util::safeString(cmark_node_get_literal(node));
        cmark_node* shown = cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK
                                ? paragraphOfLines(withoutTrailingLineFeed(std::move(literal)))
                                : textNode(literal);
        cmark_node_replace(node, shown);
        cmark_node_free(node);
    }
}

// Copies and frees a rendering, without its trailing line feed.
std::string takeRendering(char* rendered) {
    std::string text(rendered);
    cmark_get_default_mem_allocator()->free(rendered);
    return withoutTrailingLineFeed(std::move(text));
}

// Where each line of the text starts; a line ends at a line feed, a carriage return or
// both, as for the parser.
std::vector<std::size_t> lineStartsOf(const std::string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string::npos;
         at = text.find_first_of("\r\n", starts.back())) {
        starts.push_back(at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1));
    }
    return starts;
}

// The offset of a place given by 0-based line and column; the largest offset, which lies
// past every text, for a line that the text does not have.
std::size_t offsetOf(const std::vector<std::size_t>& lineStarts, int line, int column) {
    if (line < 0 || column < 0 || static_cast<std::size_t>(line) >= lineStarts.size()) {
        return std::numeric_limits<std::size_t>::max();
    }
    return lineStarts[static_cast<std::size_t>(line)] + static_cast<std::size_t>(column);
}

// Calls visit for each line of the text, without its line break; a line ends at a line
// feed, a carriage return or both, as for the parser.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", start)) {
        visit(text.substr(start, at - start));
        start = at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1);
    }
    visit(text.substr(start));
}

bool isBlank(char character) {
    return character == ' ' || character == '\t';
}

// The length of the block-quote or list marker that the line starts with, 0 for none.
std::size_t containerMarkerLength(std::string_view line) {
    if (line.front() == '>') {
        return 1;
    }
    std::size_t length = line.find_first_not_of("0123456789");
    if (length == 0 && std::string_view("-*+").find(line.front()) != std::string_view::npos) {
        length = 1;
    } else if (length > 0 && length <= 9 && length < line.size() &&
               (line[length] == '.' || line[length] == ')')) {
        ++length;
    } else {
        return 0;
    }
    return length == line.size() || isBlank(line[length]) ? length : 0;
}

// A line split into the markers of the block quotes and lists that it opens or continues,
// and what follows them.
struct LineContent {
    std::size_t markers = 0;
    std::string_view rest;
};

LineContent splitContainerMarkers(std::string_view line) {
    LineContent content;
    while (true) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return content;
        }
        line.remove_prefix(start);
        const std::size_t marker = containerMarkerLength(line);
        if (marker == 0) {
            content.rest = line;
            return content;
        }
        line.remove_prefix(marker);
        ++content.markers;
    }
}

// The columns of the table whose delimiter row the line would be: its parts between "|"
// that hold a "-"; 0 when the line holds anything but "|", "-", ":" and the spacing that the
// library allows there (blanks, vertical tabs and form feeds).
std::size_t delimiterRowColumns(std::string_view line) {
    if (line.find_first_not_of("|-: \t\v\f") != std::string_view::npos) {
        return 0;
    }
    std::size_t columns = 0;
    bool dashInColumn = false;
    for (const char character : line) {
        dashInColumn = dashInColumn || character == '-';
        if (character == '|') {
            columns += dashInColumn ? 1 : 0;
            dashInColumn = false;
        }
    }
    return columns + (dashInColumn ? 1 : 0);
}

// Whether the library may see the text: within bounds of time and memory for any content.
// Its tables count at least as many cells as the library makes: from a line that could be a
// delimiter row on, every line up to the next blank one counts as a full row. A line may
// open or continue only so many block quotes and lists at once: the plain-text rendering
// repeats their markers on every line that they hold.
bool isWithinMarkdownBounds(std::string_view text) {
    if (text.size() > kLongestMarkdownText) {
        return false;
    }
    std::size_t cells = 0;
    std::size_t columns = 0;
    bool tooDeep = false;
    forEachLine(text, [&](std::string_view line) {
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            columns = 0;
            return;
        }
        const LineContent content = splitContainerMarkers(line);
        tooDeep = tooDeep || content.markers > kDeepestNesting;
        if (columns == 0) {
            columns = delimiterRowColumns(content.rest);
        }
        cells += columns;
    });
    return !tooDeep && cells <= kMostTableCells;
}

void appendEscaped(std::string& html, char character) {
    constexpr std::pair<char, const char*> kEntities[] = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    for (const auto& [escaped, entity] : kEntities) {
        if (character == escaped) {
            html += entity;
            return;
        }
    }
    html += character;
}

// A text that is not rendered as markdown: one paragraph of its escaped lines.
std::string escapedParagraph(const std::string& text) {
    std::string html = "<p>";
    bool firstLine = true;
    forEachLine(text, [&](std::string_view line) {
        html += firstLine ? "" : "<br />\n";
        firstLine = false;
        for (const char character : line) {
            appendEscaped(html, character);
        }
    });
    return html + "</p>";
}

} // namespace

void MarkdownParser::DocumentDeleter::operator()(cmark_node* document) const {
    cmark_node_free(document);
}

MarkdownParser::MarkdownParser() {
    ensureExtensionsRegistered();
    parser_ = cmark_parser_new(kOptions);
    for (const char* name : kExtensionNames) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser_, extension);
        }
    }
}

MarkdownParser::~MarkdownParser() {
    cmark_parser_free(parser_);
}

std::string MarkdownParser::toHtml(const std::string& text) {
    if (!isWithinMarkdownBounds(text)) {
        return escapedParagraph(withoutTrailingLineFeed(text));
    }
    const Document document = parse(text);
    showRawHtmlAsText(document.get());
    dropDisallowedDestinations(document.get());
    return takeRendering(
        cmark_render_html(document.get(), kOptions, cmark_parser_get_syntax_extensions(parser_)));
}

std::string MarkdownParser::toPlainText(const std::string& text) {
    if (!isWithinMarkdownBounds(text)) {
        return withoutTrailingLineFeed(text);
    }
    const Document document = parse(text);
    showRawHtmlAsText(document.get());
    return takeRendering(cmark_render_plaintext(document.get(), kOptions, INT_MAX));
}

TextWithMentions MarkdownParser::getMentions(const std::string& text,
                                             const ParticipantLookup& findParticipant) {
    TextWithMentions result{.mentions = {}, .text = text};
    const std::vector<std::size_t> lineStarts = lineStartsOf(text);
    const auto addMention = [&](const std::string& userId, const MentionMarkupSpan& span) {
        if (auto participant = findParticipant(userId)) {
            const auto line = std::upper_bound(lineStarts.begin(), lineStarts.end(), span.position) - 1;
            result.mentions.push_back(
                std::make_shared<Mention>(std::move(participant), static_cast<int>(line - lineStarts.begin()),
                                          static_cast<int>(span.position - *line),
                                          static_cast<int>(span.position), static_cast<int>(span.length)));
        }
    };
    if (!isWithinMarkdownBounds(text)) {
        // Not markdown, so every markup is a mention, also in what would be code.
        for (auto found = findNextMentionMarkup(text, 0); found;
             found = findNextMentionMarkup(text, found->span.position + found->span.length)) {
            addMention(std::string(found->userId), found->span);
        }
        return result;
    }
    const Document document = parse(text);
    std::size_t searchFrom = 0;
    forEachNode(document.get(), [&](cmark_node* node) {
        const char* userId = cmark_node_get_string_content(node);
        if (std::strcmp(cmark_node_get_type_string(node), "mention") != 0 || userId == nullptr ||
            *userId == '\0') {
            return;
        }
        // The parser's line and column only say where to expect the markup: it expands
        // tabs, replaces NUL bytes, strips quote markers and loses count of lines inside
        // code spans. The markup itself is looked up in the text, in text order.
        const auto expected =
            offsetOf(lineStarts, cmark_node_get_start_line(node) - 1, cmark_node_get_start_column(node) - 1);
        const auto span = findMentionMarkup(text, userId, searchFrom, expected);
        if (!span) {
            return;
        }
        searchFrom = span->position + span->length;
        addMention(userId, *span);
    });
    return result;
}

MarkdownParser::Document MarkdownParser::parse(const std::string& text) {
    std::lock_guard lock(parseMutex);
    cmark_parser_feed(parser_, text.data(), text.size());
    return Document(cmark_parser_finish(parser_));
}

} // namespace vantorel
