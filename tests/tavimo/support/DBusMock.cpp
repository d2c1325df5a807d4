/*
 * Runs a private dbus-daemon and a python-dbusmock process on it, then talks to the mock over a
 * named Qt connection. `start` goes in steps that each need the one before: write the bus
 * configuration, read the address the daemon prints, put it into the environment, start the mock,
 * connect, wait for the service name. `calls` and `emitSignal` go through `call` to the mock's
 * control interface, and replies are unpacked by `plain` and `plainArgument`, which call each
 * other for nested values.
 */
#include "DBusMock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDebug>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Applies to each of the two waits in `start` separately, so a start may take up to 40 seconds
// before it gives up.
constexpr int kStartTimeoutMs = 20000;

// A bus like a session bus, but without service folders: nothing is activated.
const char* const kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Reads one value from the argument's current position; each `asVariant` also moves past what it
// read, which is what ends the loops. Arrays and structures both become lists, so (5, "a") comes
// out as [5, "a"].
QVariant plainArgument(const QDBusArgument& argument) {
    switch (argument.currentType()) {
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            list << DBusMock::plain(argument.asVariant());
        }
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd()) {
            fields << DBusMock::plain(argument.asVariant());
        }
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // The key must be read before the value, as both come from the same stream. Keys turn
            // into text, so a number key 3 is found under "3".
            const QString key = DBusMock::plain(argument.asVariant()).toString();
            map.insert(key, DBusMock::plain(argument.asVariant()));
            argument.endMapEntry();
        }
        argument.endMap();
        return map;
    }
    default:
        return DBusMock::plain(argument.asVariant());
    }
}

} // namespace

// Unwraps until no D-Bus wrapper is left: a variant holding a variant holding a byte 7 gives int
// 7. Other values come back unchanged.
QVariant DBusMock::plain(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return plainArgument(value.value<QDBusArgument>());
    }
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return plain(value.value<QDBusVariant>().variant());
    }
    if (value.metaType() == QMetaType::fromType<uchar>()) {
        return int(value.value<uchar>());
    }
    return value;
}

DBusMock::DBusMock(QString templateName, QString serviceName, QString mainPath, Kind kind)
    : templateName_(std::move(templateName)), serviceName_(std::move(serviceName)),
      mainPath_(std::move(mainPath)), kind_(kind) {
    // A test that dies on a failed check takes its bus and mock with it.
    for (QProcess* process : {&daemon_, &mock_}) {
        // Runs in the child between fork and exec, and the setting outlives the exec. It has to be
        // installed before `start` launches the processes.
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
}

// Leaves the bus first, then ends the mock before the daemon it depends on. Each process gets 5
// seconds to end by itself and is killed after that; one that was never started is skipped.
DBusMock::~DBusMock() {
    QDBusConnection::disconnectFromBus(connectionName_);
    for (QProcess* process : {&mock_, &daemon_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
}

bool DBusMock::start() {
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(kBusConfig) < 0) {
        qWarning() << "Cannot write" << config;
        return false;
    }
    file.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    // The wait also ends when the daemon exits, so a bad start fails at once and not after the
    // timeout. The second look for a line tells the two cases apart.
    if (!QTest::qWaitFor([this] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; },
                         kStartTimeoutMs) ||
        !daemon_.canReadLine()) {
        qWarning() << "The bus daemon did not start:" << daemon_.readAllStandardError();
        return false;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Changes the test process's own environment, so `start` must run before code in this process
    // first opens the session or system bus through Qt.
    qputenv(kind_ == Kind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
            address_.toUtf8());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kind_ == Kind::System ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                                             : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       address_);
    mock_.setProcessEnvironment(environment);
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          templateName_};
    if (kind_ == Kind::System) {
        arguments << QStringLiteral("--system");
    }
    // Debian's interpreter: the one on PATH may lack the module.
    mock_.start(QStringLiteral("/usr/bin/python3"), arguments);

    // `connection` and the destructor find the connection again by this name alone.
    connectionName_ = QStringLiteral("dbusmock-") + templateName_;
    const QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName_);
    if (!bus.isConnected()) {
        qWarning() << "Cannot connect to the private bus:" << bus.lastError().message();
        return false;
    }
    // Polls for the service name, which appears only once the template is serving. A mock that has
    // exited counts as a failure even though it ends the wait early.
    if (!QTest::qWaitFor(
            [&] {
                return bus.interface()->isServiceRegistered(serviceName_).value() ||
                       mock_.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs) ||
        mock_.state() == QProcess::NotRunning) {
        qWarning() << "The mock" << templateName_ << "did not start";
        return false;
    }
    return true;
}

QDBusConnection DBusMock::connection() const {
    return QDBusConnection(connectionName_);
}

// Blocks until the reply or Qt's default timeout. Failures come back as an error message, so
// callers must check the reply's type.
QDBusMessage DBusMock::call(const QString& path, const QString& interface, const QString& method,
                            const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName_, path, interface, method);
    message.setArguments(arguments);
    return connection().call(message);
}

QList<QVariantList> DBusMock::calls(const QString& method) const {
    const QDBusMessage reply = call(mainPath_, kMockInterface, QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> found;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "GetMethodCalls failed:" << reply.errorMessage();
        return found;
    }
    // Each call is (time stamp, arguments).
    for (const QVariant& entry : plain(reply.arguments().constFirst()).toList()) {
        // An entry [1700, ["Hello", 3]] adds ["Hello", 3]; an entry without a second field adds an
        // empty list.
        found << entry.toList().value(1).toList();
    }
    return found;
}

void DBusMock::emitSignal(const QString& interface, const QString& name, const QString& signature,
                          const QVariantList& arguments) const {
    QVariantList wrapped;
    for (const QVariant& argument : arguments) {
        wrapped << QVariant::fromValue(QDBusVariant(argument));
    }
    const QDBusMessage reply = call(mainPath_, kMockInterface, QStringLiteral("EmitSignal"),
                                    {interface, name, signature, QVariant::fromValue(wrapped)});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "EmitSignal failed:" << reply.errorMessage();
    }
}
