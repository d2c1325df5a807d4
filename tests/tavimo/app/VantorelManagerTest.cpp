/*
 * Exercises VantorelManager in-process through its methods, through slots invoked by name and
 * through events emitted on its messenger, then checks the resulting application state, signals,
 * files and log lines. initTestCase has to run first, because it fixes the data folder that
 * makeManager passes on and from which the expected paths are built. The folder outlives each
 * manager, so files left by one case are still there for the next, while init empties the
 * persistent settings before each case and each data row. Signal spies are attached after a
 * manager is built, so they count only what happens after construction. Most calls take effect
 * before they return; the few that finish later are awaited or run inside the event loop.
 */
#include "tavimo/app/VantorelManager.h"

#include "EnrolledDataFolder.h"
#include "QtLogLines.h"
#include "QuestionAnswerer.h"
#include "TestPki.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/items/ClipboardContent.h"
#include "tavimo/platform/NotificationTray.h"
#include "tavimo/services/ProvisioningService.h"
#include "tavimo/settings/FeatureRepository.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// The execute bit is what lets the owner enter a folder, so read and write alone would not make it
// usable.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Gives an empty array both for an empty file and for one that cannot be opened. Comparing two
// missing files would therefore succeed, which is why callers check some expected content first
// where that matters. Resource paths beginning with ":/" work as well as paths on disk.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces existing content. It has to return void because
// QVERIFY leaves the function with a plain return when the check fails; that return ends only this
// helper, not the case that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The permission bits the owner alone has: what a folder of keyed data should allow others.
QFileDevice::Permissions othersOf(const QString& path) {
    // The User bits describe the current user, who is normally the owner here, so they are masked
    // out together with the Owner bits. What stays is access for the group and for others: mode
    // 0700 gives an empty value, while 0750 leaves ReadGroup and ExeGroup.
    return QFile::permissions(path) &
           ~(kOwnerOnlyFolder | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Turns the recorded emissions into a list of their first arguments, in the order they were sent,
// so that one comparison checks both the values and the number of signals. The spied signal must
// carry at least one argument that converts to int.
QList<int> statesOf(const QSignalSpy& spy) {
    QList<int> states;
    for (const QList<QVariant>& arguments : spy) {
        states.append(arguments.first().toInt());
    }
    return states;
}

// An activation link as a browser hands it over: the JSON data after "?" percent-encoded.
QByteArray activationLink(const QString& url) {
    // The address is put into the JSON text without escaping, so it must not contain a double
    // quote or a backslash. For the address "x" the text {"url":"x"} becomes
    // %7B%22url%22%3A%22x%22%7D after the question mark. Spaces are encoded too, so the link stays
    // one word within a line of arguments.
    return "vantorel-connect:?" + QUrl::toPercentEncoding(QStringLiteral("{\"url\":\"%1\"}").arg(url));
}

} // namespace

// The controller over a device without an account: its folders and files, the CA it
// chooses, restart and stop. The application data folder is chosen once per process, so
// every case shares the one made in initTestCase.
class VantorelManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        data_ = isolatedDataFolder(root_, QStringLiteral("ManagerTest"));
        // Given with backslashes, as on the command line of another system.
        DataFolders::setAppDataPathOverride(QString(data_).replace(QLatin1Char('/'), QLatin1Char('\\')));
        // The override was set with backslashes and data_ has forward slashes, so equality shows
        // that the path is normalised. Later cases rely on this when they build expected paths
        // from data_.
        QCOMPARE(DataFolders::getAppDataPath(), data_);
    }

    // Qt Test runs this before each test function and each data row. Settings persist beyond the
    // QSettings object that wrote them, so without this a machine path stored by one certificate
    // row would still win in the row that expects the bundled certificate.
    void init() {
        for (const auto scope : {QSettings::SystemScope, QSettings::UserScope}) {
            QSettings(scope, QCoreApplication::organizationName(), QCoreApplication::applicationName())
                .clear();
        }
    }

    void theFoldersAndCopiedFilesAreLaidOutAsTheMessengerNeedsThem() {
        // A read-only certificate of an earlier run, and a decrypted copy it left behind.
        writeFile(data_ + QStringLiteral("/vantorel_rootca.pem"), "old");
        // With no write permission, an ordinary user cannot simply open the old file and overwrite
        // it. The later comparison with the bundled certificate thus shows that a start replaces
        // even a read-only copy.
        QFile::setPermissions(data_ + QStringLiteral("/vantorel_rootca.pem"), QFileDevice::ReadOwner);
        writeFile(data_ + QStringLiteral("/str/attachments/temp/decrypted.jpg"), "plain");

        auto manager = makeManager();
        // A reference into the manager, valid only while the manager lives.
        const MessengerPaths& paths = manager->paths();
        QCOMPARE(QString::fromStdString(paths.storageDir), data_ + QStringLiteral("/str"));
        QCOMPARE(QString::fromStdString(paths.tempDir), data_ + QStringLiteral("/tmp"));
        QCOMPARE(QString::fromStdString(paths.sipConfigDir), data_ + QStringLiteral("/SipConfig"));
        QCOMPARE(QString::fromStdString(paths.factoryConfigFile),
                 data_ + QStringLiteral("/linphonerc-factory"));
        QCOMPARE(QString::fromStdString(paths.caFile), data_ + QStringLiteral("/vantorel_rootca.pem"));
        // This path and getTmpPath() end with a slash, unlike the other folders, so file names are
        // appended to them without a separator.
        QCOMPARE(QString::fromStdString(paths.grammarDir), data_ + QStringLiteral("/str/belr/grammars/"));
        QCOMPARE(manager->getTmpPath(), data_ + QStringLiteral("/str/attachments/temp/"));

        QCOMPARE(contentOf(data_ + QStringLiteral("/linphonerc-factory")),
                 contentOf(QStringLiteral(":/config/linphonerc-factory")));
        const QByteArray bundled = contentOf(QStringLiteral(":/config/vantorel_rootca.pem"));
        // Guards the comparison that follows: if the resource were missing, contentOf would give
        // an empty array, and an equally empty copy would pass.
        QVERIFY(bundled.contains("BEGIN CERTIFICATE"));
        QCOMPARE(contentOf(data_ + QStringLiteral("/vantorel_rootca.pem")), bundled);
        const QStringList grammars =
            QDir(QStringLiteral(":/config/str/belr/grammars/")).entryList(QDir::Files);
        // An empty resource listing would match an empty target folder, so the list must hold
        // something before the two are compared.
        QVERIFY(!grammars.isEmpty());
        QCOMPARE(QDir(QString::fromStdString(paths.grammarDir)).entryList(QDir::Files), grammars);

        QVERIFY2(!QFile::exists(manager->getTmpPath() + QStringLiteral("decrypted.jpg")),
                 "decrypted copies of an earlier run are removed at start");
        DataFolders::getLogDirPath();
        // Every bit left by othersOf would mean access for the group or for others, so each folder
        // must give the empty value. The folder's path is the failure message, since the loop
        // would otherwise not tell which one failed.
        for (const QString& folder : {data_, data_ + QStringLiteral("/str"), data_ + QStringLiteral("/tmp"),
                                      data_ + QStringLiteral("/logs"), manager->getTmpPath()}) {
            QVERIFY2(othersOf(folder) == QFileDevice::Permissions(), qPrintable(folder));
        }
    }

    // The rows go down the order of precedence: command line, machine path, machine bytes, user
    // path, user bytes, bundled certificate. Rows that name a source also fill in a lower one
    // where the order between them matters. An empty path or byte array means that the setting is
    // not written at all.
    void theCertificateIsChosenInOrder_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("systemPath");
        QTest::addColumn<QByteArray>("systemBytes");
        QTest::addColumn<QString>("userPath");
        QTest::addColumn<QByteArray>("userBytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("expectedContent");
        QTest::addColumn<bool>("replaced");
        // "@data" stands for the data folder and is replaced in the test function. Certificates
        // given as bytes and the bundled one share this path, because both end up as a file in the
        // data folder; only the content tells them apart.
        const QString bundled = QStringLiteral("@data/vantorel_rootca.pem");
        // The path is expected back unchanged although the row creates no such file, so the choice
        // does not depend on the file being readable.
        QTest::newRow("command line, unchecked")
            << "/nowhere/cmd.pem"
            << "/nowhere/system.pem" << QByteArray() << "" << QByteArray() << "/nowhere/cmd.pem"
            << QByteArray() << true;
        QTest::newRow("the machine's path before the user's")
            << ""
            << "/nowhere/system.pem" << QByteArray() << "/nowhere/user.pem" << QByteArray()
            << "/nowhere/system.pem" << QByteArray() << true;
        // Shows that scope outranks form: bytes stored for the machine win over a path stored for
        // the user. The bytes are expected to be written to the file in the data folder, and that
        // file's path is returned.
        QTest::newRow("the machine's bytes before the user's path")
            << ""
            << "" << QByteArray("system pem") << "/nowhere/user.pem" << QByteArray() << bundled
            << QByteArray("system pem") << true;
        QTest::newRow("the user's path") << ""
                                         << "" << QByteArray() << "/nowhere/user.pem" << QByteArray()
                                         << "/nowhere/user.pem" << QByteArray() << true;
        QTest::newRow("the user's bytes") << ""
                                          << "" << QByteArray() << "" << QByteArray("user pem") << bundled
                                          << QByteArray("user pem") << true;
        QTest::newRow("the edition's certificate")
            << ""
            << "" << QByteArray() << "" << QByteArray() << bundled << QByteArray() << false;
    }

    void theCertificateIsChosenInOrder() {
        QFETCH(QString, commandLine);
        QFETCH(QString, systemPath);
        QFETCH(QByteArray, systemBytes);
        QFETCH(QString, userPath);
        QFETCH(QByteArray, userBytes);
        QFETCH(QString, expected);
        QFETCH(QByteArray, expectedContent);
        QFETCH(bool, replaced);
        // Writes only the values that are given, so an absent setting is really absent rather than
        // stored as empty. The QSettings object is local, so its changes are written out when it
        // is destroyed, before the certificate is chosen.
        const auto set = [](QSettings::Scope scope, const QString& path, const QByteArray& bytes) {
            QSettings settings(scope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName());
            if (!path.isEmpty()) {
                settings.setValue(QStringLiteral("x-ca-path"), path);
            }
            if (!bytes.isEmpty()) {
                settings.setValue(QStringLiteral("x-ca-bytes"), bytes);
            }
        };
        set(QSettings::SystemScope, systemPath, systemBytes);
        set(QSettings::UserScope, userPath, userBytes);
        if (replaced) {
            // An expected message that never arrives fails the case, so this demands the warning
            // as well as keeping it out of the output. It must be registered before the call that
            // logs it.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Trust anchor replaced")));
        }
        // An empty column becomes nullopt, which is how a command line without the option is
        // passed; an empty string would be a given value.
        const QString chosen = DataFolders::ensureSetupCertificate(
            commandLine.isEmpty() ? std::nullopt : std::optional<QString>(commandLine));
        expected.replace(QStringLiteral("@data"), data_);
        QCOMPARE(chosen, expected);
        // Content is compared only for a file in the data folder, since the "/nowhere" paths name
        // no file made here. An empty expectedContent then means the bundled certificate: the last
        // row compares with the resource, the "user pem" row with its own bytes.
        if (chosen.startsWith(data_)) {
            QCOMPARE(contentOf(chosen), expectedContent.isEmpty()
                                            ? contentOf(QStringLiteral(":/config/vantorel_rootca.pem"))
                                            : expectedContent);
        }
    }

    // The edition trusts its organisation's root alone (here the demo organisation's): a
    // server certificate of another root, even for the organisation's host names, is refused.
    void theBundledRootIsTheOrganisationsAlone() {
        const QList<QSslCertificate> bundled =
            QSslCertificate::fromPath(QStringLiteral(":/config/vantorel_rootca.pem"));
        QCOMPARE(bundled.size(), 1);
        const orgserver::TestPki& pki = orgserver::TestPki::instance();
        const auto certificates = [&pki](const char* name) {
            return QSslCertificate::fromPath(QString::fromStdString(pki.file(name)));
        };
        QCOMPARE(bundled, certificates("ca.pem"));
        // QSslCertificate::verify looks up roots in the process-wide default configuration, so the
        // bundled root has to be installed there as the only one. The previous configuration is
        // kept to be put back.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.setCaCertificates(bundled);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const QList<QSslError> organisation =
            QSslCertificate::verify(certificates("server.pem"), "localhost");
        const QList<QSslError> other = QSslCertificate::verify(certificates("other-server.pem"), "localhost");
        // Restored before any result is checked, because a failing QVERIFY returns at once and
        // would leave the changed roots in force for the following cases.
        QSslConfiguration::setDefaultConfiguration(before);
        // value(0) gives a default error for an empty list, so the message can be built even when
        // verification reported nothing.
        QVERIFY2(organisation.isEmpty(), qPrintable(organisation.value(0).errorString()));
        // Host name and call are the same as for the accepted certificate, and the one accepted
        // under the same roots shows that the configuration works, so the refusal comes from this
        // certificate.
        QVERIFY(!other.isEmpty());
    }

    void withoutAnAccountEnrolmentIsAskedForAndNoServiceAppears() {
        auto manager = makeManager();
        QSignalSpy enrolment(manager.get(), &VantorelManager::provisioningRequired);
        QSignalSpy services(manager.get(), &VantorelManager::servicesCreated);
        QSignalSpy opened(manager.get(), &VantorelManager::DatabaseOpen);
        // The main database of a device without an account opens only with enrolment: the
        // notice that a start would send is given by hand.
        QMetaObject::invokeMethod(manager.get(), "onDatabaseOpen", Qt::DirectConnection);
        QCOMPARE(enrolment.count(), 1);
        QCOMPARE(services.count(), 0);
        QCOMPARE(opened.count(), 1);
    }

    // A key store that cannot be reached fails the messenger's start: the invitation page
    // says so, and closing the program afterwards stops the half-started messenger cleanly.
    void aStartThatCannotStoreKeysSaysSoForTheInvitationPage() {
        // Nothing in these cases creates this folder, so the key store built on it has no place to
        // write to.
        const std::string missing = root_.filePath(QStringLiteral("no-such-folder")).toStdString();
        const MessengerComponents broken{std::make_shared<vantorel::test::FakeTransport>(),
                                         EnrolledDataFolder::keyStore(missing)};
        auto manager = std::make_unique<VantorelManager>(std::nullopt, std::nullopt, nullptr, broken);
        QVERIFY2(manager->startError().contains(QStringLiteral("keys cannot be stored")),
                 qPrintable(manager->startError()));
        // The property is read by name as well, as QML reads it, so a getter that works while the
        // property is missing or renamed would still fail here.
        QCOMPARE(manager->property("startError").toString(), manager->startError());
        QCOMPARE(manager->appState(), AppState::NOT_PROVISIONED);
        // Destroying the manager here, rather than at the end of the case, tests the stop after a
        // failed start. It also lets the next manager start in the same data folder and show that
        // the error does not carry over.
        manager.reset();
        QCOMPARE(makeManager()->startError(), QString());
    }

    // Each state of the provisioning service sets or stacks the application state; Done drops
    // the service and uncovers the base state.
    void theProvisioningStatesDriveTheApplicationState() {
        auto manager = makeManager();
        // QPointer turns null when the object it watches is deleted, which lets the case tell
        // apart the moment the manager lets go of the service and its later deletion.
        QPointer<ProvisioningService> service = manager->provisioningService();
        QVERIFY(service);
        QCOMPARE(manager->appState(), AppState::NOT_PROVISIONED);
        // The call passes the state as int because invokeMethod matches the slot by its parameter
        // type. Manager and caller share a thread, so the automatic connection runs the slot
        // before returning.
        const auto change = [&](ProvisioningService::State state) {
            QMetaObject::invokeMethod(manager.get(), "ProvisionStateChange", Q_ARG(int, state));
        };
        const struct {
            ProvisioningService::State state;
            AppState::Value shown;
        } steps[] = {
            {ProvisioningService::Provisoning, AppState::LOADING},
            {ProvisioningService::Failed, AppState::FAILED_PROVISIONING},
            {ProvisioningService::MigrationAvailable, AppState::CAN_MIGRATE_TO_DEVICE},
            {ProvisioningService::MigrationExportDelay, AppState::CAN_MIGRATE_TO_DEVICE},
            {ProvisioningService::MigrationExport, AppState::MIGRATING_FROM_DEVICE},
            {ProvisioningService::MigrationExportingAttachments, AppState::FAILED_PROVISIONING},
            {ProvisioningService::Unprovisoned, AppState::NOT_PROVISIONED},
        };
        // One manager goes through the whole table, so each row starts from the base state and
        // override that earlier rows left. Reordering or removing rows can change what a later row
        // has to show.
        for (const auto& step : steps) {
            change(step.state);
            QCOMPARE(manager->appState(), step.shown);
        }
        QSignalSpy serviceChanges(manager.get(), &VantorelManager::ProvisioningServiceChanged);
        // The last table row left NOT_PROVISIONED showing. LOADING is now laid over it, and Done
        // must remove that override so that NOT_PROVISIONED shows again without being set anew.
        manager->stackAppState(AppState::LOADING);
        change(ProvisioningService::Done);
        QCOMPARE(manager->appState(), AppState::NOT_PROVISIONED);
        QCOMPARE(manager->provisioningService(), nullptr);
        QCOMPARE(serviceChanges.count(), 1);
        // Deleted a second later: QML may still read it in this turn.
        QVERIFY(service);
        TAVIMO_AWAIT(!service, 30, "the service being deleted a turn later");
        // Without a service an invitation is only logged.
        manager->provision(QStringLiteral("https://example.org/i#1"));
        QCOMPARE(manager->appState(), AppState::NOT_PROVISIONED);
    }

    // An export under a code that no new device uses fails: the code page comes back with the
    // error, from which the user may leave; the next export clears the error.
    void aFailedExportReturnsToTheCodePageWithTheError() {
        auto manager = makeManager();
        // READY is the base state and the code page is laid over it. The two are kept apart so
        // that the end of the case can show that leaving the page uncovers READY.
        manager->updateAppState(AppState::READY);
        manager->stackAppState(AppState::CAN_MIGRATE_FROM_DEVICE);
        manager->startMigrationExport(QStringLiteral("123456"));
        QCOMPARE(manager->appState(), AppState::MIGRATING_FROM_DEVICE);
        QVERIFY(!manager->migrationExportFailed());
        QSignalSpy failures(manager.get(), &VantorelManager::migrationExportFailedChanged);
        // Reports the failure by hand, so the case need not wait for a real export to fail. The
        // override must go from MIGRATING_FROM_DEVICE back to CAN_MIGRATE_FROM_DEVICE, with the
        // service dropped and one change of the error flag signalled.
        QMetaObject::invokeMethod(manager.get(), "ProvisionStateChange",
                                  Q_ARG(int, ProvisioningService::MigrationExportFailed));
        QCOMPARE(manager->appState(), AppState::CAN_MIGRATE_FROM_DEVICE);
        QVERIFY(manager->property("migrationExportFailed").toBool());
        QCOMPARE(manager->provisioningService(), nullptr);
        QCOMPARE(failures.count(), 1);
        manager->startMigrationExport(QStringLiteral("654321"));
        QVERIFY(!manager->migrationExportFailed());
        // Several overrides have been set by now, yet one call is enough to reach READY, because a
        // new override replaces the last instead of being piled on it.
        manager->unstackAppState();
        QCOMPARE(manager->appState(), AppState::READY);
    }

    // An invitation that an activation link brought is the provisioning address itself:
    // starting it enrols there without downloading an invitation first. The address stays out
    // of the log.
    void theOfferedActivationLinkEnrolsWithoutADownload() {
        auto manager = makeManager();
        // The link points to this machine itself, so the failure awaited below needs no outside
        // server.
        manager->parseArguments(activationLink(QStringLiteral("https://127.0.0.1:1/p")));
        QCOMPARE(manager->invitationUrl(), QStringLiteral("https://127.0.0.1:1/p"));
        const contactstest::QtLogLines log;
        // The surrounding spaces are deliberate: the text must still be recognised as the offered
        // address, as when a user pastes it with blanks around it.
        manager->provision(QStringLiteral(" https://127.0.0.1:1/p "));
        // A download of the invitation would have begun with its own line.
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("Provisioning started")), qPrintable(line));
        }
        TAVIMO_AWAIT_COMPARE(manager->appState(), AppState::FAILED_PROVISIONING, 60,
                             "the manager's failed provisioning state");
        // The log is read again after the failure, because error reports written while connecting
        // could name the address too.
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("127.0.0.1:1")), qPrintable(line));
        }
    }

    // The first element is the path of the program, which is handed to the process starter
    // separately and so never appears in the expected list. "--wait-previous" comes last in each
    // row, whatever was given.
    void theRestartLeavesLinksAndRepeatedWaitsOut_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QStringList{"/opt/Tavimo"} << QStringList{"--wait-previous"};
        QTest::newRow("options kept") << QStringList{"/opt/Tavimo", "--appdata", "/d", "--room", "r1"}
                                      << QStringList{"--appdata", "/d", "--room", "r1", "--wait-previous"};
        QTest::newRow("activation link dropped")
            << QStringList{"/opt/Tavimo", "vantorel-connect:?%7B%22url%22%3A%22x%22%7D", "--spam"}
            << QStringList{"--spam", "--wait-previous"};
        // An empty argument is what remains when a link is blanked in place. It must be dropped as
        // well, or the new instance would receive an empty argument.
        QTest::newRow("blanked link dropped")
            << QStringList{"/opt/Tavimo", "", "--spam"} << QStringList{"--spam", "--wait-previous"};
        // Both spellings, with one dash and with two, are removed before one is appended, so
        // repeated restarts do not make the list grow.
        QTest::newRow("wait-previous once")
            << QStringList{"/opt/Tavimo", "--wait-previous", "-wait-previous", "--ca", "c.pem"}
            << QStringList{"--ca", "c.pem", "--wait-previous"};
    }

    void theRestartLeavesLinksAndRepeatedWaitsOut() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(VantorelManager::restartArguments(arguments), expected);
    }

    void theRestartStopsTheMessengerAndStartsTheProgramAgain() {
        auto manager = makeManager();
        QString program;
        QStringList arguments;
        bool stoppedFirst = false;
        // Stands in for starting a process, so no second program is launched. It records whether
        // the messenger had already stopped at the moment of the call, which could not be told
        // afterwards; returning true reports a successful start. The captured locals must outlive
        // the event loop below.
        manager->setProcessStarter([&](const QString& p, const QStringList& a) {
            stoppedFirst = manager->isStopped();
            program = p;
            arguments = a;
            return true;
        });
        // In the running loop, which it ends with success.
        QTimer::singleShot(0, manager.get(), [&] { manager->restartApplication(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY2(stoppedFirst, "the messenger stops before the new instance starts");
        QCOMPARE(program, QCoreApplication::applicationFilePath());
        QCOMPARE(arguments.last(), QStringLiteral("--wait-previous"));
        QVERIFY2(manager->messenger() != nullptr, "the stopped messenger stays for those who hold it");
    }

    void theExitRemovesTheDecryptedCopiesAndKeepsTheStoppedMessenger() {
        auto manager = makeManager();
        // A QPointer, so the later check can detect that the messenger was deleted instead of
        // reading a dangling pointer.
        const QPointer<DesktopMessenger> messenger = manager->messenger();
        writeFile(manager->getTmpPath() + QStringLiteral("copy.pdf"), "plain");
        QMetaObject::invokeMethod(manager.get(), "Exit", Qt::DirectConnection);
        QVERIFY(manager->isStopped());
        QVERIFY(!messenger.isNull());
        QVERIFY(!QFile::exists(manager->getTmpPath() + QStringLiteral("copy.pdf")));
        // What still holds the messenger gets answers, not a crash.
        QCOMPARE(manager->getFeatureRepository()->featureBlockScreenshots(), false);
    }

    void registrationStatusesDriveTheStateAndTheFirstOfflineIsIgnored() {
        auto manager = makeManager();
        QSignalSpy changes(manager.get(), &VantorelManager::AppStateChanged);
        DesktopMessenger* messenger = manager->messenger();
        // Emits the messenger's own signal, so the manager's connection and its handling are both
        // tested without a registrar. The handler runs within the emit, so the state can be
        // checked right after.
        const auto registration = [&](int status) {
            emit messenger->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(status));
        };
        // A device without an account starts on the invitation.
        const AppState::Value start = manager->appState();
        QCOMPARE(start, AppState::NOT_PROVISIONED);
        // The first status 0 after a start leaves the state alone and signals nothing; a later one
        // counts.
        registration(0);
        QCOMPARE(manager->appState(), start);
        QCOMPARE(changes.count(), 0);
        registration(1);
        registration(1);
        registration(2);
        registration(0);
        registration(7);
        // Five statuses give three changes: the first 1 gives READY, the repeated 1 nothing, 2
        // gives MAINTENANCE, 0 now gives OFFLINE, and 7 adds no signal.
        QCOMPARE(statesOf(changes), (QList<int>{AppState::READY, AppState::MAINTENANCE, AppState::OFFLINE}));

        emit messenger->SecurityIssueReceived(std::make_shared<vantorel::SecurityIssue>(1));
        QCOMPARE(manager->appState(), AppState::OFFLINE);
        emit messenger->SecurityIssueReceived(std::make_shared<vantorel::SecurityIssue>(2));
        QCOMPARE(manager->appState(), AppState::REVOKED);
        // Takes the state away from REVOKED first; otherwise the fatal error could be ignored and
        // the last check would still pass.
        manager->updateAppState(AppState::READY);
        emit messenger->FatalErrorReceived(std::make_shared<vantorel::FatalError>(3));
        QCOMPARE(manager->appState(), AppState::REVOKED);
    }

    // An account whose registration the registrar refuses hears offline twice: the start's
    // status, then the failure. The loading page gives way to the offline page.
    void aRefusedRegistrationLeavesTheLoadingPage() {
        auto manager = makeManager();
        manager->updateAppState(AppState::LOADING);
        DesktopMessenger* messenger = manager->messenger();
        // LOADING stays because the first status 0 is skipped for any starting state, not just for
        // the invitation.
        emit messenger->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(0));
        QCOMPARE(manager->appState(), AppState::LOADING);
        emit messenger->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(0));
        QCOMPARE(manager->appState(), AppState::OFFLINE);
        emit messenger->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(1));
        QCOMPARE(manager->appState(), AppState::READY);
    }

    void anEmptyEventIsLoggedAndChangesNothing() {
        auto manager = makeManager();
        manager->updateAppState(AppState::READY);
        QSignalSpy changes(manager.get(), &VantorelManager::AppStateChanged);
        DesktopMessenger* messenger = manager->messenger();
        const contactstest::QtLogLines log;
        // The events travel as shared pointers, so a null one can reach each of the three
        // handlers. Each must test it before reading from it and write one log line, hence the
        // count of three.
        emit messenger->RegistrationEvent(nullptr);
        emit messenger->SecurityIssueReceived(nullptr);
        emit messenger->FatalErrorReceived(nullptr);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(manager->appState(), AppState::READY);
        QCOMPARE(log.count(QStringLiteral("arrived empty, ignored")), 3);
    }

    void anOverrideMasksBaseChangesUntilItIsRemoved() {
        auto manager = makeManager();
        QSignalSpy changes(manager.get(), &VantorelManager::AppStateChanged);
        manager->stackAppState(AppState::LOADING);
        // The registration changes the base state to READY under the override. No signal may be
        // sent, since what is shown has not changed; READY becomes visible only once the override
        // is removed.
        emit manager->messenger()->RegistrationEvent(std::make_shared<vantorel::RegistrationEvent>(1));
        QCOMPARE(manager->appState(), AppState::LOADING);
        QCOMPARE(statesOf(changes), QList<int>{AppState::LOADING});
        // One slot: a new override replaces the old one.
        manager->stackAppState(AppState::CAN_MIGRATE_FROM_DEVICE);
        QCOMPARE(manager->appState(), AppState::CAN_MIGRATE_FROM_DEVICE);
        manager->unstackAppState();
        QCOMPARE(manager->appState(), AppState::READY);
        QCOMPARE(statesOf(changes), (QList<int>{AppState::LOADING, AppState::CAN_MIGRATE_FROM_DEVICE, AppState::READY}));
        // Removing an override when there is none still signals: the count goes from three to four
        // although READY was already showing. Listeners must therefore cope with being told the
        // same state again.
        manager->unstackAppState();
        QCOMPARE(changes.count(), 4);
        QCOMPARE(manager->appState(), AppState::READY);
    }

    void activationLinks_data() {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("expected");
        // The address holds a space, an ampersand and an escape of its own. Encoding turns its
        // "%C3" into "%25C3", so it must be decoded exactly once; a second pass would change the
        // address.
        const QString url = QStringLiteral("https://enrol.example/p?invite=a b&x=%C3%A9");
        QTest::newRow("percent-encoded data") << QByteArray("--spam " + activationLink(url)) << url;
        QTest::newRow("plain http refused") << activationLink(QStringLiteral("http://enrol.example/p")) << QString();
        QTest::newRow("other scheme refused") << activationLink(QStringLiteral("file:///etc/passwd")) << QString();
        QTest::newRow("no data after the question mark") << QByteArray("vantorel-connect:?") << QString();
        QTest::newRow("no question mark") << QByteArray("vantorel-connect:abc") << QString();
        QTest::newRow("not JSON") << QByteArray("vantorel-connect:?https://enrol.example/") << QString();
        // mid(17) cuts off "vantorel-connect:", which is 17 characters long, and keeps the
        // question mark and the data. Only the capital letters of the prefix thus differ from a
        // link that is accepted.
        QTest::newRow("prefix is case-sensitive")
            << QByteArray("Vantorel-Connect:" + activationLink(url).mid(17)) << QString();
        QTest::newRow("no arguments") << QByteArray() << QString();
    }

    void activationLinks() {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, expected);
        auto manager = makeManager();
        // The state must be NOT_PROVISIONED before the arguments are parsed, because in other
        // states a link is held back and the count would be zero even for a good one.
        manager->updateAppState(AppState::NOT_PROVISIONED);
        QSignalSpy invitations(manager.get(), &VantorelManager::InvitationReceived);
        QSignalSpy front(manager.get(), &VantorelManager::NotificationTrayOpenClicked);
        const contactstest::QtLogLines log;
        manager->parseArguments(arguments);
        // Expected in each row, including refused links and no arguments at all: the signal does
        // not depend on there being an invitation.
        QCOMPARE(front.count(), 1);
        QCOMPARE(invitations.count(), expected.isEmpty() ? 0 : 1);
        QCOMPARE(manager->invitationUrl(), expected);
        // The page shows it; nothing enrols until the user starts.
        QCOMPARE(manager->appState(), AppState::NOT_PROVISIONED);
        // Refused links are covered too, since several rows name the same host. The word "invite"
        // is searched for separately because the query could be logged without the host.
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("enrol.example")) && !line.contains(QStringLiteral("invite")),
                     qPrintable(line));
        }
    }

    void aLinkWaitsUntilTheDeviceIsNotProvisioned() {
        auto manager = makeManager();
        manager->updateAppState(AppState::LOADING);
        QSignalSpy invitations(manager.get(), &VantorelManager::InvitationReceived);
        manager->parseArguments(activationLink(QStringLiteral("https://one.example/p")));
        // Replaces the waiting link: there is room for one, and the last to arrive is the one
        // handed over.
        manager->parseArguments(activationLink(QStringLiteral("https://two.example/p")));
        QCOMPARE(invitations.count(), 0);
        // A change of state alone does not release the link; it must be a change to
        // NOT_PROVISIONED.
        manager->updateAppState(AppState::OFFLINE);
        QCOMPARE(invitations.count(), 0);
        manager->updateAppState(AppState::NOT_PROVISIONED);
        QCOMPARE(invitations.count(), 1);
        QCOMPARE(manager->invitationUrl(), QStringLiteral("https://two.example/p"));
        // Handed over once.
        manager->updateAppState(AppState::NOT_PROVISIONED);
        QCOMPARE(invitations.count(), 1);
    }

    void theAudioQuestionOpensTheAudioSettingsOnYesOnly_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("tabsOpened");
        // Yes must emit one signal whose argument is 1; No must emit none, so its list is empty.
        QTest::newRow("yes") << int(QMessageBox::Yes) << QList<int>{1};
        QTest::newRow("no") << int(QMessageBox::No) << QList<int>{};
    }
    void theAudioQuestionOpensTheAudioSettingsOnYesOnly() {
        QFETCH(int, answer);
        QFETCH(QList<int>, tabsOpened);
        auto manager = makeManager();
        QSignalSpy settings(manager.get(), &VantorelManager::NotifyOpenAppConfiguration);
        // Has to exist before the question is asked, since the manager waits for the answer inside
        // the call. It also keeps the texts of the question for the checks that follow.
        const QuestionAnswerer user{QMessageBox::StandardButton(answer)};
        manager->AudioDevicesNeedsConfiguration();
        QCOMPARE(user.asked, 1);
        QCOMPARE(user.text, QStringLiteral("<h3>Audio setup is incomplete</h3>"));
        QCOMPARE(user.informativeText, QStringLiteral("Do you want to open Settings to configure audio devices?"));
        // statesOf serves here for the signal's int argument, which is not an application state.
        QCOMPARE(statesOf(settings), tabsOpened);
    }

    void aDeclinedAccountDeletionChangesNothing() {
        auto manager = makeManager();
        QSignalSpy changes(manager.get(), &VantorelManager::AppStateChanged);
        const QuestionAnswerer user(QMessageBox::No);
        manager->askUserDeleteAccount();
        QCOMPARE(user.asked, 1);
        QCOMPARE(user.text, QStringLiteral("<h3>Delete Account?.</h3>"));
        QCOMPARE(user.informativeText, QStringLiteral("Deleting the account is not reversible.\n"
                                                      "Are you sure you want to delete the account?"));
        QCOMPARE(changes.count(), 0);
        QVERIFY(!manager->isStopped());
    }

    void withoutATrayAreaNoIconIsMadeAndClosingQuits() {
        auto manager = makeManager();
        // The offscreen platform offers no tray area.
        QVERIFY(!VantorelManager::hasTray());
        manager->setupNotificationTray();
        QCOMPARE(manager->findChildren<NotificationTray*>().size(), 0);
        // With no icon to bring a window back, the program would keep running out of reach if it
        // survived the closing of its last window.
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        QCOMPARE(manager->property("hasTray").toBool(), false);
    }

    // A time that a message shows goes to the clipboard as the server's copy rule allows:
    // without an account nothing allows copying out, so only this program can paste it.
    void shownTextStaysInTheProgramWhileCopyingOutIsForbidden() {
        auto manager = makeManager();
        QVERIFY(!manager->getFeatureRepository()->featureAllowCopyPaste());
        manager->placeInClipboard(QStringLiteral("Thursday, 17 December 2026 11:00:00"));
        // Plain text is what other programs would read, so it must be empty. The same copy has to
        // be found in the program's internal format, which shows that it was placed there and not
        // merely refused.
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(clipboardcontent::internalClipboardText(QGuiApplication::clipboard()->mimeData()),
                 std::optional<QByteArray>("Thursday, 17 December 2026 11:00:00"));
    }

private:
    // Builds a manager over the shared data folder and hands ownership to the caller, whose scope
    // decides when it is stopped and destroyed. initTestCase must have filled data_ before the
    // first call.
    std::unique_ptr<VantorelManager> makeManager() {
        return std::make_unique<VantorelManager>(std::nullopt, std::nullopt, nullptr,
                                                 EnrolledDataFolder::components(data_));
    }

    // Deletes its folder when this object is destroyed, so it has to be a member: a local in
    // initTestCase would be gone before the first case.
    QTemporaryDir root_;
    QString data_;
};

// The include after this line supplies the meta-object code for the class. Since Q_OBJECT is used
// in a .cpp file, it must be included here, after the class is defined; Qt Test finds the private
// slots through it.
TAVIMO_TEST_CLASS(VantorelManagerTest);
#include "VantorelManagerTest.moc"
