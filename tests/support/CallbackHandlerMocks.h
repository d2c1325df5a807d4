/*
 * Lets a test stand in for the handlers: it sets what a callback returns and checks which calls
 * arrive with which arguments. The mocks hold no logic of their own. A call is matched against the
 * expectations first, then takes the ON_CALL action, and otherwise returns gmock's default for its
 * type, such as false, 0, an empty string or a null shared_ptr. Expectations have to be set before
 * the code under test makes the call. The override marks turn a changed interface signature into a
 * compile error here.
 */
#pragma once

// Mocks of the three interfaces through which the SIP transport reaches the handlers.

#include "handlers/calls/CallCallbackHandler.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/state/ConnectionCallbackHandler.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

using Participants = std::vector<std::shared_ptr<Participant>>;
using BaseParticipants = std::vector<std::shared_ptr<BaseParticipant>>;
using Attachments = std::vector<std::shared_ptr<Attachment>>;
using Teams = std::vector<std::shared_ptr<Team>>;

// A call to a method without expectations only prints a warning. Once a method has an EXPECT_CALL,
// a call that matches none of its expectations fails the test. Wrapping the class in NiceMock or
// StrictMock changes the first rule.
class MockCallHandler : public CallCallbackHandler {
public:
    // Out of line: the mock's code is then compiled once, in MockFactory.cpp.
    MockCallHandler();
    // gmock checks the expectations when the mock is destroyed, so a shared_ptr still held
    // elsewhere delays that check, possibly past the end of the test.
    ~MockCallHandler() override;

    MOCK_METHOD(void, onCallStatusChanged, (std::string, CallState), (override));
    MOCK_METHOD(void, onCallRinging, (std::string), (override));
    MOCK_METHOD(void, onIncomingCall, (std::shared_ptr<Call>, std::string), (override));
    MOCK_METHOD(void, onCallAuthenticated, (std::string, std::string), (override));
    MOCK_METHOD(void, onDtlsPeerCertificate, (std::string, std::string), (override));
    MOCK_METHOD(void, updateCallEndedReason, (std::string, CallEndedReason), (override));
    // Gives a null call unless the test sets an action, so code that uses the new call at once
    // needs one.
    MOCK_METHOD(std::shared_ptr<Call>, createCall, (), (override));
    MOCK_METHOD(void, setCallHasVideo, (std::string, bool), (override));
    MOCK_METHOD(AudioSettings, getAudioSettings, (), (override));
    MOCK_METHOD(void, onDeviceListUpdated, (), (override));
    MOCK_METHOD(void, onActiveDeviceUpdated, (), (override));
    MOCK_METHOD(void, onConferenceStarted, (bool), (override));
    MOCK_METHOD(void, onConferenceEnded, (), (override));
    // A plain list given as matcher compares the shared_ptr elements by address: participants made
    // separately for the same user do not match.
    MOCK_METHOD(void, onConferenceStateChanged, (std::string, Participants), (override));
    MOCK_METHOD(void, onConferenceStateChangedForMe, (std::string, bool), (override));
    MOCK_METHOD(std::string, getTransportIdForParticipant, (std::shared_ptr<Participant>), (override));
    MOCK_METHOD(void, onDtmfReceived, (char), (override));
    MOCK_METHOD(bool, isCongestionDetectionEnabled, (), (override));
};

class MockChatHandler : public ChatCallbackHandler {
public:
    // Out of line: the mock's code is then compiled once, in MockFactory.cpp.
    MockChatHandler();
    ~MockChatHandler() override;

