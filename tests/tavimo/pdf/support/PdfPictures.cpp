/*
 * Renders single PDF pages to images through a temporary folder and joins images into one strip.
 * Both joining functions share joined(), which treats width and height as "along" or "across"
 * depending on the direction.
 */
#include "PdfPictures.h"

#include <QDebug>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

namespace pdfpictures {

namespace {

constexpr int kSeparator = 2;

// The pictures one after the other along one axis, each from the other axis' start.
QImage joined(const QList<QImage>& pictures, bool horizontal) {
    int along = 0;
    int across = 0;
    for (const QImage& picture : pictures) {
        along += (horizontal ? picture.width() : picture.height()) + kSeparator;
        across = std::max(across, horizontal ? picture.height() : picture.width());
    }
    // Each picture added a separator, so the last one is taken off: widths 100 and 50 give 102 +
    // 52 - 2 = 152. Without pictures the length is 0, not -2.
    along = std::max(0, along - kSeparator);
    QImage result(horizontal ? QSize(along, across) : QSize(across, along), QImage::Format_ARGB32);
    result.fill(Qt::gray);
    QPainter painter(&result);
    int offset = 0;
    for (const QImage& picture : pictures) {
        const QPoint corner = horizontal ? QPoint(offset, 0) : QPoint(0, offset);
        const QSize room = horizontal ? QSize(picture.width(), across) : QSize(across, picture.height());
        // White fills the strip's full breadth, so a smaller picture is padded and grey shows only
        // in the gaps.
        painter.fillRect(QRect(corner, room), Qt::white);
        painter.drawImage(corner, picture);
        offset += (horizontal ? picture.width() : picture.height()) + kSeparator;
    }
    return result;
}

} // namespace

QImage page(const QString& pdfPath, int number, int dotsPerInch) {
    QTemporaryDir folder;
    const QString prefix = folder.filePath(QStringLiteral("page"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-f"), QString::number(number), QStringLiteral("-l"),
                   QString::number(number), QStringLiteral("-r"), QString::number(dotsPerInch),
                   QStringLiteral("-png"), QStringLiteral("-singlefile"), pdfPath, prefix});
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << "pdftoppm failed on page" << number << "of" << pdfPath << ":" << process.readAll();
        return {};
    }
    // The image is loaded before the folder is deleted on return. With -singlefile the name has no
    // page number.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
}

QRect pixels(const QRectF& points, int dotsPerInch) {
    // A point is 1/72 inch, so 144 dpi doubles the values. The result is rounded outwards: 20.5 to
    // 40.5 becomes 20 to 41.
    const double scale = dotsPerInch / 72.0;
    return QRectF(points.topLeft() * scale, points.size() * scale).toAlignedRect();
}

QImage sideBySide(const QList<QImage>& pictures) {
    return joined(pictures, true);
}

QImage stacked(const QList<QImage>& pictures) {
    return joined(pictures, false);
}

} // namespace pdfpictures
