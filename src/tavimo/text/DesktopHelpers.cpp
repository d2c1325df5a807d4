/*
 * Free functions that parse typed times, build display texts, replace files, decode images and
 * convert or cut up small values. Time parsing runs from a pattern through parseTimeOfDay, which
 * sorts the captured groups, to timeFromParts, which checks the ranges; the two tryParse functions
 * wrap the result for QML. Failure is reported by an invalid or null value, or by false, rather
 * than by an exception. The patterns are function-local statics, compiled once at first use.
 */
#include "tavimo/text/DesktopHelpers.h"

#include "communication-sdk/Color.h"
#include "communication-sdk/Time.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QUrl>

#include <cmath>

namespace desktophelpers {

namespace {

Q_LOGGING_CATEGORY(lcHelpers, "tavimo.helpers")

const QRegularExpression& fileNameCharactersToRemove() {
    // Path separators are among the removed characters, so "a/b:c" becomes "abc".
    static const QRegularExpression pattern(QStringLiteral(R"([<>:"/\\\|?*\x{0}-\x{1f}\x{7f}])"));
    return pattern;
}

// Device names that Windows opens instead of a file, with or without an extension.
const QRegularExpression& reservedFileName() {
    // Anchored at both ends: "nul" and "NUL.txt" match, "console" does not.
    static const QRegularExpression pattern(QStringLiteral(R"(^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\..*)?$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// toInt also fails on overflow, so an overlong run of digits is rejected rather than wrapped.
bool readDecimal(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

bool suffixHasAny(const QString& suffix, QStringView characters) {
    return std::any_of(characters.begin(), characters.end(), [&suffix](QChar c) { return suffix.contains(c); });
}

// Hours of the day for a suffix, or -1.
int hoursWithSuffix(int hours, const QString& suffix) {
    // A suffix implies the 12-hour clock, so "13 pm" and "0 am" are refused.
    if (hours < 1 || hours > 12) {
        return -1;
    }
    // The words "noon" and "midnight" contain neither an a nor a p, so they pass both letter tests
    // and reach the comparison below.
    if (suffixHasAny(suffix, u"aA\u33C2\u1D00")) {
        // The remainder turns 12 into 0: "12 am" is hour 0, and below "12 pm" is 0 + 12 = 12 and
        // "7 pm" is 19.
        return hours % 12;
    }
    if (suffixHasAny(suffix, u"pP\u33D8\u1D18")) {
        return hours % 12 + 12;
    }
    const QString lower = suffix.toLower();
    const bool midnight = suffix == u"m" || lower == u"midnight";
    const bool noon = suffix == u"n" || lower == u"noon";
    // Noon and midnight go with hour 12 alone; "11 noon" gives -1.
    if ((!midnight && !noon) || hours != 12) {
        return -1;
    }
    return midnight ? 0 : 12;
}

} // namespace

const QRegularExpression& durationPattern() {
    // Groups 1 and 2 hold hours and minutes typed with a separator, group 3 a run of digits
    // without one. There is no group 4, so parseTimeOfDay sees an empty suffix.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(?:([0-9]{1,2})\s*(?:[ :.])\s*([0-9]{2}))|([0-9]+))\s*$)"));
    return pattern;
}

const QRegularExpression& timeOfDayPattern() {
    // The first three groups must keep the same meaning as in durationPattern, because
    // parseTimeOfDay reads both patterns by group number. Group 4 is the optional suffix.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(?:(?:([0-9]{1,2})\\s*(?:[ :.])\\s*([0-9]{2}))|([0-9]+))\\s*"
        "((?:[a\u1D00Ap\u1D18P]\\.?\\s*(?:[m\u1D0DM]\\.?)?)|[mn\u33D8\u33C2]|noon|midnight)?\\s*$"));
    return pattern;
}

QTime parseTimeOfDay(const QRegularExpression& pattern, const QString& text) {
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return {};
    }
    const QString suffix = match.captured(4);
    // Group 3 took no part in the match, so the text had a separator and groups 1 and 2 are set.
    if (match.capturedStart(3) < 0) {
        return timeFromParts(match.captured(1), match.captured(2), suffix);
    }
    const QString digits = match.captured(3);
    // One or two digits are whole hours: "5" is 5:00.
    if (digits.size() < 3) {
        return timeFromParts(digits, QString(), suffix);
    }
    // The last two digits are the minutes: "130" splits into 1 and 30, "1545" into 15 and 45.
    return timeFromParts(digits.first(digits.size() - 2), digits.last(2), suffix);
}

QTime timeFromParts(const QString& hours, const QString& minutes, const QString& suffix) {
    int hour = 0;
    int minute = 0;
    if (hours.isNull() || !readDecimal(hours, hour)) {
        return {};
    }
    // Null minutes mean that none were given and leave the 0 from above.
    if (!minutes.isNull() && (!readDecimal(minutes, minute) || minute > 59 || minute < 0)) {
        return {};
    }
    if (!suffix.isEmpty()) {
        // A suffix that does not fit the hour gives -1, which the range check below turns into an
        // invalid time.
        hour = hoursWithSuffix(hour, suffix);
    }
    if (hour < 0 || hour > 23) {
        return {};
    }
    return QTime(hour, minute);
}

QVariant tryParseHumanTime(const QString& time) {
    const QTime parsed = parseTimeOfDay(timeOfDayPattern(), time);
    if (!parsed.isValid()) {
        return {};
    }
    // The date is a fixed carrier; just the time of day comes from the text.
    return QDateTime(QDate(2000, 1, 1), parsed, Qt::LocalTime);
}

QVariant tryParseHumanDuration(const QString& duration) {
    const QTime parsed = parseTimeOfDay(durationPattern(), duration);
    if (!parsed.isValid()) {
        return {};
    }
    // "1:30" gives 90. A duration passes the same checks as a time of day, so 23:59, or 1439
    // minutes, is the longest, and "90" is refused as hour 90.
    return parsed.hour() * 60 + parsed.minute();
}

QString formatAttachmentContext(const QString& author, const QString& room, const QDateTime& when) {
    const QString time = when.toString(QStringLiteral("dddd, MMMM d hh:mm, yyyy"));
    // Equal names would repeat themselves, so the room is left out.
    if (author == room) {
        return QCoreApplication::translate("QMLHelpers", "From %1 at %2").arg(author, time);
    }
    return QCoreApplication::translate("QMLHelpers", "By %1 in %2 at %3").arg(author, room, time);
}

QString formatSi(int value) {
    static constexpr char kSuffixes[] = " KMGTP";
    double d = value;
    int i = 0;
    // The comparison is strict, so 1000 stays "1000". 1500000 is divided twice to 1.5 with suffix
    // index 2, and one digit before the point leaves two decimals: "1.50M". Negative values are
    // not scaled and so do not reach the logarithm.
    while (d > 1000) {
        d /= 1000;
        ++i;
    }
    if (i == 0) {
        return QString::number(d, 'f', 0);
    }
    // A scaled value of exactly 1000 ("1000K") keeps no decimals.
    const int decimals = std::max(0, 3 - (static_cast<int>(std::floor(std::log10(d))) + 1));
    return QString::number(d, 'f', decimals) + QLatin1Char(kSuffixes[i]);
}

bool directoryExists(const QString& path) {
    // A plain path without the file scheme is not a local-file URL and gives false.
    const QUrl url(path, QUrl::TolerantMode);
    return url.isLocalFile() && QDir(url.toLocalFile()).exists();
}

QString SanitizeFileName(const QString& name) {
    QString result = name;
    result.remove(fileNameCharactersToRemove());
    // Windows drops trailing dots and blanks; "." and ".." name the folders themselves.
    while (result.endsWith(u'.') || result.endsWith(u' ')) {
        result.chop(1);
    }
    // Tested after the trimming: "CON " matches the reserved names once its blank is gone and
    // becomes "_CON".
    if (reservedFileName().match(result).hasMatch()) {
        result.prepend(u'_');
    }
    return result;
}

void copyFileReplacing(const QString& source, const QString& target) {
    // QFile::copy does not overwrite, so an existing target has to go first. Write permission is
    // added before that because some systems refuse to delete a read-only file.
    if (QFile::exists(target)) {
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOther | QFileDevice::WriteOwner);
        QFile::remove(target);
    }
    QFile::copy(source, target);
}

bool writeFileReplacing(const QByteArray& bytes, const QString& path) {
    // With the old file removed, the bytes go into a newly created file that does not inherit its
    // permissions.
    if (QFile::exists(path)) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOther | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    file.write(bytes);
    file.close();
    return true;
}

QImage TryLoadImageByMagic(const QByteArray& bytes) {
    QElapsedTimer timer;
    timer.start();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // An empty format makes the reader detect it from the content. The buffer is declared before
    // the reader, so it outlives it.
    QImageReader reader(&buffer, QByteArray());
    const QImage image = reader.read();
    qCDebug(lcHelpers) << "Loaded image in " << timer.elapsed() << "ms";
    if (image.isNull()) {
        qCDebug(lcHelpers) << "Failed to load image, internal Qt error:" << reader.errorString();
    }
    return image;
}

QString FormatIsoDateTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is written separately, so the division works on the absolute value: -12600 seconds
    // are 210 minutes, giving "-03:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(QChar(offset >= 0 ? u'+' : u'-'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QColor toQColor(const std::shared_ptr<vantorel::Color>& color) {
    // A null pointer gives an invalid colour.
    return color ? QColor(color->r, color->g, color->b) : QColor();
}

