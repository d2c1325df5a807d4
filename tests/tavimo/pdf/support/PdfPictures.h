#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

// Pictures of exported PDF pages as a reader sees them: pdftoppm (poppler) draws a page at a
// given resolution, and the pictures of several pages or parts of pages are put together into
// one, which screenshot::compareWithReference then compares with its reference.
namespace pdfpictures {

// The page (counted from 1) of the PDF file, drawn by pdftoppm; null when that failed.
QImage page(const QString& pdfPath, int number, int dotsPerInch);

// A rectangle in points of a page as pixels of its picture at the resolution.
QRect pixels(const QRectF& points, int dotsPerInch);

// The pictures side by side, top-aligned, or one below the other, left-aligned, with a grey
// line between neighbours, on white.
QImage sideBySide(const QList<QImage>& pictures);
QImage stacked(const QList<QImage>& pictures);

} // namespace pdfpictures
