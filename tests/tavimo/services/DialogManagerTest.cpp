/*
 * Drives the dialog manager through the real QFileDialog widget, and hands Qt events directly to
 * the event handler. A dialog test opens a dialog with a script callback, finds the visible
 * widget, accepts or rejects it, then waits until the callback has pushed its answer onto the
 * script array "results". That array is new for each test, so its length counts the answers of
 * that test alone. The remembered folders, however, sit in the engine's store for the whole run:
 * once a folder has been accepted for a context, later tests no longer find that context at its
 * default, so the order of the tests matters.
 */
#include "tavimo/services/DialogManager.h"

#include "EnrolledMessenger.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/services/EventHandler.h"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QFileDialog>
#include <QFileOpenEvent>
#include <QJSEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Looks for a dialog, unlike the manager's method of the same name, which opens one. Only a
// visible dialog counts, because a closed one may live on for a while as a hidden widget. The
// answer is null when none is shown.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

QString standardFolder(QStandardPaths::StandardLocation location) {
    // With value(0) an empty list gives an empty string instead of an access out of range.
    return QStandardPaths::standardLocations(location).value(0);
}

} // namespace

// The file dialogs over a real engine's key-value store, the user played by the test on the
// dialog widget; and the event filter.
class DialogManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Comes before the first lookup of a standard folder, since it can change the locations
        // that Qt reports.
        QStandardPaths::setTestModeEnabled(true);
        for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
            // These folders may be missing on a test machine, and a dialog can only start in a
            // folder that exists.
            QVERIFY(QDir().mkpath(standardFolder(location)));
        }
        QVERIFY(engine_.start(QStringLiteral("DialogManagerTest")));
        QVERIFY(QDir().mkpath(folder(QStringLiteral("chosen"))));
        // The files can be empty but must exist: a dialog for opening files does not accept a name
        // that is not there.
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            QFile file(folder(QStringLiteral("chosen/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    void init() {
        manager_ = makeManager(engine_.messenger());
        // The callback looks up "results" when it is called, so replacing the array here is enough
        // to start counting from zero.
        script_.globalObject().setProperty(QStringLiteral("results"), script_.newArray());
    }
    void cleanup() {
        // Some tests leave their dialog open, and a failed check can do so too. It would otherwise
        // be the one that the next test finds.
        if (QFileDialog* dialog = openDialog()) {
            dialog->reject();
        }
        manager_.reset();
    }

    // The text of the context selects the default folder, and case counts: download-attachment
    // starts in the download folder, while Download-x falls back to the documents folder like any
    // other context.
    void theFirstDialogOfAContextStartsInItsDefaultFolder_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("expected");
        QTest::newRow("download") << QStringLiteral("download-attachment") << standardFolder(QStandardPaths::DownloadLocation);
        QTest::newRow("other") << QStringLiteral("select-attachment") << standardFolder(QStandardPaths::DocumentsLocation);
        QTest::newRow("case matters") << QStringLiteral("Download-x") << standardFolder(QStandardPaths::DocumentsLocation);
    }
    void theFirstDialogOfAContextStartsInItsDefaultFolder() {
        QFETCH(QString, context);
        QFETCH(QString, expected);
        // The call returns while the dialog is still shown, which lets the test play the user on
        // the same thread.
        manager_->openDialog(DialogManager::OpenFile, QStringLiteral("Pick"), context, callback());
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Pick"));
        QCOMPARE(dialog->directory().absolutePath(), QDir(expected).absolutePath());
    }

    void anAcceptedFolderIsRememberedPerContextAcrossRestartsAndACancelChangesNothing() {
        const QString chosen = folder(QStringLiteral("chosen"));
        manager_->openDialog(DialogManager::OpenFile, QStringLiteral("Pick"), QStringLiteral("remembered"), callback());
        accept(chosen, QStringLiteral("a.txt"));
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 1, 30,
                             "the callback's answer for the accepted file");
        QCOMPARE(results().property(0).toString(), chosen + QStringLiteral("/a.txt"));

        // A new manager over the same messenger stands for a restart: it can know the folder only
        // from the store.
        manager_ = makeManager(engine_.messenger());
        manager_->openDialog(DialogManager::OpenFile, QString(), QStringLiteral("remembered"), callback());
        QCOMPARE(openDialog()->directory().absolutePath(), chosen);
        // The user moves to another folder and then cancels. The next opening must still start in
        // the chosen folder, not in this one.
        openDialog()->setDirectory(standardFolder(QStandardPaths::DownloadLocation));
        openDialog()->reject();
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 2, 30,
                             "the callback's answer for the rejected dialog");
        // A cancel is answered too, with undefined. Pushing it still lengthens the array, which is
        // why the length is awaited and not a value.
        QVERIFY(results().property(1).isUndefined());

        manager_->openDialog(DialogManager::OpenFile, QString(), QStringLiteral("remembered"), callback());
        QCOMPARE(openDialog()->directory().absolutePath(), chosen);
        openDialog()->reject();
        // A context that has not been used yet keeps its default, so the folder is not shared
        // between contexts.
        manager_->openDialog(DialogManager::OpenFile, QString(), QStringLiteral("other-context"), callback());
        QCOMPARE(openDialog()->directory().absolutePath(),
                 QDir(standardFolder(QStandardPaths::DocumentsLocation)).absolutePath());
    }

    void openFilesGivesAnArrayAndTheOtherKindsAText() {
        const QString chosen = folder(QStringLiteral("chosen"));
        manager_->openDialog(DialogManager::OpenFiles, QString(), QStringLiteral("files"), callback());
        accept(chosen, QStringLiteral("b.txt"));
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 1, 30,
                             "the callback's answer for the chosen files");
        // A single chosen file still comes as an array of one, so that a script can treat every
        // OpenFiles answer alike.
        QVERIFY(results().property(0).isArray());
        QCOMPARE(results().property(0).property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(results().property(0).property(0).toString(), chosen + QStringLiteral("/b.txt"));

        manager_->openDialog(DialogManager::SaveDirectory, QString(), QStringLiteral("massexport"), callback());
        QCOMPARE(openDialog()->fileMode(), QFileDialog::Directory);
        // The folder is picked from its parent: the dialog goes to the temporary root and selects
        // the entry "chosen", and the answer is the path of that entry.
        accept(folder(QString()), QStringLiteral("chosen"));
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 2, 30,
                             "the callback's answer for the chosen folder");
        QVERIFY(results().property(1).isString());
        QCOMPARE(results().property(1).toString(), chosen);

        manager_->openDialog(DialogManager::SaveFile, QString(), QStringLiteral("download-attachment"), callback(),
                             QStringLiteral("report.pdf"));
        QCOMPARE(openDialog()->acceptMode(), QFileDialog::AcceptSave);
        // No report.pdf exists there. Saving allows that, and no question about overwriting gets
        // in the way.
        accept(chosen, QStringLiteral("report.pdf"));
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 3, 30,
                             "the callback's answer for the saved file");
        QCOMPARE(results().property(2).toString(), chosen + QStringLiteral("/report.pdf"));
    }

    void aSecondDialogAndACallbackThatIsNoFunctionAreRefused() {
        // The expected message has to be announced before the call that logs it. The number 42
        // cannot be called, so no dialog may appear that would have nobody to answer.
        QTest::ignoreMessage(QtCriticalMsg, "DialogManager::openDialog: callback is not callable");
        manager_->openDialog(DialogManager::OpenFile, QString(), QStringLiteral("x"), QJSValue(42));
        QVERIFY(!openDialog());

        manager_->openDialog(DialogManager::OpenFile, QStringLiteral("First"), QStringLiteral("x"), callback());
        QTest::ignoreMessage(QtCriticalMsg, "Opening already open dialog, this should not happen");
        manager_->openDialog(DialogManager::OpenFile, QStringLiteral("Second"), QStringLiteral("x"), callback());
        // The second request leaves the first dialog as it is, which the title shows.
        QCOMPARE(openDialog()->windowTitle(), QStringLiteral("First"));
        openDialog()->reject();
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 1, 30,
                             "the callback's answer for the rejected first dialog");
        // Leaves time for a late answer to the refused request. The length must stay at 1, as only
        // the first dialog calls back.
        QTest::qWait(50);
        QCOMPARE(results().property(QStringLiteral("length")).toInt(), 1);
    }

    void aClosedDatabaseLeavesTheDefaultFolderAndStillAnswers() {
        // A messenger whose main database never opened, as in deep sleep.
        QTemporaryDir data;
        MessengerPaths paths;
        paths.storageDir = (data.path() + QStringLiteral("/str")).toStdString();
        paths.tempDir = (data.path() + QStringLiteral("/tmp")).toStdString();
        QVERIFY(QDir().mkpath(QString::fromStdString(paths.storageDir)));
        QVERIFY(QDir().mkpath(QString::fromStdString(paths.tempDir)));
        // Only constructed and never started, with storage of its own apart from the enrolled
        // engine.
        DesktopMessenger closed(paths, {});
        manager_ = makeManager(&closed);
        // Two warnings are expected, one for reading the folder when the dialog opens and one for
        // storing it when the file is accepted. The test fails if either is missing.
        for (const char* what : {"Reading", "Storing"}) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^%1 the dialog folder failed: Calling "
                                                                                 "interface while DB is not open")
                                                                      .arg(QLatin1String(what))));
        }
        // An earlier test stored a folder for this context in the enrolled engine. This manager
        // asks the closed messenger instead, so the default folder comes back.
        manager_->openDialog(DialogManager::OpenFile, QString(), QStringLiteral("remembered"), callback());
        QCOMPARE(openDialog()->directory().absolutePath(),
                 QDir(standardFolder(QStandardPaths::DocumentsLocation)).absolutePath());
        accept(folder(QStringLiteral("chosen")), QStringLiteral("a.txt"));
        TAVIMO_AWAIT_COMPARE(results().property(QStringLiteral("length")).toInt(), 1, 30,
                             "the callback's answer for the file in the chosen folder");
        QCOMPARE(results().property(0).toString(), folder(QStringLiteral("chosen/a.txt")));
        // The manager was given a pointer to the local messenger, so it has to go before that is
        // destroyed at the end of this scope; cleanup() runs only afterwards.
        manager_.reset();
    }

    void anInvitationLinkOpenedByTheSystemIsReportedAndAFileIsOnlyLogged() {
        EventHandler handler;
        QSignalSpy invitation(&handler, &EventHandler::StartProvisioningWithUrl);
        QSignalSpy show(&handler, &EventHandler::ShowApplicationWindow);
        // The link holds a percent-encoded letter outside ASCII, %C3%A4. QUrl::toString() decodes
        // it, so the comparison below expects the UTF-8 bytes of the readable text and not the
        // link as written here.
        const QUrl link(QStringLiteral("vantorel-connect:?%7B%22url%22%3A%22https%3A%2F%2Fexample.org%2F%C3%A4%22%7D"));
        QFileOpenEvent linkEvent(link);
        // The filter returns false for each event in this test, so it only watches and the event
        // goes on to its receiver.
        QVERIFY(!handler.eventFilter(qApp, &linkEvent));
        QCOMPARE(invitation.count(), 1);
        QCOMPARE(invitation.first().first().toByteArray(), link.toString().toUtf8());

        QFileOpenEvent fileEvent(folder(QStringLiteral("chosen/a.txt")));
        QTest::ignoreMessage(QtInfoMsg, "Event detected but no invitation was found");
        QVERIFY(!handler.eventFilter(qApp, &fileEvent));
        QCOMPARE(invitation.count(), 1);

        // Only becoming active asks for the application window; becoming inactive must not.
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        QVERIFY(!handler.eventFilter(qApp, &inactive));
        QCOMPARE(show.count(), 0);
        QApplicationStateChangeEvent active(Qt::ApplicationActive);
        QVERIFY(!handler.eventFilter(qApp, &active));
        QCOMPARE(show.count(), 1);
    }

