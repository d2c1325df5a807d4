// The room service's attachment files: a decrypted copy saved where the user chose, and copies
// in the temporary folder for viewing and for reading locations. Copies stay inside that
// folder under safe names, readable by the user alone; one that could run as a program is
// opened only once the user has confirmed it.

#include "communication-sdk/Attachment.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/services/RoomService.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// On a directory the execute bit lets the owner enter it; without it the files inside could not be
// opened.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Suffixes of files that a desktop runs, or hands to an interpreter, when they are opened.
const QStringList kRunnableSuffixes{"desktop", "sh",  "bash", "run", "bin", "appimage", "exe", "com", "bat",
                                    "cmd",     "msi", "scr",  "ps1", "vbs", "js",       "jar", "py",  "pl",
                                    "rb",      "lnk", "url",  "app", "command"};

// Either test is enough. The suffix is what follows the last dot, in lower case, so "Setup.EXE"
// gives "exe" and "notes.txt.sh" gives "sh".
bool runnable(const QString& path) {
    const QFileInfo file(path);
    return kRunnableSuffixes.contains(file.suffix().toLower()) || file.isExecutable();
}

// mkpath also succeeds for a folder that already exists, so its permissions are set again on each
// call.
bool makeFolder(const QString& folder) {
    return QDir().mkpath(folder) && QFile::setPermissions(folder, kOwnerOnlyFolder);
}

// Both paths are cleaned before they are compared, so "/tmp/x/../y" becomes "/tmp/y" and is not
// inside "/tmp/x". The added slash keeps "/tmp/x2/a" out of "/tmp/x". An empty folder is refused,
// because the prefix would otherwise be a bare "/".
bool inside(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return !folder.isEmpty() && clean.startsWith(QDir::cleanPath(folder) + u'/');
}

} // namespace

QString RoomService::temporaryFolder() const {
    return temporaryFolder_;
}

// The folder must end in a slash, as the name is appended to it directly. Every failure gives an
// empty path, which the callers test for.
QString RoomService::decryptedCopy(Attachment& attachment, const QString& folder) const {
    const QString name = RoomJsonExporter::safeBaseName(attachment.attachmentName());
    // The temporary folder is made before the folder within it, so that both get the owner's
    // permissions; mkpath on the inner one alone would create the outer one with default
    // permissions.
    if (name.isEmpty() || !inside(folder + name, temporaryFolder()) || !makeFolder(temporaryFolder()) ||
        !makeFolder(folder)) {
        qCWarning(lcRoomService) << "No place for a decrypted copy of attachment"
                                 << QString::fromStdString(attachment.getAttachmentId());
        return {};
    }
    const QString path = folder + name;
    attachment.storeDecryptedCopy(folder, name);
    // Success is judged by the file on disk. A copy whose permissions cannot be narrowed counts as
    // a failure too.
    if (!QFile::exists(path) || !QFile::setPermissions(path, kOwnerOnlyFile)) {
        qCWarning(lcRoomService) << "The decrypted copy of attachment"
                                 << QString::fromStdString(attachment.getAttachmentId())
                                 << "could not be written";
        return {};
    }
    return path;
}

bool RoomService::downloadAttachment(const QString& path, Attachment* attachment) {
    if (attachment == nullptr) {
        return false;
    }
    const QString id = QString::fromStdString(attachment->getAttachmentId());
    qCInfo(lcRoomService) << "Saving attachment" << id << "to a path of" << path.size() << "characters";
    // An older file at this path would satisfy the existence check below even if nothing had been
    // written.
    QFile::remove(path);
    attachment->storeDecryptedCopy(QFileInfo(path).absolutePath() + u'/', QFileInfo(path).fileName());
    if (!QFile::exists(path)) {
        qCWarning(lcRoomService) << "Saving attachment" << id << "failed";
        return false;
    }
    return true;
}

void RoomService::viewAttachment(Attachment* attachment) {
    if (attachment == nullptr || temporaryFolder().isEmpty()) {
        return;
    }
    // Each attachment gets a subfolder named after its id, so two attachments called "photo.jpg"
    // do not share one path.
    const QString folder = temporaryFolder() +
                           RoomJsonExporter::safeBaseName(QString::fromStdString(attachment->getAttachmentId())) + u'/';
    const QString path = decryptedCopy(*attachment, folder);
    if (path.isEmpty()) {
        return;
    }
    // A runnable copy stays on disk unopened; its path goes out with the signal and is expected
    // back in openConfirmedAttachment.
    if (runnable(path)) {
        emit AttachmentOpenConfirmation(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The path comes from the caller, so it is checked again: it must lie in the temporary folder and
// still exist, which it no longer does after deleteTempAttachmentFiles.
void RoomService::openConfirmedAttachment(const QString& path) {
    if (!inside(path, temporaryFolder()) || !QFile::exists(path)) {
        qCWarning(lcRoomService) << "Not opening a path of" << path.size() << "characters: no decrypted copy";
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString RoomService::getLocationFromAttachment(Attachment* attachment) {
    if (attachment == nullptr || temporaryFolder().isEmpty()) {
        return {};
    }
    QFile file(decryptedCopy(*attachment, temporaryFolder()));
    // An empty file name means that decryptedCopy failed.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcRoomService) << "Location is no JSON:" << error.errorString();
    }
    // After a parse error the document is null, so this check also ends that case.
    if (!document.isObject()) {
        return {};
    }
    const QJsonObject location = document.object();
    // Latitude 52.5 and longitude 13.4 give "52.5000000000,13.4000000000", with a decimal point in
    // every locale. A missing or non-numeric value becomes 0.
    return QStringLiteral("%1,%2")
        .arg(location.value("latitude").toDouble(), 0, 'f', 10)
        .arg(location.value("longitude").toDouble(), 0, 'f', 10);
}

QString RoomService::getPreviewPathForAttachment(Attachment* attachment) const {
    return attachment != nullptr ? attachment->previewPath() : QString();
}

void RoomService::deleteTempAttachmentFiles() {
    // An empty path would make QDir mean the current directory, and that would be removed instead.
    if (!temporaryFolder().isEmpty()) {
        QDir(temporaryFolder()).removeRecursively();
    }
}
