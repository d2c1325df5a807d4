// Every request, response and notification class of the message model, row by row: its type
// id, the name that the type-id table gives that id, the class's own name text and, for
// requests, the thread that takes it.

#include "messenger/requests/AccountMessages.h"
#include "messenger/requests/CallRequests.h"
#include "messenger/requests/DirectoryMessages.h"
#include "messenger/requests/MediaRequests.h"
#include "messenger/requests/MigrationRequests.h"
#include "messenger/requests/RoomMessages.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

enum class Kind { Request, Response, Notification };

struct Row {
    std::string className;
    Kind kind;
    int32_t typeId;
    const char* typeName; // the type-id table's name of the id
    std::string name;     // the class's name text
    std::optional<RequestThread> thread;
    std::optional<RequestThread> declaredThread;
    // Requests: the request itself. Responses: the request answered.
    std::function<RequestPtr()> makeRequest;
    // Responses: built from the request. Notifications: built alone (argument empty).
    std::function<EventPtr(const RequestPtr&)> makeEvent;
};

template <class T, class... Args>
Row request(const char* className, int32_t id, const char* typeName, const char* name, RequestThread thread,
            Args... args) {
    return Row{className,
               Kind::Request,
               id,
               typeName,
               name,
               thread,
               T::targetThread,
               [=] { return std::make_shared<T>(args...); },
               nullptr};
}

template <class T, class Answered, class... Args>
Row response(const char* className, int32_t id, const char* typeName, const char* name,
             std::function<std::shared_ptr<Answered>()> makeAnswered, Args... args) {
    return Row{className,
               Kind::Response,
               id,
               typeName,
               name,
               std::nullopt,
               std::nullopt,
               std::move(makeAnswered),
               [=](const RequestPtr& answered) { return std::make_shared<T>(answered, args...); }};
}

template <class T, class... Args>
Row notification(const char* className, int32_t id, const char* typeName, const char* name, Args... args) {
    return Row{className,
               Kind::Notification,
               id,
               typeName,
               name,
               std::nullopt,
               std::nullopt,
               nullptr,
               [=](const RequestPtr&) { return std::make_shared<T>(args...); }};
}

template <class T, class... Args> std::function<std::shared_ptr<T>()> made(Args... args) {
    return [=] { return std::make_shared<T>(args...); };
}

#define REQUEST(Class, ...) request<Class>(#Class, __VA_ARGS__)
#define RESPONSE(Class, Answered, ...) response<Class, Answered>(#Class, __VA_ARGS__)
#define NOTIFICATION(Class, ...) notification<Class>(#Class, __VA_ARGS__)

constexpr auto Core = RequestThread::Core;
constexpr auto Sdk = RequestThread::Sdk;
constexpr auto CoreThenSdk = RequestThread::CoreThenSdk;

const std::shared_ptr<Attachment> noAttachment;
const std::shared_ptr<AudioDevice> noAudioDevice;
const std::shared_ptr<AudioResources> noAudioResources;
const std::shared_ptr<Call> noCall;
const std::shared_ptr<MessageNormal> noMessage;
const std::shared_ptr<MessageQuery> noMessageQuery;
const std::shared_ptr<NetworkSimulatorParams> noNetworkParams;
const std::shared_ptr<Participant> noParticipant;
const std::shared_ptr<PhonebookQuery> noPhonebookQuery;
const std::shared_ptr<Room> noRoom;
const std::shared_ptr<RoomQuery> noRoomQuery;
const std::shared_ptr<Team> noTeam;
const std::shared_ptr<Time> noTime;
const std::shared_ptr<VideoDevice> noVideoDevice;
const std::shared_ptr<VideoSize> noVideoSize;
const std::vector<std::shared_ptr<Participant>> noParticipants;

std::vector<Row> accountRows() {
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
        NOTIFICATION(DbOpenEvent, 51, "DB_OPEN_EVENT", "DbOpenEvent"),
        NOTIFICATION(DownloadedContentResp, 54, "DOWNLOADED_CONTENT", "DownloadedContentResp", 1),
        NOTIFICATION(FatalError, 73, "FATAL_ERROR", "FatalError", 0),
        NOTIFICATION(SecurityIssue, 75, "SECURITY_ISSUE", "SecurityIssue", 2),
        NOTIFICATION(EnterDeepSleep, 131, "ENTER_DEEP_SLEEP", "EnterDeepSleep"),
    };
}

