// The two device migration pages over a stand-in of the manager and its provisioning service:
// the import page's two stages, the code entry of the export page, its buttons, and the main
// page beneath, which sees none of the export page's pointer input.

#include "MigrationManager.h"
#include "PageScene.h"
#include "support/Screenshot.h"
#include "support/TestRegistry.h"

#include <QQuickItem>
#include <QtTest>
#include <memory>

namespace {

constexpr QSize kWindow(1000, 700);

// Every message that the program logs, kept for a look at what was written.
QStringList* loggedLines = nullptr;

// Qt takes a plain function as its message handler, so the lines reach the test through the file's
// pointer. While that pointer is null, the line is dropped.
void keepLine(QtMsgType, const QMessageLogContext&, const QString& line) {
    if (loggedLines != nullptr) {
        *loggedLines << line;
    }
}

} // namespace

class MigrationPagesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so every test starts with a new window and with
    // counters at zero, and can compare them with exact numbers.
    void init() {
        manager = std::make_unique<MigrationManager>();
        scene = std::make_unique<PageScene>();
    }
    void cleanup() {
        // The scene goes first, because its page reads the manager through a context property that
        // does not own it.
        scene.reset();
        manager.reset();
    }

    void theImportPageAsksFirstAndShowsTheSessionIdOnceTheImportHasOne() {
        QVERIFY(scene->show(*manager, QStringLiteral("MigrateToPage"), kWindow));
        QCOMPARE(scene->page()->objectName(), QStringLiteral("page"));
        QQuickItem* question = scene->item("migrationQuestion");
        QQuickItem* session = scene->item("migrationSessionId");
        QVERIFY(question->isVisible());
        QVERIFY(!session->isVisible());

        scene->click(scene->item("importButton"));
        QCOMPARE(manager->service.startRequests, 1);
        QVERIFY(question->isVisible());
        // The setter emits its change signal directly, and the page's bindings follow within the
        // call, so the checks below need no waiting.
        manager->service.setSessionId(QStringLiteral("482913"));
        QVERIFY(!question->isVisible());
        QVERIFY(session->isVisible());
        QCOMPARE(scene->item("sessionIdText")->property("text").toString(), QStringLiteral("482913"));
    }

    void skipAsksTheServiceToGoOnWithoutAMigration() {
        QVERIFY(scene->show(*manager, QStringLiteral("MigrateToPage"), kWindow));
        scene->click(scene->item("skipButton"));
        QCOMPARE(manager->service.skipRequests, 1);
        QCOMPARE(manager->service.startRequests, 0);
    }

    void digitsCanBeTypedAtOnceAndExportTurnsOnWithTheSixth() {
        QVERIFY(scene->show(*manager, QStringLiteral("MigrateFromPage"), kWindow));
        QQuickItem* exportButton = scene->item("exportButton");
        // One digit short of a full code: the button is checked after "4", "48" and so on up to
        // "48291". No click comes first, so the page itself must have the keyboard focus in its
        // input.
        const char* digits = "48291";
        for (const char* digit = digits; *digit != '\0'; ++digit) {
            QTest::keyClick(&scene->window(), *digit);
            QVERIFY(!exportButton->isEnabled());
        }
        // A letter must neither count as the sixth character nor stay in the code: after the "3"
        // below, the code is 482913.
        QTest::keyClick(&scene->window(), 'x');
        QVERIFY(!exportButton->isEnabled());
        QTest::keyClick(&scene->window(), '3');
        QCOMPARE(scene->page()->property("migrationId").toString(), QStringLiteral("482913"));
        QVERIFY(exportButton->isEnabled());
        QTest::keyClick(&scene->window(), Qt::Key_Backspace);
        QVERIFY(!exportButton->isEnabled());
        QTest::keyClick(&scene->window(), '3');
        QVERIFY(exportButton->isEnabled());

        QStringList lines;
        // The handler is in place only around the click, so the list holds just what the export
        // logs. The pointer is cleared after the previous handler is back, since the list is local
        // to this test.
        loggedLines = &lines;
        const QtMessageHandler previous = qInstallMessageHandler(keepLine);
        scene->click(exportButton);
        qInstallMessageHandler(previous);
        loggedLines = nullptr;
        QCOMPARE(manager->exports, QStringList{QStringLiteral("482913")});
        // The filter keeps lines that contain the code, so an empty result means that the code was
        // not logged.
        QCOMPARE(lines.filter(QStringLiteral("482913")), QStringList());
        QCOMPARE(manager->unstacks, 0);
    }

    void cancelDropsTheStackedStateWithoutAnExport() {
        QVERIFY(scene->show(*manager, QStringLiteral("MigrateFromPage"), kWindow));
        // With all six digits typed an export would be possible, so the empty list below shows
        // that cancelling starts none.
        scene->type(QStringLiteral("482913"));
        scene->click(scene->item("cancelButton"));
        QCOMPARE(manager->unstacks, 1);
        QCOMPARE(manager->exports, QStringList());
    }

    void theMainPageBeneathTheExportPageGetsNoPointerInput() {
        QVERIFY(scene->show(*manager, QStringLiteral("MigrateFromPage"), kWindow));
        // The main page counts position changes and presses over the whole window. Two moves to
        // different points and clicks near two opposite corners, the last at (990, 690), would
        // raise its counts if the page above let them through.
        QTest::mouseMove(&scene->window(), QPoint(20, 20));
        QTest::mouseMove(&scene->window(), QPoint(40, 30));
        QTest::mouseClick(&scene->window(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseClick(&scene->window(), Qt::LeftButton, {}, QPoint(kWindow.width() - 10, kWindow.height() - 10));
        QCOMPARE(scene->mainPage()->property("pressed").toInt(), 0);
        QCOMPARE(scene->mainPage()->property("hovered").toInt(), 0);
    }

    void picture() {
        QVERIFY(scene->show(*manager, QStringLiteral("MigrateFromPage"), kWindow));
        scene->type(QStringLiteral("4829"));
        // Without the blinking cursor.
        scene->page()->forceActiveFocus();
        // An empty text means that the picture matches; otherwise the text becomes the failure
        // message.
        const QString difference = screenshot::compareWithReference(scene->grab(), QStringLiteral("migrate-from-device"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private:
    std::unique_ptr<MigrationManager> manager;
    std::unique_ptr<PageScene> scene;
};

TAVIMO_TEST_CLASS(MigrationPagesTest);

#include "MigrationPagesTest.moc"
