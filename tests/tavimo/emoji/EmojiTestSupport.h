#pragma once

#include "EmojiTables.h"

#include <QObject>
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

namespace emoji_test {

inline constexpr char32_t lightTone = 0x1F3FB;

// Skin tone t (1 to 5) as its modifier.
constexpr char32_t tone(int t)
{
    return lightTone + static_cast<char32_t>(t - 1);
}

QString text(std::initializer_list<char32_t> codePoints);
QString text(const std::vector<char32_t>& codePoints);
std::vector<char32_t> codePointsOf(const QString& text);

// The tones (1 to 5) of the skin-tone modifiers in the text, in order.
std::vector<int> tonesOf(const QString& text);

// A string made over static text: no header, nothing allocated, nothing counted.
bool isStatic(const QString& text);

// Line 0, 1 or 2 of a row's search key: the name as the emoji list writes it, the group,
// the subgroup.
QString keyLine(qsizetype row, int line);

// The first row whose name, as the emoji list writes it, is the given one; -1 if none.
qsizetype rowNamed(const QString& listName);

// The test suites, one per file.
std::unique_ptr<QObject> makeEmojiNameTablesTest();
std::unique_ptr<QObject> makeEmojiVariantTableTest();
std::unique_ptr<QObject> makeEmojiSortedIndexTest();
std::unique_ptr<QObject> makeEmojiGeneratorTest();
std::unique_ptr<QObject> makeEmojiImagesTest();
std::unique_ptr<QObject> makeEmojiConcurrencyTest();

} // namespace emoji_test