std::vector<Row> directoryRows() {
    const auto sortOrder = static_cast<PhonebookSortOrder>(1);
    return {
        REQUEST(GetUsersInPhonebookReq, 6, "PHONEBOOK", "GetUsersInPhonebookReq", Sdk, noPhonebookQuery),
        REQUEST(ParticipantLogoReq, 13, "PARTICIPANT_LOGO_REQUEST", "ParticipantLogoReq", Sdk, noParticipant),
        REQUEST(ParticipantLogoDownloadEnded, 14, "PARTICIPANT_LOGO_DOWNLOAD", "ParticipantLogoDownloadEnded",
                Sdk, std::string("c0ffee"), true),
        REQUEST(GetCompanyAndDepartmentReq, 50, "COMPANY_DEPARTMENT", "GetCompanyAndDepartmentReq", Sdk,
                noPhonebookQuery),
        REQUEST(GetEmergencyListsReq, 56, "GET_EMERGENCY_LISTS", "GetEmergencyListsReq", Sdk),
        REQUEST(GetTeamsReq, 57, "GET_TEAMS", "GetTeamsReq", Sdk),
        REQUEST(GetTeamMembersReq, 58, "GET_TEAM_MEMBERS", "GetTeamMembersReq", Sdk, noTeam),
        REQUEST(GetFavoritesReq, 60, "GET_FAVORITES", "GetFavoritesReq", Sdk, sortOrder),
        REQUEST(CheckLimitedUsersReq, 69, "CHECK_LIMITED_USERS", "CheckLimitedUsersReq", Sdk),
        REQUEST(UserDataWasUpdated, 110, "CORE_UPDATE_USER", "UserDataWasUpdated", Core, noParticipant),
        REQUEST(GetConferenceDomainsReq, 128, "GET_CONFERENCE_DOMAINS", "GetConferenceDomainsReq", Sdk),
        REQUEST(RefreshPhonebookSearchCacheReq, 142, "REFRESH_PHONEBOOK_CACHE",
                "RefreshPhonebookSearchCacheReq", Sdk, std::optional<std::string>()),
        RESPONSE(GetUsersInPhonebookResp, GetUsersInPhonebookReq, 6, "PHONEBOOK", "GetUsersInPhonebookResp",
                 made<GetUsersInPhonebookReq>(noPhonebookQuery), noParticipants),
        RESPONSE(ParticipantLogoResp, ParticipantLogoReq, 13, "PARTICIPANT_LOGO_REQUEST",
                 "ParticipantLogoResp", made<ParticipantLogoReq>(noParticipant), std::string(), false),
        RESPONSE(GetCompanyAndDepartmentResp, GetCompanyAndDepartmentReq, 50, "COMPANY_DEPARTMENT",
                 "GetCompanyAndDepartmentResp", made<GetCompanyAndDepartmentReq>(noPhonebookQuery),
                 std::vector<CompanyAndDepartmentPtr>{}),
        RESPONSE(GetEmergencyListsResp, GetEmergencyListsReq, 56, "GET_EMERGENCY_LISTS",
                 "GetEmergencyListsResp", made<GetEmergencyListsReq>(), noParticipants),
        RESPONSE(GetTeamsResp, GetTeamsReq, 57, "GET_TEAMS", "GetTeamsResp", made<GetTeamsReq>(),
                 std::vector<std::shared_ptr<Team>>{}),
        RESPONSE(GetTeamMembersResp, GetTeamMembersReq, 58, "GET_TEAM_MEMBERS", "GetTeamMembersResp",
                 made<GetTeamMembersReq>(noTeam), noParticipants),
        RESPONSE(GetFavoritesResp, GetFavoritesReq, 60, "GET_FAVORITES", "GetFavoritesResp",
                 made<GetFavoritesReq>(sortOrder), noParticipants),
        RESPONSE(GetConferenceDomainsResp, GetConferenceDomainsReq, 128, "GET_CONFERENCE_DOMAINS",
                 "GetConferenceDomainsResp", made<GetConferenceDomainsReq>(),
                 std::vector<std::shared_ptr<ConferenceDomain>>{}),
        NOTIFICATION(UserUpdated, 70, "USER_UPDATED", "UserUpdated", noParticipant),
        NOTIFICATION(FavoriteListUpdated, 111, "FAVORITE_LIST_UPDATED", "FavoriteListUpdated"),
    };
}

