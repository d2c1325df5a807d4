#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace icon_generator {

// One icon of the icon fonts: its name in the fonts, its code point and the styles (fonts)
// that draw it.
struct Icon {
    QString name;
    char32_t codePoint = 0;
    QStringList styles;
};

// The glyph list of the icon fonts' npm package (metadata/icons.yml), read as far as the
// table needs it. The table's names and counts belong to one release of the fonts, so the
// package's other releases are refused.
class IconList {
public:
    static constexpr const char* supportedVersion = "5.13.0";
    // Icons lie here; the fonts' other characters (space, digits, letters) are no icons.
    static constexpr char32_t firstCodePoint = 0xF000;
    static constexpr char32_t lastCodePoint = 0xF976;

    // Reads <package>/package.json and <package>/metadata/icons.yml. Throws
    // std::runtime_error when a file cannot be read, the release is another one, or an icon
    // lacks its code point or styles or has one outside the icons' range.
    static IconList read(const QString& packageFolder);

    const std::vector<Icon>& icons() const noexcept { return icons_; }

private:
    void parse(const QByteArray& list);

    std::vector<Icon> icons_;
};

} // namespace icon_generator