QDateTime toQDateTime(const std::shared_ptr<vantorel::Time>& time) {
    return time ? QDateTime::fromMSecsSinceEpoch(time->getMilliseconds()) : QDateTime();
}

QFont makeFixedFont() {
    QFont font(QStringLiteral("Monospace"));
    // The hint lets Qt pick another fixed-width family where "Monospace" is not installed.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QFont FontWithPixelSize(const QFont& font, int pixelSize) {
    QFont result = font;
    result.setPixelSize(pixelSize);
    return result;
}

QTextOption textOptionWithAlignment(Qt::Alignment alignment) {
    return QTextOption(alignment);
}

QRectF TakeFromTop(QRectF& rect, double height) {
    // Built before the top edge moves. Taking 20 from a rectangle spanning 0 to 100 returns 0 to
    // 20 and leaves 20 to 100; the height is not limited to what is left.
    const QRectF strip(rect.left(), rect.top(), rect.width(), height);
    rect.setTop(rect.top() + height);
    return strip;
}

QRectF TakeFromBottom(QRectF& rect, double height) {
    // The edge moves first, so the new bottom is the top of the strip: taking 20 from 0 to 100
    // leaves 0 to 80 and returns 80 to 100.
    rect.setBottom(rect.bottom() - height);
    return QRectF(rect.left(), rect.bottom(), rect.width(), height);
}

qsizetype CountBoundaryItems(const QString& text, QTextBoundaryFinder::BoundaryType type) {
    QTextBoundaryFinder finder(type, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        // Counting ends skips the boundaries where an item merely starts: "Hello world" by words
        // has boundaries at 5, 6 and 11 but counts 2.
        if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::EndOfItem)) {
            ++count;
        }
    }
    return count;
}

} // namespace desktophelpers
