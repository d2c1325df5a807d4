/*
 * Measures a one-line notice about left-out messages on construction and later draws it centred
 * between two rows of dots.
 */
#include "tavimo/pdf/ExportGap.h"

#include "tavimo/models/messages/GapMessage.h"
#include "tavimo/pdf/LayoutContext.h"

#include <QPainter>

ExportGap::ExportGap(const std::shared_ptr<GapMessage>& gap, const LayoutContext& context)
    : text(context.gapText(gap ? gap->count : 0)), width(context.textRowWidth({text}, FontKind::Normal)),
      height(2 * context.settings().gapPadding + context.fontMetrics(FontKind::Normal).lineSpacing()) {}

void ExportGap::draw(QPainter* painter, const QRectF& area, const LayoutContext& context) {
    const LayoutConfiguration& settings = context.settings();
    painter->save();
    painter->setBrush(Qt::gray);
    painter->setPen(Qt::NoPen);
    const double radius = settings.gapDotRadius;
    // Columns -1, 0 and 1: with a spacing of 6 the dots stand at the centre and 6 to each side.
    for (int column = -1; column <= 1; ++column) {
        const double x = area.center().x() + settings.gapDotSpacing * column;
        painter->drawEllipse(QPointF(x, area.top() + settings.gapDotTopInset), radius, radius);
        painter->drawEllipse(QPointF(x, area.bottom() - settings.gapDotBottomInset), radius, radius);
    }
    // Brings back the caller's pen; with NoPen the text would not show.
    painter->restore();
    painter->drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, text);
}
