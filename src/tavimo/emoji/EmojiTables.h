#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The emoji catalogue: one row per emoji that the program offers (Unicode Emoji 15.0, with
// skin-tone, two-person and hair forms folded into the row of their emoji), and every emoji
// sequence of the catalogue in sorted order, leading back to its row. The tables are built
// before main from constant data and never change, so any thread may read them.

inline constexpr qsizetype emojiCount = 1852;
inline constexpr qsizetype emojiSequenceCount = 3655;

// Per row: the name in title case ("Grinning Face"), the group ("Smileys & Emotion"), the
// search key (name as the emoji list writes it, group and subgroup, joined by line feeds)
// and the variant list: rows of six cells whose column is the skin tone, the untoned form
// first. Lists hold 1, 6, 36 (two-person tone grid) or 42 (hair-style grid) cells.
extern const QString emojiNames[emojiCount];
extern const QString emojiGroups[emojiCount];
extern const QString emojiSearchKeys[emojiCount];
extern const QStringList emojiVariations[emojiCount];

// Every distinct sequence of the variant lists once, ascending in QString order (UTF-16
// code units compared as unsigned numbers), and beside it the row whose list holds it.
extern const QString sortedEmojiSequences[emojiSequenceCount];
extern const qint64 sortedEmojiIndex[emojiSequenceCount];

// The catalogue, or a run of its rows (a category): the row tables start at the run's first
// row, the sorted range is always the whole catalogue's, and only the catalogue itself maps
// a sorted position back to a row (sortedToRow is null in a run).
struct EmojiTables {
    qint64 count;
    const QString* names;
    const QString* groups;
    const QString* searchKeys;
    const QStringList* variations;
    const QString* sortedBegin;
    const QString* sortedEnd;
    const qint64* sortedToRow;
};

extern const EmojiTables emojiCatalogue;

// Position of the sequence in the tables' sorted range, when it is exactly one emoji of the
// catalogue; a binary search that allocates nothing.
std::optional<qsizetype> findEmojiSequence(const EmojiTables& tables, QStringView sequence) noexcept;

// Catalogue row of the sequence, when it is exactly one emoji of the catalogue.
std::optional<qint64> emojiRowOf(QStringView sequence) noexcept;
