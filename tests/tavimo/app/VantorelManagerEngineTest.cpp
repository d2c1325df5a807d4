/*
 * Runs the real controller and its messenger over one enrolled data folder and checks what is set
 * up when the main database opens, and what happens on sleep, quitting, feature changes and
 * account deletion. Each case makes its own controller with makeManager(), but the folder is
 * shared and the cases run in the order they are declared, so what one stores the next ones find.
 * The notice of the open database waits for this thread's event loop. A case can therefore attach
 * its spies after the construction and still miss nothing, as long as it does so before its first
 * wait.
 */
#include "Await.h"
#include "EnrolledDataFolder.h"
#include "QtLogLines.h"
#include "QuestionAnswerer.h"
#include "Watchdog.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/TavimoMain.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/log/LogMaintenance.h"
#include "tavimo/models/messages/AttachmentsModel.h"
#include "tavimo/models/emoji/EmojiProvider.h"
#include "tavimo/models/emoji/FavouriteEmojiModel.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/services/CallService.h"
#include "tavimo/services/ConnectivityService.h"
#include "tavimo/services/ContactService.h"
#include "tavimo/services/NotificationService.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/services/SystemService.h"
#include "tavimo/settings/FeatureRepository.h"

#include <QElapsedTimer>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>

namespace {

constexpr int kEngineTimeoutSeconds = 60;
// Later than the enrolment's phone book.
constexpr qint64 kListingPhonebookTime = 6;

// Records, in order, the feature numbers whose change signals the repository emitted.
class FeatureRecorder : public QObject {
    Q_OBJECT
public:
    // Relies on the repository's own properties standing in the order of the feature numbers, each
    // with a change signal. propertyOffset() skips the properties inherited from QObject, so
    // property i of the rest is feature i. The slot is looked up by its signature, so renaming
    // record() or moving it out of the slots section would break the connections without a compile
    // error.
    explicit FeatureRecorder(FeatureRepository* features) {
        const QMetaObject& meta = FeatureRepository::staticMetaObject;
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = 0; i < FeatureRepository::kFeatureCount; ++i) {
            connect(features, meta.property(meta.propertyOffset() + i).notifySignal(), this, slot);
        }
    }
    // Repeats are kept: a feature that changes twice appears twice.
    QList<int> numbers;

public slots:
    // The signals are connected to this one slot and carry no number, so the sender's signal index
    // is compared with that of each property. senderSignalIndex() is meaningful only while the
    // slot runs for a signal, so calling record() directly would add nothing useful. Two
    // properties sharing one signal would both be recorded for each call.
    void record() {
        const QMetaObject& meta = FeatureRepository::staticMetaObject;
        for (int i = 0; i < FeatureRepository::kFeatureCount; ++i) {
            if (meta.property(meta.propertyOffset() + i).notifySignalIndex() == senderSignalIndex()) {
                numbers.append(i);
            }
        }
    }
};

} // namespace

// The controller over a device with an enrolled account and its key on the device: the
// main database opens at the messenger's start and its notice reaches the GUI thread
// through the blocking hand-over.
class VantorelManagerEngineTest : public QObject {
    Q_OBJECT
private slots:
    // The override has to be in place before the first controller is made, and the folder enrolled
    // before a messenger starts over it. The own user is left out of the first phone book, which
    // the first case depends on.
    void initTestCase() {
        QVERIFY(root_.isValid());
        data_ = isolatedDataFolder(root_, QStringLiteral("ManagerEngineTest"));
        DataFolders::setAppDataPathOverride(data_);
        device_ = std::make_unique<EnrolledDataFolder>(EnrolledDataFolder::OwnUser::ListedLater);
        QVERIFY(device_->enrol(data_));
    }
    void cleanupTestCase() { device_.reset(); }

    // The first start after the enrolment makes the services before a phone book lists the
    // own user: the own person shows once one does, with the initials of the person's names.
    // (First of the cases: later starts find that phone book stored.)
    void theOwnPersonShowsOnceThePhoneBookListsThem() {
        auto manager = makeManager(std::nullopt);
        // Attached after the construction and still in time, since the services are made only when
        // the wait below lets this thread deliver events.
        QSignalSpy services(manager.get(), &VantorelManager::servicesCreated);
        TAVIMO_AWAIT_COMPARE(services.count(), 1, kEngineTimeoutSeconds,
                             "the services made for the ready engine");
        const ContactService* contacts = manager->contactService();
        QVERIFY2(contacts->getSelf()->id().isEmpty(), "no phone book listed the own user yet");
        // Serving only makes the newer phone book available; the messenger sees it when it
        // refreshes, so the two calls must stay in this order.
        device_->servePhonebook(kListingPhonebookTime, true);
        manager->messenger()->refreshPhonebook();
        TAVIMO_AWAIT_COMPARE(contacts->getSelf()->id(), QStringLiteral("alice@example.org"),
                             kEngineTimeoutSeconds, "Alice as the contact service's own contact");
        // One letter from each name: Alice Tester gives AT.
        QCOMPARE(contacts->getSelf()->initials(), QStringLiteral("AT"));
        QCOMPARE(contacts->getSelf()->screenName(), QStringLiteral("Alice Tester"));
    }

