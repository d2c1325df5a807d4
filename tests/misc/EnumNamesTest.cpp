/*
 * Checks the functions that turn integer enum values and SQLite result codes into name strings.
 * For the enums, a list of cases pairs a function with its expected names and its fallback text,
 * and one test walks the list: first the named values, then a shared set of probe values that must
 * give the fallback. The SQLite function gets the same two-way check against a map built from the
 * constants in sqlite3.h, plus a short list of mostly literal numbers. The expected enum names are
 * written out here, so adding, moving or renaming an enum value means editing these tables too.
 */
#include "misc/enumNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using NameFunction = std::function<const char*(int32_t)>;

// One conversion function together with what it must return. A value found in names must give that
// name, and a probe value not found there must give the fallback. A name that the function knows
// but the table lacks therefore fails the test as well, as long as its value is among the probes.
struct NameTableCase {
    // Only a label for failure messages; it plays no part in the call, so it has to be kept in
    // step with toString by hand.
    const char* function;
    // A std::function rather than a plain pointer, so that one list can hold both the functions
    // that take an int32_t directly and the lambda that first casts to a scoped enum.
    NameFunction toString;
    // The exact text for unnamed values. It differs between functions: some give plain "UNKNOWN",
    // others add the type, as in "UNKNOWN AudioDeviceType".
    const char* fallback;
    // Keyed by enum value, which lets the test look up whether a probe value is named. Gaps in the
    // keys are allowed and mean that the fallback is expected there.
    std::map<int32_t, std::string> names;
};

// Consecutive names starting at 0.
std::map<int32_t, std::string> numbered(const std::vector<std::string>& names) {
    // The position in the list becomes the value: {"TunnelDisabled", "TunnelEnabled",
    // "TunnelAuto"} gives 0, 1 and 2. The order of the names is therefore part of the expectation,
    // and a name inserted in the middle shifts the values of those after it.
    std::map<int32_t, std::string> result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index is unsigned and 64 bits wide on common platforms, while the keys are int32_t,
        // hence the explicit cast. The lists are far too short for it to lose anything.
        result.emplace(static_cast<int32_t>(i), names[i]);
    }
    return result;
}

// The names with one more, after a gap.
std::map<int32_t, std::string> withEntry(std::map<int32_t, std::string> names, int32_t value, const char* name) {
    // The map was taken by value, so this changes a local copy. emplace keeps an existing entry,
    // so a value that is already numbered would silently retain its old name; pass one beyond the
    // consecutive range.
    names.emplace(value, name);
    return names;
}

