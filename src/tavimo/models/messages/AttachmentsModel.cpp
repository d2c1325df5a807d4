/*
 * Lists the attachments of all rooms, newest first, and keeps the list current as downloads and
 * progress are reported. A full load asks for the rooms, then for each room's attachments,
 * collects the answers and replaces all rows in one model reset on the GUI thread. Later events
 * insert or update single rows. Both paths build entries with makeEntry and rely on entries_ being
 * sorted oldest first, while rows count from its end; each index calculation here makes that
 * reversal.
 */
#include "AttachmentsModel.h"

#include "Attachment.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <atomic>

namespace {

constexpr QChar kUnitSeparator(0x1F);

// Used by the full load: a message in another expiry state gives no rows.
bool isShown(const vantorel::MessageNormal& message) {
    const auto state = message.getExpiryState(true);
    return state == vantorel::MessageExpiryState::Normal || state == vantorel::MessageExpiryState::Visible;
}

// Runs on the GUI thread when the model still exists there; the guard, made on the GUI
// thread, is read only there.
template <typename Function> void onGui(const QPointer<AttachmentsModel>& guard, Function function) {
    // The application object is the receiver, not the model, because the calling thread cannot
    // know whether the model still exists. The queued call moves the check of the guard to the GUI
    // thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, function = std::move(function)] {
            if (guard) {
                function(guard.data());
            }
        },
        Qt::QueuedConnection);
}

} // namespace

AttachmentsModel::AttachmentsModel(DesktopMessenger* messenger) : messenger_(messenger) {
    // Queued connections run the slots on the model's own thread, whichever thread emits, so
    // entries_ needs no lock.
    connect(this, &AttachmentsModel::fetchedAttachments, this, &AttachmentsModel::onAttachmentsFetched,
            Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::AttachmentDownloaded, this,
            &AttachmentsModel::onAttachmentDownloaded, Qt::QueuedConnection);
    connect(messenger_, &DesktopMessenger::AttachmentProgress, this, &AttachmentsModel::onAttachmentProgress,
            Qt::QueuedConnection);
}

// Events are cut off first, so that none reaches the model while its entries are being deleted.
AttachmentsModel::~AttachmentsModel() {
    disconnect(messenger_, nullptr, this, nullptr);
    clearEntries();
}

void AttachmentsModel::TriggerFullLoad() {
    // The callbacks use this copy of the pointer, since they may run when the model is gone and
    // must not read its members.
    DesktopMessenger* const messenger = messenger_;
    const QPointer<AttachmentsModel> guard(this);
    auto afterRooms = [guard, messenger](const vantorel::EventPtr& event) {
        const auto answer = std::dynamic_pointer_cast<vantorel::GetRoomListResp>(event);
        // A failed or empty room list ends the load here, and the rows shown so far stay.
        if (!answer || answer->getRooms().empty()) {
            return;
        }
        const auto& rooms = answer->getRooms();
        // Each response holds its request and so the callback: the last answer takes the
        // results out of the shared collection, so that no response keeps itself alive.
        struct Collection {
            RoomAttachmentResults results;
            std::atomic<std::uint64_t> left;
        };
        auto collection = std::make_shared<Collection>();
        // One slot per room, sized before the first request: each answer writes only its own slot,
        // so the vector needs no lock and never reallocates.
        collection->results =
            std::make_shared<std::vector<vantorel::RoomGetAttachmentsRespPtr>>(rooms.size());
        // Must hold the full count before any request goes out; counting up per request would let
        // an early answer look like the last one.
        collection->left = rooms.size();
        const auto arrived = [guard, collection](std::size_t slot,
                                                 vantorel::RoomGetAttachmentsRespPtr response) {
            (*collection->results)[slot] = std::move(response);
            // fetch_sub returns the value before the subtraction: with three rooms the answers see
            // 3, 2 and 1, and the one that sees 1 hands the results over. The atomic counter lets
            // answers arrive on several threads.
            if (collection->left.fetch_sub(1) == 1) {
                onGui(guard, [results = std::move(collection->results)](AttachmentsModel* model) {
                    emit model->fetchedAttachments(results);
                });
            }
        };
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            const bool asked = callSdk("Attachments of a room", false, [&] {
                messenger->getAttachments(rooms[i], false, [arrived, i](const vantorel::EventPtr& response) {
                    arrived(i, std::dynamic_pointer_cast<vantorel::RoomGetAttachmentsResp>(response));
                });
                return true;
            });
            // A request that failed still has to be counted, or the counter would never reach zero
            // and no result would be shown. Its empty slot is skipped later.
            if (!asked) {
                arrived(i, nullptr);
            }
        }
        qDebug() << "Per room attachments fetch done";
    };
    callSdk("Full attachment fetch", std::string(),
            [&] { return messenger_->getRoomList(false, std::move(afterRooms)); });
    qDebug() << "Full attachment fetch started";
}

