/*
 * Runs the program's contact, room, attachment and feature services for QML tests on a test engine
 * whose database the tests fill by direct SQL. start() has to succeed first, since the store
 * methods write through the engine's database and other methods use the services it makes. Rows
 * alone do not refresh what is already loaded: listCompany and renamePerson therefore ask the
 * contact service to update, and stored calls enter the recent list only through listStoredCalls.
 */
#include "support/QmlServices.h"

#include "DemoPhonebook.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/RoomStatus.h"
#include "tavimo/models/calls/RecentList.h"
#include "tavimo/models/contacts/DomainContact.h"
#include "tavimo/models/messages/Attachment.h"

#include <QFile>

#include <string>
#include <vector>

namespace {

// The read count comes last and defaults to none, so that the entries of kRooms can stop at the
// unread count.
struct StoredRoom {
    std::string id;
    std::string subject;
    std::vector<std::string> members;
    int unreadMessages;
    int readMessages = 0;
};

// A group room with three unread messages of Bob's, a minute apart from 14 November 2026,
// 09:00 UTC, and a room with Carl alone, all read.
const std::vector<StoredRoom> kRooms{{"room-planning", "Planning", {"bob@example.org", "carl@example.org"}, 3},
                                     {"room-carl", "Carl", {"carl@example.org"}, 0}};

constexpr std::int64_t kAttachmentMaxSizeMb = 100;
// In milliseconds since the epoch, like kMinute: the message with index 2 is sent at
// 1794646920000, which is 09:02 UTC.
constexpr std::int64_t kFirstMessageSent = 1'794'646'800'000;
constexpr std::int64_t kMinute = 60'000;
// More than a test file stores.
constexpr int kListedCalls = 100;

// The read messages come first, the unread ones after them, all from the first member.
void storeRoomRows(vantorel::Database& db, const StoredRoom& room) {
    db.executeQuery("INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) "
                    "VALUES (?, 'example.org', 0, ?, ?, 0, 0, 0, 1);",
                    {room.id, room.subject, std::int64_t(vantorel::RoomStatusCreated)}, false);
    for (const auto& member : room.members) {
        db.addUserToRoom(member, room.id, 0);
    }
    // With 2 read and 3 unread messages the indexes run from 0 to 4, and 0 and 1 are marked read
    // at their own send time. Each message takes the first member as its sender, so a room with
    // messages needs at least one member.
    for (int index = 0; index < room.readMessages + room.unreadMessages; ++index) {
        const std::string id = room.id + "-" + std::to_string(index);
        const std::int64_t sent = kFirstMessageSent + index * kMinute;
        db.insertOrReplaceMessage(id, room.id, room.members.front(), "message " + std::to_string(index),
                                  vantorel::ChatMessageStatusReceived, 0, sent, 1);
        if (index < room.readMessages) {
            db.executeQuery("UPDATE messages SET read = ? WHERE id = ?;", {sent, id}, false);
        }
    }
}

} // namespace

QmlServices::~QmlServices() {
    // Users go before what they use: the room service was given the contact service and the
    // router's room stack, and the contact service was given the cache. The engine stops last
    // because its messenger was handed to the services.
    attachments_.reset();
    features_.reset();
    rooms_.reset();
    router_.reset();
    contacts_.reset();
    cache_.reset();
    engine_.stop();
}

bool QmlServices::start() {
    if (!engine_.start(QStringLiteral("QmlServices"))) {
        return false;
    }
    // Rooms and the size limit are written before the services are made, so whatever a service
    // loads on construction already finds them.
    for (const auto& room : kRooms) {
        storeRoomRows(*engine_.database(), room);
    }
    // The organisation's largest attachment, which the enrolment here leaves at none: pasted
    // and attached files are taken up to it.
    engine_.database()->executeQuery("UPDATE systems SET attachment_max_size_mb = ?;",
                                     {std::int64_t{kAttachmentMaxSizeMb}}, false);
    cache_ = std::make_unique<ContactCache>(engine_.messenger());
    contacts_ = std::make_unique<ContactService>(cache_.get(), engine_.messenger(), nullptr);
    router_ = std::make_unique<Router>();
    rooms_ = std::make_unique<RoomService>(engine_.messenger(), contacts_.get(), router_->roomStack(),
                                           nullptr);
    features_ = std::make_unique<FeatureRepository>(engine_.messenger());
    return true;
}

void QmlServices::storeRoom(const QString& id, const QString& subject, const QStringList& members,
                            int readMessages, int unreadMessages) {
    std::vector<std::string> ids;
    for (const QString& member : members) {
        ids.push_back(member.toStdString());
    }
    // The struct takes the unread count before the read count, the reverse of this method's
    // parameters; both are plain ints, so a swap would compile unnoticed.
    storeRoomRows(*engine_.database(), {id.toStdString(), subject.toStdString(), ids, unreadMessages, readMessages});
}

void QmlServices::storeAttachments(const QString& roomId, const QString& messageId, const QString& userId,
                                   double sent, const QStringList& fileNames) {
    const std::string message = messageId.toStdString();
    engine_.database()->insertOrReplaceMessage(message, roomId.toStdString(), userId.toStdString(), "see attached",
                                               vantorel::ChatMessageStatusReceived, 0, std::int64_t(sent), 1);
    for (int index = 0; index < fileNames.size(); ++index) {
        // Ids follow the position in the list: message "m1" with two files gets "m1-0" and "m1-1".
        // The second insert below uses the same id to tie the attachment to its message.
        const std::string id = message + "-" + std::to_string(index);
        engine_.database()->executeQuery(
            "INSERT INTO attachments (id, status, contentType, filepath, filename) VALUES (?, 2, ?, '', ?);",
            {id, std::int64_t(Attachment::typeFromFileName(fileNames.at(index))), fileNames.at(index).toStdString()},
            false);
        engine_.database()->executeQuery("INSERT INTO messages_attachments (messageid, attachmentid) VALUES (?, ?);",
                                          {message, id}, false);
    }
}

