#pragma once

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/RoomMessages.h"
#include "tavimo/app/MessengerPaths.h"

#include <QMetaType>
#include <QObject>
#include <memory>

namespace vantorel {
class LocalKeyHandler;
class TransportBase;
} // namespace vantorel

// What the engine is built with besides its folders; empty members are made by the engine
// (the SIP transport, the key store in the desktop's Secret Service or a key file). Tests
// hand in their own.
struct MessengerComponents {
    std::shared_ptr<vantorel::TransportBase> transport;
    std::shared_ptr<vantorel::LocalKeyHandler> localKeyHandler;
};

// The application's SDK messenger and the source of the Qt signals of the SDK's events. The
// SDK calls `notify` on its output thread; each event taken off the application queue is
// emitted as the signal of its kind, on that thread, and receivers on the GUI thread get it
// queued, in the order the SDK queued the events. The audio-device reload answer is taken
// silently; event kinds without a signal are logged as unhandled and dropped, and so is an
// event whose object is not of its kind's class (no receiver ever sees an empty pointer).
//
// Construction keeps the SIP stack's databases in the storage folder and declares what this
// client can do.
class DesktopMessenger : public QObject, public vantorel::Messenger {
    Q_OBJECT
public:
    DesktopMessenger(const MessengerPaths& paths, const MessengerComponents& components,
                     QObject* parent = nullptr);

    void notify() override;

    // Stops the SDK from the thread this object lives on (the GUI thread) while that thread
    // keeps running its events: a receiver connected with a blocking queued connection, such
    // as the database-open hand-over, holds the output thread until this thread has run it,
    // and the stop waits for the output thread. What the stop throws is logged.
    void stopWhileDelivering();

signals:
    // The main database has opened.
    void DatabaseOpen();
    void RegistrationEvent(vantorel::RegistrationEventPtr event);
    void RegisterDevice(vantorel::RegisterDeviceRespPtr response);
    void MessageReceived(vantorel::MessageReceivedPtr event);
    void MessageDelivered(vantorel::MessageDeliveredPtr event);
    void CallResponse(vantorel::CallRespPtr event);
    void CallErrorResponse(vantorel::CallErrorRespPtr event);
    void IncomingCall(vantorel::IncomingCallPtr event);
    void MessageRead(vantorel::MessageReadUpdatePtr event);
    void RoomDeleted(vantorel::RoomDeletedPtr event);
    void RoomParticipantChanged(vantorel::RoomParticipantChangePtr event);
    // The outcomes of member changes asked for without a callback: a new room's members, and
    // members added to or removed from a room.
    void roomMembersSet(vantorel::RoomSetParticipantsRespPtr response);
    void roomMembersAdded(vantorel::RoomAddParticipantsRespPtr response);
    void roomMembersRemoved(vantorel::RoomRemoveParticipantRespPtr response);
    void RoomSubjectChanged(vantorel::RoomSubjectChangedPtr event);
    void RoomSetSubject(vantorel::RoomSetSubjectRespPtr response);
    // The SDK downloaded the phone book (content 0) or the settings (content 1).
    void DownloadedContent(vantorel::DownloadedContentRespPtr response);
    void CallAuthenticated(vantorel::CallAuthenticatedPtr event);
    void AttachmentProgress(vantorel::AttachmentProgressUpdatePtr event);
    void AttachmentDownloaded(vantorel::AttachmentDownloadUpdatePtr event);
    void MessageExpiryUpdated(vantorel::MessageExpiryUpdatePtr event);
    void MessageTimerStarted(vantorel::MessageTimerStartedPtr event);
    void GetAudioStatus(vantorel::GetAudioStatusRespPtr response);
    void AudioStatusUpdated(vantorel::AudioStatusUpdatedPtr event);
    void RoomMarkAsReceived(vantorel::RoomMarkAsReadRespPtr response);
    void RoomComposeUpdated(vantorel::RoomComposeUpdatePtr event);
    void SecurityIssueReceived(vantorel::SecurityIssuePtr event);
    void FatalErrorReceived(vantorel::FatalErrorPtr event);
    void FavoritesUpdated();
    void FavouriteRoomsUpdated(vantorel::FavoriteRoomsUpdatedPtr event);
    void UserUpdated(vantorel::UserUpdatedPtr event);
    void RoomListUpdated(vantorel::RoomListUpdatedPtr event);
    void linphoneStateUpdated(vantorel::LinphoneStateUpdatePtr event);
    void roomJoined(vantorel::RoomJoinedPtr event);
    void roomLeft(vantorel::RoomLeftPtr event);
    void emojiReactionReceived(vantorel::EmojiReactionReceivedPtr event);
    void emojiReactionToggled(vantorel::ToggleEmojiReactionRespPtr response);
    void roomGetDraftReceived(vantorel::RoomGetDraftRespPtr response);
    void roomSetDraftRespReceived(vantorel::RoomSetDraftRespPtr response);
    void roomDeleteDraftRespReceived(vantorel::RoomDeleteDraftRespPtr response);
    void nonDecryptableMessageReceived(vantorel::NonDecryptableMessageReceivedPtr event);
    void messageDeletedByRemoteReceived(vantorel::RoomMessageDeletedPtr event);
    void messageEditedByRemoteReceived(vantorel::RoomMessageEditedPtr event);
    void messageEditedResponseReceived(vantorel::RoomEditMessageRespPtr response);
    // Both SDK threads sleep and the databases are closed.
    void enteredDeepSleep();
    void migrationAttachmentUpdate(vantorel::MigrationAttachmentUpdatePtr event);
    void adminChangeReceived(vantorel::AdminChangePtr event);
    // `stopWhileDelivering` has stopped the SDK: it answers no request sent before.
    void stopped();
};