private:
    std::unique_ptr<DialogManager> makeManager(DesktopMessenger* messenger) {
        auto manager = std::make_unique<DialogManager>(messenger);
        // As QML reaching it through the controller's property: the manager knows the engine
        // in which it makes arrays, and the engine never takes it over.
        QJSEngine::setObjectOwnership(manager.get(), QJSEngine::CppOwnership);
        // The returned wrapper is dropped, as the call is made for the tie between manager and
        // engine. The ownership is set before it, because otherwise the engine's garbage collector
        // could delete an object that the unique_ptr still holds.
        script_.newQObject(manager.get());
        return manager;
    }
    // The parentheses make the source an expression, so that evaluate() returns the function
    // itself.
    QJSValue callback() { return script_.evaluate(QStringLiteral("(function (response) { results.push(response); })")); }
    // Fetched anew on each use, because init() replaces the array.
    QJSValue results() { return script_.globalObject().property(QStringLiteral("results")); }
    QString folder(const QString& name) const { return QDir(files_.path()).absoluteFilePath(name); }
    // The user goes to the folder, picks the entry and accepts.
    static void accept(const QString& where, const QString& entry) {
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        // The folder is set before the entry is selected, since a bare name is looked up in the
        // dialog's current folder.
        dialog->setDirectory(where);
        dialog->selectFile(entry);
        // QFileDialog makes accept() protected, but it remains a slot and can be invoked by name.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    }

    // Destroyed in reverse order, so the manager goes before the script engine it is tied to and
    // the messenger it uses.
    EnrolledMessenger engine_;
    QTemporaryDir files_;
    QJSEngine script_;
    std::unique_ptr<DialogManager> manager_;
};

TAVIMO_TEST_CLASS(DialogManagerTest);
#include "DialogManagerTest.moc"
