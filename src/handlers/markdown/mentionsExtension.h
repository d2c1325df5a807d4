#pragma once

// The cmark-gfm syntax extension "mentions": it reads the mention markup
// "@<" user id "(" display name ")>" into inline nodes of the type "mention", whose string
// content is the user id. In HTML a mention is a link to "participant://" and the user id,
// showing "@" and the name; in plain text it is "@" and the name.

#include <cstddef>
#include <optional>
#include <string_view>

struct cmark_syntax_extension;

namespace vantorel {

// A new extension; the process registers it once with cmark-gfm's extensions, so that
// parsers find it by its name like the core extensions.
cmark_syntax_extension* createMentionsExtension();

// The longest user id and display name, in bytes, that a mention's markup may hold; longer
// ones stay text. They bound the work of looking for markup.
inline constexpr std::size_t kLongestMentionUserId = 256;
inline constexpr std::size_t kLongestMentionName = 512;

// Where the markup of a mention lies in a text: from its "@" to its closing ">" inclusive.
struct MentionMarkupSpan {
    std::size_t position;
    std::size_t length;
};

// The markup of a mention of userId in the text, starting at or after `from`: the one that
// starts at `expected` when there is one, else the first; nothing when there is none.
std::optional<MentionMarkupSpan> findMentionMarkup(std::string_view text, std::string_view userId,
                                                   std::size_t from, std::size_t expected);

// The first markup of any mention that starts at or after `from`, with its user id.
struct FoundMentionMarkup {
    MentionMarkupSpan span;
    std::string_view userId;
};
std::optional<FoundMentionMarkup> findNextMentionMarkup(std::string_view text, std::size_t from);

} // namespace vantorel
