#pragma once

// What the chat handling writes into a messages row beside the text: the kind of row
// ("type"), the plain-text format, and the expiry lock with the content that stands in for
// an overwritten text.

namespace vantorel {

constexpr int kNormalType = 0;
constexpr int kSubjectChangeType = 1;
constexpr int kExpiryOriginalType = 3;
constexpr int kParticipantInfoType = 4;
constexpr int kParticipantChangeType = 5;
constexpr int kReactionAddedType = 6;
// A normal message that could not be decrypted.
constexpr int kUndecryptableType = 7;
constexpr int kReactionRemovedType = 8;
constexpr int kDeletionType = 9;
constexpr int kEditType = 10;

constexpr int kPlainFormat = 1;

constexpr int kReleasedLock = 1;
// Out of expiry processing for good: the content is gone.
constexpr int kOverwrittenLock = 2;
constexpr int kContentKeptLock = 3;
constexpr const char* kOverwritten = "OVERWRITTEN";

} // namespace vantorel
