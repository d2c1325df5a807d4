#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Gives the program's lock files and sockets a runtime folder of the test's own below
// `root`, owner-only as a session's is; answers its path.
inline QString usePrivateRuntimeFolder(const QString& root) {
    const QString runtime = root + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    return runtime;
}
