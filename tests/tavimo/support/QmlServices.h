#pragma once

#include "LogoEngine.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/AttachmentsModel.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/ContactService.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/settings/FeatureRepository.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <string>

// The program's "Manager" for the Quick Test files that run over a real engine: a messenger
// enrolled at the stand-in with people who have logos (see LogoEngine.h) and two stored rooms
// ("Planning" with Bob and Carl and three unread messages of Bob's, "Carl" with Carl alone),
// and the services and the router that the controller would hand QML, made over it.
class QmlServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(ContactService* contactService READ contactService CONSTANT)
    Q_PROPERTY(RoomService* roomService READ roomService CONSTANT)
    Q_PROPERTY(Router* router READ router CONSTANT)
    Q_PROPERTY(FeatureRepository* features READ features CONSTANT)
    // Set by the test files for the cases they check, which need more than the engine here:
    // a migration's provisioning service, system values with an updater address, a call
    // service with a call. None at first.
    Q_PROPERTY(QObject* provisioningService MEMBER provisioningService_ NOTIFY standInsChanged)
    Q_PROPERTY(QObject* systemService MEMBER systemService_ NOTIFY standInsChanged)
    Q_PROPERTY(QObject* callService MEMBER callService_ NOTIFY standInsChanged)
    // The file dialogs, answered by the test file in place of the user.
    Q_PROPERTY(QObject* dialogManager MEMBER dialogManager_ NOTIFY standInsChanged)
    // As the controller's: made, and loaded in full, on its first read.
    Q_PROPERTY(AttachmentsModel* attachmentsModel READ attachmentsModel CONSTANT)
    // The room size limit that the controller would read from the server's features.
    Q_PROPERTY(int maxRoomMembers MEMBER maxRoomMembers_ NOTIFY standInsChanged)
public:
    using QObject::QObject;
    ~QmlServices() override;

    // Enrols and starts the engine and makes the services; false when that failed.
    bool start();
    DesktopMessenger* messenger() const { return engine_.messenger(); }
    // Stores a further room with messages of its first member, a minute apart, the read ones
    // before the unread ones, for the files that need more than the two rooms; the room
    // service finds it once asked to look for new rooms.
    Q_INVOKABLE void storeRoom(const QString& id, const QString& subject, const QStringList& members,
                               int readMessages, int unreadMessages = 0);
    // Stores a received message of the person in the room at the time (milliseconds since the
    // epoch) with one attachment per file name, their ids the message's id with "-" and the
    // index; the attachments are not downloaded.
    Q_INVOKABLE void storeAttachments(const QString& roomId, const QString& messageId, const QString& userId,
                                      double sent, const QStringList& fileNames);
    // Gives the person a device that takes messages: a room with them is not read-only.
    Q_INVOKABLE void storeMessagingDevice(const QString& userId);
    // Takes the company's people out of the phone book or brings them back, as a downloaded
    // phone book without the company or with it again does, and has the contact service read it
    // again.
    Q_INVOKABLE bool listCompany(const QString& company, bool listed);
    // Has the engine download the demo organisation's phone book with the given users (of
    // alice, bob, carol, dave, erin and nora at example.org), as it does when the organisation's
    // phone book changed; the contact service reads it once it is in.
    Q_INVOKABLE void useDemoPhoneBook(const QStringList& users);
    // Stores an ended call with the person, its start and length in milliseconds and its end
    // status, as the call history keeps it.
    Q_INVOKABLE void storeCall(const QString& userId, double start, double length, bool outgoing, int status);
    // Stores a group call, one stream per entry of `streams`: each an object with "userId",
    // "start" (milliseconds since the epoch), "length" (milliseconds; left out for a stream
    // that has no end), "outgoing" and "status".
    Q_INVOKABLE void storeGroupCall(const QVariantList& streams);
    // Lists the stored calls not listed yet in the recent calls, newest first, each in front,
    // as the end of a call puts it, or behind the others, as the list's first load does; so
    // "in front" leaves the oldest first. Gives how many it listed.
    Q_INVOKABLE int listStoredCalls(bool inFront);
    // Gives the person another first name, as a changed phone book does, and has the contact
    // service read the phone book again.
    Q_INVOKABLE bool renamePerson(const QString& userId, const QString& firstName);
    // The directory entry of a conference domain, as the phone book gives one, for QML to own.
    Q_INVOKABLE QObject* conferenceDomain(const QString& domain) const;
    // A folder of the file's own run for what the pages write, and the start of such a file
    // as Latin-1 text (empty when it cannot be read).
    Q_INVOKABLE QString temporaryFolder() const { return folder_.path(); }
    Q_INVOKABLE QString fileStart(const QString& path, int length) const;
    ContactService* contactService() const { return contacts_.get(); }
    RoomService* roomService() const { return rooms_.get(); }
    Router* router() const { return router_.get(); }
    FeatureRepository* features() const { return features_.get(); }
    AttachmentsModel* attachmentsModel();

signals:
    void standInsChanged();
    // As the controller's: a mention pill finished drawing (the editors lay their text out
    // again).
    void mentionsUpdated();

private:
    // One stream of the call; a length below 0 leaves its end open.
    void storeStream(const std::string& callId, const QString& userId, double start, double length,
                     bool outgoing, int status);

    LogoEngine engine_;
    QTemporaryDir folder_;
    // Above the ids of the devices the engine stored itself.
    std::int64_t devices_ = 9000;
    int calls_ = 0;
    std::set<std::string> listedCalls_;
    // The time of the last phone book served, later than the imported one's.
    std::int64_t phonebookTime_ = 10;
    QObject* provisioningService_ = nullptr;
    QObject* systemService_ = nullptr;
    QObject* callService_ = nullptr;
    QObject* dialogManager_ = nullptr;
    int maxRoomMembers_ = 30;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<ContactService> contacts_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<RoomService> rooms_;
    std::unique_ptr<FeatureRepository> features_;
    std::unique_ptr<AttachmentsModel> attachments_;
};
