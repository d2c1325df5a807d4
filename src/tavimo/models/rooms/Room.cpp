/*
 * Keeps snapshots of an SDK room for QML and manages the draft of the next message. updateRoomPtr
 * refreshes the snapshots from each newer SDK room and ends with RoomUpdated. Edits to the text,
 * attachments, reply mark or visibility window go to nextMessage_, created on first need, and
 * trigger limiter_, whose signal runs saveDraft to store the draft or, once it is empty, delete
 * it. A stored draft returns through setDraft, and takeNextMessage empties the composer for
 * sending. Where a call goes through callSdk, a failure shows as false or as the given fallback
 * value.
 */
#include "tavimo/models/rooms/Room.h"

#include "tavimo/bridge/SdkCall.h"
#include "tavimo/items/IdentifiedMimeContent.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/TeamList.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/models/messages/ExpiryInfo.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/text/TextConversions.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/ReadStatusVisibility.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"
#include "communication-sdk/Time.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <utility>

namespace {

constexpr std::int64_t kDraftStoreIntervalNanoseconds = 1'000'000'000;

// One bound is enough to make a window, and a duration of 0 means no limit.
bool hasWindow(const vantorel::MessageNormal& draft) {
    return draft.getVisibleNotAfter() || draft.getVisibleNotBefore() || draft.getVisibleDuration() != 0;
}

// Decides whether a draft is worth storing. A reply mark or a window counts even without text or
// attachments, so this is wider than isMessageSendable.
bool hasContent(const vantorel::MessageNormal* draft) {
    return draft != nullptr && (!draft->getMessageText().empty() || !draft->getAttachments(true).empty() ||
                                hasWindow(*draft) || draft->isReply());
}

// A bound of a visibility window; a date that is not set stands for none.
std::shared_ptr<vantorel::Time> boundOf(const QDateTime& date) {
    return ExpiryInfo::isSet(date) ? std::make_shared<vantorel::Time>(date.toMSecsSinceEpoch()) : nullptr;
}

} // namespace

// The contact and team lists are created in the initialiser list because updateRoomPtr fills them
// through takeMembers.
Room::Room(std::shared_ptr<vantorel::Room> room, vantorel::Messenger* messenger, ContactCache* cache,
           QObject* parent)
    : QObject(parent), messenger_(messenger), contactList_(new ContactList(cache, this)),
      teamList_(new TeamList(cache, this)), limiter_(kDraftStoreIntervalNanoseconds) {
    // Comes before the other steps, which all read room_; updateRoomPtr would leave it null if it
    // were given no room.
    updateRoomPtr(std::move(room));
    readStatusForAll_ = callSdk("Reading the read status visibility", false, [this] {
        return messenger_->getReadStatusVisibility(room_) == vantorel::ReadStatusVisibleToAll;
    });
    if (room_->hasDraft()) {
        // The answer comes back as an event, which the room service hands to setDraft.
        callSdk("Loading the draft", [this] { room_->getDraft(nullptr); });
    }
    // With a direct connection saveDraft runs inside the limiter's emission, on the emitting
    // thread, and not later from the event loop.
    connect(&limiter_, &RateLimiter::Triggered, this, &Room::saveDraft, Qt::DirectConnection);
}

// The delegated constructor has already taken the SDK room's own members, so the list given here
// replaces them, and an empty one leaves them in place.
Room::Room(std::shared_ptr<vantorel::Room> room, const std::vector<std::shared_ptr<vantorel::Participant>>& participants,
           vantorel::Messenger* messenger, ContactCache* cache, QObject* parent)
    : Room(std::move(room), messenger, cache, parent) {
    if (!participants.empty()) {
        contactList_->setParticipants(participants);
    }
}

// Only the team list is replaced here; the contacts stay those that takeMembers chose from the SDK
// room.
Room::Room(std::shared_ptr<vantorel::Room> room, const std::vector<std::shared_ptr<vantorel::Team>>& teams,
           vantorel::Messenger* messenger, ContactCache* cache, QObject* parent)
    : Room(std::move(room), messenger, cache, parent) {
    if (!teams.empty()) {
        teamList_->setTeams(teams);
    }
}

// Members are destroyed before QObject's destructor deletes the children, so a reply view left to
// that step would outlive room_.
Room::~Room() {
    // The reply view asks its parent for the room; it goes while the room is whole.
    delete replyView_;
}

