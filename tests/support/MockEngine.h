#pragma once

// The engine as the domain objects see it: every operation they call on it, mocked.

#include "messenger/MessengerImpl.h"

#include <gmock/gmock.h>

namespace vantorel::test {

class MockEngine : public MessengerImpl {
public:
    MOCK_METHOD(void, refreshPhonebookSearchCache, (const std::optional<std::string>&), (override));
    MOCK_METHOD(void, triggerLimitedUsersCheck, (), (override));
    MOCK_METHOD(void, addParticipant, (std::shared_ptr<Call>, std::shared_ptr<Participant>, bool),
                (override));
    MOCK_METHOD(void, doCall, (std::shared_ptr<Call>, std::shared_ptr<Participant>, bool), (override));
    MOCK_METHOD(std::shared_ptr<Participant>, getParticipantFromUserIdCreate,
                (const std::string&, ParticipantType, const std::string&, const std::string&), (override));
    MOCK_METHOD(std::shared_ptr<Participant>, getParticipantFromUserId, (const std::string&), (override));
    MOCK_METHOD(std::shared_ptr<Participant>, getOwnParticipant, (), (override));
    MOCK_METHOD(bool, hasCapability, (Capability), (override));
    MOCK_METHOD(bool, isFeatureEnabled, (Feature), (override));
    MOCK_METHOD(std::shared_ptr<MessageNormal>, getMessage, (const std::string&), (override));
    MOCK_METHOD(std::string, getStorageDirectory, (), (override));
    MOCK_METHOD(std::int32_t, getAttachmentSizeLimitMB, (), (override));
    MOCK_METHOD(std::string, editMessage,
                (std::shared_ptr<MessageNormal>, const std::string&, ResultCallback), (override));
    MOCK_METHOD(std::string, deleteMessage, (std::shared_ptr<MessageNormal>, ResultCallback), (override));
    MOCK_METHOD(std::string, toggleEmojiReaction,
                (std::shared_ptr<MessageNormal>, const std::string&, ResultCallback), (override));
    MOCK_METHOD(void, setExpiryTimes, (), (override));
    MOCK_METHOD(void, notifyMessageTimerStarted, (std::shared_ptr<MessageNormal>), (override));
    MOCK_METHOD(void, storeAttachmentCryptoParams, (std::shared_ptr<Attachment>), (override));
};

} // namespace vantorel::test