    // Follows one controller through its first opening, two rounds of deep sleep and waking, and a
    // repeated notice of the open database. The spies and the child counts then show that the
    // services and the start room's request were not made a second time.
    void whatNeedsTheOpenDatabaseIsSetUpOnceAcrossDeepSleepAndReopening() {
        auto manager = makeManager(QStringLiteral("room-1"));
        // Expected before this thread has delivered any event; the services checked further down
        // are read only after the wait for the database.
        QVERIFY(manager->getNotificationService() != nullptr);
        QSignalSpy services(manager.get(), &VantorelManager::servicesCreated);
        // The start room is looked for in the first room list, which does not have it.
        QTest::ignoreMessage(QtWarningMsg, R"(Room "room-1" does not exist)");
        // The request for the start room is emitted even though the room list lacks it, so the
        // count below is 1 in spite of the warning.
        QSignalSpy startRoom(manager.get(), &VantorelManager::startRoomRequested);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the room service's opened room");
        QCOMPARE(services.count(), 1);
        QCOMPARE(startRoom.count(), 1);
        QCOMPARE(startRoom.first().first().toString(), QStringLiteral("room-1"));
        QVERIFY(manager->connectivityService());
        QVERIFY(manager->contactService());
        QVERIFY(manager->systemService());
        QVERIFY(manager->roomService());
        QVERIFY(manager->callService());
        // QML reads the service through the property, which must give the same object as the C++
        // getter.
        QCOMPARE(manager->property("callService").value<CallService*>(), manager->callService());
        // Two calls must return the same router; a getter that made a new one each time would fail
        // here.
        QCOMPARE(manager->getRouter(), manager->getRouter());
        // The contact service and the controller must share one cache, or a contact loaded by one
        // would be unknown to the other.
        QCOMPARE(manager->contactService()->getContactCache(), manager->getContactCache());
        QVERIFY2(!manager->systemService()->getSystemName().isEmpty(), "the configuration was loaded");

        DesktopMessenger* messenger = manager->messenger();
        int sleeps = 0;
        // Ties the lambda to this thread and this scope. An emission from another thread is queued
        // here, so the counter needs no lock, and the connection ends before the counter goes,
        // because the context is destroyed first.
        QObject context;
        connect(messenger, &DesktopMessenger::enteredDeepSleep, &context, [&] { ++sleeps; });
        for (int cycle = 1; cycle <= 2; ++cycle) {
            // The wait asks for at least as many sleeps as there were cycles, so the second round
            // needs a second sleep and cannot pass on the first one's count alone.
            manager->backgroundMode();
            // A deep sleep already on its way when the last cycle woke may be told as well.
            TAVIMO_AWAIT(sleeps >= cycle, kEngineTimeoutSeconds, "the engine's deep sleep in this cycle");
            manager->foregroundMode();
            // The next use opens the databases again. Seen open once is enough: a deep sleep that
            // was already on its way may close them again at once, and the wait's condition is
            // read more than once.
            bool reopened = false;
            // The comma drops the unread count: the call is there only to use the database, and
            // the state is read after it. Once reopened is true, the left side of the condition
            // keeps later readings from using the databases again.
            TAVIMO_AWAIT(
                reopened ||
                    (reopened = (messenger->getNofUnreadMessages(), messenger->getDatabaseState() == 1)),
                kEngineTimeoutSeconds, "the engine's databases open again after the foreground switch");
        }
        // A further notice of the open database, as an engine that opened it again sends.
        QMetaObject::invokeMethod(manager.get(), "onDatabaseOpen", Qt::DirectConnection);
        // One notice came from the start and one from the direct call above; the two sleep cycles
        // added none.
        QCOMPARE(opened.count(), 2);
        QCOMPARE(services.count(), 1);
        QCOMPARE(startRoom.count(), 1);
        // The services are children of the controller, so a repeated setup would show as a second
        // child even if the getters returned only the newest one.
        QCOMPARE(manager->findChildren<LogMaintenance*>().size(), 1);
        QCOMPARE(manager->findChildren<ContactService*>().size(), 1);
        QCOMPARE(manager->findChildren<ConnectivityService*>().size(), 1);
        QCOMPARE(manager->findChildren<SystemService*>().size(), 1);
        QCOMPARE(manager->findChildren<RoomService*>().size(), 1);
        QCOMPARE(manager->findChildren<CallService*>().size(), 1);
    }