// Takes a newer SDK room and rereads what the getters serve from memory. A null room changes
// nothing and emits nothing. The read-only and favourite signals go out only on a real change,
// while RoomUpdated goes out each time, last, when every snapshot is already new.
void Room::updateRoomPtr(std::shared_ptr<vantorel::Room> room) {
    qDebug() << "Updating roomPtr" << static_cast<const void*>(room.get());
    if (!room) {
        qWarning() << "Room updated nullptr!";
        return;
    }
    room_ = std::move(room);
    subject_ = QString::fromStdString(room_->getSubject(false));
    const auto last = room_->getLastMessage();
    lastActivity_ = last ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last->getSent())) : QDateTime();
    roomId_ = QString::fromStdString(room_->getRoomId());
    isUnread_ = room_->getUnreadCount() != 0;
    permissions_ = readPermissions();
    callSdk("Reading the room's members", [this] { takeMembers(); });
    // A room that is not created yet counts as writable whatever its send state, since the first
    // message is still to be written. A failed read also gives false, hence writable.
    const bool readOnly = callSdk("Reading the room's send state", false, [this] {
        return room_->getStatus() != vantorel::RoomStatusNotCreated && room_->getSendState() != 0;
    });
    if (readOnly != isReadOnly_) {
        isReadOnly_ = readOnly;
        emit readOnlyChanged();
    }
    if (room_->isFavorite() != isFavorite_) {
        isFavorite_ = room_->isFavorite();
        emit FavoriteUpdated();
    }
    emit RoomUpdated();
}

// Runs a table that pairs each permission field with the test that decides it. A new permission
// needs a field in Permissions and a row here; a field without a row stays false.
Room::Permissions Room::readPermissions() const {
    // What the SDK room decides about the user's rights, one rule per permission.
    struct Rule {
        bool Permissions::*permission;
        bool (*allowed)(const vantorel::Room&);
    };
    static const Rule kRules[] = {
        {&Permissions::subjectEditable, [](const vantorel::Room& r) { return r.isSubjectEditable(); }},
        {&Permissions::memberListEditable, [](const vantorel::Room& r) { return r.isMemberListEditable(); }},
        {&Permissions::adminListEditable, [](const vantorel::Room& r) { return r.isAdminListEditable(); }},
        {&Permissions::canLeave, [](const vantorel::Room& r) { return r.canLeave(); }},
        {&Permissions::displayAdminUi,
         [](const vantorel::Room& r) { return r.isAdminSupported() && !r.isDirectMessage(); }},
        {&Permissions::canDeleteMessages, [](const vantorel::Room& r) { return r.canDeleteMessages(); }},
    };
    Permissions permissions;
    for (const Rule& rule : kRules) {
        // Each rule has its own callSdk, so a failing one leaves just its own permission false and
        // the rest are still read.
        permissions.*rule.permission =
            callSdk("Reading a room permission", false, [&] { return rule.allowed(*room_); });
    }
    return permissions;
}

// Empty lists from the SDK are skipped, so the contacts or teams shown before stay. The order
// matters: in a room with teams the first team's members must be set after the participants, since
// the later call replaces the earlier.
void Room::takeMembers() {
    const vantorel::BaseParticipantList all = room_->getBaseParticipants();
    if (const auto participants = all.getParticipants(true); !participants.empty()) {
        contactList_->setParticipants(participants);
    }
    if (const auto teams = all.getTeams(); !teams.empty()) {
        teamList_->setTeams(teams);
        // A team room shows the first team's members as its people.
        contactList_->setParticipants(teams.front()->getMembers());
    }
    members_.setMembers(room_->getAdmins(), room_->getNonAdmins());
}

bool Room::hasTeams() const {
    return room_->hasTeams();
}

// A room without a subject gets a placeholder: one text when it has no contacts, another when it
// has some.
QString Room::subject() const {
    if (!subject_.isEmpty()) {
        return subject_;
    }
    return contacts().isEmpty() ? tr("[No contacts in room]") : tr("Sending first message..");
}

QList<Contact*> Room::contacts() const {
    return contactList_->getContacts();
}

bool Room::isNotCreated() const {
    return room_->getStatus() == vantorel::RoomStatusNotCreated;
}