void AttachmentsModel::onAttachmentsFetched(const RoomAttachmentResults& results) {
    qDebug() << "beginResetModel";
    // The reset starts before the old entries go, so that attached views are told before the
    // Attachment objects they show are deleted.
    beginResetModel();
    clearEntries();
    for (const vantorel::RoomGetAttachmentsRespPtr& room : *results) {
        // Empty for a room whose request failed or whose answer had another type; the other rooms
        // are still listed.
        if (!room) {
            continue;
        }
        for (const std::shared_ptr<vantorel::Attachment>& attachment : room->getAttachments()) {
            const auto message =
                callSdk("Message of an attachment", std::shared_ptr<vantorel::MessageNormal>(),
                        [&] { return attachment->getMessage(); });
            if (message && callSdk("Expiry state", false, [&] { return isShown(*message); })) {
                entries_.push_back(makeEntry(message, attachment));
            }
        }
    }
    qDebug() << "startSort";
    // insertOrUpdate searches with the same comparison, so its binary search is valid only on
    // entries sorted this way.
    std::stable_sort(entries_.begin(), entries_.end(), &AttachmentsModel::sortsBefore);
    qDebug() << "endSort";
    endResetModel();
    qDebug() << "endResetModel";
}

void AttachmentsModel::onAttachmentDownloaded(const vantorel::AttachmentDownloadUpdatePtr& event) {
    const auto message = event->getMessage();
    if (!message) {
        return;
    }
    const auto attachments =
        callSdk("Attachments of a message", std::vector<std::shared_ptr<vantorel::Attachment>>(),
                [&] { return message->getAttachments(true); });
    // Goes through every attachment the message returns, not just the downloaded one, so siblings
    // without a row get one too.
    for (const std::shared_ptr<vantorel::Attachment>& attachment : attachments) {
        insertOrUpdate(message, attachment);
    }
    qDebug() << "Attachment updated";
}

void AttachmentsModel::onAttachmentProgress(const vantorel::AttachmentProgressUpdatePtr& event) {
    // Only events with a true getZeroStatus go on to the look-up; the others change nothing in the
    // model.
    if (!event->getZeroStatus()) {
        return;
    }
    const std::string id = event->getAttachmentId();
    const auto attachment = callSdk("Attachment look-up", std::shared_ptr<vantorel::Attachment>(),
                                    [&] { return messenger_->getAttachment(id); });
    if (!attachment) {
        qWarning() << "Did not find attachment ID:" << QString::fromStdString(id);
        return;
    }
    const auto message = callSdk("Message of an attachment", std::shared_ptr<vantorel::MessageNormal>(),
                                 [&] { return attachment->getMessage(); });
    if (message) {
        insertOrUpdate(message, attachment);
    }
}

AttachmentsModel::Entry AttachmentsModel::makeEntry(const std::shared_ptr<vantorel::MessageNormal>& message,
                                                    const std::shared_ptr<vantorel::Attachment>& attachment) {
    Entry entry;
    entry.message = message;
    // The model owns the view object. It is deleted by clearEntries, or by insertOrUpdate when the
    // entry turns out to exist already.
    entry.view = new Attachment(attachment, this);
    entry.sent = message->getSent();
    entry.attachmentId = attachment->getAttachmentId();
    entry.roomId = QString::fromStdString(message->getRoomId());
    const auto room =
        callSdk("Room of a message", std::shared_ptr<vantorel::Room>(), [&] { return message->getRoom(); });
    if (room) {
        entry.roomName = QString::fromStdString(
            callSdk("Room subject", std::string(), [&] { return room->getSubject(false); }));
    }
    const auto sender = message->getSender();
    QString senderId;
    if (sender) {
        entry.authorName = QString::fromStdString(sender->getName(vantorel::FirstLast));
        // The id the contact cache knows the person by, so that the header finds its avatar.
        senderId = QString::fromStdString(sender->getId());
    }
    // The sender and room details travel as one compact JSON string, so a single role can carry
    // them all. roomId stays empty when the room could not be loaded, although entry.roomId is
    // still set from the message.
    const QJsonObject roomUser{
        {QStringLiteral("author"), entry.authorName},
        {QStringLiteral("contactId"), senderId},
        {QStringLiteral("date"),
         desktophelpers::FormatIsoDateTime(QDateTime::fromMSecsSinceEpoch(entry.sent))},
        {QStringLiteral("messageId"), QString::fromStdString(message->getMessageId())},
        {QStringLiteral("room"), entry.roomName},
        {QStringLiteral("roomId"), room ? entry.roomId : QString()},
    };
    entry.roomUser = QString::fromUtf8(QJsonDocument(roomUser).toJson(QJsonDocument::Compact));
    // The separator keeps a search text from matching across two fields: with file "plan" and room
    // "Team", "planTeam" finds nothing.
    entry.compositeSearch =
        entry.view->name() + kUnitSeparator + entry.roomName + kUnitSeparator + entry.authorName;
    return entry;
}