// Builds the expectations afresh on each call and returns them by value. A new conversion function
// is covered by adding one entry here; the test loop needs no change.
std::vector<NameTableCase> nameTables() {
    // Two entries have gaps. The error domains have only 100 and 200, so 0, 101 and 199 must give
    // the fallback. The call ended reasons run from 0 to 9 and continue at 11, so 10 must give
    // "UNKNOWN". The activate reason function takes the enum type itself, and its lambda casts the
    // probe value, so that function too is called with numbers that match no enumerator.
    return {
        {"tunnelModeToString", tunnelModeToString, "UNKNOWN",
         numbered({"TunnelDisabled", "TunnelEnabled", "TunnelAuto"})},
        {"tunnelModeOverrideToString", tunnelModeOverrideToString, "UNKNOWN",
         numbered({"TunnelModeDisabledOverride", "TunnelModeEnabledOverride", "TunnelModeAutoOverride",
                   "TunnelModeNoOverride"})},
        {"tunnelSipOverrideToString", tunnelSipOverrideToString, "UNKNOWN",
         numbered({"TunnelSipDisabledOverride", "TunnelSipEnabledOverride", "TunnelSipNoOverride"})},
        {"errorDomainToString", errorDomainToString, "UNKNOWN",
         {{100, "ErrorDomainUI"}, {200, "ErrorDomainSDK"}}},
        {"migrationImportStateInternalToString", migrationImportStateInternalToString,
         "UNKNOWN MigrationImportStateInternal",
         numbered({"MigrationImportStateInternalIdle", "MigrationImportStateInternalUploadMigCert",
                   "MigrationImportStateInternalFetchEncDbKey", "MigrationImportStateInternalFetchChatsDb",
                   "MigrationImportStateInternalMergeDb", "MigrationImportStateInternalMainPartDone",
                   "MigrationImportStateInternalAttachmentDownload", "MigrationImportStateInternalEndSession",
                   "MigrationImportStateInternalAllDone", "MigrationImportStateInternalError",
                   "MigrationImportStateInternalResume"})},
        {"migrationExportStateInternalToString", migrationExportStateInternalToString,
         "UNKNOWN MigrationExportStateInternal",
         numbered({"MigrationExportStateInternalIdle", "MigrationExportStateInternalFetchMigCert",
                   "MigrationExportStateInternalUploadChatsdb", "MigrationExportStateInternalUploadEncDbKeyPack",
                   "MigrationExportStateInternalMarkAttachments", "MigrationExportStateInternalMainPartDone",
                   "MigrationExportStateInternalAttachmentUpload", "MigrationExportStateInternalAllDone",
                   "MigrationExportStateInternalError", "MigrationExportStateInternalResume"})},
        {"migrationImportStateToString", migrationImportStateToString, "UNKNOWN MigrationImportState",
         numbered({"MigrationImportStateNotStarted", "MigrationImportStateStarted",
                   "MigrationImportStateWaitingForExport", "MigrationImportStateDone", "MigrationImportStateError",
                   "MigrationImportStateCancelled"})},
        {"migrationExportStateToString", migrationExportStateToString, "UNKNOWN MigrationExportState",
         numbered({"MigrationExportStateNotStarted", "MigrationExportStateStarted", "MigrationExportStateDone",
                   "MigrationExportStateError", "MigrationExportStateCancelled"})},
        {"audioDeviceTypeToString", audioDeviceTypeToString, "UNKNOWN AudioDeviceType",
         numbered({"AudioDeviceTypePhone", "AudioDeviceTypeSpeaker", "AudioDeviceTypeBluetooth",
                   "AudioDeviceTypeWiredHeadset", "AudioDeviceTypeUnknown"})},
        {"secureStorageResultToString", secureStorageResultToString, "UNKNOWN",
         numbered({"SecureStorageResultOK", "SecureStorageResultDeleteFailed", "SecureStorageResultAddFailed",
                   "SecureStorageResultItemNotFound", "SecureStorageResultOutOfMemory",
                   "SecureStorageResultOSError", "SecureStorageResultDuplicateItem",
                   "SecureStorageResultJniError"})},
        {"keyTypeToString", keyTypeToString, "UNKNOWN",
         numbered({"KeyTypeTempLocalDbKey", "KeyTypeLocalDbKey", "KeyTypeServerDbKey", "KeyTypeTlsPrivateKey",
                   "KeyTypePushMessageKey", "KeyTypeQpvTlsPrivateKey", "KeyTypePreviousTlsPrivateKey",
                   "KeyTypeTempServerDbKey"})},
        {"chatMessageStatusToString", chatMessageStatusToString, "UNKNOWN",
         numbered({"ChatMessageStatusUnknown", "ChatMessageStatusSent", "ChatMessageStatusDelivered",
                   "ChatMessageStatusReceived", "ChatMessageStatusPending", "ChatMessageStatusRead",
                   "ChatMessageStatusErrorSent", "ChatMessageStatusErrorReceive", "ChatMessageStatusDraft",
                   "ChatMessageStatusDeleted"})},
        {"callEndedReasonToString", callEndedReasonToString, "UNKNOWN",
         withEntry(numbered({"CallEndedReasonNormal", "CallEndedReasonCallRejected", "CallEndedReasonCallMissed",
                             "CallEndedReasonBusy", "CallEndedReasonError", "CallEndedReasonUnknown",
                             "CallEndedReasonCalleeNotReached", "CallEndedReasonCallCancelled",
                             "CallEndedReasonCallAcceptedElsewhere", "CallEndedReasonCallRejectedElsewhere"}),
                   11, "CallEndedReasonNotEncrypted")},
        {"callAudioCodecToString", callAudioCodecToString, "UNKNOWN",
         numbered({"CallAudioCodecOpus", "CallAudioCodecSpeex", "CallAudioCodecUnknown"})},
        {"callIceStateToString", callIceStateToString, "UNKNOWN",
         numbered({"CallIceStateNotActivated", "CallIceStateFailed", "CallIceStateInProgress",
                   "CallIceStateHostConnection", "CallIceStateReflexiveConnection",
                   "CallIceStateRelayConnection"})},
        {"roomStatusToString", roomStatusToString, "UNKNOWN",
         numbered({"RoomStatusNotCreated", "RoomStatusCreated", "RoomStatusCreationPending",
                   "RoomStatusDeletePending", "RoomStatusNotMember", "RoomStatusDeletePendingStep2",
                   "RoomStatusCreationFailedPermanently", "RoomStatusMigrated"})},
        {"messageTypeToString", messageTypeToString, "UNKNOWN",
         numbered({"MessageTypeNormal", "MessageTypeSubjectChange", "MessageTypeParticipantChange",
                   "MessageTypeExpiryOriginal"})},
        {"coreTypeToString", coreTypeToString, "UNKNOWN",
         numbered({"CoreTypeLegacy", "CoreTypeMain", "CoreTypeExtension"})},
        {"activateReasonToString",
         [](int32_t value) { return activateReasonToString(static_cast<ActivateReason>(value)); }, "UNKNOWN",
         numbered({"ActivateReason::Legacy", "ActivateReason::IncomingCall", "ActivateReason::IncomingMessage",
                   "ActivateReason::LinphoneProcessing", "ActivateReason::BackgroundTask"})},
        {"sleepStateToString", sleepStateToString,
         "UNKNOWN", numbered({"SleepState::DeepSleep", "SleepState::Awake", "SleepState::Busy"})},
        {"linphoneChatRoomStateToString", linphoneChatRoomStateToString, "UNKNOWN",
         numbered({"LinphoneChatRoomStateNone", "LinphoneChatRoomStateInstantiated",
                   "LinphoneChatRoomStateCreationPending", "LinphoneChatRoomStateCreated",
                   "LinphoneChatRoomStateCreationFailed", "LinphoneChatRoomStateTerminationPending",
                   "LinphoneChatRoomStateTerminated", "LinphoneChatRoomStateTerminationFailed",
                   "LinphoneChatRoomStateDeleted"})},
        {"linphoneConferenceStateToString", linphoneConferenceStateToString, "UNKNOWN",
         numbered({"LinphoneConferenceStateNone", "LinphoneConferenceStateInstantiated",
                   "LinphoneConferenceStateCreationPending", "LinphoneConferenceStateCreated",
                   "LinphoneConferenceStateCreationFailed", "LinphoneConferenceStateTerminationPending",
                   "LinphoneConferenceStateTerminated", "LinphoneConferenceStateTerminationFailed",
                   "LinphoneConferenceStateDeleted"})},
        {"linphoneChatMessageStateToString", linphoneChatMessageStateToString, "UNKNOWN",
         numbered({"LinphoneChatMessageStateIdle", "LinphoneChatMessageStateInProgress",
                   "LinphoneChatMessageStateDelivered", "LinphoneChatMessageStateNotDelivered",
                   "LinphoneChatMessageStateFileTransferError", "LinphoneChatMessageStateFileTransferDone",
                   "LinphoneChatMessageStateDeliveredToUser", "LinphoneChatMessageStateDisplayed",
                   "LinphoneChatMessageStateFileTransferInProgress", "LinphoneChatMessageStatePendingDelivery",
                   "LinphoneChatMessageStateFileTransferCancelling"})},
        {"linphoneCallStatusToString", linphoneCallStatusToString, "UNKNOWN",
         numbered({"LinphoneCallSuccess", "LinphoneCallAborted", "LinphoneCallMissed", "LinphoneCallDeclined",
                   "LinphoneCallEarlyAborted", "LinphoneCallAcceptedElsewhere", "LinphoneCallDeclinedElsewhere"})},
        {"linphoneReasonToString", linphoneReasonToString, "UNKNOWN",
         numbered({"LinphoneReasonNone",
                   "LinphoneReasonNoResponse",
                   "LinphoneReasonForbidden",
                   "LinphoneReasonDeclined",
                   "LinphoneReasonNotFound",
                   "LinphoneReasonNotAnswered",
                   "LinphoneReasonBusy",
                   "LinphoneReasonUnsupportedContent",
                   "LinphoneReasonBadEvent",
                   "LinphoneReasonIOError",
                   "LinphoneReasonDoNotDisturb",
                   "LinphoneReasonUnauthorized",
                   "LinphoneReasonNotAcceptable",
                   "LinphoneReasonNoMatch",
                   "LinphoneReasonMovedPermanently",
                   "LinphoneReasonGone",
                   "LinphoneReasonTemporarilyUnavailable",
                   "LinphoneReasonAddressIncomplete",
                   "LinphoneReasonNotImplemented",
                   "LinphoneReasonBadGateway",
                   "LinphoneReasonSessionIntervalTooSmall",
                   "LinphoneReasonServerTimeout",
                   "LinphoneReasonUnknown",
                   "LinphoneReasonTransferred",
                   "LinphoneReasonConditionalRequestFailed",
                   "LinphoneReasonSasCheckRequired"})},
    };
}