bool Room::isSingleParticipantRoom() const {
    return contacts().size() == 1;
}

// Asks the SDK room at each read, whereas isUnread_ holds what the last updateRoomPtr or
// markAsRead left.
uint Room::unreadMessageCount() const {
    return static_cast<uint>(room_->getUnreadCount());
}

bool Room::hasDraft() const {
    return hasContent(nextMessage_.get());
}

// Needs text or an attachment. A draft with only a reply mark or a window makes hasDraft true but
// cannot be sent.
bool Room::isMessageSendable() const {
    return nextMessage_ && (!nextMessage_->getMessageText().empty() || !nextMessage_->getAttachments(true).empty());
}

// The names follow the order of getAttachments(true), the same list that
// removeAttachmentFromNextMessage indexes, so a position here is valid as an index there.
QList<QVariant> Room::attachmentsToNextMessage() const {
    QList<QVariant> names;
    if (nextMessage_) {
        for (const auto& attachment : nextMessage_->getAttachments(true)) {
            names.append(QString::fromStdString(attachment->getFileName()));
        }
    }
    return names;
}

ExpiryInfo* Room::nextMessageExpiry() const {
    if (!nextMessage_ || !hasWindow(*nextMessage_)) {
        return nullptr;
    }
    auto* info = new ExpiryInfo(nextMessage_);
    // QML does not take over an object it gets from a property read unless told to; without this,
    // each read would leave one ExpiryInfo behind.
    QQmlEngine::setObjectOwnership(info, QQmlEngine::JavaScriptOwnership);
    return info;
}

// Creates the draft on the first edit. Callers must therefore return before this call when there
// is nothing to change, or an empty draft appears.
const std::shared_ptr<vantorel::MessageNormal>& Room::getOrCreateNextMessage() {
    if (!nextMessage_) {
        nextMessage_ = messenger_->createMessage("");
    }
    return nextMessage_;
}

// A null text is ignored, whereas an empty one clears the draft's text. Deleting the last
// character of a draft that has nothing else stores "" here, and the next saveDraft finds no
// content and deletes the draft.
void Room::setDraftText(const QString& text) {
    if (text.isNull()) {
        return;
    }
    const QByteArray messageText = textforms::richTextToMessageText(text);
    // An empty field without a draft needs none; going on would create one just to hold no text.
    if (messageText.isEmpty() && !nextMessage_) {
        return;
    }
    // Kept as edit text, the form a stored draft is read back in: the field's own document
    // would come back as its mark-up, and typed "<" or "&" as live rich text.
    draftText_ = textforms::messageTextToEditText(QString::fromUtf8(messageText));
    getOrCreateNextMessage()->setMessageText(messageText.toStdString());
    limiter_.Trigger();
    emit DraftUpdated();
}

// Runs when the limiter fires. After a successful deletion request nextMessage_ is null, so later
// runs return at once until an edit creates a draft again.
void Room::saveDraft() {
    if (!nextMessage_) {
        return;
    }
    if (hasContent(nextMessage_.get())) {
        callSdk("Storing the draft", [this] { room_->setDraft(nextMessage_, nullptr); });
        return;
    }
    // The draft stays while its deletion could not be asked for, so that the next store
    // tries again.
    if (callSdk("Deleting the draft", [this] { room_->deleteDraft(nullptr); })) {
        nextMessage_.reset();
    }
}

// Shared by the file, drop and paste paths. The attachment is made before the draft is fetched, so
// a make() that throws does not leave a new empty draft. The signals are left to the callers,
// which lets them announce several files once.
bool Room::addToNextMessage(const char* what, const AttachmentMaker& make, const QString& name) {
    bool taken = false;
    const bool called = callSdk(what, [&] {
        const std::shared_ptr<vantorel::Attachment> attachment = make();
        if (!name.isNull()) {
            attachment->setFileName(name.toStdString());
        }
        taken = getOrCreateNextMessage()->addAttachment(attachment);
    });
    if (!taken) {
        // Two flags tell the failures apart: when the call itself failed the refusal text would be
        // wrong, so it is logged only if the call went through and the message declined the file.
        if (called) {
            qWarning() << what << "was refused: the file is empty or over the size limit";
        }
        return false;
    }
    limiter_.Trigger();
    return true;
}

