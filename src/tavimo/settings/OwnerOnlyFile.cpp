/*
 * Restricts a file to its owner, creating it first if missing.
 */
#include "tavimo/settings/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool makeOwnerOnly(const QString& path) {
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // NewOnly fails if the file has appeared meanwhile; the permissions apply from creation
        // on.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            return false;
        }
        file.close();
    }
    return file.setPermissions(ownerOnly);
}
