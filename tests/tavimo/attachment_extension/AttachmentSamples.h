#pragma once

// Attachment contents for the thumbnail tests, made in memory: pictures through Qt's writers,
// and the formats Qt does not write (an animated GIF, PDF pages, a locked PDF) byte by byte.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace samples {

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    image.save(&device, format);
    return bytes;
}

inline QImage filled(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A JPEG landscape picture, red on the left and blue on the right, whose EXIF orientation
// (6) says it is to be turned a quarter clockwise: shown upright, red is at the top.
inline QByteArray rotatedJpeg() {
    QImage image = filled(200, 100, Qt::blue);
    QPainter(&image).fillRect(0, 0, 100, 100, Qt::red);
    QByteArray jpeg = encoded(image, "JPEG");
    const QByteArray exif = QByteArray::fromHex("ffe10022" "457869660000" "4d4d002a00000008"
                                                "0001" "011200030000000100060000" "00000000");
    return jpeg.insert(2, exif);
}

// A 1 x 1 GIF with two frames.
inline QByteArray animatedGif() {
    const QByteArray frame = QByteArray::fromHex("2c000000000100010000" "0202440100");
    return QByteArray::fromHex("474946383961" "0100010080" "0000" "000000ffffff") + frame + frame +
           QByteArray::fromHex("3b");
}

// A one-page PDF of the given size in points, with a red 100 x 100 pt square in its lower
// left corner and the rest of the page transparent; with extraTrailer in the trailer.
inline QByteArray pdf(double width, double height, const QByteArray& extraObject = {},
                      const QByteArray& extraTrailer = {}) {
    const QByteArray content = "1 0 0 rg 0 0 100 100 re f";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " +
            QByteArray::number(height) + "] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    if (!extraObject.isEmpty()) {
        objects.append(extraObject);
    }
    QByteArray file = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(file.size());
        file += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = file.size();
    file += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    file += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + extraTrailer +
            " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return file;
}

// A PDF under the standard security handler whose user password is not empty.
inline QByteArray lockedPdf() {
    const QByteArray filler = QByteArray(32, 'A').toHex();
    return pdf(595, 842, "<< /Filter /Standard /V 1 /R 2 /O <" + filler + "> /U <" + filler + "> /P -4 >>",
               "/Encrypt 5 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
}

} // namespace samples
