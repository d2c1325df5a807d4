/*
 * Builds the objects shown to QML in the order of their dependencies and hands each the ones it
 * needs. Getters create their object on the first call and return the same pointer afterwards. The
 * service set is made in one pass: connectivity, contacts, rooms, calls, system, and then a signal
 * announces it. Most objects are QObject children of this one, but the destructor deletes some by
 * hand because the order of child deletion would not suit their dependencies.
 */
#include "tavimo/app/PublishedObjects.h"

#include "tavimo/app/DataFolders.h"
#include "tavimo/log/LogMaintenance.h"
#include "tavimo/models/messages/AttachmentsModel.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/services/CallService.h"
#include "tavimo/services/ConnectivityService.h"
#include "tavimo/services/ContactService.h"
#include "tavimo/services/DialogManager.h"
#include "tavimo/services/NotificationService.h"
#include "tavimo/services/RoomService.h"
#include "tavimo/services/SystemService.h"
#include "tavimo/settings/FeatureRepository.h"

#include <QDebug>
#include <utility>

PublishedObjects::PublishedObjects(DesktopMessenger* messenger, QString temporaryAttachments, QObject* parent)
    : QObject(parent), messenger_(messenger), temporaryAttachments_(std::move(temporaryAttachments)),
      notifications_(new NotificationService(this)) {}

// Objects that were never created are null here, and deleting null does nothing. The room and call
// services are children as well: deleting them takes them off the child list, so the base
// destructor does not delete them again.
PublishedObjects::~PublishedObjects() {
    delete dialogManager_;
    // The room service follows the router's stack: it goes first.
    delete rooms_;
    // Its call reads the contact cache, a child made before it that would go first.
    delete calls_;
    // The router is given no parent at its creation, so it is deleted here, after the room service
    // that was built on its stack.
    delete router_;
}

FeatureRepository* PublishedObjects::features() {
    if (!features_) {
        qDebug() << "Creating FeatureRepository";
        features_ = new FeatureRepository(messenger_, this);
        // Queued: the change is passed on from the event loop, after the code that emitted it has
        // gone on.
        connect(features_, &FeatureRepository::featureRoomSizeLimit50Changed, this,
                &PublishedObjects::roomSizeLimitChanged, Qt::QueuedConnection);
    }
    return features_;
}

ContactCache* PublishedObjects::contactCache() {
    if (!contactCache_) {
        qDebug() << "Creating ContactCache";
        contactCache_ = new ContactCache(messenger_, this);
    }
    return contactCache_;
}

DialogManager* PublishedObjects::dialogManager() {
    if (!dialogManager_) {
        qDebug() << "Creating DialogManager";
        // Lives as long as the controller, which is never deleted.
        dialogManager_ = new DialogManager(messenger_);
    }
    return dialogManager_;
}

Router* PublishedObjects::router() {
    if (!router_) {
        qDebug() << "Creating Router";
        router_ = new Router();
    }
    return router_;
}

AttachmentsModel* PublishedObjects::attachmentsModel() {
    if (!attachmentsModel_) {
        qDebug() << "Creating AttachmentsModel";
        attachmentsModel_ = new AttachmentsModel(messenger_);
        attachmentsModel_->setParent(this);
        // The member is already set when the load starts, so a call to this getter during the load
        // returns the same model.
        attachmentsModel_->TriggerFullLoad();
    }
    return attachmentsModel_;
}

void PublishedObjects::createServices() {
    qDebug() << "Initializing services";
    // The flag is raised before the first service is made, so a repeated or nested call makes none
    // of them twice. The log upkeep has its own check on its pointer.
    if (!servicesCreated_) {
        servicesCreated_ = true;
        // The device list first: the contact service's lists and the calls use it.
        connectivity_ = new ConnectivityService(messenger_, this);
        connect(connectivity_, &ConnectivityService::AudioDevicesNeedsConfiguration, this,
                &PublishedObjects::audioDevicesNeedConfiguration, Qt::QueuedConnection);
        connect(connectivity_, &ConnectivityService::Error, this, &PublishedObjects::error,
                Qt::QueuedConnection);
        // contactCache() makes the cache here at the latest, so it is always an older child than
        // the call service, which is what the destructor's order answers to.
        contacts_ = new ContactService(contactCache(), messenger_, this);
        qDebug() << "Initializing roomservice";
        rooms_ = new RoomService(messenger_, contacts_, router()->roomStack(), this,
                                 {.notifications = notifications_, .temporaryFolder = temporaryAttachments_});
        createCallService();
        system_ = new SystemService(messenger_, this);
        system_->LoadConfiguration();
        // Emitted once every service pointer is set, so receivers can use all the getters.
        emit servicesCreated();
    }
    if (!logMaintenance_) {
        logMaintenance_ = new LogMaintenance(DataFolders::getLogDirPath(), this);
        logMaintenance_->start();
    }
}

void PublishedObjects::createCallService() {
    qDebug() << "Initializing callService";
    calls_ = new CallService(messenger_, notifications_, contacts_, this);
    // The notification service passes on only the buttons of the call still ringing, and the
    // call that rings is always the call service's active call.
    connect(notifications_, &NotificationService::callAnswered, calls_,
            [calls = calls_] { calls->answerCall(false); });
    connect(notifications_, &NotificationService::callRejected, calls_,
            [calls = calls_] { calls->rejectCall(); });
}

void PublishedObjects::openRoom(const QString& roomId) {
    qDebug() << "Navigating to room" << roomId;
    // Before the services exist rooms_ is null, which takes the same path as an unknown room: a
    // warning and no navigation.
    if (Room* room = rooms_ ? rooms_->getRoom(roomId) : nullptr) {
        router()->OpenRoom(room);
    } else {
        qWarning() << "Room" << roomId << "does not exist";
    }
}
