#include "Await.h"
#include "EnrolledDataFolder.h"
#include "QtLogLines.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/platform/QuickWindow.h"
#include "tavimo/services/ProvisioningService.h"

#include <QCursor>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

constexpr int kEngineTimeoutSeconds = 60;

// The program's window as start-up loads it, with the controller as "Manager".
class LoadedWindow {
public:
    explicit LoadedWindow(VantorelManager& manager) {
        engine_.rootContext()->setContextProperty(QStringLiteral("Manager"), &manager);
        engine_.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        window_ = engine_.rootObjects().isEmpty() ? nullptr : qobject_cast<QuickWindow*>(engine_.rootObjects().first());
    }

    QuickWindow* window() const { return window_; }

    // The item a loader holds now (the main loader: "mainPageL", the state page's: the other).
    QObject* loaded(bool main) const {
        for (QQuickItem* child : window_->contentItem()->childItems()) {
            if (child->inherits("QQuickLoader") && (child->objectName() == QLatin1String("mainPageL")) == main) {
                return child->property("item").value<QObject*>();
            }
        }
        return nullptr;
    }
    QString statePage() const {
        QObject* page = loaded(false);
        return page ? page->objectName() : QString();
    }
    QObject* layout() const { return loaded(true); }

private:
    QQmlApplicationEngine engine_;
    QuickWindow* window_ = nullptr;
};

} // namespace

