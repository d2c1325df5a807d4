// The room service's export of rooms to files. The room and the own contact are read into
// snapshots on the GUI thread; the SDK's answer is filtered and written on a worker of the
// export pool, and the outcome comes back to the GUI thread, where ExportFinished is
// emitted exactly once for every export that asked for it.

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/Room.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/export/UserSnapshot.h"
#include "tavimo/models/messages/FilterMessages.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/services/ContactService.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <exception>
#include <optional>

namespace {

// What one export needs once it has left the GUI thread.
struct ExportJob {
    RoomSnapshot room;
    UserSnapshot self;
    QUrl target;
    int formatIndex = 0;
    std::optional<MessageSelection> selection;
};

struct ExportOutcome {
    bool success = false;
    QString message;
};

// The messages oldest first, as both exports expect them.
vantorel::MessageList oldestFirst(const vantorel::MessageList& page) {
    std::vector<std::shared_ptr<vantorel::Message>> messages;
    for (int index = 0; index < page.size(); ++index) {
        messages.push_back(page[index]);
    }
    std::ranges::stable_sort(messages, {}, [](const auto& message) { return message->getSent(); });
    vantorel::MessageList sorted;
    for (auto& message : messages) {
        sorted.addMessage(std::move(message));
    }
    return sorted;
}

ExportOutcome writeExport(const ExportJob& job, const vantorel::MessageList& page) {
    auto [entries, amount] = FilterMessages(oldestFirst(page), job.selection);
    const QList<ExportFormat> formats = RoomService::exportFormats();
    const QString path = job.target.toLocalFile();
    // One time for everything the export writes: the JSON, the PDF's information and its XMP.
    const QDateTime exportTime = QDateTime::currentDateTime();
    if (job.formatIndex >= formats.size()) {
        const RoomJsonExporter exporter(job.target, true, exportTime);
        return exporter.exportToJsonFile(std::move(entries), job.room)
                   ? ExportOutcome{true, QObject::tr("Exported to %1").arg(path)}
                   : ExportOutcome{false, QObject::tr("Could not write %1").arg(path)};
    }
    const ExportFormat& format = formats.at(job.formatIndex);
    qCDebug(lcRoomService) << "Exporting room" << job.room.roomId << "as PDF variant at index" << job.formatIndex
                           << "(" << format.name << ")";
    const QByteArray json = RoomJsonExporter(job.target, false, exportTime).exportToJson(entries, job.room);
    return RoomPdfExporter::Export(std::move(entries), job.room, job.target, job.self, amount, json, exportTime,
                                   format.settings)
               ? ExportOutcome{true, QObject::tr("Exported to %1").arg(path)}
               : ExportOutcome{false, QObject::tr("Could not write %1").arg(path)};
}

// Any thread: the answer's messages written out; every failure becomes an outcome.
ExportOutcome exportAnswer(const ExportJob& job, const vantorel::EventPtr& answer) {
    const auto page = std::dynamic_pointer_cast<vantorel::GetMessagesResp>(answer);
    if (!page) {
        qCWarning(lcRoomService) << "Export of room" << job.room.roomId << "got no message page";
        return {false, QObject::tr("The messages of the room could not be loaded")};
    }
    try {
        return writeExport(job, page->getMessages());
    } catch (const std::exception& error) {
        qCWarning(lcRoomService) << "Export of room" << job.room.roomId << "failed:" << error.what();
        return {false, QObject::tr("The export failed")};
    }
}

// A name of its own in the folder: neither a file there nor one that this batch will write.
QString batchName(const QString& directory, const QString& wanted, QSet<QString>& taken) {
    QString name = RoomJsonExporter::unusedName(directory, wanted);
    const qsizetype dot = wanted.lastIndexOf(u'.');
    for (int number = 1; taken.contains(name); ++number) {
        name = RoomJsonExporter::unusedName(
            directory, QStringLiteral("%1 (%2)%3").arg(wanted.left(dot)).arg(number).arg(wanted.mid(dot)));
    }
    taken.insert(name);
    return name;
}

} // namespace

