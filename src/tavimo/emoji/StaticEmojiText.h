#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>

// A NUL-terminated UTF-16 text in the program's read-only data. The strings made over it
// have no header and no reference count: making, copying and destroying them allocates
// nothing and never touches the text, which lives as long as the program.
class StaticEmojiText {
public:
    template <std::size_t N>
    constexpr StaticEmojiText(const char16_t (&text)[N]) noexcept
        : units_(text)
        , size_(static_cast<qsizetype>(N) - 1)
    {
    }

    QString toString() const noexcept
    {
        // Header-less data is never written: a string that changes first copies it.
        return QString(QStringPrivate(nullptr, const_cast<char16_t*>(units_), size_));
    }

    // A list over the texts, in order, whose one block holds exactly these elements.
    static QStringList list(std::initializer_list<StaticEmojiText> texts);

private:
    const char16_t* units_;
    qsizetype size_;
};
