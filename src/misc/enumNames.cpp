/*
 * Turns the numbers of the SDK's own enumerations, of liblinphone's states and reasons and of
 * SQLite's result codes into readable names. One constant table per enumeration, built at compile
 * time, pairs each listed value with its name, and the functions at the end pass their argument to
 * the matching table's nameOf. A number without an entry gives the fallback text, the table's
 * first argument, so an enumerator added to a header needs an entry here too. All functions but
 * activateReasonToString take a plain int32_t, so the compiler cannot notice a value given to the
 * wrong one.
 */
#include "misc/enumNames.h"

#include "communication-sdk/AudioDeviceType.h"
#include "communication-sdk/CallAudioCodec.h"
#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallIceState.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/CoreType.h"
#include "communication-sdk/ErrorDomain.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/MigrationExportState.h"
#include "communication-sdk/MigrationImportState.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/TunnelMode.h"
#include "communication-sdk/TunnelModeOverride.h"
#include "communication-sdk/TunnelSipOverride.h"
#include "crypto/KeyType.h"
#include "crypto/SecureStorageResult.h"
#include "handlers/migration/MigrationExportStateInternal.h"
#include "handlers/migration/MigrationImportStateInternal.h"
#include "misc/EnumNameTable.h"
#include "threads/SleepState.h"

#include <linphone/core.h>
#include <sqlite3.h>

namespace vantorel {

namespace {

// The fallback of the tables that do not pass a text of their own, as the migration, audio device
// and SQLite tables do. A bare "UNKNOWN" does not tell which enumeration lacked the number. It
// also differs from enumerators such as CallEndedReasonUnknown: those are listed values with their
// own names, while "UNKNOWN" means that the number has no entry.
constexpr const char* kUnknown = "UNKNOWN";

// The enumerators of an unscoped enumeration convert to int32_t without a cast, so the table can
// be keyed by the plain number. The text is the enumerator as written in the entry: renaming
// TunnelAuto changes what tunnelModeToString gives.
constexpr auto tunnelModeNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(TunnelDisabled),
    VANTOREL_ENUM_NAME(TunnelEnabled),
    VANTOREL_ENUM_NAME(TunnelAuto),
});

// A separate enumeration from the one in tunnelModeNames, with a fourth value for "no override". A
// number read from the override has to be named here, since the two enumerations are free to
// number their values differently.
constexpr auto tunnelModeOverrideNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(TunnelModeDisabledOverride),
    VANTOREL_ENUM_NAME(TunnelModeEnabledOverride),
    VANTOREL_ENUM_NAME(TunnelModeAutoOverride),
    VANTOREL_ENUM_NAME(TunnelModeNoOverride),
});

// Three entries against the four of tunnelModeOverrideNames: there is no automatic choice for SIP,
// only disabled, enabled and no override.
constexpr auto tunnelSipOverrideNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(TunnelSipDisabledOverride),
    VANTOREL_ENUM_NAME(TunnelSipEnabledOverride),
    VANTOREL_ENUM_NAME(TunnelSipNoOverride),
});

// With two entries, every other number gives "UNKNOWN"; a new domain appears under its name only
// once it is added here.
constexpr auto errorDomainNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(ErrorDomainUI),
    VANTOREL_ENUM_NAME(ErrorDomainSDK),
});

// The fallback carries the type's name, so that an unlisted number still tells which of the four
// migration tables it was looked up in. Idle, MainPartDone, AllDone, Error and Resume occur in the
// internal export table as well, and only the prefix keeps their texts apart.
constexpr auto migrationImportStateInternalNames =
    makeEnumNameTable<int32_t>("UNKNOWN MigrationImportStateInternal", {
        VANTOREL_ENUM_NAME(MigrationImportStateInternalIdle),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalUploadMigCert),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalFetchEncDbKey),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalFetchChatsDb),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalMergeDb),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalMainPartDone),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalAttachmentDownload),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalEndSession),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalAllDone),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalError),
        VANTOREL_ENUM_NAME(MigrationImportStateInternalResume),
    });

