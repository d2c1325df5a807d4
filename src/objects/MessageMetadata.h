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
    // From received JSON; invalid JSON or values of the wrong kind are logged and leave
    // the fields unset.
    explicit MessageMetadata(const std::string& json);
    // The settings of a message to send; none for an empty pointer.
    explicit MessageMetadata(const std::shared_ptr<MessageNormal>& message);

    // Writes the members of the received JSON into the message's row; absent members leave
    // their columns as they are, and a member of the wrong kind is logged and left out.
    void storeForMessage(const std::string& messageId, const std::shared_ptr<Database>& database) const;

    // The JSON object with the keys that are set, in sorted order; empty when none is set.
    std::string getJsonString() const;

    int64_t getTimeVisible() const { return timeVisible_; }
    int64_t getVisibleNotAfter() const { return visibleNotAfter_; }
    int64_t getVisibleNotBefore() const { return visibleNotBefore_; }

private:
    int64_t timeVisible_ = 0;
    int64_t visibleNotAfter_ = 0;
    int64_t visibleNotBefore_ = 0;
    // As received; empty for metadata made here.
    std::string jsonString_;
};

} // namespace vantorel
