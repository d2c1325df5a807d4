#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One first instance of the program per user and data folder. The first instance holds a
// lock file and listens on a local socket, both in the user's runtime folder and named after
// a hash of the user id and the data folder; a later start with the same key finds the lock
// taken and hands its message to the first through the socket. A lock left by a process
// that died is taken over (QLockFile checks the holder's process id). GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // dataFolder: the "appdata" value, empty when absent.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries once to become the first instance; true when this object now is.
    bool tryBecomePrimary();
    bool isPrimary() const { return server_ != nullptr; }

    // From a later start: delivers the bytes to the first instance within the time-out;
    // false when no first instance took them.
    bool sendToPrimary(const QByteArray& message, int timeoutMilliseconds) const;

    // The lock file and socket name of a data folder; the same for every process of the user
    // and every spelling of the folder.
    static QString keyOf(const QString& dataFolder);

signals:
    // On the first instance, for each later start's message.
    void receivedMessage(const QByteArray& message);

private:
    void acceptConnections();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
