/*
 * Renders a QML scene in a window, waits until its picture holds still and compares that with a
 * stored one, pixel by pixel. The path runs from render through grabSettled to
 * compareWithReference, and a failure travels along it as a null image: the step that fails logs
 * the reason, and the comparison turns the null into a failure text. grabSettled also serves a
 * window that its caller made. It polls the scene through pendingWork and takes a picture only
 * while nothing is pending, so a spinner that never ends must not count as work.
 */
#include "support/Screenshot.h"

#include "tavimo/text/DesktopHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStyleHints>
#include <QtCore/private/qabstractanimation_p.h>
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

// The largest of the four channel differences, not their sum: (250, 10, 10, 255) against (245, 20,
// 10, 255) gives 10, which is over the tolerance of 8.
int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Between two looks at the scene: at least a frame of the animation timer.
constexpr int kFrameMilliseconds = 20;
// The status "Loading" of images, loaders and font loaders.
constexpr int kStatusLoading = 2;

// Empty when the generic families resolve to the tests' fonts; otherwise the one that does not.
QString foreignFont() {
    const struct {
        QFont font;
        QString family;
    } expected[] = {
        {desktophelpers::makeFixedFont(), QStringLiteral("DejaVu Sans Mono")},
        {QFont(QStringLiteral("sans-serif")), QStringLiteral("DejaVu Sans")},
    };
    for (const auto& [font, family] : expected) {
        // QFontInfo tells the family that was really matched, while QFont keeps the one that was
        // asked for.
        const QString resolved = QFontInfo(font).family();
        if (resolved != family) {
            return QStringLiteral("the font \"%1\" resolves to %2, not %3: the tests' fontconfig set-up is not in use "
                                  "(run the test through ctest, which sets FONTCONFIG_FILE)")
                .arg(font.family(), resolved, family);
        }
    }
    return {};
}

// The scene's objects: its items with their QObject children (animations, transitions,
// loaders), which are not all items.
QList<QObject*> sceneObjects(QQuickWindow& window) {
    // Visual children and QObject children form two trees that overlap: an item is often in both,
    // an animation only in the second. Both are followed, and the set keeps an object reached
    // twice from being counted twice as endless, which would hide a running animation below.
    QList<QObject*> found;
    QSet<QObject*> seen;
    QList<QObject*> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QObject* next = pending.takeLast();
        if (next == nullptr || seen.contains(next)) {
            continue;
        }
        seen.insert(next);
        found << next;
        pending << next->children();
        if (const auto* item = qobject_cast<QQuickItem*>(next)) {
            for (QQuickItem* child : item->childItems()) {
                pending << child;
            }
        }
    }
    return found;
}

QString described(const QObject* object) {
    const QString name = object->objectName();
    return QString::fromLatin1(object->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

// What the scene still waits for (loads, animations that end); empty when nothing.
QStringList pendingWork(QQuickWindow& window) {
    QStringList pending;
    int endless = 0;
    for (const QObject* object : sceneObjects(window)) {
        // These Qt Quick classes have no public C++ headers, so they are recognised by name and
        // their state is read through properties.
        const bool loads =
            object->inherits("QQuickImageBase") || object->inherits("QQuickLoader") || object->inherits("QQuickFontLoader");
        if (loads && object->property("status").toInt() == kStatusLoading) {
            pending << described(object) + QStringLiteral(" is loading");
        }
        // A negative loop count is Animation.Infinite; an animation with a finite count ends by
        // itself and is waited for.
        if (object->inherits("QQuickAbstractAnimation") && object->property("running").toBool() &&
            object->property("loops").toInt() < 0) {
            ++endless;
        }
        // A repeating timer (a clock that redraws its text) runs on the animation timer too.
        if (object->inherits("QQmlTimer") && object->property("running").toBool() &&
            object->property("repeat").toBool()) {
            ++endless;
        }
    }
    // The timer gives a bare number without telling which animations run, so the endless ones
    // found above are subtracted. With 3 running, of which one is a spinner and one a repeating
    // timer, 1 is still waited for.
    const int running = QUnifiedTimer::instance()->runningAnimationCount();
    if (running > endless) {
        pending << QStringLiteral("%1 animations or transitions run").arg(running - endless);
    }
    return pending;
}

} // namespace

QImage grabSettled(QQuickWindow& window) {
    // Waiting cannot mend a wrong font, so this fails at once instead of using up the deadline.
    if (const QString font = foreignFont(); !font.isEmpty()) {
        qWarning("No picture: %s", qPrintable(font));
        return {};
    }
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const QDeadlineTimer deadline{std::chrono::seconds(kSettleSeconds)};
    QImage previous;
    QStringList pending;
    while (!deadline.hasExpired()) {
        // The wait runs the event loop, without which loads and animations would make no progress.
        QTest::qWait(kFrameMilliseconds);
        pending = pendingWork(window);
        if (!pending.isEmpty()) {
            // Drops the picture taken before this work, so that the two equal ones both come from
            // after it.
            previous = QImage();
            continue;
        }
        QImage image = window.grabWindow();
        if (image.isNull()) {
            pending << QStringLiteral("the window gives no picture");
            continue;
        }
        if (!previous.isNull() && image == previous) {
            return image;
        }
        previous = std::move(image);
    }
    // Nothing pending at the deadline means that the last round did take a picture, but one that
    // differed from its predecessor or had none.
    if (pending.isEmpty()) {
        pending << QStringLiteral("the scene still changed from one frame to the next");
    }
    qWarning("No picture: the scene did not settle in %d s: %s", kSettleSeconds, qPrintable(pending.join(", ")));
    return {};
}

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
    // This sets only the visual parent; the item still belongs to the unique_ptr, which frees it
    // below while the window and the engine are alive.
    item->setParentItem(window.contentItem());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kWindowShownMilliseconds)) {
        qWarning("No picture: the window was not shown in %d s", kWindowShownMilliseconds / 1000);
        return {};
    }
    // The reference is converted to the same format before the comparison. A null image stays null
    // here and so reaches compareWithReference as a failure.
    QImage image = grabSettled(window).convertToFormat(QImage::Format_ARGB32);
    item.reset();
    return image;
}

QString compareWithReference(const QImage& image, const QString& name) {
    if (image.isNull()) {
        return QStringLiteral("no picture was taken (the warning before says why)");
    }
    const QString reference = referencePath(name);
    // In this mode nothing is compared: the check passes if the file could be written.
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
                    // The increment yields the old count, so only the first differing pixel is
                    // kept; the scan goes row by row, which makes it the leftmost one of the
                    // topmost differing row.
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
