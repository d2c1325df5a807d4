#pragma once

#include "tavimo/models/messages/FilterMessages.h"
#include "tavimo/pdf/ExportRooms.h"
#include "tavimo/pdf/LayoutConfiguration.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QPainter;
class QPdfWriter;

namespace vantorel {
class Message;
} // namespace vantorel

// The font sizes of the export; any other value counts as Normal.
enum class FontKind : int {
    Normal = 0,
    Small = 1,
    Large = 2,
    Title = 3,
};

// The state of one PDF export: the painter and writer, the variant's settings, the counts and
// times of the exported messages, the page being drawn, and the texts and rectangles that
// every part of the export shares. Lengths are points from the full page's top-left corner.
// Element constructors read it from worker threads while nothing writes it; only its rooms
// are loaded meanwhile, under their own lock.
class LayoutContext {
public:
    // The painter, the writer and the configuration are not owned and outlive the context.
    LayoutContext(QPainter* pagePainter, QPdfWriter* pdfWriter, const LayoutConfiguration* layout,
                  FilteringAmount amount, QDateTime time);

    QFont font(FontKind kind) const;
    QFontMetricsF fontMetrics(FontKind kind) const;
    // The texts set in one row: their advances plus, between neighbours, the font height times
    // the golden ratio.
    double textRowWidth(const QStringList& texts, FontKind kind) const;

    QRectF headerRect() const;
    QRectF footerRect() const;
    QRectF contentRect() const;
    QSizeF contentSize() const;

    bool showAttachmentHashes() const { return hasOption(LayoutConfiguration::kAttachmentHashes); }
    bool showAttachmentNames() const { return hasOption(LayoutConfiguration::kAttachmentNames); }
    bool showAttachmentImages() const { return hasOption(LayoutConfiguration::kAttachmentImages); }
    bool imagesWithoutDetails() const { return hasOption(LayoutConfiguration::kImagesWithoutDetails); }
    bool attachmentsShown() const { return configuration->options != 0; }

    QString accessRights() const { return configuration->accessRights; }
    QString exportDateText() const;
    QString gapText(std::uint64_t count) const;
    QString notVisibleText(const QDateTime& time) const;
    QString notReadByLabel() const { return configuration->notReadByText; }
    QString pageNumberText() const;
    QString scopeText() const;
    // Empty for no message.
    QString replyText(const std::shared_ptr<vantorel::Message>& message) const;
    // The message's room, loaded once per export for all of its messages; empty when it cannot
    // be loaded. Any thread.
    std::shared_ptr<vantorel::Room> roomOf(const vantorel::Message& message) const {
        return rooms.roomOf(message);
    }
    bool isEvenPage() const { return pageNumber % 2 == 0; }
    QString statisticsText() const;

    const LayoutConfiguration& settings() const { return *configuration; }

    int pageCount = 0;
    int pageNumber = 0;
    std::int64_t messageCount = 0;
    std::int64_t wordCount = 0;
    std::int64_t characterCount = 0;
    double messageMinimumWidth = 0.0;
    // The send time of the last message entry.
    QDateTime fromTime;
    // The send time of the first message entry.
    QDateTime toTime;
    QDateTime exportTime;
    FilteringAmount filteringAmount;
    QPainter* painter;
    QPdfWriter* writer;
    const LayoutConfiguration* configuration;

private:
    bool hasOption(std::uint32_t bit) const { return (configuration->options & bit) != 0; }
    int pixelSize(FontKind kind) const;
    QRectF paintRect() const;

    mutable ExportRooms rooms;
};
