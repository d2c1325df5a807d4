#include "support/Screenshot.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace screenshot {

namespace {

// Anti-aliased edges may differ by a few levels between renderer versions.
constexpr int kChannelTolerance = 8;

QString referencePath(const QString& name) {
    return qEnvironmentVariable("TAVIMO_TEST_DATA") + QStringLiteral("/screenshots/") + name + QStringLiteral(".png");
}

int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

QImage render(const QByteArray& qml, const QSize& size) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    if (!item) {
        qWarning() << component.errors();
        return {};
    }
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(size);
    item->setParentItem(window.contentItem());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        return {};
    }
    QImage image = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    item.reset();
    return image;
}

QString compareWithReference(const QImage& image, const QString& name) {
    if (image.isNull()) {
        return QStringLiteral("nothing was rendered");
    }
    const QString reference = referencePath(name);
    if (qEnvironmentVariableIntValue("TAVIMO_UPDATE_SCREENSHOTS") == 1) {
        return image.save(reference) ? QString() : QStringLiteral("cannot write ") + reference;
    }
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_ARGB32);
    QString difference;
    if (expected.isNull()) {
        difference = QStringLiteral("no reference picture ") + reference;
    } else if (expected.size() != image.size()) {
        difference = QStringLiteral("size %1x%2, reference %3x%4")
                         .arg(image.width())
                         .arg(image.height())
                         .arg(expected.width())
                         .arg(expected.height());
    } else {
        int differing = 0;
        QPoint first;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (channelDifference(image.pixel(x, y), expected.pixel(x, y)) > kChannelTolerance) {
                    first = differing++ == 0 ? QPoint(x, y) : first;
                }
            }
        }
        if (differing != 0) {
            difference = QStringLiteral("%1 pixels differ from the reference, the first at (%2, %3)")
                             .arg(differing)
                             .arg(first.x())
                             .arg(first.y());
        }
    }
    if (!difference.isEmpty()) {
        const QString actual = QDir::current().filePath(name + QStringLiteral(".actual.png"));
        image.save(actual);
        difference += QStringLiteral("; the picture is kept as ") + actual;
    }
    return difference;
}

} // namespace screenshot