// Values near every table's range and the extremes of the 32-bit range.
std::vector<int32_t> probeValues() {
    // The values outside the loop's range catch a conversion that narrows its argument. Cut to 16
    // bits, 65536 becomes 0 and would wrongly get the first name of a numbered table, and 65535
    // becomes -1 or stays 65535 depending on signedness.
    std::vector<int32_t> values{INT32_MIN, INT32_MIN + 1, INT32_MAX, 65535, 65536, 70000};
    // The range adds 9301 values to the six above. Its upper end has to stay above the largest
    // named SQLite code, 7946, because the SQLite test uses the same probes; the enum tables
    // themselves end at 200.
    for (int32_t value = -300; value <= 9000; ++value) {
        values.push_back(value);
    }
    return values;
}

// Checks each table in both directions. The first inner loop proves that the listed names are
// returned, the second that nothing else in the probe set has a name. Either one alone would miss
// half of the possible differences between table and function.
TEST(EnumNamesTest, EveryTableGivesItsNamesAndItsFallbackForEveryOtherValue) {
    // Built once, since the same 9307 values serve all tables.
    const auto probes = probeValues();
    // The vector returned by nameTables() lives until the loop ends, so the references into it
    // stay valid.
    for (const auto& table : nameTables()) {
        // Adds the function's name to failures reported in this iteration. The assertions below
        // print only the value, which would not tell which table is wrong.
        SCOPED_TRACE(table.function);
        for (const auto& [value, name] : table.names) {
            // Compares the characters, not the pointers. As an EXPECT it goes on after a mismatch,
            // so one run shows all the wrong names of a table.
            EXPECT_STREQ(table.toString(value), name.c_str()) << "value " << value;
        }
        for (int32_t value : probes) {
            // Named values were checked above; the others, including those in gaps such as 10 for
            // the call ended reasons, must fall through to the fallback.
            if (table.names.count(value) == 0) {
                // An ASSERT, because a wrong fallback would otherwise be reported thousands of
                // times. It leaves the whole test at the first mismatch, so later tables are not
                // checked in that run.
                ASSERT_STREQ(table.toString(value), table.fallback) << "value " << value;
            }
        }
    }
}