// The main window over the controller of a device without an account (a real engine, which
// enrols at the stand-in organisation server where a case asks for it): the page of each
// application state, the layout beneath them, the geometry kept across runs, and the three
// roads of the invitation page.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // As the program does before it loads the window.
        registerStartupQmlTypes();
        QVERIFY(root_.isValid());
        data_ = isolatedDataFolder(root_, QStringLiteral("MainWindowTest"));
        DataFolders::setAppDataPathOverride(data_);
        manager_ = std::make_unique<VantorelManager>(std::nullopt, std::nullopt, nullptr,
                                                     EnrolledDataFolder::components(data_));
        QVERIFY(manager_->provisioningService());
    }
    void cleanupTestCase() {
        manager_.reset();
        // The renderer lets the last window's textures go with deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init() {
        QSettings().clear();
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    }

    void theWindowStartsOnTheInvitationOfADeviceWithoutAccount() {
        LoadedWindow loaded(*manager_);
        QVERIFY(loaded.window());
        QCOMPARE(loaded.window()->title(), manager_->windowTitle());
        QCOMPARE(loaded.window()->minimumSize(), QSize(920, 567));
        QCOMPARE(loaded.statePage(), QStringLiteral("missingInvitePage"));
        QVERIFY(!loaded.layout());
        // Without a tray area nothing could bring a hidden window back: closing quits.
        QCOMPARE(loaded.window()->hideOnCloseAllowed(), VantorelManager::hasTray());
    }

    // The suspend blocks the GUI thread right after the notice: the SDK is sent to sleep
    // before the handler returns; the resume wakes it.
    void theSuspendNoticesReachTheControllerAtOnce() {
        LoadedWindow loaded(*manager_);
        contactstest::QtLogLines log;
        emit loaded.window()->willSuspend();
        QCOMPARE(log.count(QStringLiteral("Stopping messenger")), 1);
        emit loaded.window()->wakeup();
        QCOMPARE(log.count(QStringLiteral("Starting messenger")), 1);
    }

    void theSessionsLockStateReachesTheController() {
        LoadedWindow loaded(*manager_);
        contactstest::QtLogLines log;
        emit loaded.window()->lockScreenChanged(true);
        emit loaded.window()->lockScreenChanged(false);
        QCOMPARE(log.count(QStringLiteral("lockScreenChanged: Is locked: true")), 1);
        QCOMPARE(log.count(QStringLiteral("lockScreenChanged: Is locked: false")), 1);
    }

    void everyStateShowsItsPage_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("page");
        QTest::newRow("FAILED_PROVISIONING") << 0 << QStringLiteral("missingInvitePage");
        QTest::newRow("LOADING") << 1 << QStringLiteral("loadingPage");
        QTest::newRow("NOT_PROVISIONED") << 2 << QStringLiteral("missingInvitePage");
        QTest::newRow("OFFLINE") << 3 << QStringLiteral("offlinePage");
        QTest::newRow("READY") << 4 << QString();
        QTest::newRow("RESTARTING") << 5 << QStringLiteral("loadingPage");
        QTest::newRow("REVOKED") << 6 << QStringLiteral("offlinePage");
        QTest::newRow("MAINTENANCE") << 7 << QStringLiteral("maintenancePage");
        QTest::newRow("CAN_MIGRATE_TO_DEVICE") << 8 << QStringLiteral("migrateToPage");
        QTest::newRow("CAN_MIGRATE_FROM_DEVICE") << 9 << QStringLiteral("migrateFromPage");
        QTest::newRow("MIGRATING_FROM_DEVICE") << 10 << QStringLiteral("migratingExportPage");
        QTest::newRow("a value beyond the list") << 11 << QString();
    }

    void everyStateShowsItsPage() {
        QFETCH(int, state);
        QFETCH(QString, page);
        LoadedWindow loaded(*manager_);
        contactstest::QtLogLines log;
        manager_->stackAppState(static_cast<AppState::Value>(state));
        QCOMPARE(loaded.statePage(), page);
        QCOMPARE(log.count(QStringLiteral("appStateChanged(%1)").arg(state)), 1);
        QCOMPARE(log.count(QStringLiteral("Unhandled app state 11")), state == 11 ? 1 : 0);
        manager_->unstackAppState();
    }

    // The layout is made by the first READY and stays beneath every state page until a
    // restart; a repeated state makes a fresh state page.
    void theLayoutLivesUntilTheRestart() {
        LoadedWindow loaded(*manager_);
        manager_->stackAppState(AppState::READY);
        const QPointer<QObject> layout = loaded.layout();
        QVERIFY(layout);
        QCOMPARE(layout->objectName(), QStringLiteral("mainPage"));
        manager_->stackAppState(AppState::READY);
        QCOMPARE(loaded.layout(), layout.data());

        manager_->stackAppState(AppState::OFFLINE);
        const QPointer<QObject> offline = loaded.loaded(false);
        QCOMPARE(loaded.layout(), layout.data());
        manager_->stackAppState(AppState::OFFLINE);
        QVERIFY(loaded.loaded(false) != offline.data());
        manager_->stackAppState(AppState::READY);
        QCOMPARE(loaded.layout(), layout.data());
        QCOMPARE(loaded.statePage(), QString());

        manager_->stackAppState(AppState::RESTARTING);
        QVERIFY(!loaded.layout());
        TAVIMO_AWAIT(layout.isNull(), kEngineTimeoutSeconds, "the layout to go");
        manager_->stackAppState(AppState::READY);
        QVERIFY(loaded.layout());
        manager_->unstackAppState();
    }

    // The stored geometry applies only on a desktop of the size it was stored on; otherwise
    // the window takes 1140 x 900, centred for that size.
    void theStoredGeometryAppliesOnlyOnTheSameDesktop_data() {
        QTest::addColumn<int>("desktopWidthChange");
        QTest::newRow("same desktop") << 0;
        QTest::newRow("a desktop of another width") << 1;
    }

    void theStoredGeometryAppliesOnlyOnTheSameDesktop() {
        QFETCH(int, desktopWidthChange);
        const QSize desktop = QGuiApplication::primaryScreen()->availableVirtualSize();
        {
            QSettings settings;
            settings.setValue(QStringLiteral("x"), 30);
            settings.setValue(QStringLiteral("y"), 40);
            settings.setValue(QStringLiteral("width"), 1000);
            settings.setValue(QStringLiteral("height"), 700);
            settings.setValue(QStringLiteral("desktopAvailableWidth"), desktop.width() + desktopWidthChange);
            settings.setValue(QStringLiteral("desktopAvailableHeight"), desktop.height());
        }
        {
            LoadedWindow loaded(*manager_);
            const QRect geometry(loaded.window()->x(), loaded.window()->y(), loaded.window()->width(),
                                 loaded.window()->height());
            if (desktopWidthChange == 0) {
                QCOMPARE(geometry, QRect(30, 40, 1000, 700));
            } else {
                // Centred on the first screen, 1280 x 1024.
                QCOMPARE(geometry, QRect(70, 62, 1140, 900));
            }
        }
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("desktopAvailableWidth")).toInt(), desktop.width());
        QCOMPARE(settings.value(QStringLiteral("desktopAvailableHeight")).toInt(), desktop.height());
    }

    // A window placed anew opens centred on the screen that holds the pointer, the primary
    // one or not (the test platform has two screens side by side: 1280 x 1024, then
    // 1920 x 1080).
    void aNewWindowOpensCentredOnTheScreenOfThePointer_data() {
        QTest::addColumn<int>("screenIndex");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("the first screen") << 0 << QRect(70, 62, 1140, 900);
        QTest::newRow("the second screen") << 1 << QRect(1280 + 390, 90, 1140, 900);
    }

    void aNewWindowOpensCentredOnTheScreenOfThePointer() {
        QFETCH(int, screenIndex);
        QFETCH(QRect, expected);
        const QList<QScreen*> screens = QGuiApplication::screens();
        QVERIFY2(screens.size() == 2, "the test platform has two screens");
        QCursor::setPos(screens.at(screenIndex)->geometry().center());
        LoadedWindow loaded(*manager_);
        QCOMPARE(loaded.window()->geometry(), expected);
        QCOMPARE(loaded.window()->screen(), screens.at(screenIndex));
    }

    // An empty invitation fails at once, without the loading page; any other text shows the
    // loading page until the enrolment fails and a fresh invitation page with the error line
    // returns.
    void theInvitationPageLeadsToTheLoadingPageOrBackWithTheErrorLine() {
        LoadedWindow loaded(*manager_);
        QStringList pages;
        connect(manager_.get(), &VantorelManager::AppStateChanged, loaded.window(),
                [&] { pages.append(loaded.statePage()); });
        QPointer<QObject> page = loaded.loaded(false);
        QCOMPARE(page->objectName(), QStringLiteral("missingInvitePage"));

        QMetaObject::invokeMethod(page, "submit");
        TAVIMO_AWAIT_COMPARE(manager_->appState(), AppState::FAILED_PROVISIONING, kEngineTimeoutSeconds,
                             "the failed provisioning state");
        QVERIFY(!pages.isEmpty());
        QCOMPARE(pages.count(QStringLiteral("missingInvitePage")), pages.size());
        QVERIFY(loaded.loaded(false) != page.data());
        page = loaded.loaded(false);
        QVERIFY(errorLineShown(page));

        pages.clear();
        setInvitation(page, QStringLiteral("https://127.0.0.1:1/vrmq/invitation#inv-1"));
        QMetaObject::invokeMethod(page, "submit");
        TAVIMO_AWAIT_COMPARE(loaded.statePage(), QStringLiteral("loadingPage"), kEngineTimeoutSeconds,
                             "the loading page");
        TAVIMO_AWAIT_COMPARE(loaded.statePage(), QStringLiteral("missingInvitePage"), kEngineTimeoutSeconds,
                             "the missing invitation page");
        QCOMPARE(manager_->appState(), AppState::FAILED_PROVISIONING);
        QVERIFY(errorLineShown(loaded.loaded(false)));
        QCOMPARE(invitationText(loaded.loaded(false)), QString());
    }

    void anotherMajorVersionOfTheModuleIsNotFound() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tavimo 2.0\nItem {}", QUrl());
        QVERIFY(component.isError());
    }

private:
    static QQuickItem* descendant(QObject* page, const std::function<bool(QQuickItem*)>& test) {
        for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
            if (test(item)) {
                return item;
            }
        }
        return nullptr;
    }
    static QQuickItem* inputOf(QObject* page) {
        return descendant(page, [](QQuickItem* item) { return item->inherits("QQuickTextInput"); });
    }
    static void setInvitation(QObject* page, const QString& text) { inputOf(page)->setProperty("text", text); }
    static QString invitationText(QObject* page) { return inputOf(page)->property("text").toString(); }
    static bool errorLineShown(QObject* page) {
        const QQuickItem* line = descendant(page, [](QQuickItem* item) {
            return item->property("text").toString() == QLatin1String("An error occured during provisioning");
        });
        return line && line->isVisible();
    }

    QTemporaryDir root_;
    QString data_;
    std::unique_ptr<VantorelManager> manager_;
};

TAVIMO_TEST_CLASS(MainWindowTest);

#include "MainWindowTest.moc"
