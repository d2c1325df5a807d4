// Every request, response and notification class of the message model, row by row: its type
// id, the name that the type-id table gives that id, the class's own name text, its pointer
// name and, for requests, the thread that takes it.

#include "MessageChecks.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/RoomMessages.h"
#include "messenger/requests/MigrationRequests.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using namespace test;

// In a REQUEST row the class is followed by its id, its table name, its own name text and its
// thread; whatever comes after the thread goes to the constructor. A class has several rows when
// its name text depends on an argument: CheckRenewClientCertReq reports its own name for true but
// "RenewClientCertReq" for false, both under id 72, and SetBackgroundModeReq does the same under
// id 76. CoreThenSdk marks the requests that both threads take, Core first. DownloadedContentResp
// is listed as a notification despite its ending, because it is built without a request.
std::vector<MessageRow> accountRows() {
    return {
        REQUEST(ProvisioningReq, 4, "PROVISIONING", "ProvisioningReq", Sdk,
                std::string("https://p.example/x")),
        REQUEST(RegisterDeviceReq, 43, "REGISTER_DEVICE", "RegisterDeviceReq", Core, "", "", "", "", "", "",
                "", "", false, std::vector<std::shared_ptr<PushToken>>{}, std::vector<Capability>{}),
        REQUEST(NetworkConnectivityUpdateReq, 53, "CONNECTIVITY_UPDATE", "NetworkConnectivityUpdateReq", Core,
                true, true),
        REQUEST(TryDownloadProvisioningReq, 55, "TRY_DOWNLOAD_PROVISIONING", "TryDownloadProvisioningReq",
                Sdk, std::string()),
        REQUEST(CheckRenewClientCertReq, 72, "CHECK_RENEW_CLIENT_CERTIFICATE", "CheckRenewClientCertReq", Sdk,
                true),
        REQUEST(CheckRenewClientCertReq, 72, "CHECK_RENEW_CLIENT_CERTIFICATE", "RenewClientCertReq", Sdk,
                false),
        REQUEST(SetBackgroundModeReq, 76, "BACKGROUND_MODE", "SetBackgroundModeReq", CoreThenSdk, true),
        REQUEST(SetBackgroundModeReq, 76, "BACKGROUND_MODE", "SetForegroundModeReq", CoreThenSdk, false),
        REQUEST(ActivateReq, 77, "ACTIVATE", "ActivateReq", CoreThenSdk, ActivateReason::IncomingCall),
        REQUEST(ExportDatabaseReq, 121, "START_DATABASE_EXPORT", "Request: START_DATABASE_EXPORT", Core,
                std::string("/tmp")),
        REQUEST(UploadItemReq, 101, "UPLOAD_ITEM", "UploadItemReq", Sdk, std::string("attachmentUpload"),
                std::string(), UploadItemReq::FormValues{}),
        NOTIFICATION(DbOpenEvent, 51, "DB_OPEN_EVENT", "DbOpenEvent"),
        NOTIFICATION(DownloadedContentResp, 54, "DOWNLOADED_CONTENT", "DownloadedContentResp", 1),
        NOTIFICATION(FatalError, 73, "FATAL_ERROR", "FatalError", 0),
        NOTIFICATION(SecurityIssue, 75, "SECURITY_ISSUE", "SecurityIssue", 2),
        NOTIFICATION(EnterDeepSleep, 131, "ENTER_DEEP_SLEEP", "EnterDeepSleep"),
    };
}