// The SQLite codes the SDK names: every primary code and a fixed set of extended codes.
// Each is named by the SQLite constant of the same value.
#define SQLITE_CODE(code) {code, #code}
// The macro uses its argument twice: plain, where it expands to the number, and with #, which
// keeps the spelling unexpanded. SQLITE_CODE(SQLITE_BUSY) thus gives {5, "SQLITE_BUSY"}, and
// number and name cannot drift apart. The macro is undefined again right after this function.
const std::map<int32_t, std::string>& knownSqliteCodes() {
    // Built on the first call and kept until the program ends. A std::map drops a second entry
    // with the same key without a word, so two constants of equal value would leave it one short;
    // the test that uses it checks the size for this reason.
    static const std::map<int32_t, std::string> codes{
        SQLITE_CODE(SQLITE_OK),
        SQLITE_CODE(SQLITE_ERROR),
        SQLITE_CODE(SQLITE_INTERNAL),
        SQLITE_CODE(SQLITE_PERM),
        SQLITE_CODE(SQLITE_ABORT),
        SQLITE_CODE(SQLITE_BUSY),
        SQLITE_CODE(SQLITE_LOCKED),
        SQLITE_CODE(SQLITE_NOMEM),
        SQLITE_CODE(SQLITE_READONLY),
        SQLITE_CODE(SQLITE_INTERRUPT),
        SQLITE_CODE(SQLITE_IOERR),
        SQLITE_CODE(SQLITE_CORRUPT),
        SQLITE_CODE(SQLITE_NOTFOUND),
        SQLITE_CODE(SQLITE_FULL),
        SQLITE_CODE(SQLITE_CANTOPEN),
        SQLITE_CODE(SQLITE_PROTOCOL),
        SQLITE_CODE(SQLITE_EMPTY),
        SQLITE_CODE(SQLITE_SCHEMA),
        SQLITE_CODE(SQLITE_TOOBIG),
        SQLITE_CODE(SQLITE_CONSTRAINT),
        SQLITE_CODE(SQLITE_MISMATCH),
        SQLITE_CODE(SQLITE_MISUSE),
        SQLITE_CODE(SQLITE_NOLFS),
        SQLITE_CODE(SQLITE_AUTH),
        SQLITE_CODE(SQLITE_FORMAT),
        SQLITE_CODE(SQLITE_RANGE),
        SQLITE_CODE(SQLITE_NOTADB),
        SQLITE_CODE(SQLITE_NOTICE),
        SQLITE_CODE(SQLITE_WARNING),
        SQLITE_CODE(SQLITE_ROW),
        SQLITE_CODE(SQLITE_DONE),
        SQLITE_CODE(SQLITE_OK_LOAD_PERMANENTLY),
        SQLITE_CODE(SQLITE_ERROR_MISSING_COLLSEQ),
        SQLITE_CODE(SQLITE_ERROR_RETRY),
        SQLITE_CODE(SQLITE_ERROR_SNAPSHOT),
        SQLITE_CODE(SQLITE_ABORT_ROLLBACK),
        SQLITE_CODE(SQLITE_BUSY_RECOVERY),
        SQLITE_CODE(SQLITE_BUSY_SNAPSHOT),
        SQLITE_CODE(SQLITE_LOCKED_SHAREDCACHE),
        SQLITE_CODE(SQLITE_LOCKED_VTAB),
        SQLITE_CODE(SQLITE_READONLY_RECOVERY),
        SQLITE_CODE(SQLITE_READONLY_CANTLOCK),
        SQLITE_CODE(SQLITE_READONLY_ROLLBACK),
        SQLITE_CODE(SQLITE_READONLY_DBMOVED),
        SQLITE_CODE(SQLITE_READONLY_CANTINIT),
        SQLITE_CODE(SQLITE_READONLY_DIRECTORY),
        SQLITE_CODE(SQLITE_CORRUPT_VTAB),
        SQLITE_CODE(SQLITE_CORRUPT_SEQUENCE),
        SQLITE_CODE(SQLITE_CANTOPEN_NOTEMPDIR),
        SQLITE_CODE(SQLITE_CANTOPEN_ISDIR),
        SQLITE_CODE(SQLITE_CANTOPEN_FULLPATH),
        SQLITE_CODE(SQLITE_CANTOPEN_CONVPATH),
        SQLITE_CODE(SQLITE_CANTOPEN_DIRTYWAL),
        SQLITE_CODE(SQLITE_CONSTRAINT_CHECK),
        SQLITE_CODE(SQLITE_CONSTRAINT_COMMITHOOK),
        SQLITE_CODE(SQLITE_CONSTRAINT_FOREIGNKEY),
        SQLITE_CODE(SQLITE_CONSTRAINT_FUNCTION),
        SQLITE_CODE(SQLITE_CONSTRAINT_NOTNULL),
        SQLITE_CODE(SQLITE_CONSTRAINT_PRIMARYKEY),
        SQLITE_CODE(SQLITE_CONSTRAINT_TRIGGER),
        SQLITE_CODE(SQLITE_CONSTRAINT_UNIQUE),
        SQLITE_CODE(SQLITE_CONSTRAINT_VTAB),
        SQLITE_CODE(SQLITE_CONSTRAINT_ROWID),
        SQLITE_CODE(SQLITE_AUTH_USER),
        SQLITE_CODE(SQLITE_NOTICE_RECOVER_WAL),
        SQLITE_CODE(SQLITE_NOTICE_RECOVER_ROLLBACK),
        SQLITE_CODE(SQLITE_WARNING_AUTOINDEX),
        SQLITE_CODE(SQLITE_IOERR_READ),
        SQLITE_CODE(SQLITE_IOERR_SHORT_READ),
        SQLITE_CODE(SQLITE_IOERR_WRITE),
        SQLITE_CODE(SQLITE_IOERR_FSYNC),
        SQLITE_CODE(SQLITE_IOERR_DIR_FSYNC),
        SQLITE_CODE(SQLITE_IOERR_TRUNCATE),
        SQLITE_CODE(SQLITE_IOERR_FSTAT),
        SQLITE_CODE(SQLITE_IOERR_UNLOCK),
        SQLITE_CODE(SQLITE_IOERR_RDLOCK),
        SQLITE_CODE(SQLITE_IOERR_DELETE),
        SQLITE_CODE(SQLITE_IOERR_BLOCKED),
        SQLITE_CODE(SQLITE_IOERR_NOMEM),
        SQLITE_CODE(SQLITE_IOERR_ACCESS),
        SQLITE_CODE(SQLITE_IOERR_CHECKRESERVEDLOCK),
        SQLITE_CODE(SQLITE_IOERR_LOCK),
        SQLITE_CODE(SQLITE_IOERR_CLOSE),
        SQLITE_CODE(SQLITE_IOERR_DIR_CLOSE),
        SQLITE_CODE(SQLITE_IOERR_SHMOPEN),
        SQLITE_CODE(SQLITE_IOERR_SHMSIZE),
        SQLITE_CODE(SQLITE_IOERR_SHMLOCK),
        SQLITE_CODE(SQLITE_IOERR_SHMMAP),
        SQLITE_CODE(SQLITE_IOERR_SEEK),
        SQLITE_CODE(SQLITE_IOERR_DELETE_NOENT),
        SQLITE_CODE(SQLITE_IOERR_MMAP),
        SQLITE_CODE(SQLITE_IOERR_GETTEMPPATH),
        SQLITE_CODE(SQLITE_IOERR_CONVPATH),
        SQLITE_CODE(SQLITE_IOERR_VNODE),
        SQLITE_CODE(SQLITE_IOERR_AUTH),
        SQLITE_CODE(SQLITE_IOERR_BEGIN_ATOMIC),
        SQLITE_CODE(SQLITE_IOERR_COMMIT_ATOMIC),
        SQLITE_CODE(SQLITE_IOERR_ROLLBACK_ATOMIC),
    };
    // Returning a reference is fine because the map is static.
    return codes;
}
#undef SQLITE_CODE

