#include "handlers/markdown/mentionsExtension.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm/houdini.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/render.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

namespace {

// The extension data of a mention node.
struct MentionText {
    std::string userId;
    std::string name;
};

// Where the parts of a markup lie in the inline text.
struct MentionMarkup {
    std::size_t nameStart; // just after the "(" that ends the user id
    std::size_t nameEnd;   // at the ")" of the closing ")>"
    std::size_t end;       // just after the ">"
};

cmark_node_type mentionNodeType() {
    static const cmark_node_type type = cmark_syntax_extension_add_node(1);
    return type;
}

bool isMention(const cmark_node* node) {
    return node->type == mentionNodeType();
}

const MentionText& mentionTextOf(const cmark_node* node) {
    return *static_cast<const MentionText*>(node->as.opaque);
}

bool isMarkupSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// The markup that starts at `at`: "@<", a user id holding an "@" and no space, ended by the
// first "(" after that "@", and a name of any characters up to the first ")>". Both parts
// are looked for only as far as they can reach, so that a text full of "@<" costs each of
// its bytes a bounded number of visits instead of one visit per "@" before it.
std::optional<MentionMarkup> scanMarkup(std::string_view text, std::size_t at) {
    std::size_t next = at + 1;
    if (text[at] != '@' || next >= text.size() || text[next] != '<') {
        return std::nullopt;
    }
    const std::size_t idEnd = std::min(text.size(), next + 1 + kLongestMentionUserId + 1);
    bool userIdHasAt = false;
    for (++next; next < idEnd && !(userIdHasAt && text[next] == '('); ++next) {
        if (isMarkupSpace(text[next])) {
            return std::nullopt;
        }
        userIdHasAt = userIdHasAt || text[next] == '@';
    }
    if (next >= idEnd) {
        return std::nullopt;
    }
    const std::size_t nameStart = next + 1;
    const std::string_view nameAndClose = text.substr(nameStart, kLongestMentionName + 2);
    const std::size_t close = nameAndClose.find(")>");
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return MentionMarkup{nameStart, nameStart + close, nameStart + close + 2};
}

// cmark-gfm asks every inline extension at the start of every run of text, whatever its
// first character, not only at the special characters an extension registers. It drops
// (and leaks) a node that the parent may not hold, as a table cell may not hold a
// mention: there the markup stays text.
cmark_node* matchMention(cmark_syntax_extension* extension, cmark_parser* /*parser*/, cmark_node* parent,
                         unsigned char character, cmark_inline_parser* inlineParser) noexcept {
    if (character != '@' || !cmark_node_can_contain_type(parent, mentionNodeType())) {
        return nullptr;
    }
    const cmark_chunk* chunk = cmark_inline_parser_get_chunk(inlineParser);
    const std::string_view text(reinterpret_cast<const char*>(chunk->data),
                                static_cast<std::size_t>(chunk->len));
    const auto at = static_cast<std::size_t>(cmark_inline_parser_get_offset(inlineParser));
    const auto markup = scanMarkup(text, at);
    if (!markup) {
        return nullptr;
    }
    cmark_node* node = cmark_node_new_with_mem_and_ext(mentionNodeType(), cmark_node_mem(parent), extension);
    auto* mention = static_cast<MentionText*>(node->as.opaque);
    mention->userId = text.substr(at + 2, markup->nameStart - 1 - (at + 2));
    mention->name = text.substr(markup->nameStart, markup->nameEnd - markup->nameStart);
    node->start_line = cmark_inline_parser_get_line(inlineParser);
    node->end_line = node->start_line;
    node->start_column = cmark_inline_parser_get_column(inlineParser);
    node->end_column = node->start_column + static_cast<int>(markup->end - at);
    cmark_inline_parser_set_offset(inlineParser, static_cast<int>(markup->end));
    cmark_node_set_string_content(node, mention->userId.c_str());
    return node;
}

const char* typeName(cmark_syntax_extension* /*extension*/, cmark_node* node) noexcept {
    return isMention(node) ? "mention" : "<unknown>";
}

int canContain(cmark_syntax_extension* /*extension*/, cmark_node* node, cmark_node_type childType) noexcept {
    return isMention(node) && CMARK_NODE_TYPE_INLINE_P(childType);
}

void allocateMentionText(cmark_syntax_extension* /*extension*/, cmark_mem* /*mem*/,
                         cmark_node* node) noexcept {
    if (isMention(node)) {
        node->as.opaque = new MentionText();
    }
}

void freeMentionText(cmark_syntax_extension* /*extension*/, cmark_mem* /*mem*/, cmark_node* node) noexcept {
    if (isMention(node)) {
        delete static_cast<MentionText*>(node->as.opaque);
        node->as.opaque = nullptr;
    }
}

// Only unreserved characters and the "@" of the user id stay as they are, so nothing in
// the address can end the attribute or change what the link points to.
std::string percentEncoded(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') ||
                          std::string_view("-._~@").find(character) != std::string_view::npos;
        if (keep) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

// Message texts come from other members and the program shows the HTML, so the user id
// and the name are escaped like any other text of the message.
void renderHtml(cmark_syntax_extension* /*extension*/, cmark_html_renderer* renderer, cmark_node* node,
                cmark_event_type event, int /*options*/) noexcept {
    if (event != CMARK_EVENT_ENTER) {
        return;
    }
    const MentionText& mention = mentionTextOf(node);
    cmark_strbuf_puts(renderer->html, "<a href=\"participant://");
    cmark_strbuf_puts(renderer->html, percentEncoded(mention.userId).c_str());
    cmark_strbuf_puts(renderer->html, "\">@");
    houdini_escape_html0(renderer->html, reinterpret_cast<const std::uint8_t*>(mention.name.data()),
                         static_cast<bufsize_t>(mention.name.size()), 0);
    cmark_strbuf_puts(renderer->html, "</a>");
}

void renderPlainText(cmark_syntax_extension* /*extension*/, cmark_renderer* renderer, cmark_node* node,
                     cmark_event_type event, int /*options*/) noexcept {
    if (event != CMARK_EVENT_ENTER) {
        return;
    }
    const std::string text = "@" + mentionTextOf(node).name;
    renderer->out(renderer, node, text.c_str(), false, LITERAL);
}

} // namespace

std::optional<MentionMarkupSpan> findMentionMarkup(std::string_view text, std::string_view userId,
                                                   std::size_t from, std::size_t expected) {
    const auto markupAt = [&](std::size_t at) -> std::optional<MentionMarkupSpan> {
        const auto markup = scanMarkup(text, at);
        if (!markup || text.substr(at + 2, markup->nameStart - 1 - (at + 2)) != userId) {
            return std::nullopt;
        }
        return MentionMarkupSpan{at, markup->end - at};
    };
    if (expected >= from && expected < text.size()) {
        if (auto span = markupAt(expected)) {
            return span;
        }
    }
    const std::string opening = "@<" + std::string(userId) + "(";
    for (std::size_t at = text.find(opening, from); at != std::string_view::npos;
         at = text.find(opening, at + 1)) {
        if (auto span = markupAt(at)) {
            return span;
        }
    }
    return std::nullopt;
}

std::optional<FoundMentionMarkup> findNextMentionMarkup(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("@<", from); at != std::string_view::npos; at = text.find("@<", at + 1)) {
        if (const auto markup = scanMarkup(text, at)) {
            return FoundMentionMarkup{MentionMarkupSpan{at, markup->end - at},
                                      text.substr(at + 2, markup->nameStart - 1 - (at + 2))};
        }
    }
    return std::nullopt;
}

cmark_syntax_extension* createMentionsExtension() {
    cmark_syntax_extension* extension = cmark_syntax_extension_new("mentions");
    cmark_syntax_extension_set_get_type_string_func(extension, typeName);
    cmark_syntax_extension_set_can_contain_func(extension, canContain);
    cmark_syntax_extension_set_match_inline_func(extension, matchMention);
    cmark_syntax_extension_set_opaque_alloc_func(extension, allocateMentionText);
    cmark_syntax_extension_set_opaque_free_func(extension, freeMentionText);
    cmark_syntax_extension_set_html_render_func(extension, renderHtml);
    cmark_syntax_extension_set_plaintext_render_func(extension, renderPlainText);
    cmark_syntax_extension_set_emphasis(extension, 1);
    cmark_llist* specialCharacters =
        cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, reinterpret_cast<void*>('@'));
    cmark_syntax_extension_set_special_inline_chars(extension, specialCharacters);
    return extension;
}

} // namespace vantorel
