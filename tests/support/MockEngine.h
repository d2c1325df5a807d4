/*
 * Replaces engine operations with gMock methods, so a test can check what a domain object asks of
 * the engine and choose the answers it gets. The class still derives from MessengerImpl, so the
 * base is constructed as well, and operations that are not mocked keep its behaviour. Operations
 * with several forms are mocked one signature at a time, and override makes the compiler reject a
 * signature that the base does not have.
 */
#pragma once

// The engine as the domain objects see it: every operation they call on it, mocked.

#include "messenger/MessengerImpl.h"

#include <gmock/gmock.h>

namespace vantorel::test {

// A mocked method runs none of the base's code. Without an action it returns its type's default,
// such as false, 0, an empty string or a null shared_ptr. A call without an expectation also
// prints a warning, unless the test wraps the class in NiceMock.
class MockEngine : public MessengerImpl {
public:
    // Out of line: the mock's code is then compiled once, in MockFactory.cpp.
    MockEngine();
    // gMock verifies the expectations while the mock is destroyed, so a shared pointer that
    // outlives the test postpones the verdict.
    ~MockEngine() override;
    // The engine's other forms of the mocked operations stay callable.
    using MessengerImpl::addParticipant;
    using MessengerImpl::doCall;
    using MessengerImpl::getAttachments;
    using MessengerImpl::getMessages;

    // MOCK_METHOD is a macro: an argument type with an unprotected comma, such as std::map<int,
    // int>, would need its own parentheses or an alias.
    MOCK_METHOD(void, refreshPhonebookSearchCache, (const std::optional<std::string>&), (override));
    MOCK_METHOD(void, triggerLimitedUsersCheck, (), (override));
    // The room form of addParticipant below also takes three arguments, so three bare _ matchers
    // are ambiguous; An<std::shared_ptr<Call>>() as the first one selects this form.
    MOCK_METHOD(void, addParticipant, (std::shared_ptr<Call>, std::shared_ptr<Participant>, bool),
                (override));
    MOCK_METHOD(void, doCall, (std::shared_ptr<Call>, std::shared_ptr<Participant>, bool), (override));

    MOCK_METHOD(std::shared_ptr<Participant>, getParticipantFromUserId, (const std::string&), (override));
    MOCK_METHOD(std::shared_ptr<Participant>, getParticipantFromUserIdCreate,
                (const std::string&, ParticipantType, const std::string&, const std::string&), (override));
    MOCK_METHOD(bool, isFeatureEnabled, (Feature), (override));
    MOCK_METHOD(std::shared_ptr<Participant>, getOwnParticipant, (), (override));
    // The request goes no further than the mock, so no response follows by itself. An action such
    // as SaveArg<0> keeps the pointer for the test to inspect.
    MOCK_METHOD(void, forwardToSdkThread, (const RequestPtr&), (override));
    MOCK_METHOD(std::shared_ptr<Room>, createRoom, (bool, const std::string&), (override));
    MOCK_METHOD(bool, isAdminSupported, (const std::vector<std::shared_ptr<BaseParticipant>>&), (override));
    MOCK_METHOD(void, notifyFavoriteRoomsUpdated, (), (override));