AttachmentsModel* QmlServices::attachmentsModel() {
    // Made on the first request, which also triggers the full load. Later requests return the same
    // model without triggering another, so store the attachments a test needs before asking for
    // it.
    if (!attachments_) {
        attachments_ = std::make_unique<AttachmentsModel>(engine_.messenger());
        attachments_->TriggerFullLoad();
    }
    return attachments_.get();
}

void QmlServices::storeMessagingDevice(const QString& userId) {
    // A fresh number for each call, shared by both rows so that the capability belongs to this
    // device. Calling twice for one user gives that user two devices.
    const std::int64_t device = ++devices_;
    engine_.database()->executeQuery("INSERT INTO devices (id, userid) VALUES (?, ?);",
                                      {device, userId.toStdString()}, false);
    engine_.database()->executeQuery("INSERT INTO capabilities (deviceid, flag) VALUES (?, 'MESSAGE');",
                                      {device}, false);
}

void QmlServices::useDemoPhoneBook(const QStringList& users) {
    std::vector<std::string> ids;
    for (const QString& user : users) {
        ids.push_back(user.toStdString());
    }
    // Raised on every call, so each phone book carries a later time than the one served before;
    // the book and the engine get the same value.
    ++phonebookTime_;
    engine_.servePhonebook(demoorg::phonebook("example.org", ids, phonebookTime_), phonebookTime_);
}

bool QmlServices::listCompany(const QString& company, bool listed) {
    // The flags that the phone book import sets on the people it lists and clears on the others.
    const std::int64_t flag = listed ? 1 : 0;
    engine_.database()->executeQuery("UPDATE users SET fromPhonebook = ?, registered_talk = ?, registered_messages = ?, "
                                     "registered_vantorel = ? WHERE company = ?;",
                                     {flag, flag, flag, flag, company.toStdString()}, false);
    // The result tells whether updateContacts could be invoked, not whether a row matched: a
    // company that nobody belongs to still gives true.
    return QMetaObject::invokeMethod(contacts_.get(), "updateContacts");
}

void QmlServices::storeCall(const QString& userId, double start, double length, bool outgoing, int status) {
    storeStream("stored-call-" + std::to_string(++calls_), userId, start, length, outgoing, status);
}

void QmlServices::storeGroupCall(const QVariantList& streams) {
    // One id for the whole list is what makes the streams a single call. The counter is shared
    // with storeCall, so the two never produce the same id.
    const std::string callId = "stored-call-" + std::to_string(++calls_);
    for (const QVariant& entry : streams) {
        const QVariantMap stream = entry.toMap();
        // An entry without a length gets -1 and so is stored with no end time; a missing start or
        // status becomes 0, and a missing outgoing becomes false.
        storeStream(callId, stream.value("userId").toString(), stream.value("start").toDouble(),
                    stream.value("length", -1.0).toDouble(), stream.value("outgoing").toBool(),
                    stream.value("status").toInt());
    }
}

void QmlServices::storeStream(const std::string& callId, const QString& userId, double start, double length,
                              bool outgoing, int status) {
    const auto startTime = std::int64_t(start);
    // A start of 1000 with length 500 ends at 1500, and length 0 ends at the start. Only a
    // negative length leaves the end as an empty database value.
    const vantorel::DatabaseValue endTime =
        length < 0 ? vantorel::DatabaseValue() : vantorel::DatabaseValue(startTime + std::int64_t(length));
    // The stream id joins call and person, so it tells the streams of a group call apart only
    // while each person appears once.
    engine_.database()->executeQuery(
        "INSERT INTO call_streams (id, callid, userid, starttime, endtime, outgoing, status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?);",
        {callId + "-" + userId.toStdString(), callId, userId.toStdString(), startTime, endTime,
         std::int64_t(outgoing ? 1 : 0), std::int64_t(status)},
        false);
}

int QmlServices::listStoredCalls(bool inFront) {
    const auto history = messenger()->getCallHistory(kListedCalls);
    if (!history) {
        return 0;
    }
    RecentList* recents = contacts_->callHistory();
    int listed = 0;
    for (const auto& entry : history->getEntries()) {
        // Remembers the calls already handed over, so a repeat adds only new ones: after two calls
        // are listed and a third is stored, the next run lists one and returns 1.
        if (!listedCalls_.insert(entry->getCallId()).second) {
            continue;
        }
        if (inFront) {
            recents->prependItem(entry);
        } else {
            recents->appendItem(entry);
        }
        ++listed;
    }
    return listed;
}

bool QmlServices::renamePerson(const QString& userId, const QString& firstName) {
    engine_.database()->executeQuery("UPDATE users SET firstname = ? WHERE id = ?;",
                                     {firstName.toStdString(), userId.toStdString()}, false);
    // The row is changed first, so that the update reads the new name.
    return QMetaObject::invokeMethod(contacts_.get(), "updateContacts");
}

QString QmlServices::fileStart(const QString& path, int length) const {
    QFile file(path);
    // Latin-1 turns each byte into one character, so the start of a binary file can be compared as
    // text without decoding errors. A file that cannot be opened gives an empty string, as an
    // empty file does.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(length)) : QString();
}

QObject* QmlServices::conferenceDomain(const QString& domain) const {
    // Each call makes a new object without a parent. The id is "domain-1" whatever the domain, so
    // two of them differ only in the domain text.
    return new DomainContact(std::make_shared<vantorel::ConferenceDomain>("domain-1", domain.toStdString()));
}
