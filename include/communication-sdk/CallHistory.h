#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class CallHistoryCall;
class CallHistoryEntry;
class CallHistoryGroup;
class Database;
class DatabaseResultRow;
class Participant;
class PhonebookHandler;

// The stored calls, newest first, loaded page by page; optionally only those in which a given
// person took part. Grows only: each page is appended, nothing is refreshed; a page starts
// after the last call loaded, so calls stored meanwhile are not loaded twice. Used from one
// thread at a time.
class CallHistory {
public:
    CallHistory(const std::shared_ptr<Database>& database, const std::shared_ptr<PhonebookHandler>& phonebook);

    // Appends the next page of at most count calls of the whole history.
    void loadMore(int count);
    // Appends the next page of at most count calls in which the person took part; a null
    // person means the whole history. The page starts after the entries loaded so far.
    void loadMore(const std::shared_ptr<Participant>& participant, int count);

    const std::vector<std::shared_ptr<CallHistoryEntry>>& getEntries() const { return entries_; }
    // The loaded entries by local day of their start, in their order; a new group starts
    // wherever the day differs from that of the entry before.
    std::vector<std::shared_ptr<CallHistoryGroup>> getGroups() const;

    // Null without the phone book.
    std::shared_ptr<CallHistoryCall> createCallFromRow(const DatabaseResultRow& row) const;
    // Stored status as a CallEndedReason value: 10 (a missed call seen since) is missed,
    // anything outside 1 to 9 normal.
    static int mapStoredStatus(int stored);

private:
    std::weak_ptr<Database> database_;
    std::weak_ptr<PhonebookHandler> phonebook_;
    std::vector<std::shared_ptr<CallHistoryEntry>> entries_;
    // The start time and call id of the last call loaded, after which the next page starts.
    std::optional<std::pair<std::int64_t, std::string>> lastLoaded_;
};

} // namespace vantorel
