/*
 * Runs the demo organisation as a child process and turns its standard output into the values that
 * the getters return. Starting waits for a final "ready" line, then reads the lines before it and
 * writes the resolver configuration from the name server among them. The getters for the CA file,
 * the name server and the invitations therefore return empty strings until start has succeeded.
 */
#include "DemoOrganisation.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QtTest>

namespace {
constexpr int kStopMilliseconds = 60'000;
} // namespace

DemoOrganisation::~DemoOrganisation() {
    // An organisation that was never started, or that has ended already, needs no stopping.
    // Otherwise it gets a minute to end by itself before it is killed.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(kStopMilliseconds)) {
            qWarning() << "The demo organisation did not stop in time; killed";
            process_.kill();
            process_.waitForFinished();
        }
    }
}

QString DemoOrganisation::start(const QStringList& users) {
    if (!folder_.isValid()) {
        return QStringLiteral("no temporary folder for the demo organisation");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The SIP stack keeps the rooms of a core that stops with its rooms open, as the
    // colleague's does: the leak check has nothing to tell about the demo's own process.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process_.setProcessEnvironment(environment);
    // In a file: no pipe fills while nobody reads it.
    process_.setStandardErrorFile(folder_.filePath(QStringLiteral("demo-org.log")));
    process_.start(QStringLiteral(TAVIMO_DEMO_ORG), QStringList{folder_.path()} + users);
    if (!process_.waitForStarted()) {
        return QStringLiteral("the demo organisation did not start: ") + process_.errorString();
    }
    QString output;
    // The wait also ends when the process does, so an early exit is reported at once instead of
    // after two minutes.
    const bool ready = QTest::qWaitFor(
        [&] {
            output += QString::fromUtf8(process_.readAllStandardOutput());
            return output.endsWith(QStringLiteral("\nready\n")) || process_.state() == QProcess::NotRunning;
        },
        kReadyMilliseconds);
    // A true result may only mean that the process ended, so the output is checked again for its
    // last line.
    if (!ready || !output.endsWith(QStringLiteral("\nready\n"))) {
        return QStringLiteral("the demo organisation was not ready: ") + log();
    }
    // Lines count only with the exact number of words: "invitation anna URL" has three and stores
    // URL under "anna", while "ready" has one and is passed over.
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 2 && words[0] == QLatin1String("ca")) {
            caFile_ = words[1];
        } else if (words.size() == 2 && words[0] == QLatin1String("nameserver")) {
            nameServer_ = words[1];
        } else if (words.size() == 3 && words[0] == QLatin1String("invitation")) {
            invitations_.insert(words[1], words[2]);
        }
    }
    QFile resolver(resolverConfiguration());
    if (!resolver.open(QIODevice::WriteOnly) ||
        resolver.write(QStringLiteral("nameserver %1\n").arg(nameServer_).toUtf8()) < 0) {
        return QStringLiteral("the resolver configuration cannot be written");
    }
    return {};
}

QString DemoOrganisation::log() const {
    QFile file(folder_.filePath(QStringLiteral("demo-org.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(no log)");
}