    using People = std::vector<std::shared_ptr<Participant>>;
    // The mock does not run the ResultCallback; the action has to, with InvokeArgument<2> in this
    // form and InvokeArgument<3> in the next. The two forms differ in argument count, so bare _
    // matchers can tell them apart.
    MOCK_METHOD(std::string, setParticipants, (std::shared_ptr<Room>, const BaseParticipantList&, ResultCallback),
                (override));
    MOCK_METHOD(std::string, setParticipants,
                (std::shared_ptr<Room>, const BaseParticipantList&, const BaseParticipantList&, ResultCallback),
                (override));
    MOCK_METHOD(std::string, addParticipant, (std::shared_ptr<Room>, std::shared_ptr<Participant>, ResultCallback),
                (override));
    MOCK_METHOD(std::string, addParticipants, (std::shared_ptr<Room>, const People&, ResultCallback), (override));
    // This form and the next both take four arguments and differ in the third alone, an integer
    // here and a People list there, so that matcher must carry a type.
    MOCK_METHOD(std::string, addParticipants, (std::shared_ptr<Room>, const People&, std::int32_t, ResultCallback),
                (override));
    MOCK_METHOD(std::string, addParticipants, (std::shared_ptr<Room>, const People&, const People&, ResultCallback),
                (override));
    MOCK_METHOD(std::string, addBaseParticipants,
                (std::shared_ptr<Room>, const BaseParticipantList&, const BaseParticipantList&, ResultCallback),
                (override));
    MOCK_METHOD(std::string, addTeam, (std::shared_ptr<Room>, std::shared_ptr<Team>, ResultCallback), (override));
    MOCK_METHOD(std::string, removeParticipant,
                (std::shared_ptr<Room>, std::shared_ptr<Participant>, ResultCallback), (override));
    MOCK_METHOD(std::string, removeParticipants, (std::shared_ptr<Room>, const People&, ResultCallback),
                (override));
    MOCK_METHOD(std::string, removeTeam, (std::shared_ptr<Room>, std::shared_ptr<Team>, ResultCallback),
                (override));
    MOCK_METHOD(std::string, setAdmin,
                (std::shared_ptr<Room>, std::shared_ptr<Participant>, std::int32_t, ResultCallback), (override));
    MOCK_METHOD(std::string, setSubject, (std::shared_ptr<Room>, const std::string&, ResultCallback), (override));
    // The message is shared and not copied, so a pointer saved by an action also shows what the
    // caller changes later. Check its fields inside the action if their state at the time of the
    // call matters.
    MOCK_METHOD(std::string, sendMessage, (std::shared_ptr<Room>, std::shared_ptr<MessageNormal>, ResultCallback),
                (override));
    // Calls to the engine's other getMessages forms meet this expectation only if the engine's own
    // code forwards them to this form.
    MOCK_METHOD(std::string, getMessages,
                (std::shared_ptr<MessageQuery>, std::uint32_t, std::uint32_t, ResultCallback), (override));
    MOCK_METHOD(std::string, getAttachments, (std::shared_ptr<Room>, bool, ResultCallback), (override));
    MOCK_METHOD(std::string, markRoomAsRead, (std::shared_ptr<Room>, ResultCallback), (override));
    MOCK_METHOD(std::string, deleteRoom, (std::shared_ptr<Room>, ForceDeleteRoom, ResultCallback), (override));
    MOCK_METHOD(std::string, setDraft, (std::shared_ptr<Room>, std::shared_ptr<MessageNormal>, ResultCallback),
                (override));
    MOCK_METHOD(std::string, getDraft, (std::shared_ptr<Room>, ResultCallback), (override));
    MOCK_METHOD(std::string, deleteDraft, (std::shared_ptr<Room>, ResultCallback), (override));
    MOCK_METHOD(void, sendComposing, (std::shared_ptr<Room>), (override));

    // The default answer is false, so a branch that needs a capability stays closed until the test
    // sets true for that value.
    MOCK_METHOD(bool, hasCapability, (Capability), (override));
    MOCK_METHOD(std::shared_ptr<MessageNormal>, getMessage, (const std::string&), (override));
    MOCK_METHOD(std::string, getStorageDirectory, (), (override));
    // The default answer is 0, so a test of code that compares sizes with this limit should set a
    // value.
    MOCK_METHOD(std::int32_t, getAttachmentSizeLimitMB, (), (override));
    MOCK_METHOD(std::string, editMessage,
                (std::shared_ptr<MessageNormal>, const std::string&, ResultCallback), (override));
    MOCK_METHOD(std::string, deleteMessage, (std::shared_ptr<MessageNormal>, ResultCallback), (override));
    MOCK_METHOD(std::string, toggleEmojiReaction,
                (std::shared_ptr<MessageNormal>, const std::string&, ResultCallback), (override));
    MOCK_METHOD(void, setExpiryTimes, (), (override));
    MOCK_METHOD(void, notifyMessageTimerStarted, (std::shared_ptr<MessageNormal>), (override));
    MOCK_METHOD(void, storeAttachmentCryptoParams, (std::shared_ptr<Attachment>), (override));

    MOCK_METHOD(std::string, getLogoDirectory, (), (override));
    MOCK_METHOD(std::string, getLogoPathAsync, (std::shared_ptr<Participant>, ResultCallback), (override));
    MOCK_METHOD(void, notifyFavoriteListUpdated, (), (override));
    MOCK_METHOD(std::string, getTeamMembers, (std::shared_ptr<Team>, ResultCallback), (override));
    MOCK_METHOD(void, addParticipants, (std::shared_ptr<Call>, const People&, bool), (override));
    // Differs from the single-participant doCall only in the middle argument, so that matcher
    // needs a type.
    MOCK_METHOD(void, doCall, (std::shared_ptr<Call>, const People&, bool), (override));
    MOCK_METHOD(void, doAnswer, (std::shared_ptr<Call>, bool), (override));
    MOCK_METHOD(void, doReject, (std::shared_ptr<Call>, _CallRejectReason), (override));
    MOCK_METHOD(void, doHangup, (std::shared_ptr<Call>, std::shared_ptr<Participant>), (override));
    // Nothing is returned here, so the call and its arguments are what a test can check;
    // InSequence also fixes an order, such as doPause before doResume.
    MOCK_METHOD(void, doPause, (std::shared_ptr<Call>, std::shared_ptr<Participant>), (override));
    MOCK_METHOD(void, doResume, (std::shared_ptr<Call>, std::shared_ptr<Participant>), (override));
    MOCK_METHOD(void, doMerge, (std::shared_ptr<Call>), (override));
};

} // namespace vantorel::test