// Older first; of one time, the greater attachment id first, so that the rows (newest first)
// list one message's attachments by ascending id.
bool AttachmentsModel::sortsBefore(const Entry& a, const Entry& b) {
    if (a.sent != b.sent) {
        return a.sent < b.sent;
    }
    return a.attachmentId > b.attachmentId;
}

void AttachmentsModel::insertOrUpdate(const std::shared_ptr<vantorel::MessageNormal>& message,
                                      const std::shared_ptr<vantorel::Attachment>& attachment) {
    // Built before the search because the comparison needs a whole Entry with its time and id.
    Entry entry = makeEntry(message, attachment);
    const auto found =
        std::lower_bound(entries_.begin(), entries_.end(), entry, &AttachmentsModel::sortsBefore);
    const int count = static_cast<int>(entries_.size());
    const int position = static_cast<int>(found - entries_.begin());
    // lower_bound gives the first entry that does not sort before the new one, which may be just
    // its neighbour; only an equal time and id make it the same attachment.
    if (found != entries_.end() && found->sent == entry.sent && found->attachmentId == entry.attachmentId) {
        // The existing view object stays and gets the newer SDK pointer, so pointers already
        // handed out through DataRole remain valid. The view just built is not needed.
        found->view->updateAttachmentPtr(attachment);
        delete entry.view;
        const QModelIndex changed = index(count - 1 - position);
        emit dataChanged(changed, changed,
                         {DisplayRole, IdRole, RoomNameRole, RoomIdRole, AuthorName,
                          RoomAuthorIdCompositeRole, CompositeSearchRole, DataRole});
        return;
    }
    // Before the found entry, whose row (count - 1 - position) stays; the new row follows it.
    beginInsertRows({}, count - position, count - position);
    entries_.insert(found, std::move(entry));
    endInsertRows();
}

// The entries hold plain pointers, so clearing the vector alone would leave the views alive until
// the model is destroyed.
void AttachmentsModel::clearEntries() {
    for (const Entry& entry : entries_) {
        delete entry.view;
    }
    entries_.clear();
}

// Row 0 is the last element: with 5 entries it maps to entries_[4], and row 4 to entries_[0].
// Invalid, child and out-of-range indexes give null. The pointer holds only until entries_
// changes.
const AttachmentsModel::Entry* AttachmentsModel::entryAt(const QModelIndex& index) const {
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 ||
        index.row() >= static_cast<int>(entries_.size())) {
        return nullptr;
    }
    return &entries_[entries_.size() - 1 - static_cast<std::size_t>(index.row())];
}

// A row has no children, so a valid parent gives 0, as a flat list model must.
int AttachmentsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant AttachmentsModel::data(const QModelIndex& index, int role) const {
    const Entry* entry = entryAt(index);
    if (entry == nullptr) {
        return {};
    }
    switch (role) {
    case DisplayRole:
        return entry->view->name();
    case IdRole:
        return QString::fromStdString(entry->attachmentId);
    case RoomNameRole:
        return entry->roomName;
    case RoomIdRole:
        return entry->roomId;
    case AuthorName:
        return entry->authorName;
    case RoomAuthorIdCompositeRole:
        return entry->roomUser;
    case CompositeSearchRole:
        return entry->compositeSearch;
    case DataRole:
        // Hands out the model's own object, not a copy; it lives until the next reset or the
        // model's end.
        return QVariant::fromValue(entry->view);
    default:
        return {};
    }
}

// QML delegates reach the data by these names, so renaming one breaks the bindings that use it.
QHash<int, QByteArray> AttachmentsModel::roleNames() const {
    return {{DisplayRole, "name"},
            {IdRole, "id"},
            {RoomNameRole, "roomName"},
            {RoomIdRole, "roomId"},
            {RoomAuthorIdCompositeRole, "roomUser"},
            {CompositeSearchRole, "compositeSearch"},
            {DataRole, "data"}};
}
