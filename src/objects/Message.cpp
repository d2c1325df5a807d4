#include "communication-sdk/Message.h"

#include "communication-sdk/Time.h"
#include "db/DatabaseResultRow.h"
#include "misc/Uuid.h"
#include "misc/timetext.h"
#include "objects/RoomLoader.h"

#include <utility>

namespace vantorel {

// A message made here is the user's own or a local event, so it counts as read at once.
Message::Message(int type, std::weak_ptr<MessengerImpl> messenger)
    : type_(type), messageId_(Uuid::generate().toString()), sent_(static_cast<std::int64_t>(currentTimeMs())),
      read_(std::make_shared<Time>(sent_)), messenger_(std::move(messenger)) {}

Message::Message(const DatabaseResultRow& row, std::weak_ptr<MessengerImpl> messenger)
    : messenger_(std::move(messenger)) {
    messageId_ = row.getText("messageid");
    sent_ = row.getInt("sent");
    type_ = static_cast<int>(row.getInt("messagetype"));
    status_ = static_cast<int>(row.getInt("status"));
    roomId_ = row.getText("roomid");
    // A read time of 0 is a time like any other; only NULL means unread.
    if (!row.isNull("read")) {
        read_ = std::make_shared<Time>(row.getInt("read"));
    }
    globalId_ = row.getText("globalid");
}

Message::~Message() = default;

std::string Message::getMessageText() const {
    return {};
}

void Message::setDatabase(const std::shared_ptr<Database>& database) {
    database_ = database;
}

std::shared_ptr<Room> Message::getRoom() const {
    const auto engine = getMessengerImpl();
    const auto database = getDatabase();
    if (!engine || !database) {
        return nullptr;
    }
    return RoomLoader(database, engine).getRoom(roomId_);
}

} // namespace vantorel
