/*
 * Turns code points into Qt strings and back for the suites, and reads tones, storage and
 * search-key lines out of the emoji tables' texts.
 */
#include "EmojiTestSupport.h"

#include <QStringList>

namespace emoji_test {

QString text(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), static_cast<qsizetype>(codePoints.size()));
}

QString text(const std::vector<char32_t>& codePoints)
{
    return QString::fromUcs4(codePoints.data(), static_cast<qsizetype>(codePoints.size()));
}

std::vector<char32_t> codePointsOf(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::vector<char32_t>(ucs4.begin(), ucs4.end());
}

std::vector<int> tonesOf(const QString& text)
{
    std::vector<int> tones;
    // Works on code points, since a modifier takes two UTF-16 units; U+1F3FD, for instance, gives
    // 0x1F3FD - 0x1F3FB + 1 = 3.
    for (char32_t codePoint : codePointsOf(text))
        if (codePoint >= tone(1) && codePoint <= tone(5))
            tones.push_back(static_cast<int>(codePoint - lightTone) + 1);
    return tones;
}

bool isStatic(const QString& text)
{
    return !text.data_ptr().isMutable();
}

QString keyLine(qsizetype row, int line)
{
    // value() gives an empty string for a line the key lacks.
    return emojiSearchKeys[row].split(QLatin1Char('\n')).value(line);
}

qsizetype rowNamed(const QString& listName)
{
    for (qsizetype row = 0; row < emojiCount; ++row)
        if (keyLine(row, 0) == listName)
            return row;
    return -1;
}

} // namespace emoji_test
