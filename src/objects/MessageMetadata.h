#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vantorel {

class Database;
class MessageNormal;

// When a message may be seen: how long after its first reading, and the times before and
// after which it is hidden. Travels between devices as a compact JSON object.
class MessageMetadata {
public:
    MessageMetadata() = default;
    // timeVisible in seconds (0: no limit); the times in milliseconds since the epoch (0: not set).
    MessageMetadata(int64_t timeVisible, int64_t visibleNotAfter, int64_t visibleNotBefore);
    // From received JSON, member by member; nothing here throws. Text that is not a JSON object
    // is logged and sets nothing. A member that is present but cannot be read (wrong kind, a
    // time that does not parse, a number out of range) is logged and taken at its strictest,
    // never as "no limit": a duration of at least a second and at most INT_MAX seconds, a
    // not-after time of the epoch's first millisecond (gone at once), a not-before time that
    // never comes.
    explicit MessageMetadata(const std::string& json);
    // The settings of a message to send; none for an empty pointer.
    explicit MessageMetadata(const std::shared_ptr<MessageNormal>& message);

    // Writes the members of the received JSON, read as the constructor reads them, into the
    // message's row; absent members leave their columns as they are.
    void storeForMessage(const std::string& messageId, const std::shared_ptr<Database>& database) const;

    // The JSON object with the keys that are set, in sorted order; empty when none is set.
    std::string getJsonString() const;

    int64_t getTimeVisible() const { return timeVisible_; }
    int64_t getVisibleNotAfter() const { return visibleNotAfter_; }
    int64_t getVisibleNotBefore() const { return visibleNotBefore_; }

private:
    // Each member of the received JSON that was present, at its strictest when unreadable.
    struct Received;
    Received readReceived() const;

    int64_t timeVisible_ = 0;
    int64_t visibleNotAfter_ = 0;
    int64_t visibleNotBefore_ = 0;
    // As received; empty for metadata made here.
    std::string jsonString_;
};

} // namespace vantorel