bool Room::addAttachmentToNextMessage(const QString& path) {
    const QString file = QFileInfo(QUrl::fromUserInput(path).toLocalFile()).absoluteFilePath();
    if (!addToNextMessage(
            "Adding an attachment",
            [&] { return messenger_->createAttachment(file.toStdString(), Attachment::typeFromFileName(file)); },
            QString())) {
        return false;
    }
    emit AttachmentsUpdated();
    emit DraftUpdated();
    return true;
}

void Room::removeAttachmentFromNextMessage(int index) {
    const auto attachments = getOrCreateNextMessage()->getAttachments(true);
    // Valid indexes run from 0 to size - 1: with two attachments, -1 and 2 are refused. The sign
    // is tested before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= attachments.size()) {
        qWarning() << "No attachment at" << index << "to remove";
        return;
    }
    nextMessage_->removeAttachment(attachments[static_cast<std::size_t>(index)]);
    emit AttachmentsUpdated();
    emit DraftUpdated();
    limiter_.Trigger();
}

// Returns true when at least one file was taken, even if others were refused. Content that is
// neither URLs nor bundled files is left to the caller with false.
bool Room::tryAddMIMEcontent(IdentifiedMimeContent* mimeContent) {
    if (mimeContent == nullptr) {
        qWarning() << "tryAddMIMEcontent" << "(nullptr) was unexpected";
        return false;
    }
    bool added = false;
    switch (mimeContent->category()) {
    case IdentifiedMimeContent::Urls:
        for (const QUrl& url : mimeContent->getUrls()) {
            if (!url.isLocalFile()) {
                qDebug() << "Refusing non-local uri:" << url;
                continue;
            }
            const QString path = url.toLocalFile();
            // The |= operator evaluates its right side each time, so files after the first success
            // are still added; a short-circuiting || would stop there.
            added |= addToNextMessage(
                "Adding a dropped file",
                [&] { return messenger_->createAttachment(path.toStdString(), Attachment::typeFromFileName(path)); },
                url.fileName(QUrl::FullyDecoded));
        }
        break;
    case IdentifiedMimeContent::BundledFiles:
        for (const IdentifiedMimeContent::File& file : mimeContent->getFiles()) {
            added |= addToNextMessage(
                "Adding a pasted file",
                [&] {
                    return messenger_->createAttachment(
                        reinterpret_cast<const unsigned char*>(file.second.constData()),
                        static_cast<std::uint64_t>(file.second.size()), Attachment::typeFromFileName(file.first));
                },
                file.first);
        }
        break;
    default:
        return false;
    }
    // One pair of signals covers the whole batch, and a batch that added nothing emits none.
    if (added) {
        emit AttachmentsUpdated();
        emit DraftUpdated();
    }
    return added;
}

// Replaces the whole window: a date that is not set removes its bound, so callers must pass every
// part they want to keep.
void Room::setExpiry(const QDateTime& fromDate, const QDateTime& toDate, int seconds) {
    const auto& draft = getOrCreateNextMessage();
    draft->setVisibleNotBefore(boundOf(fromDate));
    draft->setVisibleNotAfter(boundOf(toDate));
    draft->setVisibleDuration(seconds);
    emit ExpiryUpdated();
    emit DraftUpdated();
    limiter_.Trigger();
}

void Room::addExpiryToNextMessage(const QDateTime& fromDate, const QDateTime& toDate, int seconds) {
    setExpiry(fromDate, toDate, seconds);
}

// No bounds and 0 seconds are what hasWindow reads as no window, so a draft with nothing else is
// deleted at the next store.
void Room::clearNextMessageExpiry() {
    setExpiry(QDateTime(), QDateTime(), 0);
}

void Room::markMessageAsReply(const MessageNormal* message) {
    setReplyTo(message != nullptr ? message->getMessagePtr() : nullptr);
}

// The old view goes first, then the new one is built as a child of this room. A null message
// leaves no view and takes the reply mark off the draft.
void Room::setReplyTo(std::shared_ptr<vantorel::MessageNormal> message) {
    dropReplyView();
    if (message) {
        replyView_ = new MessageNormal(message, this);
    }
    getOrCreateNextMessage()->markAsReplyTo(message);
    limiter_.Trigger();
    emit ReplyStateUpdated();
    emit DraftUpdated();
}