// A RESPONSE row has no thread; after the name text comes the request it answers, built on the
// spot by made, and then the response's own constructor arguments. Its id and table name must
// equal those in the row of that request: GetTeamsResp and GetTeamsReq both have 57 and
// "GET_TEAMS". Ids 14, 69, 110 and 142 have a request row but no response row.
// ParticipantLogoDownloadEnded and UserDataWasUpdated read like notifications but are requests, so
// they need a thread, and UserDataWasUpdated is the one request here that goes to Core.
std::vector<MessageRow> directoryRows() {
    // Used twice below: for the GetFavoritesReq row and for the request that the GetFavoritesResp
    // row answers. The rows expect nothing of the value itself, so a cast number is enough.
    const auto sortOrder = static_cast<PhonebookSortOrder>(1);
    return {
        REQUEST(GetUsersInPhonebookReq, 6, "PHONEBOOK", "GetUsersInPhonebookReq", Sdk, none<PhonebookQuery>),
        REQUEST(ParticipantLogoReq, 13, "PARTICIPANT_LOGO_REQUEST", "ParticipantLogoReq", Sdk,
                none<Participant>),
        REQUEST(ParticipantLogoDownloadEnded, 14, "PARTICIPANT_LOGO_DOWNLOAD", "ParticipantLogoDownloadEnded",
                Sdk, std::string("c0ffee"), true),
        REQUEST(GetCompanyAndDepartmentReq, 50, "COMPANY_DEPARTMENT", "GetCompanyAndDepartmentReq", Sdk,
                none<PhonebookQuery>),
        REQUEST(GetEmergencyListsReq, 56, "GET_EMERGENCY_LISTS", "GetEmergencyListsReq", Sdk),
        REQUEST(GetTeamsReq, 57, "GET_TEAMS", "GetTeamsReq", Sdk),
        REQUEST(GetTeamMembersReq, 58, "GET_TEAM_MEMBERS", "GetTeamMembersReq", Sdk, none<Team>),
        REQUEST(GetFavoritesReq, 60, "GET_FAVORITES", "GetFavoritesReq", Sdk, sortOrder),
        REQUEST(CheckLimitedUsersReq, 69, "CHECK_LIMITED_USERS", "CheckLimitedUsersReq", Sdk),
        REQUEST(UserDataWasUpdated, 110, "CORE_UPDATE_USER", "UserDataWasUpdated", Core, none<Participant>),
        REQUEST(GetConferenceDomainsReq, 128, "GET_CONFERENCE_DOMAINS", "GetConferenceDomainsReq", Sdk),
        REQUEST(RefreshPhonebookSearchCacheReq, 142, "REFRESH_PHONEBOOK_CACHE",
                "RefreshPhonebookSearchCacheReq", Sdk, std::optional<std::string>()),
        RESPONSE(GetUsersInPhonebookResp, 6, "PHONEBOOK", "GetUsersInPhonebookResp",
                 made<GetUsersInPhonebookReq>(none<PhonebookQuery>), noParticipants),
        RESPONSE(ParticipantLogoResp, 13, "PARTICIPANT_LOGO_REQUEST", "ParticipantLogoResp",
                 made<ParticipantLogoReq>(none<Participant>), std::string(), false),
        RESPONSE(GetCompanyAndDepartmentResp, 50, "COMPANY_DEPARTMENT", "GetCompanyAndDepartmentResp",
                 made<GetCompanyAndDepartmentReq>(none<PhonebookQuery>),
                 std::vector<CompanyAndDepartmentPtr>{}),
        RESPONSE(GetEmergencyListsResp, 56, "GET_EMERGENCY_LISTS", "GetEmergencyListsResp",
                 made<GetEmergencyListsReq>(), noParticipants),
        RESPONSE(GetTeamsResp, 57, "GET_TEAMS", "GetTeamsResp", made<GetTeamsReq>(),
                 std::vector<std::shared_ptr<Team>>{}),
        RESPONSE(GetTeamMembersResp, 58, "GET_TEAM_MEMBERS", "GetTeamMembersResp",
                 made<GetTeamMembersReq>(none<Team>), noParticipants),
        RESPONSE(GetFavoritesResp, 60, "GET_FAVORITES", "GetFavoritesResp", made<GetFavoritesReq>(sortOrder),
                 noParticipants),
        RESPONSE(GetConferenceDomainsResp, 128, "GET_CONFERENCE_DOMAINS", "GetConferenceDomainsResp",
                 made<GetConferenceDomainsReq>(), std::vector<std::shared_ptr<ConferenceDomain>>{}),
        NOTIFICATION(UserUpdated, 70, "USER_UPDATED", "UserUpdated", none<Participant>),
        NOTIFICATION(FavoriteListUpdated, 111, "FAVORITE_LIST_UPDATED", "FavoriteListUpdated"),
    };
}

