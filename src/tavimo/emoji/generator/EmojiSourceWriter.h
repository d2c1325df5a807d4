#pragma once

#include "EmojiCatalogueBuilder.h"

#include <QByteArray>

#include <vector>

namespace emoji_generator {

// Writes the catalogue's rows as C++ source: each distinct text once as a UTF-16 literal,
// the row tables, the variant lists and the sorted sequences over those texts, and the
// sorted-to-row index as constant data. The same rows always give the same bytes.
class EmojiSourceWriter {
public:
    // Throws std::runtime_error when two rows hold the same sequence.
    static QByteArray write(const std::vector<EmojiRow>& rows, const QString& inputName);
};

} // namespace emoji_generator
