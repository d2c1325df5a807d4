/*
 * Loads stored calls from the database page by page and turns them into history entries that can
 * be grouped by day. Each loaded row yields one entry, and the start time and call id of the last
 * row are kept as the anchor from which the next load continues. The database and the phonebook
 * are held weakly: without the database a load does nothing, and without the phonebook entries are
 * still added but hold no calls. Grouping reads only what has been loaded so far.
 */
#include "communication-sdk/CallHistory.h"

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallHistoryCall.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallHistoryGroup.h"
#include "communication-sdk/Participant.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/Helper.h"
#include "misc/log.h"

namespace vantorel {

namespace {

// Bits of the stored outgoing column.
constexpr std::int64_t placedByMe = 1;
// The bits combine, so a stored 3 is a video call placed by the user and 2 is a video call
// received.
constexpr std::int64_t withVideo = 2;
// A missed call whose count was reset since.
constexpr int seenMissedCall = 10;

} // namespace

CallHistory::CallHistory(const std::shared_ptr<Database>& database, const std::shared_ptr<PhonebookHandler>& phonebook)
    : database_(database), phonebook_(phonebook) {}

void CallHistory::loadMore(int count) {
    loadMore(nullptr, count);
}

void CallHistory::loadMore(const std::shared_ptr<Participant>& participant, int count) {
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        VLOG_WARNING("Trying to load more CallHistory entries with an invalid DatabasePtr");
        return;
    }
    // Stays empty until a row has been loaded, so the first query has no anchor. Loads with and
    // without a participant share the same anchor.
    std::optional<CallPageAnchor> after;
    if (lastLoaded_) {
        after = CallPageAnchor{lastLoaded_->first, lastLoaded_->second};
    }
    const DatabaseResult rows = participant ? database->getCallHistoryWithUser(participant->getId(), after, count)
                                            : database->getCallHistory(after, count);
    for (const DatabaseResultRow& row : rows) {
        const std::string callId = row.getText("callid");
        // Moved on before the calls are built, so a row that yields no calls still advances the
        // next page.
        lastLoaded_.emplace(row.getInt("starttime"), callId);
        std::vector<std::shared_ptr<CallHistoryCall>> calls;
        const auto addCall = [this, &calls](const DatabaseResultRow& stream) {
            if (auto call = createCallFromRow(stream)) {
                calls.push_back(std::move(call));
            }
        };
        // A conference gets one call per stored stream, while any other row describes its single
        // call itself.
        if (row.getInt("conference_call") != 0) {
            for (const DatabaseResultRow& stream : database->getCallStreams(callId)) {
                addCall(stream);
            }
        } else {
            addCall(row);
        }
        // One entry per row, also without calls.
        entries_.push_back(std::make_shared<CallHistoryEntry>(callId, std::move(calls)));
    }
}

std::vector<std::shared_ptr<CallHistoryGroup>> CallHistory::getGroups() const {
    std::vector<std::shared_ptr<CallHistoryGroup>> groups;
    for (const std::shared_ptr<CallHistoryEntry>& entry : entries_) {
        const std::int64_t day = Helper::startOfDay(entry->getStartTime());
        // Only the newest group is compared, so entries of one day must be adjacent in entries_;
        // otherwise that day would get a second group.
        if (groups.empty() || groups.back()->getDay() != day) {
            groups.push_back(std::make_shared<CallHistoryGroup>(day));
        }
        groups.back()->addEntry(entry);
    }
    return groups;
}

std::shared_ptr<CallHistoryCall> CallHistory::createCallFromRow(const DatabaseResultRow& row) const {
    const std::shared_ptr<PhonebookHandler> phonebook = phonebook_.lock();
    if (!phonebook) {
        VLOG_WARNING("Trying to get participant from invalid PhonebookHandlerPtr");
        return nullptr;
    }
    const std::string userId = row.getText("userid");
    std::shared_ptr<Participant> participant =
        phonebook->getOrCreateParticipant(UserId, userId, "", userId, static_cast<ParticipantType>(0));
    // For example, 1 gives the arguments 0 and 0 below, while 2 gives 1 and 1, because the first
    // flag is inverted.
    const std::int64_t outgoing = row.getInt("outgoing");
    return std::make_shared<CallHistoryCall>(std::move(participant), row.getInt("starttime"), row.getInt("endtime"),
                                             (outgoing & placedByMe) != 0 ? 0 : 1, mapStoredStatus(static_cast<int>(row.getInt("status"))),
                                             (outgoing & withVideo) != 0 ? 1 : 0);
}

// Turns 10 into CallEndedReasonCallMissed, keeps 1 to 9 and CallEndedReasonNotEncrypted as they
// are, and falls back to CallEndedReasonNormal for other values.
int CallHistory::mapStoredStatus(int stored) {
    if (stored == seenMissedCall) {
        return CallEndedReasonCallMissed;
    }
    const bool known = (stored >= 1 && stored <= 9) || stored == CallEndedReasonNotEncrypted;
    return known ? stored : CallEndedReasonNormal;
}

} // namespace vantorel