    // QML reads the browser's model through the property: the first read makes it and loads
    // every room's attachments, later reads get that same model without a second load.
    void theAttachmentsModelIsMadeAndLoadedOnceOnItsFirstRead() {
        auto manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the room service's opened room");
        // Opening the database must not make the model; only the read of the property below does.
        QVERIFY(manager->findChildren<AttachmentsModel*>().isEmpty());
        // Starts listening right before the first read, so the two counts at the end cover both
        // reads and nothing from the start-up.
        const contactstest::QtLogLines log;
        auto* model = manager->property("attachmentsModel").value<AttachmentsModel*>();
        QVERIFY(model != nullptr);
        QCOMPARE(manager->property("attachmentsModel").value<AttachmentsModel*>(), model);
        QCOMPARE(manager->findChildren<AttachmentsModel*>().size(), 1);
        QCOMPARE(log.count(QStringLiteral("Creating AttachmentsModel")), 1);
        QCOMPARE(log.count(QStringLiteral("Full attachment fetch started")), 1);
    }

    // Emits the connectivity service's signals by hand, so neither a failed registration nor
    // missing audio devices is needed to see that the controller passes them on.
    void theConnectivityServicesErrorsAndAudioQuestionReachTheUser() {
        auto manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the room service's opened room");
        ConnectivityService* connectivity = manager->connectivityService();
        QSignalSpy errors(manager.get(), &VantorelManager::Error);
        QSignalSpy settings(manager.get(), &VantorelManager::NotifyOpenAppConfiguration);

        emit connectivity->Error(QStringLiteral("Could not register device"));
        TAVIMO_AWAIT_COMPARE(errors.count(), 1, kEngineTimeoutSeconds,
                             "the error of the failed device registration");
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Could not register device"));

        // Has to exist before the question comes up, because it gives the answer in the user's
        // place.
        const QuestionAnswerer user(QMessageBox::Yes);
        emit connectivity->AudioDevicesNeedsConfiguration();
        // Queued: the question is asked from the event loop, not inside the emission.
        QCOMPARE(user.asked, 0);
        TAVIMO_AWAIT_COMPARE(settings.count(), 1, kEngineTimeoutSeconds,
                             "the offer to open the audio settings");
        // Checked after the wait: the question was asked once, and the Yes led to the single
        // request to open the settings.
        QCOMPARE(user.asked, 1);
        QCOMPARE(user.informativeText, QStringLiteral("Do you want to open Settings to configure audio devices?"));
        QCOMPARE(settings.first().first().toInt(), 1);
    }

    // The room is unknown on purpose. The search for it logs a warning, and the pressed
    // notification's room id is still passed on to the window.
    void aPressedNewMessageNotificationLooksForItsRoomAndBringsTheWindowForward() {
        auto manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the room service's opened room");
        QVERIFY(manager->roomService());
        QSignalSpy clicked(manager.get(), &VantorelManager::NotifyMessageClicked);
        QTest::ignoreMessage(QtWarningMsg, R"(Room "room-9" does not exist)");
        emit manager->getNotificationService()->showRoom(QStringLiteral("room-9"));
        // No wait is needed: the controller handles the emission directly on this thread, so the
        // signal has already been counted.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toString(), QStringLiteral("room-9"));
    }