std::vector<Row> callRows() {
    const auto action = [](int32_t number) { return static_cast<CallAction>(number); };
    return {
        REQUEST(CallReq, 7, "CALL", "CallReq", Core, noParticipant, true),
        REQUEST(ConferenceReq, 8, "CONFERENCE", "ConferenceReq", Core, noParticipants),
        REQUEST(AnswerReq, 10, "ANSWER", "AnswerReq", Core, noCall, false),
        REQUEST(RejectReq, 11, "REJECT", "RejectReq", Core, noCall, static_cast<_CallRejectReason>(1)),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 0", Core, action(0), noCall),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 2", Core, action(2), noCall),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 4", Core, action(4), noCall),
        REQUEST(CallActionReq, 12, "CALL_ACTION", "CallActionReq: 3", Core, action(3), noCall, noParticipants,
                true),
        REQUEST(ParticipantCallStatusReq, 15, "PARTICIPANT_CALL_STATUS", "ParticipantCallStatusReq", Core,
                noParticipant),
        REQUEST(CoreCallStatusReq, 16, "CORE_CALL_STATUS", "CoreCallStatusReq", Core),
        REQUEST(MergeCallsReq, 17, "MERGE_CALLS", "MergeCallsReq", Core, noCall, noCall),
        REQUEST(CallStatisticsReq, 19, "CALL_STATISTICS", "CallStatisticsReq", Core, noCall, 5),
        REQUEST(DtlsCertCheckReq, 44, "CHECK_DTLS_CERT", "DtlsCertCheckReq", Sdk, std::string("sip:a@b"),
                std::string("-----BEGIN CERTIFICATE-----"), noCall, noParticipant),
        REQUEST(CoreNumberOfCallsReq, 61, "CORE_GET_NOF_CALLS", "CoreNumberOfCallssReq", Core),
        REQUEST(CreateEntryForMissedCallReq, 109, "MISSED_CALL", "CreateEntryForMissedCallReq", Core,
                noParticipant, noTime),
        REQUEST(SendDtmfTonesReq, 119, "SEND_DTMF_TONES", "SendDtmfTonesReq", Core, noCall, noParticipant,
                std::string("12#")),
    };
}

std::vector<Row> mediaRows() {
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
                noAudioResources),
        REQUEST(SettingsUpdatedReq, 67, "SETTINGS_UPDATED", "SettingsUpdatedReq", Core),
        REQUEST(StartVideoViewsReq, 79, "START_VIDEO_VIEWS", "StartVideoViewsReq", Core, nullptr, nullptr),
        REQUEST(SetVideoCameraReq, 80, "SET_VIDEO_CAMERA", "SetVideoCameraReq", Core),
        REQUEST(GetVideoCameraReq, 81, "GET_VIDEO_CAMERA", "GetVideoCameraReq", Core),
        REQUEST(SetVideoOrientationReq, 82, "SET_VIDEO_ORIENTATION", "SetVideoOrientationReq", Core, 90),
        REQUEST(GetVideoOrientationReq, 83, "GET_VIDEO_ORIENTATION", "GetVideoOrientationReq", Core),
        REQUEST(SetVideoStreamEnabledReq, 84, "SET_VIDEO_STREAM_ENABLED", "SetVideoStreamEnabledReq", Core,
                noCall, noParticipant, true),
        REQUEST(GetVideoStreamEnabledReq, 85, "GET_VIDEO_STREAM_ENABLED", "GetVideoStreamEnabledReq", Core,
                noCall, noParticipant),
        REQUEST(GetVideoStatusReq, 88, "GET_VIDEO_STATUS", "GetVideoStatusReq", Core),
        REQUEST(GetAudioStatusReq, 89, "GET_AUDIO_STATUS", "GetAudioStatusReq", Core),
        REQUEST(ReloadVideoDevicesReq, 90, "RELOAD_VIDEO_DEVICES", "ReloadVideoDevicesReq", Core),
        REQUEST(SetActiveVideoDeviceReq, 91, "SET_ACTIVE_VIDEO_DEVICE", "SetActiveVideoDeviceReq", Core,
                noVideoDevice),
        REQUEST(GetVideoSizesReq, 92, "GET_VIDEO_SIZES", "GetVideoSizesReq", Core),
        REQUEST(SetVideoSizeReq, 93, "SET_VIDEO_SIZE", "SetVideoSizeReq", Core, noVideoSize),
        REQUEST(GetVideoSizeReq, 94, "GET_VIDEO_SIZE", "GetVideoSizeReq", Core),
        REQUEST(ReloadAudioDevicesReq, 95, "RELOAD_AUDIO_DEVICES", "ReloadAudioDevicesReq", Core),
        REQUEST(SetActiveAudioDevicesReq, 96, "SET_ACTIVE_AUDIO_DEVICES", "SetActiveAudioDevicesReq", Core,
                noAudioDevice, noAudioDevice),
        REQUEST(SetVideoStaticImageReq, 132, "SET_VIDEO_STATIC_IMAGE", "SetVideoStaticImageReq", Core,
                std::string("/tmp/still.png")),
        REQUEST(SetNetworkSimulatorParamsReq, 138, "SET_NETWORK_SIMULATOR_PARAMS",
                "SetNetworkSimulatorParamsReq", Core, noNetworkParams),
        REQUEST(SetRecordFilePathReq, 139, "SET_RECORD_FILE_PATH", "setRecordFilePathReq", Core,
                std::string("/tmp/call.wav")),
    };
}