// Ten entries against eleven on the import side: MarkAttachments has no counterpart there, and
// MergeDb and EndSession have none here. The two lists do not line up by position, so a state must
// be named by the table of its own side.
constexpr auto migrationExportStateInternalNames =
    makeEnumNameTable<int32_t>("UNKNOWN MigrationExportStateInternal", {
        VANTOREL_ENUM_NAME(MigrationExportStateInternalIdle),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalFetchMigCert),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalUploadChatsdb),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalUploadEncDbKeyPack),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalMarkAttachments),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalMainPartDone),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalAttachmentUpload),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalAllDone),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalError),
        VANTOREL_ENUM_NAME(MigrationExportStateInternalResume),
    });

// The coarser states from the communication-sdk headers, while the Internal enumerations come from
// the handlers' own. Both levels have an entry ending in Error: "MigrationImportStateError" is
// this one, "MigrationImportStateInternalError" the inner one.
constexpr auto migrationImportStateNames = makeEnumNameTable<int32_t>("UNKNOWN MigrationImportState", {
    VANTOREL_ENUM_NAME(MigrationImportStateNotStarted),
    VANTOREL_ENUM_NAME(MigrationImportStateStarted),
    VANTOREL_ENUM_NAME(MigrationImportStateWaitingForExport),
    VANTOREL_ENUM_NAME(MigrationImportStateDone),
    VANTOREL_ENUM_NAME(MigrationImportStateError),
    VANTOREL_ENUM_NAME(MigrationImportStateCancelled),
});

// The import's states without a waiting one: nothing here matches
// MigrationImportStateWaitingForExport, so these five cannot be mapped onto the import's six one
// by one.
constexpr auto migrationExportStateNames = makeEnumNameTable<int32_t>("UNKNOWN MigrationExportState", {
    VANTOREL_ENUM_NAME(MigrationExportStateNotStarted),
    VANTOREL_ENUM_NAME(MigrationExportStateStarted),
    VANTOREL_ENUM_NAME(MigrationExportStateDone),
    VANTOREL_ENUM_NAME(MigrationExportStateError),
    VANTOREL_ENUM_NAME(MigrationExportStateCancelled),
});

// AudioDeviceTypeUnknown is a listed value and gives its own name. "UNKNOWN AudioDeviceType", with
// the word in front, means that the number matched none of the five entries.
constexpr auto audioDeviceTypeNames = makeEnumNameTable<int32_t>("UNKNOWN AudioDeviceType", {
    VANTOREL_ENUM_NAME(AudioDeviceTypePhone),
    VANTOREL_ENUM_NAME(AudioDeviceTypeSpeaker),
    VANTOREL_ENUM_NAME(AudioDeviceTypeBluetooth),
    VANTOREL_ENUM_NAME(AudioDeviceTypeWiredHeadset),
    VANTOREL_ENUM_NAME(AudioDeviceTypeUnknown),
});

// A missing or duplicate item has an entry of its own, apart from the failed delete and the failed
// add, so the text tells these cases from each other. The list has no platform conditions:
// SecureStorageResultJniError must be declared wherever this is compiled, also where JNI is not
// used.
constexpr auto secureStorageResultNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(SecureStorageResultOK),
    VANTOREL_ENUM_NAME(SecureStorageResultDeleteFailed),
    VANTOREL_ENUM_NAME(SecureStorageResultAddFailed),
    VANTOREL_ENUM_NAME(SecureStorageResultItemNotFound),
    VANTOREL_ENUM_NAME(SecureStorageResultOutOfMemory),
    VANTOREL_ENUM_NAME(SecureStorageResultOSError),
    VANTOREL_ENUM_NAME(SecureStorageResultDuplicateItem),
    VANTOREL_ENUM_NAME(SecureStorageResultJniError),
});

// Only the kind of a key is named; no key material passes through here. Several names differ by a
// single word, such as KeyTypeLocalDbKey and KeyTypeTempLocalDbKey, or KeyTypeTlsPrivateKey and
// KeyTypePreviousTlsPrivateKey. They are separate types, so compare the whole text when reading a
// log.
constexpr auto keyTypeNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(KeyTypeTempLocalDbKey),
    VANTOREL_ENUM_NAME(KeyTypeLocalDbKey),
    VANTOREL_ENUM_NAME(KeyTypeServerDbKey),
    VANTOREL_ENUM_NAME(KeyTypeTlsPrivateKey),
    VANTOREL_ENUM_NAME(KeyTypePushMessageKey),
    VANTOREL_ENUM_NAME(KeyTypeQpvTlsPrivateKey),
    VANTOREL_ENUM_NAME(KeyTypePreviousTlsPrivateKey),
    VANTOREL_ENUM_NAME(KeyTypeTempServerDbKey),
});

