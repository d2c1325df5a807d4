/*
 * Builds a string list from static texts, reserving once so that appending never reallocates.
 */
#include "StaticEmojiText.h"

QStringList StaticEmojiText::list(std::initializer_list<StaticEmojiText> texts)
{
    QStringList result;
    result.reserve(static_cast<qsizetype>(texts.size()));
    for (const StaticEmojiText& text : texts)
        result.append(text.toString());
    return result;
}
