/*
 * Gives the program an edition's icon, shows a real window and reads the icon back from the X
 * server to compare it with the edition's picture, pixel by pixel. The edition is chosen through
 * the shared file selector, which has to happen before setProgramIcon looks for the picture and
 * before the window is shown.
 */
#include "support/Screenshot.h"
#include "support/TestRegistry.h"
#include "tavimo/settings/SharedFileSelector.h"
#include "tavimo/app/TavimoMain.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

// Replies of xcb are allocated with malloc and belong to the caller, so they are released with
// free and not delete.
template <class Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The first picture of the window's _NET_WM_ICON, which window managers and task bars show;
// empty when the window has none.
QImage iconOnTheXServer(const QWindow& window) {
    // This interface is null on other platforms; the skip in initTestCase keeps the function from
    // being reached there. The connection belongs to Qt and must not be closed here.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const QByteArray name("_NET_WM_ICON");
    // The 1 asks for the atom only if it exists. If nobody has created it, no window can carry the
    // property, and the answer is NONE.
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return {};
    }
    // Width, height and the ARGB pixels, in 32-bit words; room for a picture of 1024 x 1024.
    constexpr uint32_t kMostWords = 2 + 1024 * 1024;
    const XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, kMostWords),
                               nullptr),
        &std::free);
    // The length is in bytes, so 8 covers the two words for width and height that are read next.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 8) {
        return {};
    }
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    const int width = static_cast<int>(words[0]);
    const int height = static_cast<int>(words[1]);
    // A picture of 64 x 64 needs (2 + 4096) * 4 = 16392 bytes. One cut off by the limit of the
    // request falls short and gives the empty image.
    if (xcb_get_property_value_length(property.get()) < static_cast<int>((2 + width * height) * 4)) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The pixels follow the two size words row by row: at width 64, x = 3 and y = 1 is
            // word 2 + 64 + 3 = 69.
            image.setPixel(x, y, words[2 + y * width + x]);
        }
    }
    return image;
}

} // namespace

// What the program's start-up gives every window, as the X server holds it (under Xvfb).
class ProgramIconTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("The window's icon property is read from an X server");
        }
    }

    // Runs after each row, failed ones included, so the selector shared by the whole process does
    // not keep an edition.
    void cleanup() { sharedFileSelector().setExtraSelectors({QStringLiteral("vantorel")}); }

    // The default build and every edition without a picture of its own show the program's.
    void everyEditionsWindowCarriesItsIcon_data() {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("picture");
        QTest::newRow("default build") << QStringLiteral("vantorel") << QStringLiteral(":/icons/icon.png");
        QTest::newRow("quenlar") << QStringLiteral("quenlar") << QStringLiteral(":/icons/icon.png");
        QTest::newRow("oxuvane") << QStringLiteral("oxuvane") << QStringLiteral(":/icons/+oxuvane/icon.png");
        QTest::newRow("zorbaleth") << QStringLiteral("zorbaleth") << QStringLiteral(":/icons/+zorbaleth/icon.png");
    }

    void everyEditionsWindowCarriesItsIcon() {
        QFETCH(QString, edition);
        QFETCH(QString, picture);
        sharedFileSelector().setExtraSelectors({edition});
        setProgramIcon();
        QWindow window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, screenshot::kWindowShownMilliseconds));
        // Brought to the format of the image built from the server's words, so that the two can be
        // compared directly.
        const QImage expected = QImage(picture).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!expected.isNull(), qPrintable(picture));
        const QImage shown = iconOnTheXServer(window);
        QVERIFY2(!shown.isNull(), "the window has no _NET_WM_ICON");
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
    }
};

TAVIMO_TEST_CLASS(ProgramIconTest);

#include "ProgramIconTest.moc"