// The SDK's own message status, not the library's message state, which
// linphoneChatMessageStateNames covers. Both have a "Delivered", but a number of the one
// enumeration must not be looked up in the other's table. Failures have two entries here, one for
// sending and one for receiving.
constexpr auto chatMessageStatusNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(ChatMessageStatusUnknown),
    VANTOREL_ENUM_NAME(ChatMessageStatusSent),
    VANTOREL_ENUM_NAME(ChatMessageStatusDelivered),
    VANTOREL_ENUM_NAME(ChatMessageStatusReceived),
    VANTOREL_ENUM_NAME(ChatMessageStatusPending),
    VANTOREL_ENUM_NAME(ChatMessageStatusRead),
    VANTOREL_ENUM_NAME(ChatMessageStatusErrorSent),
    VANTOREL_ENUM_NAME(ChatMessageStatusErrorReceive),
    VANTOREL_ENUM_NAME(ChatMessageStatusDraft),
    VANTOREL_ENUM_NAME(ChatMessageStatusDeleted),
});

// The SDK's view of why a call ended. The library's own values have similar words in
// linphoneCallStatusNames and linphoneReasonNames, under the library's numbers. A call rejected
// and a call rejected elsewhere are two entries, and CallEndedReasonError is distinct from
// CallEndedReasonUnknown.
constexpr auto callEndedReasonNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(CallEndedReasonNormal),
    VANTOREL_ENUM_NAME(CallEndedReasonCallRejected),
    VANTOREL_ENUM_NAME(CallEndedReasonCallMissed),
    VANTOREL_ENUM_NAME(CallEndedReasonBusy),
    VANTOREL_ENUM_NAME(CallEndedReasonError),
    VANTOREL_ENUM_NAME(CallEndedReasonUnknown),
    VANTOREL_ENUM_NAME(CallEndedReasonCalleeNotReached),
    VANTOREL_ENUM_NAME(CallEndedReasonCallCancelled),
    VANTOREL_ENUM_NAME(CallEndedReasonCallAcceptedElsewhere),
    VANTOREL_ENUM_NAME(CallEndedReasonCallRejectedElsewhere),
    VANTOREL_ENUM_NAME(CallEndedReasonNotEncrypted),
});

// A codec that is neither Opus nor Speex can show up in two ways: as "CallAudioCodecUnknown" when
// that value is passed, and as "UNKNOWN" when the number has no entry at all.
constexpr auto callAudioCodecNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(CallAudioCodecOpus),
    VANTOREL_ENUM_NAME(CallAudioCodecSpeex),
    VANTOREL_ENUM_NAME(CallAudioCodecUnknown),
});

// The three Connection entries follow ICE's kinds of candidates: a host's own address, the address
// seen from outside a NAT, and a relay. NotActivated and Failed are separate, so a call without
// ICE does not read like one whose ICE failed.
constexpr auto callIceStateNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(CallIceStateNotActivated),
    VANTOREL_ENUM_NAME(CallIceStateFailed),
    VANTOREL_ENUM_NAME(CallIceStateInProgress),
    VANTOREL_ENUM_NAME(CallIceStateHostConnection),
    VANTOREL_ENUM_NAME(CallIceStateReflexiveConnection),
    VANTOREL_ENUM_NAME(CallIceStateRelayConnection),
});

// "RoomStatusDeletePending" is also the beginning of "RoomStatusDeletePendingStep2". The two are
// different values, so a search or comparison has to use the whole text and not just its start.
constexpr auto roomStatusNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(RoomStatusNotCreated),
    VANTOREL_ENUM_NAME(RoomStatusCreated),
    VANTOREL_ENUM_NAME(RoomStatusCreationPending),
    VANTOREL_ENUM_NAME(RoomStatusDeletePending),
    VANTOREL_ENUM_NAME(RoomStatusNotMember),
    VANTOREL_ENUM_NAME(RoomStatusDeletePendingStep2),
    VANTOREL_ENUM_NAME(RoomStatusCreationFailedPermanently),
    VANTOREL_ENUM_NAME(RoomStatusMigrated),
});

