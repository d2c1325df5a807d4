/*
 * Turns plain field values into the SDK's shared call objects. A test fills Record values, usually
 * with a participant from person, and these become single calls, lists of calls or an entry that
 * groups calls under one call id. namedRecords takes the same path when a test only needs a number
 * of calls it can tell apart. Nothing is kept between calls, so every result is made of new
 * objects.
 */
#pragma once

// The SDK's call history as the call history models read it, made in memory: people who are
// not stored (no id), call records and entries.

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallHistoryCall.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/Participant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace callstest {

constexpr std::int32_t kOutgoing = 0;
constexpr std::int32_t kIncoming = 1;

// Only the first name goes into the address, so people who share a first name also share an
// address. The empty weak pointer leaves the participant without a messenger.
inline std::shared_ptr<vantorel::Participant> person(const std::string& firstName,
                                                     const std::string& lastName) {
    return std::make_shared<vantorel::Participant>("sip:" + firstName + "@example.org", firstName, lastName,
                                                   vantorel::TavimoUser,
                                                   std::weak_ptr<vantorel::MessengerImpl>());
}

// namedRecords fills the first three fields by position, so their order matters. A participant
// that isn't set stays null and is passed on like that.
struct Record {
    std::shared_ptr<vantorel::Participant> participant;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t direction = kOutgoing;
    std::int32_t status = vantorel::CallEndedReasonNormal;
};

inline std::shared_ptr<vantorel::CallHistoryCall> record(const Record& fields) {
    return std::make_shared<vantorel::CallHistoryCall>(fields.participant, fields.start, fields.end,
                                                       fields.direction, fields.status, 0);
}

inline std::vector<std::shared_ptr<vantorel::CallHistoryCall>> records(const std::vector<Record>& fields) {
    std::vector<std::shared_ptr<vantorel::CallHistoryCall>> made;
    for (const Record& one : fields) {
        made.push_back(record(one));
    }
    return made;
}

inline std::shared_ptr<vantorel::CallHistoryEntry> entry(const std::string& callId,
                                                         const std::vector<Record>& fields) {
    return std::make_shared<vantorel::CallHistoryEntry>(callId, records(fields));
}

// Records of people named "First<i> Last<i>", i from 1, each call from 1,000 to 61,000 ms.
inline std::vector<std::shared_ptr<vantorel::CallHistoryCall>> namedRecords(int count) {
    std::vector<Record> fields;
    for (int i = 1; i <= count; ++i) {
        // All the calls have the same times and last 60,000 ms, so only the names tell them apart.
        // A count of 0 gives an empty list.
        fields.push_back({person("First" + std::to_string(i), "Last" + std::to_string(i)), 1'000, 61'000});
    }
    return records(fields);
}

} // namespace callstest
