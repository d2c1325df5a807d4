/*
 * Looks up an emoji sequence by binary search in the sorted table, then uses the position found as
 * the index into the parallel row table.
 */
#include "EmojiTables.h"

#include <algorithm>
#include <iterator>

// Addresses only: complete before any table is built.
constinit const EmojiTables emojiCatalogue{
    emojiCount,
    emojiNames,
    emojiGroups,
    emojiSearchKeys,
    emojiVariations,
    sortedEmojiSequences,
    std::end(sortedEmojiSequences),
    sortedEmojiIndex,
};

std::optional<qsizetype> findEmojiSequence(const EmojiTables& tables, QStringView sequence) noexcept
{
    const QString* found = std::lower_bound(tables.sortedBegin, tables.sortedEnd, sequence,
        [](const QString& entry, QStringView wanted) { return QStringView(entry) < wanted; });
    // lower_bound gives the first entry not less than the sequence, which may be the end or a
    // longer neighbour, so equality is checked before use.
    if (found == tables.sortedEnd || QStringView(*found) != sequence)
        return std::nullopt;
    return found - tables.sortedBegin;
}

std::optional<qint64> emojiRowOf(QStringView sequence) noexcept
{
    const std::optional<qsizetype> position = findEmojiSequence(emojiCatalogue, sequence);
    if (!position)
        return std::nullopt;
    return emojiCatalogue.sortedToRow[*position];
}