// MessageTypeNormal is an entry like the others and not the fallback: a number that is missing
// here reads "UNKNOWN" and is not mistaken for a normal message.
constexpr auto messageTypeNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(MessageTypeNormal),
    VANTOREL_ENUM_NAME(MessageTypeSubjectChange),
    VANTOREL_ENUM_NAME(MessageTypeParticipantChange),
    VANTOREL_ENUM_NAME(MessageTypeExpiryOriginal),
});

// The last of the SDK's own tables keyed by int32_t; the two that follow hold scoped enumerations
// and are keyed by the enumeration type.
constexpr auto coreTypeNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(CoreTypeLegacy),
    VANTOREL_ENUM_NAME(CoreTypeMain),
    VANTOREL_ENUM_NAME(CoreTypeExtension),
});

// The texts of the scoped enumerations carry their scope ("ActivateReason::Legacy").
constexpr auto activateReasonNames = makeEnumNameTable<ActivateReason>(kUnknown, {
    VANTOREL_ENUM_NAME(ActivateReason::Legacy),
    VANTOREL_ENUM_NAME(ActivateReason::IncomingCall),
    VANTOREL_ENUM_NAME(ActivateReason::IncomingMessage),
    VANTOREL_ENUM_NAME(ActivateReason::LinphoneProcessing),
    VANTOREL_ENUM_NAME(ActivateReason::BackgroundTask),
});

// Keyed by SleepState itself, since a scoped enumerator does not convert to int32_t on its own.
// That is why sleepStateToString, which receives a number, casts it before asking this table.
constexpr auto sleepStateNames = makeEnumNameTable<SleepState>(kUnknown, {
    VANTOREL_ENUM_NAME(SleepState::DeepSleep),
    VANTOREL_ENUM_NAME(SleepState::Awake),
    VANTOREL_ENUM_NAME(SleepState::Busy),
});

// liblinphone's values. The installed liblinphone is older than some of the states and
// reasons that servers and newer peers report; those keep their numbers and names here.
constexpr auto linphoneChatRoomStateNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateNone),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateInstantiated),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateCreationPending),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateCreated),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateCreationFailed),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateTerminationPending),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateTerminated),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateTerminationFailed),
    VANTOREL_ENUM_NAME(LinphoneChatRoomStateDeleted),
});

// The same nine states in the same order as in linphoneChatRoomStateNames, but with the conference
// prefix, so that a text tells whether a chat room or a conference was meant.
constexpr auto linphoneConferenceStateNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(LinphoneConferenceStateNone),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateInstantiated),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateCreationPending),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateCreated),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateCreationFailed),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateTerminationPending),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateTerminated),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateTerminationFailed),
    VANTOREL_ENUM_NAME(LinphoneConferenceStateDeleted),
});

// The library's constants run from 0 (Idle) to 8 (FileTransferInProgress). The last two entries
// continue with 9 and 10 as plain numbers, because there is no enumerator in the installed header
// to give to the macro. A plain number does not follow the library: when liblinphone is upgraded,
// compare both with its header.
constexpr auto linphoneChatMessageStateNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateIdle),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateInProgress),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateDelivered),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateNotDelivered),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateFileTransferError),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateFileTransferDone),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateDeliveredToUser),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateDisplayed),
    VANTOREL_ENUM_NAME(LinphoneChatMessageStateFileTransferInProgress),
    {9, "LinphoneChatMessageStatePendingDelivery"},
    {10, "LinphoneChatMessageStateFileTransferCancelling"},
});

// Not interchangeable with linphoneReasonNames, though both describe how calls end: 2 is
// LinphoneCallMissed here and LinphoneReasonForbidden there.
constexpr auto linphoneCallStatusNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(LinphoneCallSuccess),
    VANTOREL_ENUM_NAME(LinphoneCallAborted),
    VANTOREL_ENUM_NAME(LinphoneCallMissed),
    VANTOREL_ENUM_NAME(LinphoneCallDeclined),
    VANTOREL_ENUM_NAME(LinphoneCallEarlyAborted),
    VANTOREL_ENUM_NAME(LinphoneCallAcceptedElsewhere),
    VANTOREL_ENUM_NAME(LinphoneCallDeclinedElsewhere),
});

