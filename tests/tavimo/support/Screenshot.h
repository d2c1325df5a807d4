#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pixel tests of QML items: a scene is rendered off screen by Qt Quick's software renderer
// (no fonts in the scenes, so the pixels are the same on every machine) and compared with
// a reference picture in data/screenshots/. With TAVIMO_UPDATE_SCREENSHOTS=1 in the
// environment the reference is written instead.
namespace screenshot {

// Renders the QML document (which may import Tavimo) in a window of the given size.
QImage render(const QByteArray& qml, const QSize& size);

// Empty when the image matches the reference <name>.png within a small tolerance per
// colour channel; otherwise what differs. The image is then kept as <name>.actual.png in
// the working folder.
QString compareWithReference(const QImage& image, const QString& name);

} // namespace screenshot