    MOCK_METHOD(std::string, onRoomCreated,
                (std::string, std::string, std::string, BaseParticipants, BaseParticipants), (override));
    MOCK_METHOD(void, onRoomCreationFailed, (std::string), (override));
    MOCK_METHOD(void, onMessageDelivered, (std::string, std::string, int64_t, std::string), (override));
    MOCK_METHOD(void, onMessageSendFailed, (std::string, std::string, bool), (override));
    MOCK_METHOD(void, onResendStopped, (std::string), (override));
    MOCK_METHOD(void, onRoomJoined, (std::string), (override));
    MOCK_METHOD(void, storeReceivedGlobalId, (std::string), (override));
    // Five of the ten arguments are strings, so the compiler does not notice two of them in the
    // wrong order; matchers must follow the interface's order. An expectation that accepts any
    // arguments can leave out the list, as the name is not overloaded.
    MOCK_METHOD(void, onMessageReceived,
                (std::string, std::string, std::string, int64_t, Attachments,
                 std::shared_ptr<MessageMetadata>, std::string, std::string, bool, int32_t),
                (override));
    MOCK_METHOD(void, onReactionReceived,
                (std::string, std::string, std::string, std::string, std::shared_ptr<Participant>, bool, bool),
                (override));
    MOCK_METHOD(void, onMessageDeleteReceived,
                (std::string, std::string, std::string, std::shared_ptr<Participant>, bool), (override));
    MOCK_METHOD(void, onMessageEditReceived,
                (std::string, std::string, std::string, std::string, std::shared_ptr<Participant>, bool),
                (override));
    MOCK_METHOD(void, onSubjectChanged, (std::string, std::string, int64_t), (override));
    MOCK_METHOD(std::string, getRoomIdByServerRoomId, (std::string), (override));
    MOCK_METHOD(void, transportIsReady, (), (override));
    MOCK_METHOD(void, transportIsNotReady, (), (override));
    MOCK_METHOD(std::string, onRoomFound,
                (std::string, std::string, BaseParticipants, BaseParticipants, bool), (override));
    // Null by default, as is getTeam: a test whose code reads the participant has to supply one
    // through an action.
    MOCK_METHOD(std::shared_ptr<Participant>, getParticipantFromSip, (std::string, std::string, std::string),
                (override));
    MOCK_METHOD(std::shared_ptr<Team>, getTeam, (std::string), (override));
    MOCK_METHOD(std::string, getLimeServerUrl, (), (override));
    MOCK_METHOD(std::string, getAttachmentUploadUrl, (), (override));
    MOCK_METHOD(std::string, getAttachmentDownloadUrl, (), (override));
    MOCK_METHOD(std::shared_ptr<Attachment>, createAttachment, (std::string, std::string, std::string),
                (override));
    MOCK_METHOD(std::shared_ptr<Attachment>, createAttachmentForDownload,
                (std::string, std::string, std::string, uint64_t), (override));
    MOCK_METHOD(std::shared_ptr<MessageMetadata>, getMessageMetadata, (std::shared_ptr<Message>), (override));
    MOCK_METHOD(void, onAttachmentDownloaded, (std::string, SecureBytes, std::string, std::string),
                (override));
    // The default is an empty chunk, whatever is asked for. The two uint64_t arguments are alike
    // to the compiler, so swapped matchers only show when a call arrives.
    MOCK_METHOD(SecureBytes, readAttachmentChunk, (std::string, uint64_t, uint64_t), (override));
    MOCK_METHOD(void, onParticipantRemoved, (std::string, std::shared_ptr<Participant>, int64_t), (override));
    MOCK_METHOD(void, onParticipantAdded, (std::string, std::shared_ptr<Participant>, int64_t), (override));
    MOCK_METHOD(void, onParticipantDeviceRemoved, (), (override));
    MOCK_METHOD(void, onRoomDeleted, (std::string), (override));
    MOCK_METHOD(void, onRoomLeft, (std::string), (override));
    MOCK_METHOD(void, onFullStateReceived, (std::string), (override));
    MOCK_METHOD(void, onLiveChatMessageReceived, (std::shared_ptr<Participant>), (override));
    MOCK_METHOD(void, onParticipantInfoReceived,
                (std::string, std::shared_ptr<Participant>, Participants, Teams, bool), (override));
    MOCK_METHOD(void, onAttachmentDownloadFailed, (std::string), (override));
    MOCK_METHOD(void, onComposeReceived, (std::string, Participants), (override));
    MOCK_METHOD(void, onAttachmentProgress, (std::string, std::string, int32_t), (override));
    MOCK_METHOD(void, onParticipantDeviceAdded, (std::string, std::string), (override));
    MOCK_METHOD(void, onMessageDeliveredTo, (std::string, std::shared_ptr<Participant>, int64_t), (override));
    MOCK_METHOD(void, onMessageReadBy, (std::string, std::shared_ptr<Participant>, int64_t), (override));
    MOCK_METHOD(void, onAdminChange, (std::string, std::shared_ptr<Participant>, bool), (override));
    // This and the next two answer false until a test sets them, so by default no participant
    // counts as being in the own domain.
    MOCK_METHOD(bool, isReadStatusForAll, (), (override));
    MOCK_METHOD(bool, isSendDeliveredImdn, (), (override));
    MOCK_METHOD(bool, isInOwnDomain, (std::shared_ptr<Participant>), (override));
};

class MockConnectionHandler : public ConnectionCallbackHandler {
public:
    // Out of line: the mock's code is then compiled once, in MockFactory.cpp.
    MockConnectionHandler();
    ~MockConnectionHandler() override;

    // Calling setOnline or setOffline does not change what isOnline returns; a test that needs
    // them to agree must link them with actions.
    MOCK_METHOD(void, setOnline, (), (override));
    MOCK_METHOD(void, setOffline, (), (override));
    // The mock passes on the raw pointer and copies nothing behind it, so a test that saves the
    // argument must not use it after its owner has freed it.
    MOCK_METHOD(void, onAuthenticationRequested, (LinphoneAuthInfo*), (override));
    MOCK_METHOD(bool, isOnline, (), (override));
    MOCK_METHOD(int64_t, msSinceStatusChange, (), (override));
};

} // namespace vantorel::test
