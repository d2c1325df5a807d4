#pragma once

// The demo organisation of the run command (tools/demo-org) as a child process over a
// temporary folder: its services on loopback, an invitation per user, and the colleague who
// opens the first room. Stops with the object.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DemoOrganisation {
public:
    static constexpr int kReadyMilliseconds = 120'000;

    DemoOrganisation() = default;
    ~DemoOrganisation();
    DemoOrganisation(const DemoOrganisation&) = delete;
    DemoOrganisation& operator=(const DemoOrganisation&) = delete;

    // Starts the organisation with the users and waits until it is ready: empty when it is,
    // else what went wrong.
    QString start(const QStringList& users);

    QString caFile() const { return caFile_; }
    // The organisation's name server, as a resolver configuration line names it.
    QString nameServer() const { return nameServer_; }
    QString invitation(const QString& user) const { return invitations_.value(user); }
    // A resolver configuration that names only the organisation's name server.
    QString resolverConfiguration() const { return folder_.filePath(QStringLiteral("resolv.conf")); }
    // What the organisation wrote to its error output so far, for a failure message.
    QString log() const;

private:
    QTemporaryDir folder_;
    QProcess process_;
    QString caFile_;
    QString nameServer_;
    QMap<QString, QString> invitations_;
};
