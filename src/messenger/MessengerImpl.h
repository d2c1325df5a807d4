#pragma once

#include "communication-sdk/Feature.h"
#include "communication-sdk/ParticipantType.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class BaseParticipant;
class Call;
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

    // The stored person with the user id; empty when none is stored. Throws
    // std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserId(const std::string& userId) = 0;
    // The stored person with the user id, or a users row made for it with the type and names
    // and then loaded. Throws std::runtime_error while the main database is not open.
    virtual std::shared_ptr<Participant> getParticipantFromUserIdCreate(const std::string& userId,
                                                                        ParticipantType type,
                                                                        const std::string& firstName,
                                                                        const std::string& lastName) = 0;
    // False before the engine has a database.
    virtual bool isFeatureEnabled(Feature feature) = 0;
    // Empty while the account is not known.
    virtual std::shared_ptr<Participant> getOwnParticipant() = 0;
    // Whether room administration is on and the own device and every one of the members
    // support it.
    virtual bool isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>& participants) = 0;
    // Tells the application that the favourite rooms changed; returns at once.
    virtual void notifyFavoriteRoomsUpdated() = 0;
};

} // namespace vantorel
