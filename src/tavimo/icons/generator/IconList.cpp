/*
 * Loads the icon list from a package folder: read() checks the release in package.json first and
 * only then hands icons.yml to parse(). parse() matches the lines one by one against three
 * patterns, fills the last icon of icons_, and checks an icon once the next one begins or the list
 * ends. Failures throw, so the caller gets a complete list or none.
 */
#include "IconList.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <stdexcept>

namespace icon_generator {

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(path.toStdString() +
                                 ": cannot be read: " + file.errorString().toStdString());
    }
    return file.readAll();
}

[[noreturn]] void refuse(int lineNumber, const QString& what) {
    throw std::runtime_error("icons.yml line " + std::to_string(lineNumber) + ": " + what.toStdString());
}

void checkComplete(const Icon& icon, int lineNumber) {
    // Zero means that no code point was read, since parse() refuses values below firstCodePoint.
    if (icon.codePoint == 0) {
        refuse(lineNumber, QStringLiteral("the icon \"%1\" has no code point").arg(icon.name));
    }
    if (icon.styles.isEmpty()) {
        refuse(lineNumber, QStringLiteral("the icon \"%1\" has no styles").arg(icon.name));
    }
}

} // namespace

IconList IconList::read(const QString& packageFolder) {
    const QJsonObject package = QJsonDocument::fromJson(readFile(packageFolder + "/package.json")).object();
    const QString version = package.value(QStringLiteral("version")).toString();
    // JSON that does not parse or has no version string gives an empty version here, which is
    // refused as well.
    if (version != QLatin1String(supportedVersion)) {
        throw std::runtime_error("the icon fonts are release \"" + version.toStdString() + "\", not " +
                                 supportedVersion);
    }
    IconList list;
    list.parse(readFile(packageFolder + "/metadata/icons.yml"));
    return list;
}

// The list is a YAML map of icon names to maps; only the code point and the list of styles
// matter here. Its layout is fixed by the package: names at the start of a line, their keys
// indented by two, list items by four.
void IconList::parse(const QByteArray& list) {
    static const QRegularExpression iconLine(QStringLiteral("^'?([a-z0-9-]+)'?:$"));
    static const QRegularExpression keyLine(QStringLiteral("^  ([a-z]+):(?: (.*))?$"));
    static const QRegularExpression itemLine(QStringLiteral("^    - (.*)$"));
    bool inStyles = false;
    int lineNumber = 0;
    for (const QByteArray& rawLine : list.split('\n')) {
        ++lineNumber;
        const QString line = QString::fromUtf8(rawLine);
        if (line.trimmed().isEmpty()) {
            continue;
        }
        if (const auto icon = iconLine.match(line); icon.hasMatch()) {
            if (!icons_.empty()) {
                // The line reported is that of the next icon's name, where the gap shows.
                checkComplete(icons_.back(), lineNumber);
            }
            icons_.push_back(Icon{icon.captured(1), 0, {}});
            inStyles = false;
        } else if (icons_.empty() || !line.startsWith(QLatin1String("  "))) {
            // Indented lines before the first name are refused too, which keeps icons_.back()
            // valid in the branches below.
            refuse(lineNumber, QStringLiteral("not an icon's line: ") + line);
        } else if (const auto key = keyLine.match(line); key.hasMatch()) {
            // Each key line sets the flag anew, so list items under other keys are not taken for
            // styles.
            inStyles = key.captured(1) == QLatin1String("styles");
            if (key.captured(1) == QLatin1String("unicode")) {
                QString hex = key.captured(2);
                // The value may be quoted: 'f2b9' loses its quotes and is read as 0xF2B9.
                hex.remove(QLatin1Char('\''));
                bool ok = false;
                const uint codePoint = hex.toUInt(&ok, 16);
                if (!ok || codePoint < firstCodePoint || codePoint > lastCodePoint) {
                    refuse(lineNumber,
                           QStringLiteral("the code point \"%1\" is not an icon's").arg(key.captured(2)));
                }
                icons_.back().codePoint = codePoint;
            }
        } else if (const auto item = itemLine.match(line); item.hasMatch() && inStyles) {
            icons_.back().styles.append(item.captured(1));
        }
    }
    if (icons_.empty()) {
        refuse(lineNumber, QStringLiteral("the list holds no icon"));
    }
    // No name line follows the last icon, so the loop has not checked it.
    checkComplete(icons_.back(), lineNumber);
}

} // namespace icon_generator