// LinphoneReasonNone is 0 and LinphoneReasonTransferred 23, so the two plain numbers at the end
// continue the row without a gap. They depend on the library keeping 24 and 25 for these reasons.
// LinphoneReasonUnknown is a reason the library itself reports, unlike the fallback "UNKNOWN".
constexpr auto linphoneReasonNames = makeEnumNameTable<int32_t>(kUnknown, {
    VANTOREL_ENUM_NAME(LinphoneReasonNone),
    VANTOREL_ENUM_NAME(LinphoneReasonNoResponse),
    VANTOREL_ENUM_NAME(LinphoneReasonForbidden),
    VANTOREL_ENUM_NAME(LinphoneReasonDeclined),
    VANTOREL_ENUM_NAME(LinphoneReasonNotFound),
    VANTOREL_ENUM_NAME(LinphoneReasonNotAnswered),
    VANTOREL_ENUM_NAME(LinphoneReasonBusy),
    VANTOREL_ENUM_NAME(LinphoneReasonUnsupportedContent),
    VANTOREL_ENUM_NAME(LinphoneReasonBadEvent),
    VANTOREL_ENUM_NAME(LinphoneReasonIOError),
    VANTOREL_ENUM_NAME(LinphoneReasonDoNotDisturb),
    VANTOREL_ENUM_NAME(LinphoneReasonUnauthorized),
    VANTOREL_ENUM_NAME(LinphoneReasonNotAcceptable),
    VANTOREL_ENUM_NAME(LinphoneReasonNoMatch),
    VANTOREL_ENUM_NAME(LinphoneReasonMovedPermanently),
    VANTOREL_ENUM_NAME(LinphoneReasonGone),
    VANTOREL_ENUM_NAME(LinphoneReasonTemporarilyUnavailable),
    VANTOREL_ENUM_NAME(LinphoneReasonAddressIncomplete),
    VANTOREL_ENUM_NAME(LinphoneReasonNotImplemented),
    VANTOREL_ENUM_NAME(LinphoneReasonBadGateway),
    VANTOREL_ENUM_NAME(LinphoneReasonSessionIntervalTooSmall),
    VANTOREL_ENUM_NAME(LinphoneReasonServerTimeout),
    VANTOREL_ENUM_NAME(LinphoneReasonUnknown),
    VANTOREL_ENUM_NAME(LinphoneReasonTransferred),
    {24, "LinphoneReasonConditionalRequestFailed"},
    {25, "LinphoneReasonSasCheckRequired"},
});

