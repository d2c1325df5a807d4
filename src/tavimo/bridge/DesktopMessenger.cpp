#include "tavimo/bridge/DesktopMessenger.h"

#include "communication-sdk/Capability.h"
#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/Event.h"
#include "transports/linphone/LinphoneTransportPublic.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMetaMethod>
#include <QMetaType>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using Emitter = void (*)(DesktopMessenger& messenger, const std::shared_ptr<vantorel::Event>& event);

template <class Signal> struct SignalArgument;
template <> struct SignalArgument<void (DesktopMessenger::*)()> {
    using Type = void;
};
template <class Class> struct SignalArgument<void (DesktopMessenger::*)(std::shared_ptr<Class>)> {
    using Type = Class;
};

// Emits the signal, with the event as the class the signal carries. The one place that
// casts: an event whose object is not of that class is logged and dropped.
template <auto Signal> void emitAs(DesktopMessenger& messenger, const std::shared_ptr<vantorel::Event>& event) {
    using Class = typename SignalArgument<decltype(Signal)>::Type;
    if constexpr (std::is_void_v<Class>) {
        (messenger.*Signal)();
    } else if (auto typed = std::dynamic_pointer_cast<Class>(event)) {
        (messenger.*Signal)(std::move(typed));
    } else {
        qWarning() << "Event" << QString::fromStdString(event->getName()) << "of type" << event->getTypeName()
                   << "is not of its kind's class, dropped";
    }
}

struct Route {
    vantorel::CommonHeaderType type;
    // None: the event is taken and dropped without a word.
    Emitter emitter;
};

using D = DesktopMessenger;
using T = vantorel::CommonHeaderType;
constexpr std::array kRoutes{
    Route{T::REGISTRATION, &emitAs<&D::RegistrationEvent>},
    Route{T::CALL, &emitAs<&D::CallResponse>},
    Route{T::INCOMING_CALL, &emitAs<&D::IncomingCall>},
    Route{T::CALL_AUTHENTICATED, &emitAs<&D::CallAuthenticated>},
    Route{T::ROOM_EDIT_MESSAGE, &emitAs<&D::messageEditedResponseReceived>},
    Route{T::ROOM_LEFT, &emitAs<&D::roomLeft>},
    Route{T::ROOM_JOINED, &emitAs<&D::roomJoined>},
    Route{T::ROOM_DELETED, &emitAs<&D::RoomDeleted>},
    Route{T::ROOM_MARK_AS_READ, &emitAs<&D::RoomMarkAsReceived>},
    Route{T::ROOM_SET_SUBJECT, &emitAs<&D::RoomSetSubject>},
    Route{T::REGISTER_DEVICE, &emitAs<&D::RegisterDevice>},
    Route{T::MESSAGE_DELIVERED, &emitAs<&D::MessageDelivered>},
    Route{T::MESSAGE_RECEIVED, &emitAs<&D::MessageReceived>},
    Route{T::ROOM_SUBJECT_CHANGED, &emitAs<&D::RoomSubjectChanged>},
    Route{T::DB_OPEN_EVENT, &emitAs<&D::DatabaseOpen>},
    Route{T::DOWNLOADED_CONTENT, &emitAs<&D::DownloadedContent>},
    Route{T::MESSAGE_READ_UPDATE, &emitAs<&D::MessageRead>},
    Route{T::MESSAGE_EXPIRY_UPDATE, &emitAs<&D::MessageExpiryUpdated>},
    Route{T::ATTACHMENT_DOWNLOAD, &emitAs<&D::AttachmentDownloaded>},
    Route{T::CALL_ERROR, &emitAs<&D::CallErrorResponse>},
    Route{T::USER_UPDATED, &emitAs<&D::UserUpdated>},
    Route{T::ROOM_PARTICIPANT_CHANGE, &emitAs<&D::RoomParticipantChanged>},
    Route{T::ROOM_SET_PARTICIPANTS, &emitAs<&D::roomMembersSet>},
    Route{T::ROOM_ADD_PARTICIPANTS, &emitAs<&D::roomMembersAdded>},
    Route{T::ROOM_REMOVE_PARTICIPANTS, &emitAs<&D::roomMembersRemoved>},
    Route{T::FATAL_ERROR, &emitAs<&D::FatalErrorReceived>},
    Route{T::SECURITY_ISSUE, &emitAs<&D::SecurityIssueReceived>},
    Route{T::GET_AUDIO_STATUS, &emitAs<&D::GetAudioStatus>},
    // The answer to an audio-device reload: nothing of the program waits for it.
    Route{T::RELOAD_AUDIO_DEVICES, nullptr},
    Route{T::AUDIO_STATUS_UPDATED, &emitAs<&D::AudioStatusUpdated>},
    Route{T::ROOM_LIST_UPDATED, &emitAs<&D::RoomListUpdated>},
    Route{T::COMPOSE, &emitAs<&D::RoomComposeUpdated>},
    Route{T::ATTACHMENT_PROGRESS, &emitAs<&D::AttachmentProgress>},
    Route{T::FAVORITE_LIST_UPDATED, &emitAs<&D::FavoritesUpdated>},
    Route{T::MESSAGE_TIMER_STARTED, &emitAs<&D::MessageTimerStarted>},
    Route{T::FAVORITE_ROOMS_UPDATED, &emitAs<&D::FavouriteRoomsUpdated>},
    Route{T::LINPHONE_STATE_UPDATE, &emitAs<&D::linphoneStateUpdated>},
    Route{T::TOGGLE_EMOJI_REACTION, &emitAs<&D::emojiReactionToggled>},
    Route{T::EMOJI_REACTION_RECEIVED, &emitAs<&D::emojiReactionReceived>},
    Route{T::NONDECRYPTABLE_MESSAGE_RECEIVED, &emitAs<&D::nonDecryptableMessageReceived>},
    Route{T::ROOM_SET_DRAFT, &emitAs<&D::roomSetDraftRespReceived>},
    Route{T::ROOM_GET_DRAFT, &emitAs<&D::roomGetDraftReceived>},
    Route{T::ROOM_DELETE_DRAFT, &emitAs<&D::roomDeleteDraftRespReceived>},
    Route{T::ROOM_MESSAGE_DELETED_BY_REMOTE, &emitAs<&D::messageDeletedByRemoteReceived>},
    Route{T::ROOM_MESSAGE_EDITED_BY_REMOTE, &emitAs<&D::messageEditedByRemoteReceived>},
    Route{T::MIGRATION_ATTACHMENT, &emitAs<&D::migrationAttachmentUpdate>},
    Route{T::ENTER_DEEP_SLEEP, &emitAs<&D::enteredDeepSleep>},
    Route{T::ADMIN_CHANGE, &emitAs<&D::adminChangeReceived>},
    // The acknowledgement of a new static camera picture: it carries no outcome, and the
    // connectivity service sets the picture without waiting for it.
    Route{T::SET_VIDEO_STATIC_IMAGE, nullptr},
};

