// The native video window and its bar of controls: the window's layout once the bar is
// attached, the row of controls, clicks by position, and which image a control shows.

#include "tavimo/models/calls/VideoWindow.h"

#include "support/TestRegistry.h"
#include "tavimo/models/calls/Control.h"
#include "tavimo/models/calls/VideoControls.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One solid colour fills the whole image, so reading a single pixel is enough to tell which image
// a control shows.
QImage square(Qt::GlobalColor colour) {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The controls are made without a parent, each with green at index 0 and red at index 1. Hand the
// list to a bar's setControls, which makes the bar their parent; until then nothing owns them.
QList<Control*> controls(int count) {
    QList<Control*> made;
    for (int i = 0; i < count; ++i) {
        made.append(new Control({square(Qt::green), square(Qt::red)}));
    }
    return made;
}

QList<int> xs(const VideoControls& bar) {
    QList<int> found;
    for (const auto& [rectangle, control] : bar.entries()) {
        found.append(rectangle.x());
    }
    return found;
}

// The position is in the bar's own coordinates. sendEvent delivers the event before it returns, so
// a spy can be read on the next line. No press comes first: the release alone has to count as the
// click.
void release(VideoControls& bar, QPoint position) {
    QMouseEvent event(QEvent::MouseButtonRelease, position, bar.mapToGlobal(position), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &event);
}

} // namespace

class VideoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowStartsHiddenWithTheBarBeneathTheVideo() {
        VideoWindow window;
        QVERIFY(!window.isVisible());
        QCOMPARE(window.size(), QSize(640, 480));
        QCOMPARE(window.videoArea()->geometry(), QRect(0, 0, 640, 480));
        // The preview sits in the bottom right corner of the video: 640 - 80 = 560 and 480 - 80 =
        // 400.
        QCOMPARE(window.previewArea()->geometry(), QRect(560, 400, 80, 80));
        QVERIFY(window.flags().testFlag(Qt::WindowStaysOnTopHint));

        // The bar goes on the heap because the window becomes its parent and deletes it with its
        // other children.
        auto* bar = new VideoControls(640, 48);
        bar->setControls(controls(5));
        window.attachControls(bar);
        QVERIFY(!window.isVisible());
        // The window grows by the bar's height, 480 + 48 = 528, so the bar covers none of the
        // video.
        QCOMPARE(window.size(), QSize(640, 528));
        QCOMPARE(bar->geometry(), QRect(0, 480, 640, 48));
        QCOMPARE(bar->parent(), &window);
        // Only X11 windows are handed to the media engine.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QVERIFY(window.videoHandle() != nullptr);
            QVERIFY(window.videoHandle() != window.previewHandle());
        } else {
            QCOMPARE(window.videoHandle(), nullptr);
            QCOMPARE(window.previewHandle(), nullptr);
        }
    }

    void controlsStandInACentredRow() {
        VideoControls five;
        five.setControls(controls(5));
        // Controls are 24 wide with gaps of 24, so five take 5 * 24 + 4 * 24 = 216. Centred in 640
        // that starts at (640 - 216) / 2 = 212, and each next one is 48 further on.
        QCOMPARE(xs(five), (QList<int>{212, 260, 308, 356, 404}));
        for (const auto& [rectangle, control] : five.entries()) {
            QCOMPARE(rectangle.y(), 12);
            QCOMPARE(rectangle.size(), QSize(24, 24));
            QCOMPARE(control->parent(), &five);
        }
        VideoControls two;
        two.setControls(controls(2));
        // Two controls take 72, so the row starts at (640 - 72) / 2 = 284.
        QCOMPARE(xs(two), (QList<int>{284, 332}));
    }

    void aReleaseClicksTheControlUnderThePointer() {
        VideoControls bar;
        bar.setControls(controls(2));
        QSignalSpy first(bar.entries().at(0).second, &Control::clicked);
        QSignalSpy second(bar.entries().at(1).second, &Control::clicked);
        // The first control covers x 284 to 307 and y 12 to 35, both ends included, and the second
        // starts at x 332. The two corners catch an area that is one pixel short.
        release(bar, QPoint(284, 12)); // the first's top-left corner
        release(bar, QPoint(307, 35)); // its bottom-right corner
        release(bar, QPoint(320, 20)); // between the two
        release(bar, QPoint(332, 30));
        QCOMPARE(first.count(), 2);
        QCOMPARE(second.count(), 1);
    }

    void aControlShowsOneOfItsImages() {
        Control control({square(Qt::green), square(Qt::red)});
        QSignalSpy changed(&control, &Control::imageChanged);
        // 0 is already the active image, and 2 and -1 lie outside the two images, so none of them
        // may change the picture or send the signal.
        for (const int ignored : {0, 2, -1}) {
            control.setActiveImage(ignored);
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(control.currentImage().pixelColor(0, 0), QColor(Qt::green));
        control.setActiveImage(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(control.currentImage().pixelColor(0, 0), QColor(Qt::red));

        VideoControls bar;
        bar.setControls(controls(2));
        QSignalSpy barChanged(bar.entries().at(1).second, &Control::imageChanged);
        bar.setActiveImage(2, 1);
        bar.setActiveImage(-1, 1);
        QCOMPARE(barChanged.count(), 0);
        bar.setActiveImage(1, 1);
        QCOMPARE(barChanged.count(), 1);
        QCOMPARE(bar.entries().at(1).second->activeImage(), 1);
    }

    void aWaylandSessionAsksForX11UnlessAPlatformWasChosen() {
        // The environment belongs to the whole process, so both variables are kept here and put
        // back after the last case, for the tests that run later.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        struct Case {
            const char* session;
            const char* chosen;
            const char* result;
        };
        // A Wayland session is turned to xcb, a platform that was already chosen stays as it is,
        // and an X11 session is left alone.
        for (const Case& row :
             {Case{"wayland", "", "xcb"}, Case{"wayland", "offscreen", "offscreen"}, Case{"x11", "", ""}}) {
            qputenv("XDG_SESSION_TYPE", row.session);
            qputenv("QT_QPA_PLATFORM", row.chosen);
            VideoWindow::requestX11Platform();
            QVERIFY2(qgetenv("QT_QPA_PLATFORM") == row.result, row.session);
        }
        qputenv("QT_QPA_PLATFORM", platform);
        qputenv("XDG_SESSION_TYPE", session);
    }

    void theBarsImagesAreTheProgramsIcons() {
        for (const char* name : {"videocam-on", "videocam-off", "mic-on", "mic-off", "speaker-on",
                                 "speaker-off", "switch-camera", "end-call"}) {
            const QImage image(QStringLiteral(":/images/%1.svg").arg(QLatin1String(name)));
            // An image that can't be loaded is null and has size 0 by 0, so this check also
            // catches an icon that is absent from the resources. The name is printed on failure.
            QVERIFY2(image.size() == QSize(24, 24), name);
        }
    }
};

TAVIMO_TEST_CLASS(VideoWindowTest);

#include "VideoWindowTest.moc"