// The codes the SDK knows by name. The SQLite in use defines a few later extended codes
// as well (SQLITE_BUSY_TIMEOUT, SQLITE_IOERR_DATA, ...); they are deliberately left out
// and log as unknown.
constexpr auto sqliteResultCodeNames = makeEnumNameTable<int32_t>("SQLITE_UNKNOWN_RETURN_CODE", {
    VANTOREL_ENUM_NAME(SQLITE_OK),
    VANTOREL_ENUM_NAME(SQLITE_ERROR),
    VANTOREL_ENUM_NAME(SQLITE_INTERNAL),
    VANTOREL_ENUM_NAME(SQLITE_PERM),
    VANTOREL_ENUM_NAME(SQLITE_ABORT),
    VANTOREL_ENUM_NAME(SQLITE_BUSY),
    VANTOREL_ENUM_NAME(SQLITE_LOCKED),
    VANTOREL_ENUM_NAME(SQLITE_NOMEM),
    VANTOREL_ENUM_NAME(SQLITE_READONLY),
    VANTOREL_ENUM_NAME(SQLITE_INTERRUPT),
    VANTOREL_ENUM_NAME(SQLITE_IOERR),
    VANTOREL_ENUM_NAME(SQLITE_CORRUPT),
    VANTOREL_ENUM_NAME(SQLITE_NOTFOUND),
    VANTOREL_ENUM_NAME(SQLITE_FULL),
    VANTOREL_ENUM_NAME(SQLITE_CANTOPEN),
    VANTOREL_ENUM_NAME(SQLITE_PROTOCOL),
    VANTOREL_ENUM_NAME(SQLITE_EMPTY),
    VANTOREL_ENUM_NAME(SQLITE_SCHEMA),
    VANTOREL_ENUM_NAME(SQLITE_TOOBIG),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT),
    VANTOREL_ENUM_NAME(SQLITE_MISMATCH),
    VANTOREL_ENUM_NAME(SQLITE_MISUSE),
    VANTOREL_ENUM_NAME(SQLITE_NOLFS),
    VANTOREL_ENUM_NAME(SQLITE_AUTH),
    VANTOREL_ENUM_NAME(SQLITE_FORMAT),
    VANTOREL_ENUM_NAME(SQLITE_RANGE),
    VANTOREL_ENUM_NAME(SQLITE_NOTADB),
    VANTOREL_ENUM_NAME(SQLITE_NOTICE),
    VANTOREL_ENUM_NAME(SQLITE_WARNING),
    VANTOREL_ENUM_NAME(SQLITE_ROW),
    VANTOREL_ENUM_NAME(SQLITE_DONE),
    VANTOREL_ENUM_NAME(SQLITE_OK_LOAD_PERMANENTLY),
    VANTOREL_ENUM_NAME(SQLITE_ERROR_MISSING_COLLSEQ),
    VANTOREL_ENUM_NAME(SQLITE_ERROR_RETRY),
    VANTOREL_ENUM_NAME(SQLITE_ERROR_SNAPSHOT),
    VANTOREL_ENUM_NAME(SQLITE_ABORT_ROLLBACK),
    VANTOREL_ENUM_NAME(SQLITE_BUSY_RECOVERY),
    VANTOREL_ENUM_NAME(SQLITE_BUSY_SNAPSHOT),
    VANTOREL_ENUM_NAME(SQLITE_LOCKED_SHAREDCACHE),
    VANTOREL_ENUM_NAME(SQLITE_LOCKED_VTAB),
    VANTOREL_ENUM_NAME(SQLITE_READONLY_RECOVERY),
    VANTOREL_ENUM_NAME(SQLITE_READONLY_CANTLOCK),
    VANTOREL_ENUM_NAME(SQLITE_READONLY_ROLLBACK),
    VANTOREL_ENUM_NAME(SQLITE_READONLY_DBMOVED),
    VANTOREL_ENUM_NAME(SQLITE_READONLY_CANTINIT),
    VANTOREL_ENUM_NAME(SQLITE_READONLY_DIRECTORY),
    VANTOREL_ENUM_NAME(SQLITE_CORRUPT_VTAB),
    VANTOREL_ENUM_NAME(SQLITE_CORRUPT_SEQUENCE),
    VANTOREL_ENUM_NAME(SQLITE_CANTOPEN_NOTEMPDIR),
    VANTOREL_ENUM_NAME(SQLITE_CANTOPEN_ISDIR),
    VANTOREL_ENUM_NAME(SQLITE_CANTOPEN_FULLPATH),
    VANTOREL_ENUM_NAME(SQLITE_CANTOPEN_CONVPATH),
    VANTOREL_ENUM_NAME(SQLITE_CANTOPEN_DIRTYWAL),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_CHECK),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_COMMITHOOK),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_FOREIGNKEY),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_FUNCTION),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_NOTNULL),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_PRIMARYKEY),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_TRIGGER),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_UNIQUE),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_VTAB),
    VANTOREL_ENUM_NAME(SQLITE_CONSTRAINT_ROWID),
    VANTOREL_ENUM_NAME(SQLITE_AUTH_USER),
    VANTOREL_ENUM_NAME(SQLITE_NOTICE_RECOVER_WAL),
    VANTOREL_ENUM_NAME(SQLITE_NOTICE_RECOVER_ROLLBACK),
    VANTOREL_ENUM_NAME(SQLITE_WARNING_AUTOINDEX),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_READ),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_SHORT_READ),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_WRITE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_FSYNC),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_DIR_FSYNC),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_TRUNCATE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_FSTAT),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_UNLOCK),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_RDLOCK),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_DELETE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_BLOCKED),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_NOMEM),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_ACCESS),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_CHECKRESERVEDLOCK),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_LOCK),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_CLOSE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_DIR_CLOSE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_SHMOPEN),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_SHMSIZE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_SHMLOCK),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_SHMMAP),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_SEEK),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_DELETE_NOENT),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_MMAP),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_GETTEMPPATH),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_CONVPATH),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_VNODE),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_AUTH),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_BEGIN_ATOMIC),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_COMMIT_ATOMIC),
    VANTOREL_ENUM_NAME(SQLITE_IOERR_ROLLBACK_ATOMIC),
});

} // namespace

