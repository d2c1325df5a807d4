#pragma once

#include <string>

namespace vantorel {

// The counts a room shows (columns message_count, unread_count, has_unsent), over its listed
// kinds without drafts, for the room the expression names: a bound parameter for one room, the
// id column of the rooms table for a list of rooms. Each count is a subquery of its own: with
// deleted messages each is read from an index alone where one serves (the room's listed
// messages from (roomid, type), less its drafts, and the unread and unsent ones from the partial
// indexes over them), since reading each message's row would visit every message of the account.
std::string roomMessageCountColumns(const std::string& room, bool keepDeletedMessages);

} // namespace vantorel
