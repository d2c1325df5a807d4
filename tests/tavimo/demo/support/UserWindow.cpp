/*
 * Runs one user's program on an X server of its own, both as child processes, with the user's
 * files in a temporary folder. Starting brings up the server, takes the display number from its
 * output and passes it to the program. From then on ask writes one JSON request per line to the
 * program's input and reads lines from its output until a reply comes. A restart ends only the
 * program and keeps the server and the data folder, so the new program finds the device of the one
 * before.
 */
#include "UserWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QtTest>

namespace {
constexpr int kStopMilliseconds = 60'000;

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(kStopMilliseconds)) {
        qWarning() << "A process of the test did not stop in time; killed:" << process.program();
        process.kill();
        process.waitForFinished();
    }
}
} // namespace

UserWindow::~UserWindow() {
    // The program goes first, while the display it draws on still exists.
    stopProgram();
    stop(server_);
}

void UserWindow::stopProgram() {
    // The end of its input is the driver's sign to finish by itself, which gives it a normal exit
    // that restart can check. Terminating is only the fallback. For a program that never started,
    // the wait returns false at once and stop does nothing.
    driver_.closeWriteChannel();
    if (!driver_.waitForFinished(kStopMilliseconds)) {
        stop(driver_);
    }
}

QString UserWindow::start(const DemoOrganisation& organisation) {
    if (!folder_.isValid()) {
        return QStringLiteral("no temporary folder for %1").arg(user_);
    }
    display_ = startServer();
    if (display_.isEmpty()) {
        return QStringLiteral("the X server of %1 did not start").arg(user_);
    }
    return startProgram(organisation, {organisation.caFile(), organisation.invitation(user_)});
}

QString UserWindow::restart(const DemoOrganisation& organisation) {
    stopProgram();
    // A program that had to be killed does not count as a normal exit, so a hang on closing fails
    // the restart as a crash does.
    if (driver_.exitStatus() != QProcess::NormalExit || driver_.exitCode() != 0) {
        return QStringLiteral("the program of %1 did not end cleanly; its log:\n%2").arg(user_, log());
    }
    // Output left from the ended program must not be taken for a reply of the new one.
    output_.clear();
    // Without the invitation argument the driver does not enrol but uses the device in the data
    // folder.
    return startProgram(organisation, {organisation.caFile()});
}

QString UserWindow::startProgram(const DemoOrganisation& organisation, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    // Drawn by OpenGL on the X server (Mesa's llvmpipe), as the program draws.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // No keyring answers here, on no bus or on a test's private one: the device's key stays in
    // a file of its data folder.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       sessionBus_.isEmpty() ? QStringLiteral("unix:path=/nonexistent") : sessionBus_);
    // Settings, caches and the runtime folder of the user's own.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        // Each variable gets a folder named after it in lower case, so HOME becomes "home" in the
        // user's temporary folder.
        const QString path = folder_.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(path);
        // Access for the owner alone is what the XDG base directory rules demand of the runtime
        // folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QString::fromLatin1(variable), path);
    }
    // The window draws through OpenGL, whose driver is unloaded before the leak check.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=1"));
    driver_.setProcessEnvironment(environment);
    // A program started again adds to the log of the one before.
    driver_.setStandardErrorFile(folder_.filePath(QStringLiteral("driver.log")), QIODevice::Append);
    // The wrapper's arguments come in order: the resolver configuration, the driver to run, and
    // then the driver's own, which are the data folder, the CA file and, on the first start, the
    // invitation.
    driver_.start(QStringLiteral(TAVIMO_WITH_DEMO_RESOLVER),
                  QStringList{organisation.resolverConfiguration(), QStringLiteral(TAVIMO_WINDOW_DRIVER),
                              folder_.filePath(QStringLiteral("data"))} +
                      arguments);
    if (!driver_.waitForStarted(kStartMilliseconds)) {
        return QStringLiteral("the program of %1 did not start: %2").arg(user_, driver_.errorString());
    }
    return {};
}

QString UserWindow::startServer() {
    // The server picks a free display and names it on its output.
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    const bool named = QTest::qWaitFor(
        [&] {
            number += server_.readAllStandardOutput();
            return number.endsWith('\n') || server_.state() == QProcess::NotRunning;
        },
        kStartMilliseconds);
    // The number is complete only with its line end: "99\n" becomes ":99". An empty result tells
    // start that the server failed or took too long.
    return named && number.endsWith('\n') ? QLatin1Char(':') + QString::fromLatin1(number.trimmed()) : QString();
}

QString UserWindow::ask(const QJsonObject& request) {
    const QString name = request.value(QStringLiteral("command")).toString();
    // Compact JSON holds no line breaks, so the added one marks the end of the request.
    driver_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QJsonObject reply;
    const bool answered = QTest::qWaitFor(
        [&] {
            output_ += driver_.readAllStandardOutput();
            // Output arrives in pieces, so only whole lines are parsed and a partial one stays in
            // output_ for the next read. Lines without a true "reply" are dropped. The loop stops
            // at the first reply and leaves anything after it in place.
            for (qsizetype end = output_.indexOf('\n'); end >= 0 && reply.isEmpty(); end = output_.indexOf('\n')) {
                const QJsonObject line = QJsonDocument::fromJson(output_.left(end)).object();
                output_.remove(0, end + 1);
                if (line.value(QStringLiteral("reply")).toBool()) {
                    reply = line;
                }
            }
            // A program that ended can no longer answer, so the wait is cut short and the empty
            // reply is reported below with the log.
            return !reply.isEmpty() || driver_.state() == QProcess::NotRunning;
        },
        request.value(QStringLiteral("timeout")).toInt() + kAnswerMarginMilliseconds);
    if (!answered || reply.isEmpty()) {
        return QStringLiteral("%1's program did not answer \"%2\"; its log:\n%3").arg(user_, name, log());
    }
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        return QStringLiteral("%1's program, \"%2\": %3").arg(user_, name, reply.value(QStringLiteral("error")).toString());
    }
    return {};
}

QString UserWindow::log() const {
    QFile file(folder_.filePath(QStringLiteral("driver.log")));
    // Only the last 20,000 bytes, which keeps a failure message readable and holds what was
    // written closest to the failure.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(20'000)) : QStringLiteral("(no log)");
}
