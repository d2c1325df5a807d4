#pragma once

#include <QRectF>
#include <QSizeF>

class LayoutContext;
class QPainter;

// One block of the PDF export's pages, laid out on a worker thread and drawn later on the
// exporting thread. Each element has one owner: the task that builds it, then its page.
class ExportPageElement {
public:
    virtual ~ExportPageElement() = default;

    // Paints the element into the area, which is as high as drawSize and as wide as the page's
    // content; the element aligns itself within it.
    virtual void draw(QPainter* painter, const QRectF& area, const LayoutContext& context) = 0;
    virtual QSizeF drawSize() const = 0;
    // The width below which the element's header would not fit.
    virtual double minimumWidth() const = 0;

protected:
    ExportPageElement() = default;
    ExportPageElement(const ExportPageElement&) = default;
    ExportPageElement& operator=(const ExportPageElement&) = default;
};
