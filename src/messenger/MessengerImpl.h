#pragma once

#include "communication-sdk/Capability.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/ParticipantType.h"
#include "threads/CommonHeader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantorel {

class Attachment;
class Call;
class MessageNormal;
class Participant;

// The SDK's engine. It holds only the operations that its components call so far, and the
// engine that implements them is not built yet: until it is, no component is handed one.
class MessengerImpl {
public:
    virtual ~MessengerImpl() = default;

    // Asks the SDK thread to load one user (or, without an id, every phone book user) into
    // the phone book handler's participant cache; returns at once.
    virtual void refreshPhonebookSearchCache(const std::optional<std::string>& userId) = 0;
    // Asks the SDK thread to look for users whose data has not been downloaded yet; returns
    // at once.
    virtual void triggerLimitedUsersCheck() = 0;
    // Asks the core thread to add the participant to the call; returns at once.
    virtual void addParticipant(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                bool video) = 0;
    // Asks the core thread to dial the participant of the call; returns at once.
    virtual void doCall(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video) = 0;

    // The stored person with this user id, or a new users row for one not known yet; throws
    // std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserIdCreate(const std::string& userId,
                                                                        ParticipantType type,
                                                                        const std::string& firstName,
                                                                        const std::string& lastName) = 0;
    // The stored person with this user id, or empty; throws std::runtime_error while the main
    // database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserId(const std::string& userId) = 0;
    // The own user, or empty when not known.
    virtual std::shared_ptr<Participant> getOwnParticipant() = 0;
    // Whether this client declared the capability.
    virtual bool hasCapability(Capability capability) = 0;
    virtual bool isFeatureEnabled(Feature feature) = 0;
    // The stored normal message with this local id, or empty (also for the other kinds);
    // throws std::runtime_error while the main database is not open.
    virtual std::shared_ptr<MessageNormal> getMessage(const std::string& messageId) = 0;
    virtual std::string getStorageDirectory() = 0;
    // The largest attachment the account may send, in MB; throws std::runtime_error while the
    // main database is not open.
    virtual std::int32_t getAttachmentSizeLimitMB() = 0;
    // Ask the core thread to edit, delete or toggle the own emoji reaction on the message;
    // each returns the request id at once and answers through the callback.
    virtual std::string editMessage(std::shared_ptr<MessageNormal> message, const std::string& text,
                                    ResultCallback callback) = 0;
    virtual std::string deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback) = 0;
    virtual std::string toggleEmojiReaction(std::shared_ptr<MessageNormal> message, const std::string& emoji,
                                            ResultCallback callback) = 0;
    // Has the chat handling recompute its expiry timers.
    virtual void setExpiryTimes() = 0;
    // Announces that the message's reading time has started; returns at once.
    virtual void notifyMessageTimerStarted(std::shared_ptr<MessageNormal> message) = 0;
    // Has the attachment write its cipher parameters into the chat database, on the caller's
    // thread; does nothing before the chat handling runs.
    virtual void storeAttachmentCryptoParams(std::shared_ptr<Attachment> attachment) = 0;
};

} // namespace vantorel
