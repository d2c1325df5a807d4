#pragma once

namespace vantorel {

// The columns of a message's row as the message classes read them (Database::getMessage).
constexpr const char* messageRowColumns =
    "id as messageid, roomid, userid, content, status, type as messagetype, sent, read, visible_duration, "
    "visible_duration_locked, visible_not_after, visible_not_before, read, globalid, replyid, forwardfrom, format "
    "as messageformat, edited";

} // namespace vantorel
