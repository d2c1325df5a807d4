#pragma once

#include <QDateTime>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <QTime>
#include <QVariant>

#include <memory>

namespace vantorel {
struct Color;
class Time;
} // namespace vantorel

// Small helpers of the desktop program: the parsers of the times and durations typed into
// the expiry fields, captions and size texts, files, images, dates, colours and layout.
namespace desktophelpers {

// "1:30", "130", "5" (hours); and the same with a suffix: "7.30 pm", "12 noon", "12m".
const QRegularExpression& durationPattern();
const QRegularExpression& timeOfDayPattern();

// Invalid when the text does not parse.
QTime parseTimeOfDay(const QRegularExpression& pattern, const QString& text);
QTime timeFromParts(const QString& hours, const QString& minutes, const QString& suffix);
// A local date-time on 1 January 2000 at the time, or an invalid variant.
QVariant tryParseHumanTime(const QString& time);
// Minutes as an int, or an invalid variant.
QVariant tryParseHumanDuration(const QString& duration);

QString formatAttachmentContext(const QString& author, const QString& room, const QDateTime& when);
// Three significant digits and a K, M, G, T or P above 1000 ("1.50M").
QString formatSi(int value);
// Whether the text is a file URL of an existing folder.
bool directoryExists(const QString& path);

// A base name that stays in its folder and is valid on every desktop system; may be empty.
QString SanitizeFileName(const QString& name);
void copyFileReplacing(const QString& source, const QString& target);
bool writeFileReplacing(const QByteArray& bytes, const QString& path);
// Decodes whatever image format the bytes hold; null when none.
QImage TryLoadImageByMagic(const QByteArray& bytes);

// "2024-03-05T14:07:09+01:00".
QString FormatIsoDateTime(const QDateTime& time);
QColor toQColor(const std::shared_ptr<vantorel::Color>& color);
QDateTime toQDateTime(const std::shared_ptr<vantorel::Time>& time);
QFont makeFixedFont();

QFont FontWithPixelSize(const QFont& font, int pixelSize);
QTextOption textOptionWithAlignment(Qt::Alignment alignment);
// Cut a strip of the height off the rectangle's top (bottom) and return it.
QRectF TakeFromTop(QRectF& rect, double height);
QRectF TakeFromBottom(QRectF& rect, double height);
qsizetype CountBoundaryItems(const QString& text, QTextBoundaryFinder::BoundaryType type);

} // namespace desktophelpers
