#pragma once

// A PDF writer painting into memory with the export's default configuration, and the layout
// context of an export on it, for the page elements' tests.

#include "tavimo/pdf/LayoutConfiguration.h"
#include "tavimo/pdf/LayoutContext.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <memory>
#include <utility>

class PdfCanvas {
public:
    explicit PdfCanvas(FilteringAmount amount = FilteringAmount::NothingFiltered,
                       QDateTime exportTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
                       LayoutConfiguration settings = LayoutConfiguration())
        : configuration(std::move(settings)) {
        buffer.open(QIODevice::WriteOnly);
        painter.begin(&writer);
        context = std::make_unique<LayoutContext>(&painter, &writer, &configuration, amount, exportTime);
    }
    ~PdfCanvas() { painter.end(); }

    LayoutConfiguration configuration;
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QPdfWriter writer{&buffer};
    QPainter painter;
    std::unique_ptr<LayoutContext> context;
};