// Callers of this function and those below need no range check first, as an unlisted number gives
// the table's fallback. The text belongs to constants that live as long as the program, so it must
// not be freed and may be kept.
const char* tunnelModeToString(int32_t value) { return tunnelModeNames.nameOf(value); }
const char* tunnelModeOverrideToString(int32_t value) { return tunnelModeOverrideNames.nameOf(value); }
const char* tunnelSipOverrideToString(int32_t value) { return tunnelSipOverrideNames.nameOf(value); }
const char* errorDomainToString(int32_t value) { return errorDomainNames.nameOf(value); }
// For the handlers' inner import states. A MigrationImportState value belongs to
// migrationImportStateToString; mixing the two up compiles, because both take an int32_t.
const char* migrationImportStateInternalToString(int32_t value) {
    return migrationImportStateInternalNames.nameOf(value);
}
// The result contains "Internal" for listed and unlisted numbers alike, which tells its texts from
// those of migrationExportStateToString.
const char* migrationExportStateInternalToString(int32_t value) {
    return migrationExportStateInternalNames.nameOf(value);
}
const char* migrationImportStateToString(int32_t value) { return migrationImportStateNames.nameOf(value); }
const char* migrationExportStateToString(int32_t value) { return migrationExportStateNames.nameOf(value); }
const char* audioDeviceTypeToString(int32_t value) { return audioDeviceTypeNames.nameOf(value); }
const char* secureStorageResultToString(int32_t value) { return secureStorageResultNames.nameOf(value); }
const char* keyTypeToString(int32_t value) { return keyTypeNames.nameOf(value); }
const char* chatMessageStatusToString(int32_t value) { return chatMessageStatusNames.nameOf(value); }
const char* callEndedReasonToString(int32_t value) { return callEndedReasonNames.nameOf(value); }
const char* callAudioCodecToString(int32_t value) { return callAudioCodecNames.nameOf(value); }
const char* callIceStateToString(int32_t value) { return callIceStateNames.nameOf(value); }
const char* roomStatusToString(int32_t value) { return roomStatusNames.nameOf(value); }
const char* messageTypeToString(int32_t value) { return messageTypeNames.nameOf(value); }
const char* coreTypeToString(int32_t value) { return coreTypeNames.nameOf(value); }
// The one function here that takes the enumeration itself: a number does not convert to
// ActivateReason implicitly, so a caller that has only a number must cast it.
const char* activateReasonToString(ActivateReason value) { return activateReasonNames.nameOf(value); }
// The cast checks nothing. A number that is no SleepState keeps its value, as long as the
// enumeration's underlying type can hold it, and the table then answers "UNKNOWN".
const char* sleepStateToString(int32_t value) { return sleepStateNames.nameOf(static_cast<SleepState>(value)); }

// From here to linphoneReasonToString the argument is the number as liblinphone defines it. Taking
// int32_t instead of the library's type lets a caller pass a value for which the installed header
// has no enumerator.
const char* linphoneChatRoomStateToString(int32_t value) { return linphoneChatRoomStateNames.nameOf(value); }
const char* linphoneConferenceStateToString(int32_t value) { return linphoneConferenceStateNames.nameOf(value); }
// For example, 9 gives "LinphoneChatMessageStatePendingDelivery" from a plain-number entry, while
// 11 has no entry and gives "UNKNOWN".
const char* linphoneChatMessageStateToString(int32_t value) {
    return linphoneChatMessageStateNames.nameOf(value);
}
const char* linphoneCallStatusToString(int32_t value) { return linphoneCallStatusNames.nameOf(value); }
// 0 gives "LinphoneReasonNone" and not an empty text, 25 gives "LinphoneReasonSasCheckRequired",
// and 26 is past the last entry and gives "UNKNOWN".
const char* linphoneReasonToString(int32_t value) { return linphoneReasonNames.nameOf(value); }

// An extended SQLite code holds its primary code in the low 8 bits: SQLITE_BUSY_SNAPSHOT is 517,
// that is 5 (SQLITE_BUSY) + 2 * 256. The lookup uses the whole number and does not fall back to
// the primary code: SQLITE_BUSY_TIMEOUT, 5 + 3 * 256 = 773, gives "SQLITE_UNKNOWN_RETURN_CODE" and
// not "SQLITE_BUSY". A caller that wants the general name for such a code can pass value & 0xFF.
const char* sqliteResultCodeToString(int32_t value) { return sqliteResultCodeNames.nameOf(value); }

} // namespace vantorel
