/*
 * Derives the export's fonts, rectangles and texts from the configuration and the public fields,
 * anew on each call, so a result reflects those fields as they stand at that moment. The counts,
 * times and page numbers must therefore be set before the texts that contain them are asked for.
 * Header, footer and content are all cut from paintRect, while fonts start from the painter and
 * are measured for the writer.
 */
#include "tavimo/pdf/LayoutContext.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <utility>

namespace {

constexpr double kGoldenRatio = 1.61803398875;

QString isoText(const QDateTime& time) {
    return desktophelpers::FormatIsoDateTime(time);
}

} // namespace

LayoutContext::LayoutContext(QPainter* pagePainter, QPdfWriter* pdfWriter, const LayoutConfiguration* layout,
                             FilteringAmount amount, QDateTime time)
    : exportTime(std::move(time)), filteringAmount(amount), painter(pagePainter), writer(pdfWriter),
      configuration(layout) {}

int LayoutContext::pixelSize(FontKind kind) const {
    switch (kind) {
    case FontKind::Small:
        return configuration->smallFontSize;
    case FontKind::Large:
        return configuration->largeFontSize;
    case FontKind::Title:
        return configuration->titleFontSize;
    default:
        return configuration->normalFontSize;
    }
}

QFont LayoutContext::font(FontKind kind) const {
    return desktophelpers::FontWithPixelSize(painter->font(), pixelSize(kind));
}

QFontMetricsF LayoutContext::fontMetrics(FontKind kind) const {
    // Measured for the writer's device, so that widths follow the PDF's resolution and not the
    // screen's.
    return QFontMetricsF(font(kind), writer);
}

double LayoutContext::textRowWidth(const QStringList& texts, FontKind kind) const {
    const QFontMetricsF metrics = fontMetrics(kind);
    double width = 0.0;
    for (const QString& text : texts) {
        width += metrics.horizontalAdvance(text);
    }
    // Three texts at a font height of 10 get two gaps, about 32.4 points in all. Without the check
    // an empty list would give a negative width.
    if (texts.size() > 1) {
        width += static_cast<double>(texts.size() - 1) * metrics.height() * kGoldenRatio;
    }
    return width;
}

QRectF LayoutContext::paintRect() const {
    // Printers clip near the paper's edges: header, content and footer keep the page margin
    // from every edge, and the writer's paint rectangle where that is narrower.
    const double margin = configuration->pageMargin;
    const QRectF page = writer->pageLayout().fullRect(QPageLayout::Point).adjusted(margin, margin, -margin, -margin);
    return writer->pageLayout().paintRect(QPageLayout::Point).intersected(page);
}

QRectF LayoutContext::headerRect() const {
    QRectF rect = paintRect();
    rect.setHeight(configuration->headerHeight);
    return rect;
}

QRectF LayoutContext::footerRect() const {
    QRectF rect = paintRect();
    // Moving the top keeps the bottom edge in place; setting the height, as for the header, would
    // leave the footer at the top.
    rect.setTop(rect.bottom() - configuration->footerHeight);
    return rect;
}

QRectF LayoutContext::contentRect() const {
    QRectF rect = paintRect();
    rect.setTop(rect.top() + configuration->headerHeight);
    rect.setBottom(rect.bottom() - configuration->footerHeight);
    return rect;
}

QSizeF LayoutContext::contentSize() const {
    const QRectF content = contentRect();
    return {content.width() * configuration->messageWidthFraction, content.height()};
}

QString LayoutContext::exportDateText() const {
    return exportTime.toString(configuration->dateFormat);
}

QString LayoutContext::gapText(std::uint64_t count) const {
    // The second marker takes only the plural ending: 1 gives "1 message not included", 3 gives "3
    // messages not included".
    return configuration->gapFormat.arg(count).arg(count > 1 ? QStringLiteral("s") : QString());
}

QString LayoutContext::notVisibleText(const QDateTime& time) const {
    return configuration->notVisibleFormat.arg(isoText(time));
}

QString LayoutContext::pageNumberText() const {
    return configuration->pageNumberFormat.arg(pageNumber).arg(pageCount);
}

QString LayoutContext::scopeText() const {
    switch (filteringAmount) {
    case FilteringAmount::NothingFiltered:
        return configuration->allMessagesFormat.arg(isoText(exportTime));
    // The entries come oldest first: the range reads from the first message's time (toTime) to
    // the last one's (fromTime).
    case FilteringAmount::FilteredWithoutGap:
        return configuration->rangeFormat.arg(isoText(toTime), isoText(fromTime));
    case FilteringAmount::FilteredWithGap:
        return configuration->filteredRangeFormat.arg(isoText(toTime), isoText(fromTime));
    }
    // Reached only by a value that matches none of the cases.
    return QStringLiteral("?");
}

QString LayoutContext::replyText(const std::shared_ptr<vantorel::Message>& message) const {
    if (!message) {
        return {};
    }
    // A message of another type, or one without a sender, leaves the name empty but still gets its
    // time.
    const auto normal = std::dynamic_pointer_cast<vantorel::MessageNormal>(message);
    const auto sender = normal ? normal->getSender() : nullptr;
    const QString name = sender ? QString::fromStdString(sender->getName(vantorel::FirstLast)) : QString();
    // Both markers are filled in one pass, so a name that itself contains %2 stays as written.
    return configuration->replyFormat.arg(name, isoText(QDateTime::fromMSecsSinceEpoch(message->getSent())));
}

QString LayoutContext::statisticsText() const {
    return configuration->statisticsFormat.arg(messageCount).arg(wordCount).arg(characterCount);
}
