#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vantorel {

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
};

} // namespace vantorel
