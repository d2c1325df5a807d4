/*
 * Pages through the call counts per user and turns each row into an entry with its participant.
 * The position is kept in lastRead_ as a count and user id, so successive loadMore calls carry on
 * from the last row read. Database and engine are held weakly and locked per call; without a
 * database nothing is read and the position stays.
 */
#include "communication-sdk/FavoriteCallHistory.h"

#include "communication-sdk/FavoriteCallHistoryEntry.h"
#include "communication-sdk/Participant.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"

namespace vantorel {

FavoriteCallHistory::FavoriteCallHistory(const std::shared_ptr<Database>& database,
                                         const std::shared_ptr<MessengerImpl>& engine)
    : database_(database), engine_(engine) {}

void FavoriteCallHistory::loadMore(int count) {
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        VLOG_WARNING("Trying to load more FavoriteCallHistory entries with invalid DatabasePtr");
        return;
    }
    std::optional<CallPageAnchor> after;
    if (lastRead_) {
        after = CallPageAnchor{lastRead_->first, lastRead_->second};
    }
    const DatabaseResult rows = database->getCallCountsPerUser(after, count);
    const std::shared_ptr<MessengerImpl> engine = engine_.lock();
    for (const DatabaseResultRow& row : rows) {
        const std::string userId = row.getText("userid");
        // Set before the checks below, so a row that yields no entry still moves the position on.
        // The user id is part of the anchor because several users can share one count.
        lastRead_.emplace(row.getInt("count"), userId);
        VLOG(1, "Loading call history for userid %s", userId.c_str());
        if (!engine) {
            continue;
        }
        std::shared_ptr<Participant> participant =
            engine->getParticipantFromUserIdCreate(userId, static_cast<ParticipantType>(0), "", "");
        if (participant) {
            entries_.push_back(std::make_shared<FavoriteCallHistoryEntry>(
                std::move(participant), row.getInt("count"), row.getInt("starttime"), row.getInt("endtime")));
        }
    }
}

} // namespace vantorel
