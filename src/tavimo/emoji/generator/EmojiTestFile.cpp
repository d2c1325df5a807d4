/*
 * Reads the emoji list line by line, carrying the latest version, group and subgroup headings
 * along and copying the group and subgroup into each entry kept. The version line must come before
 * the first entry. A malformed line throws with the path and line number, while lines of another
 * status or of the group "Component" are dropped before their code points are parsed.
 */
#include "EmojiTestFile.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <stdexcept>

namespace emoji_generator {
namespace {

[[noreturn]] void fail(const QString& path, int lineNumber, const QString& what)
{
    throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(what).toStdString());
}

// Sets ok to false for an empty field, a word that is not hexadecimal or a value above 0x10FFFF.
// "1F468 1F3FB" gives two code points.
std::u32string parseCodePoints(const QString& field, bool* ok)
{
    std::u32string sequence;
    for (const QString& hex : field.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const uint codePoint = hex.toUInt(ok, 16);
        if (!*ok || codePoint > 0x10FFFF) {
            *ok = false;
            return {};
        }
        sequence.push_back(static_cast<char32_t>(codePoint));
    }
    *ok = !sequence.empty();
    return sequence;
}

// "# 😀 E1.0 grinning face": the name is what follows the emoji and its version.
QString nameFromComment(const QString& comment)
{
    const QStringList words = comment.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty result stands for a comment of another form, and read() then refuses the line as no
    // entry.
    if (words.size() < 3 || !words[1].startsWith(QLatin1Char('E')))
        return {};
    const qsizetype start = comment.indexOf(words[1]) + words[1].size();
    return comment.mid(start).trimmed();
}

} // namespace

EmojiTestFile EmojiTestFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()).toStdString());

    const QString versionHeading = QStringLiteral("# Version:");
    EmojiTestFile result;
    QString version;
    QString group;
    QString subgroup;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (line.startsWith(versionHeading)) {
            version = line.mid(versionHeading.size()).trimmed();
            if (version != QLatin1String(supportedVersion))
                fail(path, lineNumber,
                    QStringLiteral("emoji list version %1; the catalogue is built from version %2 only")
                        .arg(version, QLatin1String(supportedVersion)));
        } else if (line.startsWith(QLatin1String("# group:"))) {
            group = line.mid(8).trimmed();
        } else if (line.startsWith(QLatin1String("# subgroup:"))) {
            subgroup = line.mid(11).trimmed();
        }
        // Headings start with '#' too, so they have to be read before this test skips them as
        // comments.
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        if (version.isEmpty())
            fail(path, lineNumber,
                QStringLiteral("an entry before the version line; the catalogue is built from version %1 only")
                    .arg(QLatin1String(supportedVersion)));

        const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        // indexOf gives -1 for a missing '#', which is also less than the semicolon's position, so
        // both signs are required, in this order. Taking the first '#' keeps a name such as
        // "keycap: #" whole.
        if (semicolon < 0 || hash < semicolon)
            fail(path, lineNumber, QStringLiteral("not an entry: %1").arg(line));
        const QString status = line.mid(semicolon + 1, hash - semicolon - 1).trimmed();
        if (status != QLatin1String("fully-qualified") || group == QLatin1String("Component"))
            continue;
        bool ok = false;
        EmojiEntry entry{parseCodePoints(line.left(semicolon), &ok), nameFromComment(line.mid(hash + 1)), group, subgroup};
        if (!ok || entry.name.isEmpty() || group.isEmpty() || subgroup.isEmpty())
            fail(path, lineNumber, QStringLiteral("not an entry: %1").arg(line));
        result.entries_.push_back(std::move(entry));
    }
    // Reached without a version when the file is empty or holds only comments and blank lines, as
    // an entry would have been refused earlier.
    if (version.isEmpty())
        throw std::runtime_error(QStringLiteral("%1: no version line; the catalogue is built from version %2 only")
                .arg(path, QLatin1String(supportedVersion)).toStdString());
    return result;
}

} // namespace emoji_generator
