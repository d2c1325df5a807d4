#pragma once

#include <QFileDialog>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <mutex>

class DesktopMessenger;

// Opens the platform's file dialogs for QML and hands the chosen path (or paths) to a QML
// function on a later turn of the event loop; remembers, per purpose ("context"), the folder
// in which the user last accepted a dialog, in the SDK's key-value store. One dialog at a
// time. GUI thread only. QML uses the type for its enumeration alone.
class DialogManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DialogManager is reached through the manager's dialogManager")
public:
    enum DialogTypes { OpenFile = 0, OpenFiles = 1, SaveFile = 2, SaveDirectory = 3 };
    Q_ENUM(DialogTypes)

    static constexpr const char* kFolderDomain = "desktop/dialogpaths";

    explicit DialogManager(DesktopMessenger* messenger);
    ~DialogManager() override;

    Q_INVOKABLE void openDialog(DialogManager::DialogTypes type, const QString& title, const QString& context,
                                const QJSValue& callback, const QString& filename = QString());

signals:
    void onResponse(QJSValue callback, QJSValue response);

public slots:
    void doCallback(QJSValue callback, QJSValue response);

private slots:
    void onAccepted();
    void onRejected();

private:
    class DialogManagerInternal;

    QString startFolder(const QString& context) const;
    QJSValue responseOf(const QFileDialog& dialog);

    DesktopMessenger* messenger_;
    std::mutex lock_;
    DialogManagerInternal* currentDialog_ = nullptr;
};
