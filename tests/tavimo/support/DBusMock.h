#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

// A private D-Bus daemon of the test's own, with one of python-dbusmock's templates serving
// on it. The machine's buses are never touched: the program under test reaches this bus
// through the environment variable of the kind asked for (session or system), which `start`
// sets. Nothing on the bus is started on demand, so a missing service fails at once.
class DBusMock {
public:
    enum class Kind { Session, System };

    DBusMock(QString templateName, QString serviceName, QString mainPath, Kind kind);
    ~DBusMock();
    DBusMock(const DBusMock&) = delete;
    DBusMock& operator=(const DBusMock&) = delete;

    // Starts the daemon and the mock and waits until the mock owns its name; false (with a
    // warning) when either does not come up.
    bool start();

    // The test's own connection to the private bus.
    QDBusConnection connection() const;
    // The private bus's address, for a program the test starts with an environment of its own.
    QString address() const { return address_; }

    // The arguments of each call of the method on the template's main object, oldest first,
    // as plain Qt values (lists, maps, texts, numbers).
    QList<QVariantList> calls(const QString& method) const;
    // Calls a method on an object of the mock and answers its reply.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // A D-Bus value as plain Qt values (lists, maps, texts, numbers).
    static QVariant plain(const QVariant& value);
    // Makes the template's main object emit a signal of its main interface.
    void emitSignal(const QString& interface, const QString& name, const QString& signature,
                    const QVariantList& arguments) const;

private:
    QString templateName_;
    QString serviceName_;
    QString mainPath_;
    Kind kind_;
    QTemporaryDir folder_;
    QProcess daemon_;
    QProcess mock_;
    QString address_;
    QString connectionName_;
};
