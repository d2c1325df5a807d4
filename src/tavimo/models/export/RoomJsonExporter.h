#pragma once

#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/messages/FilterMessages.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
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
    // The export time is the one that the document names; an export that also writes a PDF
    // gives both the same.
    RoomJsonExporter(QUrl target, bool withAttachments, QDateTime time = QDateTime::currentDateTime());

    QByteArray exportToJson(const std::vector<FilteredEntry>& entries, const RoomSnapshot& room) const;
    // False when the file or one of the attachments beside it could not be written (logged).
    bool exportToJsonFile(std::vector<FilteredEntry> entries, const RoomSnapshot& room) const;

    QString targetDirectory() const { return directory; }

    // A name that stays inside a folder and reads as it is stored: the last path part without
    // characters that file names may not hold, without bidirectional controls and without
    // leading dots, shortened to what file systems take, its suffix kept; may be empty.
    static QString safeBaseName(const QString& name);
    // The one name under which the export shows an attachment (the PDF too) and writes it:
    // its safe name, or its id's when it has none.
    static QString displayName(const Attachment& attachment);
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
    // The name itself or the first numbered one that is not taken.
    static QString firstFree(const QString& name, const std::function<bool(const QString&)>& taken);

    QString directory;
    QString fileName;
    bool saveAttachments;
    QDateTime exportTime;
    // Of the export under way: the names given to its attachments so far (in lower case, as
    // some file systems do not tell case apart) and the number of attachments not written.
    mutable QSet<QString> takenNames;
    mutable int unwritten = 0;
};