const Route* routeOf(vantorel::CommonHeaderType type) {
    for (const Route& route : kRoutes) {
        if (route.type == type) {
            return &route;
        }
    }
    return nullptr;
}

// Queued connections copy the signals' arguments: the shared-pointer aliases become known by
// the names the signals declare them with.
void registerSignalArguments() {
    const QMetaObject& meta = DesktopMessenger::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 1) {
            const QByteArray name = method.parameterTypes().constFirst();
            if (!QMetaType::fromName(name).isValid()) {
                QMetaType::registerNormalizedTypedef(name, method.parameterMetaType(0));
            }
        }
    }
}

constexpr std::int32_t kSipTransport = 1;

// The SIP stack keeps its message history and its key database beside the SDK's own
// databases, under the names the data folder has always had.
void keepSipDatabasesInStorage(vantorel::Messenger& messenger, const std::string& storage) {
    const std::shared_ptr<vantorel::TransportPublicBase> transport = messenger.getTransport();
    if (!transport || transport->getTransportType() != kSipTransport) {
        return;
    }
    if (const auto sip = std::dynamic_pointer_cast<vantorel::LinphoneTransportPublic>(transport)) {
        sip->setLinphoneDbPath(storage + "/linphone.db");
        sip->setLimeDbPath(storage + "/lime.db");
    } else {
        qWarning() << "The SIP transport has no database settings: the SIP stack keeps its default files";
    }
}

// What this client can show and do, told to the server when the device registers. Room
// administration is not among them: this client has no view of it.
const std::vector<vantorel::Capability> kClientCapabilities{
    vantorel::VOIP,           vantorel::MESSAGE,       vantorel::VIDEO,    vantorel::NOT_DECRYPTABLE,
    vantorel::DELETEMESSAGES, vantorel::EDITMESSAGES, vantorel::MARKDOWN, vantorel::MIGRATION,
};

} // namespace

DesktopMessenger::DesktopMessenger(const MessengerPaths& paths, const MessengerComponents& components,
                                   QObject* parent)
    : QObject(parent), vantorel::Messenger(vantorel::CoreTypeLegacy, paths.storageDir, paths.tempDir,
                                           paths.sipConfigDir, paths.factoryConfigFile, paths.caFile, "",
                                           components.transport, nullptr, paths.grammarDir,
                                           components.localKeyHandler) {
    static const bool registered = (registerSignalArguments(), true);
    Q_UNUSED(registered);
    keepSipDatabasesInStorage(*this, paths.storageDir);
    setClientCapabilities(kClientCapabilities);
}

void DesktopMessenger::notify() {
    const std::shared_ptr<vantorel::Event> event = getEvent();
    if (!event) {
        return;
    }
    const QString name = QString::fromStdString(event->getName());
    qDebug() << "Notify called with event" << name << "of type" << event->getTypeName();
    if (const Route* route = routeOf(event->getType())) {
        if (route->emitter != nullptr) {
            route->emitter(*this, event);
        }
    } else {
        qInfo() << "Unhandled event type:" << name;
    }
}

void DesktopMessenger::stopWhileDelivering() {
    std::atomic<bool> done = false;
    QThread* const delivering = thread();
    std::thread stopper([this, delivering, &done] {
        try {
            stop();
        } catch (const std::exception& error) {
            qWarning() << "Stopping the messenger failed:" << error.what();
        }
        done = true;
        // Wakes this thread if it waits for more events.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(delivering)) {
            dispatcher->wakeUp();
        }
    });
    // Not an event loop of its own: a quit asked for earlier would end that at once.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    stopper.join();
    emit stopped();
}
