/*
 * Records a change to a participant or team as a message, with a number for the kind of change. A
 * row can hold it in two forms, told apart by the version passed in: the first takes a user id
 * column and a bare number, the other a JSON object with type, id and change. getContent writes
 * the JSON form that readJsonForm reads, so the two must keep the same keys and value kinds.
 */
#include "communication-sdk/MessageParticipantChange.h"

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/BaseParticipantType.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/Team.h"
#include "db/DatabaseResultRow.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace vantorel {

namespace {

constexpr const char* kChangeKey = "change";
constexpr const char* kIdKey = "id";
constexpr const char* kTypeKey = "type";

std::shared_ptr<BaseParticipant> personCreated(MessengerImpl& engine, const std::string& userId) {
    return engine.getParticipantFromUserIdCreate(userId, TavimoUser, "", "");
}

// A member that must be present and hold a JSON string; throws otherwise.
std::string stringMember(const nlohmann::json& object, const char* key) {
    return object.at(key).get<std::string>();
}

} // namespace

MessageParticipantChange::MessageParticipantChange(std::shared_ptr<BaseParticipant> participant, int change,
                                                   std::weak_ptr<MessengerImpl> engine)
    : Message(MessageTypeParticipantChange, std::move(engine)), participant_(std::move(participant)),
      change_(change) {}

MessageParticipantChange::MessageParticipantChange(const DatabaseResultRow& row,
                                                   const std::shared_ptr<Database>& database,
                                                   const std::shared_ptr<MessengerImpl>& engine, int version)
    : Message(row, engine) {
    // The first form always names a user, whom only the engine can provide. The JSON form may name
    // a team, so it is read even without an engine.
    if (version == kFirstForm) {
        if (engine) {
            readFirstForm(row, *engine);
        } else {
            VLOG_WARNING("MessageParticipantChange %s loaded without engine: no member", messageId_.c_str());
        }
    } else if (version == kJsonForm) {
        readJsonForm(row, database, engine);
    } else {
        VLOG_WARNING("Unknown MessageParticipantChange version");
    }
    // Set last and for each version, so the type does not depend on what the base class took from
    // the row.
    type_ = MessageTypeParticipantChange;
}

MessageParticipantChange::~MessageParticipantChange() = default;

void MessageParticipantChange::readFirstForm(const DatabaseResultRow& row, MessengerImpl& engine) {
    participant_ = personCreated(engine, row.getText("userid"));
    change_ = std::stoi(row.getText("content"));
}

// The members are read in the order type, id, member, change, so that a fault late in the text
// leaves what came before it.
void MessageParticipantChange::readJsonForm(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                                            const std::shared_ptr<MessengerImpl>& engine) {
    try {
        const nlohmann::json object = nlohmann::json::parse(row.getText("content"));
        // The numbers are stored as JSON strings, the way getContent writes them; a plain JSON
        // number makes stringMember throw.
        const int kind = std::stoi(stringMember(object, kTypeKey));
        const std::string id = stringMember(object, kIdKey);
        // Any type other than a participant is read as a team.
        if (kind != BaseParticipantTypeParticipant) {
            participant_ = std::make_shared<Team>(id, database, engine);
        } else if (engine) {
            // Without an engine a participant cannot be made: participant_ stays empty, but the
            // change is still read.
            participant_ = personCreated(*engine, id);
        }
        change_ = std::stoi(stringMember(object, kChangeKey));
    } catch (const std::exception& error) {
        // Reached for malformed text, for a missing member or one of the wrong kind, and for
        // digits that std::stoi rejects. The message is still built, and the members not reached
        // keep their initial values.
        VLOG_WARNING("This is not valid json! %s", error.what());
    }
}

std::string MessageParticipantChange::getContent() const {
    // Without a member there is no type or id to write, so the result is an empty string and not a
    // partial object.
    if (!participant_) {
        VLOG_WARNING("MessageParticipantChange %s has no member to write", messageId_.c_str());
        return {};
    }
    nlohmann::json object = nlohmann::json::object();
    object[kTypeKey] = std::to_string(static_cast<int>(participant_->getBaseParticipantType()));
    object[kIdKey] = participant_->getId();
    // Written as a string, so a change of 2 becomes "change":"2", which readJsonForm turns back
    // into 2.
    object[kChangeKey] = std::to_string(change_);
    // nlohmann's objects keep their keys sorted: change, id, type.
    return object.dump();
}

} // namespace vantorel
