#pragma once

#include "tavimo/pdf/ExportPageElement.h"

#include <QString>
#include <memory>

struct GapMessage;

// The element of messages left out of the export: a centred line that says how many, between
// a row of three grey dots above and three below.
class ExportGap : public ExportPageElement {
public:
    ExportGap(const std::shared_ptr<GapMessage>& gap, const LayoutContext& context);

    void draw(QPainter* painter, const QRectF& area, const LayoutContext& context) override;
    QSizeF drawSize() const override { return {width, height}; }
    // Gaps never widen the message bubbles.
    double minimumWidth() const override { return 0.0; }

private:
    QString text;
    double width;
    double height;
};