// The same two-way check as for the enum tables, with the map of SQLite constants as the
// expectation.
TEST(EnumNamesTest, SqliteResultCodesAreNamedOnlyForTheKnownSet) {
    const auto& known = knownSqliteCodes();
    // The list holds 31 primary and 67 extended codes. The number has to be raised together with
    // the list when a code is added. An ASSERT, since the loops below would mean little with an
    // entry missing.
    ASSERT_EQ(known.size(), 98u) << "two constants share a value";
    // Visits the codes in ascending order, starting at SQLITE_OK with 0 and ending at
    // SQLITE_IOERR_ROLLBACK_ATOMIC with 7946.
    for (const auto& [code, name] : known) {
        EXPECT_STREQ(sqliteResultCodeToString(code), name.c_str()) << "code " << code;
    }
    for (int32_t code : probeValues()) {
        // What remains are the negative values, the gaps such as 29 to 99 and 102 to 255, and
        // extended codes outside the list. An extended code must not be shortened to its primary
        // one: 8202 has the low byte 10, that of SQLITE_IOERR, yet must count as unknown.
        if (known.count(code) == 0) {
            ASSERT_STREQ(sqliteResultCodeToString(code), "SQLITE_UNKNOWN_RETURN_CODE") << "code " << code;
        }
    }
}

