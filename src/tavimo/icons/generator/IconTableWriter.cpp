#include "IconTableWriter.h"

#include <map>
#include <stdexcept>

namespace icon_generator {

QString IconTableWriter::propertyName(const QString& iconName) {
    QString name = QStringLiteral("fa");
    for (const QString& word : iconName.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        name += word.front().toUpper() + word.mid(1);
    }
    return name;
}

QByteArray IconTableWriter::write(const IconList& list) {
    // std::map orders the names by their characters' codes: digits before upper case.
    std::map<QString, char32_t> properties;
    for (const Icon& icon : list.icons()) {
        const auto [entry, added] = properties.emplace(propertyName(icon.name), icon.codePoint);
        if (!added && entry->second != icon.codePoint) {
            throw std::runtime_error("two icons are named " + entry->first.toStdString());
        }
    }
    QByteArray qml =
        "// Generated from the icon fonts' glyph list by tavimo_icon_generator: do not edit.\n"
        "// Each property is one icon's character; show it with one of Theme's icon font families.\n"
        "pragma Singleton\n"
        "import QtQml\n"
        "\n"
        "QtObject {\n";
    for (const auto& [name, codePoint] : properties) {
        qml += "    readonly property string " + name.toLatin1() + ": \"\\u" +
               QByteArray::number(static_cast<uint>(codePoint), 16).toUpper() + "\"\n";
    }
    qml += "}\n";
    return qml;
}

} // namespace icon_generator