std::vector<Row> roomRows() {
    return {
        REQUEST(GetRoomListReq, 29, "GET_ROOM_LIST", "GetRoomListReq", Core, noRoomQuery),
        REQUEST(RoomSendMessageReq, 33, "ROOM_SEND_MESSAGE", "RoomSendMessageReq", Core, noRoom, noMessage),
        REQUEST(RoomDeleteMessageReq, 34, "ROOM_DELETE_MESSAGE", "RoomDeleteMessageReq", Core, noMessage),
        REQUEST(RoomEditMessageReq, 35, "ROOM_EDIT_MESSAGE", "RoomEditMessageReq", Core, noMessage,
                std::string("edited")),
        REQUEST(RoomDeleteReq, 36, "ROOM_DELETE", "RoomDeleteReq", Core, noRoom,
                static_cast<ForceDeleteRoom>(0)),
        REQUEST(GetMessagesReq, 40, "GET_MESSAGES", "GetMessagesReq", Sdk, noMessageQuery, 0u, 50u),
        REQUEST(RoomMarkAsReadReq, 41, "ROOM_MARK_AS_READ", "RoomMarkAsReadReq", Core, noRoom),
        REQUEST(RoomSetSubjectReq, 42, "ROOM_SET_SUBJECT", "RoomSetSubjectReq", Core, noRoom,
                std::string("Plans")),
        REQUEST(GetPendingMessagesReq, 49, "GET_PENDING_MESSAGES", "GetPendingMessagesReq", Core),
        REQUEST(ServerConnectedUpdateReq, 52, "SERVER_CONNECTED_UPDATE", "ServerConnectedUpdateReq", Core,
                true),
        REQUEST(AttachmentThumbnailSetReq, 66, "ATTACHMENT_THUMBNAIL_SET", "AttachmentThumbnailSetReq", Core,
                noAttachment, SecureBytes{}),
        REQUEST(RoomGetAttachmentsReq, 86, "ROOM_GET_ATTACHMENTS", "RoomGetAttachmentsReq", Core, noRoom,
                false),
        REQUEST(GetAttachmentsReq, 87, "GET_ATTACHMENTS", "GetAttachmentsReq", Core, true),
        REQUEST(RoomComposeReq, 102, "COMPOSE", "RoomComposeReq", Core, noRoom),
        REQUEST(CreateUnencryptedTempFileReq, 108, "UNENCRYPTED_FILE", "CreateUnencryptedTempFileReq", Sdk,
                noAttachment, std::string("/tmp/plain")),
        REQUEST(SyncRoomsReq, 115, "SYNC_ROOMS", "SyncRoomsReq", Core),
        REQUEST(ToggleEmojiReactionReq, 117, "TOGGLE_EMOJI_REACTION", "ToggleEmojiReactionReq", Core,
                noMessage, std::string("\xF0\x9F\x91\x8D")),
        REQUEST(RoomSetDraftReq, 123, "ROOM_SET_DRAFT", "RoomSetDraftReq", Core, noRoom, noMessage),
        REQUEST(RoomGetDraftReq, 124, "ROOM_GET_DRAFT", "RoomGetDraftReq", Core, noRoom),
        REQUEST(RoomDeleteDraftReq, 125, "ROOM_DELETE_DRAFT", "RoomDeleteDraftReq", Core, noRoom),
        REQUEST(RoomSetAdminReq, 141, "ROOM_SET_ADMIN", "RoomSetAdminReq", Core, noRoom, noParticipant, 1),
        REQUEST(DeleteAttachmentFileReq, 143, "DELETE_ATTACHMENT_FILE", "DeleteAttachmentFileReq", Core,
                std::string("attachment-1")),
        RESPONSE(CreateUnencryptedTempFileResp, CreateUnencryptedTempFileReq, 108, "UNENCRYPTED_FILE",
                 "CreateUnencryptedTempFileResp",
                 made<CreateUnencryptedTempFileReq>(noAttachment, std::string()), true),
        NOTIFICATION(RoomListUpdated, 98, "ROOM_LIST_UPDATED", "RoomListUpdated"),
        NOTIFICATION(MessageTimerStarted, 112, "MESSAGE_TIMER_STARTED", "MessageTimerStarted", noMessage),
        NOTIFICATION(FavoriteRoomsUpdated, 113, "FAVORITE_ROOMS_UPDATED", "FavoriteRoomsUpdated"),
    };
}

