#pragma once

namespace vantorel {

// The conditions by which a message shows in a message list, shared by the pages of messages
// and the last message of each room in the room list, so that both list the same messages.

// The kinds a list shows: no participant infos (4), reactions (6, 8), deletions (9) or edits
// (10).
constexpr const char* listedMessageKinds = "type != 4 AND type != 6 AND type != 8 AND type != 9 AND type != 10";
// Drafts are never listed.
constexpr const char* listedMessageStatuses = " AND status != 8";
// Deleted normal and undecryptable messages, where the list leaves them out.
constexpr const char* withoutDeletedMessages = " AND NOT (type IN (0, 7) AND status = 9)";
// The newest first; messages of the same millisecond by id.
constexpr const char* newestMessagesFirst = " ORDER BY sent DESC, id DESC";

} // namespace vantorel