// CallActionReq has four rows under id 12 because its name text ends in the action number, so a
// single row would not show that the number follows the argument. The row for action 3 also uses
// the longer constructor, with a participant list and a video flag, and must still give
// "CallActionReq: 3". DtlsCertCheckReq is the one request here that goes to the Sdk thread; the
// others go to Core. The certificate text is just an opening line, as the row states no
// expectation about its content.
std::vector<MessageRow> callRequestRows() {
    // Turns a number into the enum, so that the argument and the digit in the expected name can be
    // compared by eye: action(4) belongs with "CallActionReq: 4".
    const auto action = [](int32_t number) { return static_cast<CallAction>(number); };
    return {
        REQUEST(CallReq, 7, "CALL", "CallReq", Core, none<Participant>, true),
        REQUEST(ConferenceReq, 8, "CONFERENCE", "ConferenceReq", Core, noParticipants),
        REQUEST(AnswerReq, 10, "ANSWER", "AnswerReq", Core, none<Call>, false),
        REQUEST(RejectReq, 11, "REJECT", "RejectReq", Core, none<Call>, static_cast<_CallRejectReason>(1)),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 0", Core, action(0), none<Call>),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 2", Core, action(2), none<Call>),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 4", Core, action(4), none<Call>),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 3", Core, action(3), none<Call>,
                noParticipants, true),
        REQUEST(ParticipantCallStatusReq, 15, "PARTICIPANT_CALL_STATUS", "ParticipantCallStatusReq", Core,
                none<Participant>),
        REQUEST(CoreCallStatusReq, 16, "CORE_CALL_STATUS", "CoreCallStatusReq", Core),
        REQUEST(MergeCallsReq, 17, "MERGE_CALLS", "MergeCallsReq", Core, none<Call>, none<Call>),
        REQUEST(CallStatisticsReq, 19, "CALL_STATISTICS", "CallStatisticsReq", Core, none<Call>, 5),
        REQUEST(DtlsCertCheckReq, 44, "CHECK_DTLS_CERT", "DtlsCertCheckReq", Sdk, std::string("sip:a@b"),
                std::string("-----BEGIN CERTIFICATE-----"), none<Call>, none<Participant>),
        REQUEST(CoreNumberOfCallsReq, 61, "CORE_GET_NOF_CALLS", "CoreNumberOfCallssReq", Core),
        REQUEST(CreateEntryForMissedCallReq, 109, "MISSED_CALL", "CreateEntryForMissedCallReq", Core,
                none<Participant>, none<Time>),
        REQUEST(SendDtmfTonesReq, 119, "SEND_DTMF_TONES", "SendDtmfTonesReq", Core, none<Call>,
                none<Participant>, std::string("12#")),
    };
}

