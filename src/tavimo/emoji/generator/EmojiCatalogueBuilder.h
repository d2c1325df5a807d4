#pragma once

#include "EmojiTestFile.h"

#include <QString>

#include <string>
#include <vector>

namespace emoji_generator {

// One row of the catalogue: the texts that describe it and the variant list that the user
// picks from, laid out as rows of six cells whose column is the skin tone.
struct EmojiRow {
    QString name;      // as the list writes it, qualifiers folded away
    QString title;     // the name in title case
    QString group;
    QString subgroup;
    std::vector<std::u32string> cells;
};

// Folds the entries of the emoji list into the catalogue's rows: skin-tone forms join the
// emoji that they tone, two-person tone forms fill a 6 x 6 grid of their emoji, and the hair
// and beard forms of person, man and woman become the rows of a 7 x 6 grid of those three.
class EmojiCatalogueBuilder {
public:
    // Throws std::runtime_error when the entries do not fold into these shapes.
    static std::vector<EmojiRow> build(const std::vector<EmojiEntry>& entries);

    static QString titleCase(const QString& name);
    static QString displayName(const QString& listName);
};

} // namespace emoji_generator
