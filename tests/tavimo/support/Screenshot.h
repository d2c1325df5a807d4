#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pixel tests of QML items: a scene of a fixed size is rendered off screen by Qt Quick's
// software renderer at scale 1 and compared with a reference picture in data/screenshots/.
// Text in a scene uses only fonts that the program or the tests pin (the icon fonts of the
// resources, DejaVu Sans), so the pixels are the same on every machine set up by
// scripts/setup. With TAVIMO_UPDATE_SCREENSHOTS=1 in the environment the references are
// written instead, by the one command
//   TAVIMO_UPDATE_SCREENSHOTS=1 ctest --test-dir build/asan -L tavimo -R '<test>'
// (then look at the written pictures before committing them).
namespace screenshot {

// Renders the QML document (which may import Tavimo) in a window of the given size.
QImage render(const QByteArray& qml, const QSize& size);

// Empty when the image matches the reference <name>.png within a small tolerance per
// colour channel; otherwise what differs. The image is then kept as <name>.actual.png in
// the working folder.
QString compareWithReference(const QImage& image, const QString& name);

} // namespace screenshot
