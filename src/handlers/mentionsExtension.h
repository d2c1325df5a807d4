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

// The byte length of the markup whose "@" is at `at`, from that "@" to the closing ">"
// inclusive; nothing when no markup starts there.
std::optional<std::size_t> mentionMarkupLength(std::string_view text, std::size_t at);

} // namespace vantorel