std::vector<Row> migrationRows() {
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

std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (auto family : {accountRows, directoryRows, callRows, mediaRows, roomRows, migrationRows}) {
        auto part = family();
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

void checkHeader(const Row& row, const CommonHeader& message) {
    EXPECT_EQ(static_cast<int32_t>(message.getType()), row.typeId);
    EXPECT_STREQ(commonHeaderTypeToString(message.getType()), row.typeName);
    EXPECT_EQ(message.getName(), row.name);
}

TEST(MessageCatalogue, RequestsCarryIdNameAndThread) {
    for (const auto& row : allRows()) {
        if (row.kind != Kind::Request) {
            continue;
        }
        SCOPED_TRACE(row.className + " / " + row.name);
        const auto message = row.makeRequest();
        checkHeader(row, *message);
        EXPECT_EQ(row.declaredThread, row.thread);
        EXPECT_EQ(message->getRequestId().size(), 36u);
        EXPECT_FALSE(message->getCallback());
        EXPECT_EQ(message->getSentTime(), Request::SentTime{});
    }
}

TEST(MessageCatalogue, ResponsesAnswerTheirRequest) {
    for (const auto& row : allRows()) {
        if (row.kind != Kind::Response) {
            continue;
        }
        SCOPED_TRACE(row.className);
        const auto answered = row.makeRequest();
        bool called = false;
        answered->setCallback([&called](EventPtr) { called = true; });
        const auto message = row.makeEvent(answered);
        checkHeader(row, *message);
        EXPECT_EQ(message->getType(), answered->getType());
        EXPECT_EQ(message->getRequestId(), answered->getRequestId());
        ASSERT_TRUE(message->getCallback());
        message->getCallback()(message);
        EXPECT_TRUE(called);
    }
}

TEST(MessageCatalogue, NotificationsAnswerNoRequest) {
    for (const auto& row : allRows()) {
        if (row.kind != Kind::Notification) {
            continue;
        }
        SCOPED_TRACE(row.className);
        const auto message = row.makeEvent(nullptr);
        const auto again = row.makeEvent(nullptr);
        checkHeader(row, *message);
        EXPECT_EQ(message->getRequestId().size(), 36u);
        EXPECT_NE(message->getRequestId(), again->getRequestId());
        EXPECT_FALSE(message->getCallback());
        EXPECT_FALSE(message->getFilterCallback());
    }
}

// A request or notification id belongs to one class; responses reuse the id of their request.
TEST(MessageCatalogue, EachIdBelongsToOneClass) {
    std::map<int32_t, std::string> owner;
    for (const auto& row : allRows()) {
        if (row.kind == Kind::Response) {
            continue;
        }
        const auto [it, added] = owner.emplace(row.typeId, row.className);
        EXPECT_TRUE(added || it->second == row.className)
            << "id " << row.typeId << " used by " << it->second << " and " << row.className;
    }
}

} // namespace
} // namespace vantorel