QList<ExportFormat> RoomService::exportFormats() {
    ExportFormat withoutImages{tr("PDF/A without images"), LayoutConfiguration()};
    withoutImages.settings.options = LayoutConfiguration::kAttachmentNames;
    return {withoutImages, {tr("PDF/A"), LayoutConfiguration()}};
}

WorkerPool& RoomService::exportPool() {
    static WorkerPool pool(static_cast<unsigned>(QThread::idealThreadCount()));
    return pool;
}

void RoomService::finishExports() {
    // In this order: an export still running would start element threads again.
    exportPool().waitForDone();
    RoomPdfExporter::elementPool().waitForDone();
}

QStringList RoomService::getExportFormats() const {
    QStringList filters;
    for (const ExportFormat& format : exportFormats()) {
        filters << QStringLiteral("%1 (*.pdf)").arg(format.name);
    }
    filters << tr("Json file (*.json)");
    return filters;
}

void RoomService::exportRoom(const QUrl& path, int formatIndex, bool filter) {
    qCDebug(lcRoomService) << "Exporting" << (filter ? "with" : "without") << "filter";
    if (activeRoom == nullptr) {
        emit ExportFinished(false, tr("No room is open"));
        return;
    }
    // Qt Quick's own save dialog gives a typed name as a bare path, without the file scheme,
    // whose local file would be no file at all.
    const QUrl target = path.scheme().isEmpty() ? QUrl::fromLocalFile(path.path()) : path;
    ExportSpecificRoom(target, formatIndex, activeRoom, true, filter);
}

void RoomService::massPdfExport(const QUrl& folder) {
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString inFolder = folder.toLocalFile() + u'/';
    QSet<QString> taken;
    for (Room* room : rooms) {
        const QString wanted =
            desktophelpers::SanitizeFileName(QStringLiteral("%1_%2.pdf").arg(date, room->subject()));
        QUrl target = folder;
        target.setPath(
            QDir::cleanPath(folder.path(QUrl::FullyDecoded) + u'/' + batchName(inFolder, wanted, taken)),
            QUrl::DecodedMode);
        ExportSpecificRoom(target, 0, room, false, false);
    }
}

void RoomService::ExportSpecificRoom(const QUrl& target, int formatIndex, Room* room, bool emitWhenDone,
                                     bool useSelection) {
    qCInfo(lcRoomService) << "Exporting room" << room->roomId() << "of type" << formatIndex;
    // Called on a pool thread (or here): back on the GUI thread, nothing happens when the
    // service has gone.
    const auto finish = onGui(this, [this, emitWhenDone](const ExportOutcome& outcome) {
        if (emitWhenDone) {
            emit ExportFinished(outcome.success, outcome.message);
        }
    });
    if (formatIndex < 0) {
        qCWarning(lcRoomService) << "No export format at index" << formatIndex;
        finish(ExportOutcome{false, tr("Unknown export format")});
        return;
    }
    Contact* own = contactService != nullptr ? contactService->getSelf() : nullptr;
    auto job = std::make_shared<ExportJob>(ExportJob{.room = RoomSnapshot::of(*room),
                                                     .self = own != nullptr ? UserSnapshot::of(*own) : UserSnapshot(),
                                                     .target = target,
                                                     .formatIndex = formatIndex,
                                                     .selection = useSelection
                                                                      ? std::optional(*room->getMessageSelection())
                                                                      : std::nullopt});
    const auto sdkRoom = job->room.sdkRoom;
    const bool asked = sdkRoom && callSdk("Requesting the messages to export", [&] {
        // The answer comes on the SDK's output thread, which is not held up by the writing.
        sdk->getMessages(sdkRoom, 0, std::uint32_t(std::max(0, sdkRoom->getMessageCount())),
                         [job, finish](vantorel::EventPtr answer) {
                             exportPool().start([job, finish, answer] { finish(exportAnswer(*job, answer)); });
                         });
    });
    if (!asked) {
        finish(ExportOutcome{false, tr("The messages of the room could not be loaded")});
    }
}
