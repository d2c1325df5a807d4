#pragma once

#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/messages/FilterMessages.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <vector>

class Attachment;
class Message;

namespace vantorel {
class Participant;
} // namespace vantorel

// The machine-readable export of one room: its members, subject and the export list's entries
// newest first, each message as the chat window shows it. For the JSON file export the
// attachments are written beside the file. Runs on any one thread; it reads only the snapshot
// and SDK objects, never a view of the GUI thread.
class RoomJsonExporter {
public:
    RoomJsonExporter(QUrl target, bool saveAttachments);

    QByteArray exportToJson(const std::vector<FilteredEntry>& entries, const RoomSnapshot& room) const;
    // False when the file could not be written (logged).
    bool exportToJsonFile(std::vector<FilteredEntry> entries, const RoomSnapshot& room) const;

    QString targetDirectory() const { return directory; }

    // A name that stays inside a folder: the last path part without characters that file
    // names may not hold and without leading dots; may be empty.
    static QString safeBaseName(const QString& name);
    // The name itself, or "<stem> (n).<suffix>" with the least n from 1 up that no file of
    // the folder (given with its closing "/") has yet.
    static QString unusedName(const QString& directory, const QString& name);

private:
    QJsonObject messageEntry(const std::shared_ptr<vantorel::Message>& message, const RoomSnapshot& room,
                             QObject& roomView) const;
    QJsonObject viewEntry(Message& view, const RoomSnapshot& room) const;
    QJsonArray attachmentsToJson(const QList<Attachment*>& attachments) const;
    // The attachment's file name in the export: with saveAttachments the name it was written
    // under in the folder.
    QString exportedName(Attachment& attachment) const;

    QString directory;
    QString fileName;
    bool saveAttachments;
};