// Replaces the draft in hand with the delivered one. The text is normally built from the mentions;
// if they cannot be read, the plain message text is used instead.
void Room::setDraft(std::shared_ptr<vantorel::MessageNormal> draft) {
    nextMessage_ = std::move(draft);
    if (!nextMessage_) {
        return;
    }
    if (!callSdk("Reading the draft's mentions",
                 [this] { draftText_ = textforms::messageToEditText(nextMessage_->getMentions()); })) {
        draftText_ = textforms::messageTextToEditText(QString::fromStdString(nextMessage_->getMessageText()));
    }
    // Must follow the setting of draftText_, because setReplyTo already emits DraftUpdated and
    // bindings then read the text.
    setReplyTo(nextMessage_->getReplyTo());
    emit AttachmentsUpdated();
    emit ExpiryUpdated();
    emit DraftUpdated();
}

std::shared_ptr<vantorel::MessageNormal> Room::takeNextMessage() {
    draftText_.clear();
    dropReplyView();
    // The members are emptied before the signals, so handlers see a clear composer. A store still
    // due from the limiter then finds no draft and returns without touching the SDK.
    std::shared_ptr<vantorel::MessageNormal> taken = std::exchange(nextMessage_, nullptr);
    emit RoomUpdated();
    emit ReplyStateUpdated();
    emit ExpiryUpdated();
    emit AttachmentsUpdated();
    emit DraftUpdated();
    return hasContent(taken.get()) ? taken : nullptr;
}

void Room::setIsAdmin(Contact* contact, bool isAdmin) {
    if (contact == nullptr || !contact->participant()) {
        return;
    }
    // The answer comes on the SDK's output thread; the room is taken on the GUI thread, and
    // only while this view still exists.
    QPointer<Room> self(this);
    callSdk("Changing an admin", [&] {
        room_->setAdmin(contact->participant(), isAdmin, [self](const vantorel::EventPtr& event) {
            auto response = std::dynamic_pointer_cast<vantorel::RoomSetAdminResp>(event);
            if (!response) {
                return;
            }
            // The application object is the context because the room may be destroyed on the GUI
            // thread while this callback runs; self is tested only once the queued call is there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, room = response->getRoom()] {
                    if (self) {
                        self->updateRoomPtr(room);
                    }
                },
                Qt::QueuedConnection);
        });
    });
}

void Room::updateAdminStatus(const std::shared_ptr<vantorel::Participant>& participant, bool isAdmin) {
    members_.updateAdminStatus(participant, isAdmin);
}

void Room::markAsRead() {
    callSdk("Marking the room read", [this] { room_->markAsRead(nullptr); });
    // This is the view's own copy; the next updateRoomPtr sets it again from the SDK's unread
    // count.
    isUnread_ = false;
}

// Leaves subject_ alone: the new subject shows once updateRoomPtr reads it from the SDK room.
bool Room::changeSubject(const QString& subject) {
    return callSdk("Changing the subject", [&] { room_->setSubject(subject.toStdString(), nullptr); });
}

void Room::setIsFavorite(bool favorite) {
    if (favorite == isFavorite_) {
        return;
    }
    // Set ahead of the SDK call, so an updateRoomPtr that brings the same value finds no
    // difference and does not emit FavoriteUpdated again.
    isFavorite_ = favorite;
    callSdk("Changing the favourite flag", [&] { room_->setFavorite(favorite); });
    emit FavoriteUpdated();
}

void Room::setEditId(const QString& id) {
    editId_ = id;
    emit EditIdUpdated();
}

// Follows contacts(), so in a room with teams these are the ids of the first team's members.
QStringList Room::getContactIds() const {
    QStringList ids;
    for (const Contact* contact : contacts()) {
        ids.append(contact->id());
    }
    return ids;
}

vantorel::BaseParticipantList Room::getBaseParticipants() const {
    return room_->getBaseParticipants();
}

void Room::dropReplyView() {
    // QML may still hold the view until its bindings see ReplyStateUpdated.
    if (replyView_ != nullptr) {
        // The pointer is cleared before the deletion is scheduled, so replyingToNextMessage gives
        // null at once. Should the room go first, the view is still its child and goes with it.
        std::exchange(replyView_, nullptr)->deleteLater();
    }
}