// These rows are requests for the Core thread without exception, and none has a matching response
// or notification row, so this function feeds the request test and the id test but adds nothing to
// the other two. Constructor arguments such as the orientation 90 or the file paths just make the
// object constructible; a row has no column for what the getters return. SetVideoCameraReq is
// built here without arguments, the form that asks for a switch of cameras, and StartVideoViewsReq
// with two null views, which it accepts.
std::vector<MessageRow> mediaRows() {
    return {
        REQUEST(SetMicrophoneReq, 20, "SET_MICROPHONE", "SetMicrophoneReq", Core,
                static_cast<MicrophoneState>(1)),
        REQUEST(GetMicrophoneReq, 21, "GET_MICROPHONE", "GetMicrophoneReq", Core),
        REQUEST(SetSpeakerReq, 22, "SET_SPEAKER", "SetSpeakerReq", Core, static_cast<SpeakerState>(0)),
        REQUEST(GetSpeakerReq, 23, "GET_SPEAKER", "GetSpeakerReq", Core),
        REQUEST(SetTunnelSettingsReq, 24, "SET_TUNNEL_SETTINGS", "SetTunnelSettingsReq", Core,
                TunnelModeNoOverride, TunnelSipNoOverride),
        REQUEST(GetTunnelSettingsReq, 25, "GET_TUNNEL_SETTINGS", "GetTunnelSettingsReq", Core),
        REQUEST(GetIceSettingReq, 26, "GET_ICE_SETTING", "GetIceSettingReq", Core),
        REQUEST(SetAudioSettingsReq, 27, "SET_AUDIO_SETTINGS", "SetAudioSettingsReq", Core,
                static_cast<AudioSettings>(0)),
        REQUEST(GetAudioSettingsReq, 28, "GET_AUDIO_SETTINGS", "GetAudioSettingsReq", Core),
        REQUEST(SetAudioResourcesReq, 59, "SET_AUDIO_RESOURCES", "SetAudioResourcesReq", Core,
                none<AudioResources>),
        REQUEST(SettingsUpdatedReq, 67, "SETTINGS_UPDATED", "SettingsUpdatedReq", Core),
        REQUEST(StartVideoViewsReq, 79, "START_VIDEO_VIEWS", "StartVideoViewsReq", Core, nullptr, nullptr),
        REQUEST(SetVideoCameraReq, 80, "SET_VIDEO_CAMERA", "SetVideoCameraReq", Core),
        REQUEST(GetVideoCameraReq, 81, "GET_VIDEO_CAMERA", "GetVideoCameraReq", Core),
        REQUEST(SetVideoOrientationReq, 82, "SET_VIDEO_ORIENTATION", "SetVideoOrientationReq", Core, 90),
        REQUEST(GetVideoOrientationReq, 83, "GET_VIDEO_ORIENTATION", "GetVideoOrientationReq", Core),
        REQUEST(SetVideoStreamEnabledReq, 84, "SET_VIDEO_STREAM_ENABLED", "SetVideoStreamEnabledReq", Core,
                none<Call>, none<Participant>, true),
        REQUEST(GetVideoStreamEnabledReq, 85, "GET_VIDEO_STREAM_ENABLED", "GetVideoStreamEnabledReq", Core,
                none<Call>, none<Participant>),
        REQUEST(GetVideoStatusReq, 88, "GET_VIDEO_STATUS", "GetVideoStatusReq", Core),
        REQUEST(GetAudioStatusReq, 89, "GET_AUDIO_STATUS", "GetAudioStatusReq", Core),
        REQUEST(ReloadVideoDevicesReq, 90, "RELOAD_VIDEO_DEVICES", "ReloadVideoDevicesReq", Core),
        REQUEST(SetActiveVideoDeviceReq, 91, "SET_ACTIVE_VIDEO_DEVICE", "SetActiveVideoDeviceReq", Core,
                none<VideoDevice>),
        REQUEST(GetVideoSizesReq, 92, "GET_VIDEO_SIZES", "GetVideoSizesReq", Core),
        REQUEST(SetVideoSizeReq, 93, "SET_VIDEO_SIZE", "SetVideoSizeReq", Core, none<VideoSize>),
        REQUEST(GetVideoSizeReq, 94, "GET_VIDEO_SIZE", "GetVideoSizeReq", Core),
        REQUEST(ReloadAudioDevicesReq, 95, "RELOAD_AUDIO_DEVICES", "ReloadAudioDevicesReq", Core),
        REQUEST(SetActiveAudioDevicesReq, 96, "SET_ACTIVE_AUDIO_DEVICES", "SetActiveAudioDevicesReq", Core,
                none<AudioDevice>, none<AudioDevice>),
        REQUEST(SetVideoStaticImageReq, 132, "SET_VIDEO_STATIC_IMAGE", "SetVideoStaticImageReq", Core,
                std::string("/tmp/still.png")),
        REQUEST(SetNetworkSimulatorParamsReq, 138, "SET_NETWORK_SIMULATOR_PARAMS",
                "SetNetworkSimulatorParamsReq", Core, none<NetworkSimulatorParams>),
        REQUEST(SetRecordFilePathReq, 139, "SET_RECORD_FILE_PATH", "setRecordFilePathReq", Core,
                std::string("/tmp/call.wav")),
    };
}

