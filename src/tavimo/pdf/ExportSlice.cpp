/*
 * Forwards to the shared message and adds only a vertical range: a slice from 700 to 1000 is 300
 * high and as wide as the whole message.
 */
#include "tavimo/pdf/ExportSlice.h"

#include "tavimo/pdf/ExportMessage.h"

#include <utility>

ExportSlice::ExportSlice(std::shared_ptr<const ExportMessage> message, double top, double bottom)
    : whole(std::move(message)), from(top), to(bottom) {}

void ExportSlice::draw(QPainter* painter, const QRectF& area, const LayoutContext& context) {
    whole->drawPart(painter, area, context, from, to);
}

QSizeF ExportSlice::drawSize() const {
    return {whole->drawSize().width(), to - from};
}

double ExportSlice::minimumWidth() const {
    return whole->minimumWidth();
}
