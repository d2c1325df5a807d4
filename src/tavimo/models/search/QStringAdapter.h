#pragma once

// The text operations of the SDK's fuzzy matcher for Qt text. The matcher compares single
// units; here a unit is a whole grapheme cluster (what a user sees as one character), so
// that an emoji, a flag or a letter with a combining mark is one unit in texts and queries
// alike. A grapheme of one code point is that code point; a longer one gets a number above
// the code point range from a process-wide table that gives every such grapheme one number.

#include <QString>
#include <QStringList>
#include <vector>

struct QStringAdapter {
    using CodePoint = char32_t;

    // The grapheme clusters of the text in order; none for an empty text.
    static QStringList graphemes(const QString& text);
    // The number of every grapheme of the text, in order.
    static std::vector<CodePoint> toCodePoints(const QString& text);
    // The number of the grapheme's case-folded form.
    static CodePoint toLower(CodePoint unit);
    // True when every UTF-16 unit of the grapheme is a space character.
    static bool isSpace(CodePoint unit);
    // A query is never split into words: one token holds all of it, spaces included.
    static std::vector<QString> split(const QString& text) { return {text}; }

    // The number of one grapheme.
    static CodePoint unitOf(const QString& grapheme);
};