// GetMessagesReq and CreateUnencryptedTempFileReq go to the Sdk thread, the other requests here to
// Core. RoomSetParticipantsReq is built with one list, the form without roles, and
// RoomAddParticipantsReq with two, the form that separates admins from members. GetMessagesReq
// takes its offset before its count, so 0u and 50u ask for the first 50 messages. The response for
// id 108 gets its own request from made, with an empty path unlike the request row, since the two
// rows share the id and the table name but no object.
std::vector<MessageRow> roomRows() {
    return {
        REQUEST(GetRoomListReq, 29, "GET_ROOM_LIST", "GetRoomListReq", Core, none<RoomQuery>),
        REQUEST(RoomSetParticipantsReq, 30, "ROOM_SET_PARTICIPANTS", "RoomSetParticipantsReq", Core, none<Room>,
                BaseParticipantList()),
        REQUEST(RoomAddParticipantsReq, 31, "ROOM_ADD_PARTICIPANTS", "RoomAddParticipantsReq", Core, none<Room>,
                BaseParticipantList(), BaseParticipantList()),
        REQUEST(RoomRemoveParticipantsReq, 32, "ROOM_REMOVE_PARTICIPANTS", "RoomRemoveParticipantsReq", Core,
                none<Room>, BaseParticipantList()),
        REQUEST(RoomSendMessageReq, 33, "ROOM_SEND_MESSAGE", "RoomSendMessageReq", Core, none<Room>,
                none<MessageNormal>),
        REQUEST(RoomDeleteMessageReq, 34, "ROOM_DELETE_MESSAGE", "RoomDeleteMessageReq", Core,
                none<MessageNormal>),
        REQUEST(RoomEditMessageReq, 35, "ROOM_EDIT_MESSAGE", "RoomEditMessageReq", Core, none<MessageNormal>,
                std::string("edited")),
        REQUEST(RoomDeleteReq, 36, "ROOM_DELETE", "RoomDeleteReq", Core, none<Room>,
                static_cast<ForceDeleteRoom>(0)),
        REQUEST(GetMessagesReq, 40, "GET_MESSAGES", "GetMessagesReq", Sdk, none<MessageQuery>, 0u, 50u),
        REQUEST(RoomMarkAsReadReq, 41, "ROOM_MARK_AS_READ", "RoomMarkAsReadReq", Core, none<Room>),
        REQUEST(RoomSetSubjectReq, 42, "ROOM_SET_SUBJECT", "RoomSetSubjectReq", Core, none<Room>,
                std::string("Plans")),
        REQUEST(GetPendingMessagesReq, 49, "GET_PENDING_MESSAGES", "GetPendingMessagesReq", Core),
        REQUEST(ServerConnectedUpdateReq, 52, "SERVER_CONNECTED_UPDATE", "ServerConnectedUpdateReq", Core,
                true),
        REQUEST(AttachmentThumbnailSetReq, 66, "ATTACHMENT_THUMBNAIL_SET", "AttachmentThumbnailSetReq", Core,
                none<Attachment>, SecureBytes{}),
        REQUEST(RoomGetAttachmentsReq, 86, "ROOM_GET_ATTACHMENTS", "RoomGetAttachmentsReq", Core, none<Room>,
                false),
        REQUEST(GetAttachmentsReq, 87, "GET_ATTACHMENTS", "GetAttachmentsReq", Core, true),
        REQUEST(RoomComposeReq, 102, "COMPOSE", "RoomComposeReq", Core, none<Room>),
        REQUEST(CreateUnencryptedTempFileReq, 108, "UNENCRYPTED_FILE", "CreateUnencryptedTempFileReq", Sdk,
                none<Attachment>, std::string("/tmp/plain")),
        REQUEST(SyncRoomsReq, 115, "SYNC_ROOMS", "SyncRoomsReq", Core),
        REQUEST(ToggleEmojiReactionReq, 117, "TOGGLE_EMOJI_REACTION", "ToggleEmojiReactionReq", Core,
                none<MessageNormal>, std::string("\xF0\x9F\x91\x8D")),
        REQUEST(RoomSetDraftReq, 123, "ROOM_SET_DRAFT", "RoomSetDraftReq", Core, none<Room>,
                none<MessageNormal>),
        REQUEST(RoomGetDraftReq, 124, "ROOM_GET_DRAFT", "RoomGetDraftReq", Core, none<Room>),
        REQUEST(RoomDeleteDraftReq, 125, "ROOM_DELETE_DRAFT", "RoomDeleteDraftReq", Core, none<Room>),
        REQUEST(RoomSetAdminReq, 141, "ROOM_SET_ADMIN", "RoomSetAdminReq", Core, none<Room>,
                none<Participant>, 1),
        REQUEST(DeleteAttachmentFileReq, 143, "DELETE_ATTACHMENT_FILE", "DeleteAttachmentFileReq", Core,
                std::string("attachment-1")),
        RESPONSE(CreateUnencryptedTempFileResp, 108, "UNENCRYPTED_FILE", "CreateUnencryptedTempFileResp",
                 made<CreateUnencryptedTempFileReq>(none<Attachment>, std::string()), true),
        NOTIFICATION(RoomListUpdated, 98, "ROOM_LIST_UPDATED", "RoomListUpdated"),
        NOTIFICATION(MessageTimerStarted, 112, "MESSAGE_TIMER_STARTED", "MessageTimerStarted",
                     none<MessageNormal>),
        NOTIFICATION(FavoriteRoomsUpdated, 113, "FAVORITE_ROOMS_UPDATED", "FavoriteRoomsUpdated"),
    };
}

