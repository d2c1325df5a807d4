#pragma once

#include "tavimo/pdf/ExportPageElement.h"

#include <memory>

class ExportMessage;

// A part of a message taller than a page: the message continues on the next pages, cut
// between its lines, and each part draws only what lies in it. The parts share the message.
class ExportSlice : public ExportPageElement {
public:
    // The part between top and bottom, measured from the message's top.
    ExportSlice(std::shared_ptr<const ExportMessage> message, double top, double bottom);

    void draw(QPainter* painter, const QRectF& area, const LayoutContext& context) override;
    QSizeF drawSize() const override;
    double minimumWidth() const override;

private:
    std::shared_ptr<const ExportMessage> whole;
    double from;
    double to;
};