// Pins selected codes to literal numbers, whereas the test above takes both number and name from
// sqlite3.h. It also picks the edges of the named runs: 28 is named and 29 is not, 101 is named
// and 102 is not.
TEST(EnumNamesTest, SqliteResultCodeExamples) {
    // An extended code is its primary code plus a multiple of 256. 2067 is 8 * 256 + 19, a kind of
    // SQLITE_CONSTRAINT; 7946 is 31 * 256 + 10, the last named kind of SQLITE_IOERR; and 8202 is
    // 32 * 256 + 10, the first one past it. The entries given as constants need a sqlite3.h recent
    // enough to define them, or this does not compile.
    const std::vector<std::pair<int32_t, const char*>> cases{
        {0, "SQLITE_OK"},
        {5, "SQLITE_BUSY"},
        {26, "SQLITE_NOTADB"},
        {28, "SQLITE_WARNING"},
        {29, "SQLITE_UNKNOWN_RETURN_CODE"},
        {100, "SQLITE_ROW"},
        {101, "SQLITE_DONE"},
        {102, "SQLITE_UNKNOWN_RETURN_CODE"},
        {256, "SQLITE_OK_LOAD_PERMANENTLY"},
        {2067, "SQLITE_CONSTRAINT_UNIQUE"},
        {7946, "SQLITE_IOERR_ROLLBACK_ATOMIC"},
        {8202, "SQLITE_UNKNOWN_RETURN_CODE"},
        {-1, "SQLITE_UNKNOWN_RETURN_CODE"},
        // Codes of later SQLite versions stay unknown although the SQLite in use has them.
        {SQLITE_OK_SYMLINK, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_BUSY_TIMEOUT, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_CANTOPEN_SYMLINK, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_CORRUPT_INDEX, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_CONSTRAINT_PINNED, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_CONSTRAINT_DATATYPE, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_NOTICE_RBU, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_IOERR_DATA, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_IOERR_CORRUPTFS, "SQLITE_UNKNOWN_RETURN_CODE"},
        {SQLITE_IOERR_IN_PAGE, "SQLITE_UNKNOWN_RETURN_CODE"},
    };
    // An EXPECT is enough here, as the list is short and each failure names its code.
    for (const auto& [code, name] : cases) {
        EXPECT_STREQ(sqliteResultCodeToString(code), name) << "code " << code;
    }
}

} // namespace
} // namespace vantorel