// Import and export have two rows each: without an argument the request is a resume, with the Idle
// step it is a fresh start, and neither id nor name text may depend on that. Both classes report
// "MigrationReq", so in a log the name alone does not tell an import from an export; the ids 104
// and 105 do. SetLinphonePauseStateReq works the other way round: one id, 99, and a name text that
// follows its flag, true for entering migration mode and false for leaving it. It is also the one
// request here for the Core thread.
std::vector<MessageRow> migrationRows() {
    return {
        REQUEST(MigrationImportReq, 104, "MIGRATION_IMPORT", "MigrationReq", Sdk),
        REQUEST(MigrationImportReq, 104, "MIGRATION_IMPORT", "MigrationReq", Sdk,
                MigrationImportStateInternalIdle),
        REQUEST(MigrationExportReq, 105, "MIGRATION_EXPORT", "MigrationReq", Sdk),
        REQUEST(MigrationExportReq, 105, "MIGRATION_EXPORT", "MigrationReq", Sdk,
                MigrationExportStateInternalIdle),
        REQUEST(MigrationCancelReq, 106, "MIGRATION_CANCEL", "MigrationCancelReq", Sdk),
        REQUEST(GetMigrationDevicesReq, 133, "GET_MIGRATION_DEVICES", "GetMigrationDevicesReq", Sdk),
        REQUEST(SetLinphonePauseStateReq, 99, "PAUSE_LINPHONE_CORE", "EnterMigrationModeReq", Core, true),
        REQUEST(SetLinphonePauseStateReq, 99, "PAUSE_LINPHONE_CORE", "ExitMigrationModeReq", Core, false),
    };
}

// Builds the whole catalogue afresh on each call, so the tests below share no message objects. A
// new message class needs a row in one of the functions above, and a new row function has to be
// added to this list; otherwise none of the four tests sees those rows, and nothing fails to point
// that out.
std::vector<MessageRow> allMessageRows() {
    return joinRows({accountRows(), directoryRows(), callRequestRows(), mediaRows(), roomRows(), migrationRows()});
}

// The kind given to forEachRow has to fit the check function, since only requests have a thread to
// verify. Classes with several rows are checked once per row, so each name variant, such as those
// of CheckRenewClientCertReq, gets its own check.
TEST(MessageCatalogue, RequestsCarryIdNameAndThread) {
    forEachRow(allMessageRows(), MessageKind::Request, checkRequest);
}

// Each RESPONSE row brings its own request along, which gives the check something to compare the
// response with. ParticipantLogoResp, for example, is built from a ParticipantLogoReq, and both
// rows say 13.
TEST(MessageCatalogue, ResponsesAnswerTheirRequest) {
    forEachRow(allMessageRows(), MessageKind::Response, checkResponse);
}

// What counts is the kind of the row, not the ending of the class name: DownloadedContentResp is
// checked here and not among the responses.
TEST(MessageCatalogue, NotificationsAnswerNoRequest) {
    forEachRow(allMessageRows(), MessageKind::Notification, checkNotification);
}

// A request or notification id belongs to one class; responses reuse the id of their request.
TEST(MessageCatalogue, EachIdBelongsToOneClass) {
    // The rule is about classes, not rows: id 12 stands in four rows but they are all
    // CallActionReq, so it passes, whereas a second request class with id 12 would break it. The
    // joined list is needed because two classes with the same id could sit in different row
    // functions, where neither function alone would show the clash.
    checkOwnIdsBelongToOneClass(allMessageRows());
}

} // namespace
} // namespace vantorel
