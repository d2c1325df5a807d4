/*
 * Builds the rows of a contact's call history in one pass in the constructor: a header whenever
 * the local day moves back, then the call's own row from itemOf. The rows are created without a
 * parent, so the destructor deletes them.
 */
#include "tavimo/models/calls/CallHistoryList.h"

#include "communication-sdk/CallHistoryCall.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/Participant.h"
#include "tavimo/models/calls/CallHistoryDate.h"
#include "tavimo/models/calls/CallHistoryItem.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The local day of the time, as the page shows it.
qint64 localDayOf(std::int64_t time) {
    return QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime).date().toJulianDay();
}

} // namespace

CallHistoryList::CallHistoryList(std::string contactId, Entries entries, QObject* parent)
    : QObject(parent), contactId_(std::move(contactId)) {
    // The largest value makes the first entry open a day, whatever its date.
    qint64 lastDay = std::numeric_limits<qint64>::max();
    for (const auto& entry : entries) {
        const std::int64_t start = entry->getStartTime();
        const qint64 day = localDayOf(start);
        // Relies on entries being sorted newest first: an entry from a later day than the one
        // before it would get no header.
        if (day < lastDay) {
            lastDay = day;
            items_.append(new CallHistoryDate(static_cast<qulonglong>(start)));
        }
        items_.append(itemOf(*entry));
    }
}

CallHistoryList::~CallHistoryList() {
    qDeleteAll(items_);
}

CallHistoryListType* CallHistoryList::itemOf(const vantorel::CallHistoryEntry& entry) const {
    const auto& records = entry.getCalls();
    // An entry of a call whose participants could not be made has no record to read: it
    // shows no direction and no duration.
    if (records.empty()) {
        return new CallHistoryItem({.endReason = entry.getStatus()});
    }
    CallHistoryItem::Fields fields{
        static_cast<qulonglong>(entry.getStartTime()), entry.getDirection(), entry.getStatus(), {}};
    std::int64_t duration = entry.getDuration();
    if (entry.isConferenceCall()) {
        // A conference entry covers several people, so the contact's own record replaces the end
        // reason and duration. Without such a record the entry's values stay; the direction comes
        // from the entry either way.
        const auto own = std::find_if(records.begin(), records.end(), [this](const auto& record) {
            const auto& participant = record->getParticipant();
            return participant && participant->getId() == contactId_;
        });
        if (own != records.end()) {
            fields.endReason = (*own)->getStatus();
            duration = (*own)->getDuration();
        }
    }
    fields.duration = formatCallDuration(duration);
    return new CallHistoryItem(std::move(fields));
}