    // The thread that opened the database may be blocked until this thread takes its notice, while
    // this thread is about to stop the messenger and wait for its end. The exit has to release
    // that hand-over, otherwise each side would wait for the other. No event may be delivered
    // before the exit, so this case does not wait for the opening as the others do.
    void quitDuringAPendingDatabaseOpenHandOverFinishesWithinBoundedTime() {
        auto manager = makeManager(std::nullopt);
        QSignalSpy services(manager.get(), &VantorelManager::servicesCreated);
        // The key is on the device: the database opened inside the start, and its notice waits
        // on this thread, which has delivered no event since.
        QVERIFY(manager->messenger()->isDatabaseOpen());
        QElapsedTimer elapsed;
        elapsed.start();
        {
            // The elapsed time below can be checked only if the exit returns; the watchdog covers
            // the case where it does not. Its scope holds the exit alone, so it is gone before the
            // checks.
            const Watchdog watchdog(std::chrono::seconds(120), "The stop during the hand-over");
            QMetaObject::invokeMethod(manager.get(), "Exit", Qt::DirectConnection);
        }
        QVERIFY(manager->isStopped());
        QVERIFY2(elapsed.elapsed() < 120'000, "bounded");
        // The pending notice must not set up services for a controller that has already stopped.
        QCOMPARE(services.count(), 0);
    }

    void aRefreshEmitsTheChangedFeaturesInAscendingOrderOnly() {
        auto manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the room service's opened room");
        FeatureRepository* features = manager->getFeatureRepository();
        // The recorder stays connected to this one object, so the getter has to keep returning it.
        QCOMPARE(manager->getFeatureRepository(), features);
        FeatureRecorder recorder(features);
        QSignalSpy roomSize(manager.get(), &VantorelManager::MaxRoomMembersChanged);
        DesktopMessenger* messenger = manager->messenger();
        // Plays a finished download and then delivers what it queued on this thread, so the
        // recorder is up to date when the lambda returns. The number says what was downloaded: 1
        // makes the repository read the features again, and 0, the phone book, does not.
        const auto download = [&](int content) {
            emit messenger->DownloadedContent(std::make_shared<vantorel::DownloadedContentResp>(content));
            QCoreApplication::sendPostedEvents();
        };

        messenger->setFeatureOverrides(
            {{vantorel::FeatureRoomSizeLimit50, true}, {vantorel::FeatureBlockScreenshots, true}});
        download(1);
        // The room size limit is listed first in the overrides, yet 8, the screenshot feature, is
        // recorded before 33: the signals follow the feature numbers and not the order of the
        // list.
        QCOMPARE(recorder.numbers, (QList<int>{8, 33}));
        QVERIFY(features->featureBlockScreenshots());
        QVERIFY(features->featureRoomSizeLimit50());
        // Waited for, unlike the repository's own signals, because the controller's signal may
        // come later than the download's events.
        TAVIMO_AWAIT_COMPARE(roomSize.count(), 1, kEngineTimeoutSeconds, "the room's new size limit");

        // The same overrides again: nothing differs from the stored values, so no signal is added
        // to the two.
        download(1);
        QCOMPARE(recorder.numbers.size(), 2);

        messenger->setFeatureOverrides(
            {{vantorel::FeatureRoomSizeLimit50, true}, {vantorel::FeatureBlockScreenshots, false}});
        download(0);
        QCOMPARE(recorder.numbers.size(), 2);
        QVERIFY2(features->featureBlockScreenshots(), "a phone-book download changes nothing");
        download(1);
        // Only the screenshot feature was switched back, so a single 8 follows; the unchanged 33
        // does not appear again.
        QCOMPARE(recorder.numbers, (QList<int>{8, 33, 8}));
        QVERIFY(!features->featureBlockScreenshots());
    }

    // A use within the store's pacing interval is owed a store; the program quitting at once
    // (the controller's exit) stores it before the messenger stops.
    void aUseHeldBackByThePacingIsStoredWhenTheProgramQuits() {
        // The first use starts the pacing interval and the second falls inside it, so the wave is
        // the use at risk of being lost. The case then makes a second controller over the same
        // folder and looks for it there.
        const QString thumbsUp = QString::fromUtf8("\xF0\x9F\x91\x8D");
        const QString wave = QString::fromUtf8("\xF0\x9F\x91\x8B");
        auto manager = makeManager(std::nullopt);
        {
            QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
            QQmlEngine engine;
            // Published before the database is open, so that the opening notice finds the
            // catalogue and loads the stored choices into it.
            EmojiProvider* catalogue = publishEmojiCatalogue(engine, *manager);
            TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the main database open");
            catalogue->IncrementUsage(thumbsUp);
            catalogue->setVariant(2);
            catalogue->IncrementUsage(wave);
            // As the application quitting calls it.
            QMetaObject::invokeMethod(manager.get(), "Exit", Qt::DirectConnection);
        }
        // The old controller is destroyed before the new one is made. With the assignment alone
        // the new one would be constructed first, and two messengers would run over the same
        // folder.
        manager.reset();
        manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        QQmlEngine engine;
        EmojiProvider* catalogue = publishEmojiCatalogue(engine, *manager);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the main database open again");
        // The favourites are the catalogue's first category, and their rows come from a model of
        // their own, reached through the category's role.
        const auto* favourites =
            catalogue->data(catalogue->index(0), EmojiProvider::CategoryModel).value<FavouriteEmojiModel*>();
        QCOMPARE(catalogue->variant(), 2);
        QStringList kept;
        // Goes through all the rows because favourites stored by other cases may stand beside
        // these, so neither the number of rows nor the wave's place among them is fixed.
        for (int row = 0; row < favourites->rowCount(); ++row) {
            kept << favourites->data(favourites->index(row), Qt::DisplayRole).toString();
        }
        QVERIFY2(kept.contains(wave), qPrintable(kept.join(u' ')));
    }

    // Last: it removes the account.
    void deletingTheAccountOnTheUsersYesStopsTheMessengerAndStartsAfresh() {
        auto manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the room service's opened room");
        QSignalSpy closeSettings(manager.get(), &VantorelManager::NotifyCloseAppConfiguration);
        // Attached once the start is over, so the single change counted below is the one to the
        // restarting state.
        QSignalSpy states(manager.get(), &VantorelManager::AppStateChanged);
        QStringList arguments;
        // Takes the place of the real process start: no second program runs, the arguments are
        // kept for the check, and returning true reports the start as successful.
        manager->setProcessStarter([&](const QString&, const QStringList& a) {
            arguments = a;
            return true;
        });
        const QuestionAnswerer user(QMessageBox::Yes);
        // Asks, stops the messenger and requests the new instance before it returns, so the checks
        // below need no wait.
        manager->askUserDeleteAccount();
        QCOMPARE(user.asked, 1);
        QVERIFY(manager->isStopped());
        QCOMPARE(closeSettings.count(), 1);
        // The loading page shows until the new instance takes over.
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().value<AppState::Value>(), AppState::RESTARTING);
        QCOMPARE(manager->appState(), AppState::RESTARTING);
        // The new instance is told to wait for the previous one, since this process is still
        // running when the start is requested.
        QCOMPARE(arguments.last(), QStringLiteral("--wait-previous"));
        // The stopped messenger object stays in place, so what still refers to it until the
        // process ends does not meet a null pointer.
        QVERIFY(manager->messenger() != nullptr);
    }

