/*
 * Shows a Qt file dialog and reports its outcome to a JavaScript function. A request enters
 * through openDialog, which picks the starting folder and keeps the open dialog in currentDialog_;
 * the dialog's accepted or rejected signal then takes it out again, and acceptance also stores the
 * folder for the next time. Both outcomes leave through the onResponse signal, whose queued
 * connection runs doCallback after the slot has returned and released lock_.
 */
#include "tavimo/services/DialogManager.h"

#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/bridge/SdkCall.h"

#include <QJSEngine>
#include <QStandardPaths>

// One open dialog with the QML function that receives its result and the purpose under which
// its folder is remembered.
class DialogManager::DialogManagerInternal : public QObject {
public:
    DialogManagerInternal(DialogTypes type, QJSValue onClosed, QString dialogContext, DialogManager* manager)
        : callback(std::move(onClosed)), context(std::move(dialogContext)) {
        setUp(type);
        connect(&dialog, &QDialog::accepted, manager, &DialogManager::onAccepted);
        connect(&dialog, &QDialog::rejected, manager, &DialogManager::onRejected);
    }

    QFileDialog dialog;
    QJSValue callback;
    QString context;

private:
    void setUp(DialogTypes type) {
        struct Mode {
            QFileDialog::FileMode file;
            QFileDialog::AcceptMode accept;
        };
        // Indexed by the enumerator's value, so the rows must keep the order of DialogTypes:
        // SaveFile is 2 and picks the third row, AnyFile with AcceptSave.
        static const Mode kModes[] = {{QFileDialog::ExistingFile, QFileDialog::AcceptOpen},
                                      {QFileDialog::ExistingFiles, QFileDialog::AcceptOpen},
                                      {QFileDialog::AnyFile, QFileDialog::AcceptSave},
                                      {QFileDialog::Directory, QFileDialog::AcceptSave}};
        // A value outside 0 to 3 would read past the table; such a dialog keeps QFileDialog's
        // default modes.
        if (type >= OpenFile && type <= SaveDirectory) {
            dialog.setFileMode(kModes[type].file);
            dialog.setAcceptMode(kModes[type].accept);
        }
    }
};

DialogManager::DialogManager(DesktopMessenger* messenger) : messenger_(messenger) {
    // Queued because the slots emit onResponse while they hold lock_. A script function that opens
    // the next dialog would otherwise lock the same non-recursive mutex again on its own thread.
    connect(this, &DialogManager::onResponse, this, &DialogManager::doCallback, Qt::QueuedConnection);
}

DialogManager::~DialogManager() {
    // A dialog still open goes with the manager, and its callback is not called.
    delete currentDialog_;
}

void DialogManager::doCallback(QJSValue callback, QJSValue response) {
    if (!callback.isCallable()) {
        qCritical() << "DialogManager::doCallback: callback is not callable";
        return;
    }
    callback.call({response});
}

// The context serves both as storage key and as hint for the default: "downloads" begins with
// "download" and falls back to the download folder, "avatar" to the documents folder. The fallback
// is used when nothing is stored too.
QString DialogManager::startFolder(const QString& context) const {
    const auto location = context.startsWith(QStringLiteral("download")) ? QStandardPaths::DownloadLocation
                                                                           : QStandardPaths::DocumentsLocation;
    const QString fallback = QStandardPaths::standardLocations(location).value(0);
    // The store is the main database's: while it is closed (deep sleep) the default folder serves.
    return QString::fromStdString(callSdk("Reading the dialog folder", fallback.toStdString(), [&] {
        return messenger_->getValue(kFolderDomain, context.toStdString(), fallback.toStdString());
    }));
}

void DialogManager::openDialog(DialogTypes type, const QString& title, const QString& context,
                               const QJSValue& callback, const QString& filename) {
    const std::lock_guard guard(lock_);
    // The dialog already open keeps its own callback; the refused request gets no response.
    if (currentDialog_) {
        qCritical() << "Opening already open dialog, this should not happen";
        return;
    }
    if (!callback.isCallable()) {
        qCritical() << "DialogManager::openDialog: callback is not callable";
        return;
    }
    const QString folder = startFolder(context);
    currentDialog_ = new DialogManagerInternal(type, callback, context, this);
    QFileDialog& dialog = currentDialog_->dialog;
    dialog.setWindowTitle(title);
    dialog.setDirectory(folder);
    // Tests for null, not for empty: the default argument is a null string and suggests no name.
    if (!filename.isNull()) {
        dialog.selectFile(filename);
    }
    // Returns at once, so lock_ is free again long before the user answers.
    dialog.open();
}

// Gives one path as a string, or an array of strings for OpenFiles, even when a single file was
// chosen. Without a script engine tied to this object the result is undefined, the same value that
// a rejected dialog sends.
QJSValue DialogManager::responseOf(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    if (dialog.fileMode() != QFileDialog::ExistingFiles) {
        return QJSValue(files.value(0));
    }
    QJSEngine* engine = qjsEngine(this);
    if (!engine) {
        qCritical() << "DialogManager: no script engine for the chosen files";
        return QJSValue();
    }
    QJSValue array = engine->newArray(static_cast<uint>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        array.setProperty(static_cast<quint32>(i), files.at(i));
    }
    return array;
}

void DialogManager::onAccepted() {
    const std::lock_guard guard(lock_);
    // Emptying the pointer first lets the next openDialog pass its check as soon as the lock is
    // released.
    DialogManagerInternal* finished = std::exchange(currentDialog_, nullptr);
    if (!finished) {
        qCritical() << "Received accept from nonexistent dialog, this should never happen";
        return;
    }
    const QString folder = finished->dialog.directory().absolutePath();
    callSdk("Storing the dialog folder", [&] {
        messenger_->setValue(kFolderDomain, finished->context.toStdString(), folder.toStdString());
    });
    // The queued connection copies both values, so they outlive the dialog they come from.
    emit onResponse(finished->callback, responseOf(finished->dialog));
    // This slot runs inside a signal of that very dialog, so the object may go only once control
    // is back in the event loop.
    finished->deleteLater();
}

void DialogManager::onRejected() {
    const std::lock_guard guard(lock_);
    DialogManagerInternal* finished = std::exchange(currentDialog_, nullptr);
    if (!finished) {
        return;
    }
    // Undefined tells the script that nothing was chosen; the remembered folder stays as it was.
    emit onResponse(finished->callback, QJSValue(QJSValue::UndefinedValue));
    finished->deleteLater();
}