    // The pickers and reactions read the catalogue "emojiModel" that start-up publishes; what a
    // run stored of the user's favourites and skin tone is there again after the next opening.
    void theEmojiCatalogueIsPublishedAndLoadsTheStoredChoicesWhenTheDatabaseOpens() {
        const QString thumbsUpMedium = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
        auto manager = makeManager(std::nullopt);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        {
            // The first run's engine lives only in this block; the second catalogue below
            // therefore has to get its contents from the store.
            QQmlEngine engine;
            EmojiProvider* catalogue = publishEmojiCatalogue(engine, *manager);
            QCOMPARE(engine.rootContext()->contextProperty(QStringLiteral("emojiModel")).value<QObject*>(),
                     catalogue);
            TAVIMO_AWAIT_COMPARE(opened.count(), 1, kEngineTimeoutSeconds, "the main database open");
            catalogue->setVariant(3);
            catalogue->IncrementUsage(thumbsUpMedium);
            // Stores at once by calling the slot itself, so the case need not wait for the pacing
            // to do it.
            catalogue->onStoreTriggered();
        }
        QQmlEngine engine;
        EmojiProvider* catalogue = publishEmojiCatalogue(engine, *manager);
        const auto* favourites = catalogue->data(catalogue->index(0), EmojiProvider::CategoryModel)
                                     .value<FavouriteEmojiModel*>();
        // A new catalogue starts without favourites although the database is already open; it is
        // the next notice that loads them.
        QCOMPARE(favourites->rowCount(), 0);
        // Stands for the next opening. It runs directly, so the stored skin tone 3 and the one
        // favourite can be checked on the next lines.
        QMetaObject::invokeMethod(manager.get(), "onDatabaseOpen", Qt::DirectConnection);
        QCOMPARE(catalogue->variant(), 3);
        QCOMPARE(favourites->rowCount(), 1);
        QCOMPARE(favourites->data(favourites->index(0), Qt::DisplayRole).toString(), thumbsUpMedium);
    }

private:
    // The controllers of all cases work on the same folder, so a caller has to let go of one
    // before it makes another. The folder must have been enrolled, which initTestCase does.
    // Without a start room the controller is given none to look for.
    std::unique_ptr<VantorelManager> makeManager(const std::optional<QString>& startRoom) {
        return std::make_unique<VantorelManager>(EnrolledDataFolder::caFile(), startRoom, nullptr,
                                                 EnrolledDataFolder::components(data_));
    }

    // Declared first and so destroyed last: the folder is removed only after the device that was
    // enrolled in it is gone.
    QTemporaryDir root_;
    QString data_;
    std::unique_ptr<EnrolledDataFolder> device_;
};

TAVIMO_TEST_CLASS(VantorelManagerEngineTest);
#include "VantorelManagerEngineTest.moc"
