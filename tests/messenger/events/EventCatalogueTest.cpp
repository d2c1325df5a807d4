// Every response, notification and request that the handlers send: its type id, the name of
// that id and its own name text. Responses answer the request class they are made from,
// notifications answer none.

#include "MessageChecks.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ConnectionEvents.h"
#include "messenger/requests/MigrationRequests.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using namespace test;

// Rows for the call, audio, video and tunnel messages. A row starts with the class, its numeric
// type id, the text of that id and the message's own name. A response row goes on with the request
// it answers and the remaining constructor arguments, a notification row with its constructor
// arguments alone, and a request row with the thread it is meant for and then its arguments. So
// GetSpeakerResp is expected under 23, GET_SPEAKER, and is made from a GetSpeakerReq and the value
// 0.
std::vector<MessageRow> callEventRows() {
    // The name texts are written out because they do not always follow the class:
    // CoreCallStatusResp calls itself GetCoreCallResp, and ParticipantCallStatusResp calls itself
    // GetParticipantStateResp. Adapting such a row to the class name would break it.
    // CommonCallResp is listed twice because its type depends on how it is made: from a
    // MergeCallsReq it has 17, the same as MergeCallsResp, and without a request it has 7, the
    // same as CallResp.
    return {
        RESPONSE(CommonCallResp, 17, "MERGE_CALLS", "CommonCallResp",
                 made<MergeCallsReq>(none<Call>, none<Call>), none<Call>),
        RESPONSE(CallStatisticsResp, 19, "CALL_STATISTICS", "CallStatisticsResp",
                 made<CallStatisticsReq>(none<Call>, 5), none<Call>, true),
        RESPONSE(CoreCallStatusResp, 16, "CORE_CALL_STATUS", "GetCoreCallResp", made<CoreCallStatusReq>(), 1),
        RESPONSE(CoreGetNumberOfCallsResp, 61, "CORE_GET_NOF_CALLS", "CoreGetNumberOfCallsResp",
                 made<CoreNumberOfCallsReq>(), uint64_t{2}),
        RESPONSE(CreateEntryForMissedCallResp, 109, "MISSED_CALL", "CreateEntryForMissedCallResp",
                 made<CreateEntryForMissedCallReq>(none<Participant>, none<Time>), true),
        RESPONSE(GetAudioSettingsResp, 28, "GET_AUDIO_SETTINGS", "GetAudioSettingsResp",
                 made<GetAudioSettingsReq>(), 0),
        RESPONSE(GetAudioStatusResp, 89, "GET_AUDIO_STATUS", "GetAudioStatusResp", made<GetAudioStatusReq>(),
                 AudioStatusPtr()),
        RESPONSE(GetIceSettingResp, 26, "GET_ICE_SETTING", "GetIceSettingResp", made<GetIceSettingReq>(),
                 true),
        RESPONSE(GetMicrophoneResp, 21, "GET_MICROPHONE", "GetMicrophoneResp", made<GetMicrophoneReq>(), 1),
        RESPONSE(GetSpeakerResp, 23, "GET_SPEAKER", "GetSpeakerResp", made<GetSpeakerReq>(), 0),
        RESPONSE(GetTunnelSettingsResp, 25, "GET_TUNNEL_SETTINGS", "GetTunnelSettingsResp",
                 made<GetTunnelSettingsReq>(), TunnelSettings{}),
        RESPONSE(SetVideoCameraResp, 80, "SET_VIDEO_CAMERA", "SetVideoCameraResp", made<SetVideoCameraReq>(1),
                 1),
        RESPONSE(GetVideoCameraResp, 81, "GET_VIDEO_CAMERA", "GetVideoCameraResp", made<GetVideoCameraReq>(),
                 0),
        RESPONSE(SetVideoOrientationResp, 82, "SET_VIDEO_ORIENTATION", "SetVideoOrientationResp",
                 made<SetVideoOrientationReq>(90), 90),
        RESPONSE(GetVideoOrientationResp, 83, "GET_VIDEO_ORIENTATION", "GetVideoOrientationResp",
                 made<GetVideoOrientationReq>(), 180),
        RESPONSE(SetVideoStreamEnabledResp, 84, "SET_VIDEO_STREAM_ENABLED", "SetVideoStreamEnabledResp",
                 made<SetVideoStreamEnabledReq>(none<Call>, none<Participant>, true), true),
        RESPONSE(GetVideoStreamEnabledResp, 85, "GET_VIDEO_STREAM_ENABLED", "GetVideoStreamEnabledResp",
                 made<GetVideoStreamEnabledReq>(none<Call>, none<Participant>), false),
        RESPONSE(GetVideoSizeResp, 94, "GET_VIDEO_SIZE", "GetVideoSizeResp", made<GetVideoSizeReq>(),
                 none<VideoSize>),
        RESPONSE(GetVideoSizesResp, 92, "GET_VIDEO_SIZES", "GetVideoSizesResp", made<GetVideoSizesReq>(),
                 std::vector<std::shared_ptr<VideoSize>>{}),
        RESPONSE(SetVideoSizeResp, 93, "SET_VIDEO_SIZE", "SetVideoSizeResp",
                 made<SetVideoSizeReq>(none<VideoSize>), false),
        RESPONSE(GetVideoStatusResp, 88, "GET_VIDEO_STATUS", "GetVideoStatusResp", made<GetVideoStatusReq>(),
                 none<VideoStatus>),
        RESPONSE(SetMicrophoneResp, 20, "SET_MICROPHONE", "SetMicrophoneResp",
                 made<SetMicrophoneReq>(static_cast<MicrophoneState>(1)), 1),
        RESPONSE(SetSpeakerResp, 22, "SET_SPEAKER", "SetSpeakerResp",
                 made<SetSpeakerReq>(static_cast<SpeakerState>(0)), 0),
        RESPONSE(ParticipantCallStatusResp, 15, "PARTICIPANT_CALL_STATUS", "GetParticipantStateResp",
                 made<ParticipantCallStatusReq>(none<Participant>), 0, none<Call>),
        RESPONSE(MergeCallsResp, 17, "MERGE_CALLS", "MergeCallsResp",
                 made<MergeCallsReq>(none<Call>, none<Call>)),
        RESPONSE(ReloadAudioDevicesResp, 95, "RELOAD_AUDIO_DEVICES", "ReloadAudioDevicesResp",
                 made<ReloadAudioDevicesReq>()),
        RESPONSE(ReloadVideoDevicesResp, 90, "RELOAD_VIDEO_DEVICES", "ReloadVideoDevicesResp",
                 made<ReloadVideoDevicesReq>()),
        RESPONSE(SendDtmfTonesResp, 119, "SEND_DTMF_TONES", "SendDtmfTonesResp",
                 made<SendDtmfTonesReq>(none<Call>, none<Participant>, std::string("1"))),
        RESPONSE(SetActiveAudioDevicesResp, 96, "SET_ACTIVE_AUDIO_DEVICES", "SetActiveAudioDevicesResp",
                 made<SetActiveAudioDevicesReq>(none<AudioDevice>, none<AudioDevice>)),
        RESPONSE(SetActiveVideoDeviceResp, 91, "SET_ACTIVE_VIDEO_DEVICE", "SetActiveVideoDeviceResp",
                 made<SetActiveVideoDeviceReq>(none<VideoDevice>)),
        RESPONSE(SetAudioSettingsResp, 27, "SET_AUDIO_SETTINGS", "SetAudioSettingsResp",
                 made<SetAudioSettingsReq>(static_cast<AudioSettings>(0))),
        RESPONSE(SetNetworkSimulatorParamsResp, 138, "SET_NETWORK_SIMULATOR_PARAMS",
                 "SetNetworkSimulatorParamsResp",
                 made<SetNetworkSimulatorParamsReq>(none<NetworkSimulatorParams>)),
        RESPONSE(SetRecordFilePathResp, 139, "SET_RECORD_FILE_PATH", "SetRecordFilePathResp",
                 made<SetRecordFilePathReq>(std::string("/tmp/call.wav"))),
        RESPONSE(SetTunnelSettingsResp, 24, "SET_TUNNEL_SETTINGS", "SetTunnelSettingsResp",
                 made<SetTunnelSettingsReq>(TunnelModeNoOverride, TunnelSipNoOverride)),
        RESPONSE(SetVideoStaticImageResp, 132, "SET_VIDEO_STATIC_IMAGE", "SetVideoStaticImageResp",
                 made<SetVideoStaticImageReq>(std::string("/tmp/still.png"))),
        RESPONSE(StartVideoViewsResp, 79, "START_VIDEO_VIEWS", "StartVideoViewsResp",
                 made<StartVideoViewsReq>(nullptr, nullptr)),
        NOTIFICATION(CommonCallResp, 7, "CALL", "CommonCallResp", none<Call>),
        NOTIFICATION(CallResp, 7, "CALL", "CallResp", none<Call>, none<Participant>),
        NOTIFICATION(IncomingCall, 9, "INCOMING_CALL", "IncomingCall", none<Call>),
        NOTIFICATION(CallAuthenticated, 18, "CALL_AUTHENTICATED", "CallAuthenticated", none<Call>,
                     none<Participant>),
        NOTIFICATION(CallErrorResp, 68, "CALL_ERROR", "CallErrorResp", none<Call>, 3),
        NOTIFICATION(NonFatalError, 78, "NON_FATAL_ERROR", "NonFatalError", 1, std::string("text"),
                     NonFatalError::Parameters{}),
        NOTIFICATION(AudioStatusUpdated, 97, "AUDIO_STATUS_UPDATED", "AudioStatusUpdated", AudioStatusPtr()),
        NOTIFICATION(DtmfReceived, 120, "DTMF_RECEIVED", "DtmfReceived", '5'),
        REQUEST(SendCallReportReq, 129, "CALL_REPORT_STATUS", "SendCallReportReq", Sdk, std::string("call-1"),
                std::string("{}")),
    };
}

// Rows for rooms, messages, attachments, drafts and reactions, laid out as in callEventRows. The
// arguments mainly have to select the right constructor; whether each value reaches its field is
// tested in ChatEventsTest.cpp. Empty lists are written with their type, as in MessageList{},
// because a bare pair of braces gives a forwarding template such as make_shared nothing to deduce
// a type from. The same care shows in int64_t{1}, which passes the time in the width that the
// receipts use.
std::vector<MessageRow> chatRows() {
    // Responses come first and notifications after them; there are no request rows in this list. A
    // response uses the id of the request it answers, so RoomSendMessageResp has 33 through its
    // RoomSendMessageReq. A notification has an id of its own, as MessageReceived has 47. A new
    // notification row therefore needs a number that no other notification or request class holds
    // in any of the three lists, while a new response row needs the number of its request.
    return {
        RESPONSE(GetRoomListResp, 29, "GET_ROOM_LIST", "GetRoomListResp",
                 made<GetRoomListReq>(none<RoomQuery>), std::vector<std::shared_ptr<Room>>{}),
        RESPONSE(RoomSetParticipantsResp, 30, "ROOM_SET_PARTICIPANTS", "RoomSetParticipantsResp",
                 made<RoomSetParticipantsReq>(none<Room>, BaseParticipantList()), none<Room>, true),
        RESPONSE(RoomAddParticipantsResp, 31, "ROOM_ADD_PARTICIPANTS", "RoomAddParticipantsResp",
                 made<RoomAddParticipantsReq>(none<Room>, BaseParticipantList()), true, std::string("room-1")),
        RESPONSE(RoomRemoveParticipantResp, 32, "ROOM_REMOVE_PARTICIPANTS", "RoomRemoveParticipantResp",
                 made<RoomRemoveParticipantsReq>(none<Room>, BaseParticipantList()), none<Room>, false),
        RESPONSE(RoomSendMessageResp, 33, "ROOM_SEND_MESSAGE", "RoomSendMessageResp",
                 made<RoomSendMessageReq>(none<Room>, none<MessageNormal>), none<Room>),
        RESPONSE(RoomDeleteMessageResp, 34, "ROOM_DELETE_MESSAGE", "RoomDeleteMessageResp",
                 made<RoomDeleteMessageReq>(none<MessageNormal>), none<Room>, true),
        RESPONSE(RoomEditMessageResp, 35, "ROOM_EDIT_MESSAGE", "RoomEditMessageResp",
                 made<RoomEditMessageReq>(none<MessageNormal>, std::string("new")), none<Room>,
                 none<MessageNormal>, true),
        RESPONSE(RoomDeleteResp, 36, "ROOM_DELETE", "RoomDeleteResp",
                 made<RoomDeleteReq>(none<Room>, static_cast<ForceDeleteRoom>(0)), true),
        RESPONSE(GetMessagesResp, 40, "GET_MESSAGES", "GetMessagesResp",
                 made<GetMessagesReq>(none<MessageQuery>, 0u, 20u), MessageList{}),
        RESPONSE(RoomMarkAsReadResp, 41, "ROOM_MARK_AS_READ", "RoomMarkAsReadResp",
                 made<RoomMarkAsReadReq>(none<Room>), none<Room>, false),
        RESPONSE(RoomSetSubjectResp, 42, "ROOM_SET_SUBJECT", "RoomSetSubjectResp",
                 made<RoomSetSubjectReq>(none<Room>, std::string("Plans")), none<Room>, true),
        RESPONSE(GetPendingMessagesResp, 49, "GET_PENDING_MESSAGES", "GetPendingMessagesResp",
                 made<GetPendingMessagesReq>(), MessageList{}),
        RESPONSE(AttachmentThumbnailSetResp, 66, "ATTACHMENT_THUMBNAIL_SET", "AttachmentThumbnailSetResp",
                 made<AttachmentThumbnailSetReq>(none<Attachment>, SecureBytes{})),
        RESPONSE(RoomGetAttachmentsResp, 86, "ROOM_GET_ATTACHMENTS", "RoomGetAttachmentsResp",
                 made<RoomGetAttachmentsReq>(none<Room>, true), std::vector<std::shared_ptr<Attachment>>{}),
        RESPONSE(GetAttachmentsResp, 87, "GET_ATTACHMENTS", "GetAttachmentsResp",
                 made<GetAttachmentsReq>(false), std::vector<std::shared_ptr<Attachment>>{}),
        RESPONSE(ToggleEmojiReactionResp, 117, "TOGGLE_EMOJI_REACTION", "ToggleEmojiReactionResp",
                 made<ToggleEmojiReactionReq>(none<MessageNormal>, std::string("+1")), none<MessageNormal>,
                 std::string("+1")),
        RESPONSE(RoomSetDraftResp, 123, "ROOM_SET_DRAFT", "RoomSetDraftResp",
                 made<RoomSetDraftReq>(none<Room>, none<MessageNormal>), none<Room>, true),
        RESPONSE(RoomGetDraftResp, 124, "ROOM_GET_DRAFT", "RoomGetDraftResp",
                 made<RoomGetDraftReq>(none<Room>), none<Room>, none<MessageNormal>),
        RESPONSE(RoomDeleteDraftResp, 125, "ROOM_DELETE_DRAFT", "RoomDeleteDraftResp",
                 made<RoomDeleteDraftReq>(none<Room>), none<Room>),
        RESPONSE(RoomSetAdminResp, 141, "ROOM_SET_ADMIN", "RoomSetAdminResp",
                 made<RoomSetAdminReq>(none<Room>, none<Participant>, 1), none<Room>, none<Participant>, 1,
                 true),
        RESPONSE(DeleteAttachmentFileResp, 143, "DELETE_ATTACHMENT_FILE", "DeleteAttachmentFileResp",
                 made<DeleteAttachmentFileReq>(std::string("a-1")), std::string("a-1"), false),
        NOTIFICATION(RoomLeft, 37, "ROOM_LEFT", "RoomLeft", none<Room>),
        NOTIFICATION(RoomJoined, 38, "ROOM_JOINED", "RoomJoined", none<Room>),
        NOTIFICATION(RoomDeleted, 39, "ROOM_DELETED", "RoomDeleted", std::string("room-1")),
        NOTIFICATION(MessageDelivered, 45, "MESSAGE_DELIVERED", "MessageDelivered", none<Message>,
                     none<Room>),
        NOTIFICATION(MessageDeliveryFailed, 46, "MESSAGE_DELIVERY_FAILED", "MessageDeliveryFailed",
                     none<Message>, none<Room>),
        NOTIFICATION(MessageReceived, 47, "MESSAGE_RECEIVED", "MessageReceived", none<MessageNormal>,
                     none<Room>, false),
        NOTIFICATION(RoomSubjectChanged, 48, "ROOM_SUBJECT_CHANGED", "RoomSubjectChanged", none<Room>),
        NOTIFICATION(MessageDeliveredUpdate, 62, "MESSAGE_DELIVERED_UPDATE", "MessageDeliveredUpdate",
                     none<Message>, none<Participant>, none<Room>, int64_t{1}),
        NOTIFICATION(MessageReadUpdate, 63, "MESSAGE_READ_UPDATE", "MessageReadUpdate", none<Message>,
                     none<Participant>, none<Room>, int64_t{1}),
        NOTIFICATION(MessageExpiryUpdate, 64, "MESSAGE_EXPIRY_UPDATE", "MessageExpiryUpdate", none<Message>,
                     none<Room>, 1),
        NOTIFICATION(AttachmentDownloadUpdate, 65, "ATTACHMENT_DOWNLOAD", "AttachmentDownloadUpdate",
                     std::string("a-1"), none<MessageNormal>, none<Room>, true),
        NOTIFICATION(RoomParticipantChange, 71, "ROOM_PARTICIPANT_CHANGE", "RoomParticipantChange",
                     none<Room>, none<BaseParticipant>, 1, none<Message>),
        NOTIFICATION(LiveChatMessageReceived, 74, "LIVE_CHAT_RECEIVED", "LiveChatMessageReceived",
                     none<Participant>),
        NOTIFICATION(RoomComposeUpdate, 102, "COMPOSE", "RoomComposeUpdate", none<Room>, noParticipants),
        NOTIFICATION(AttachmentProgressUpdate, 103, "ATTACHMENT_PROGRESS", "AttachmentProgressUpdate",
                     std::string("room-1"), std::string("a-1"), 40, false),
        NOTIFICATION(LinphoneStateUpdate, 116, "LINPHONE_STATE_UPDATE", "LinphoneStateUpdate", true),
        NOTIFICATION(EmojiReactionReceived, 118, "EMOJI_REACTION_RECEIVED", "EmojiReactionReceived",
                     none<MessageNormal>, none<Room>, std::string("+1"), none<Participant>, false),
        NOTIFICATION(NonDecryptableMessageReceived, 122, "NONDECRYPTABLE_MESSAGE_RECEIVED",
                     "NonDecryptableMessageReceived", none<MessageNormal>, none<Room>),
        NOTIFICATION(RoomMessageDeleted, 126, "ROOM_MESSAGE_DELETED_BY_REMOTE", "RoomMessageDeleted",
                     none<Room>, std::string("m-1"), true),
        NOTIFICATION(RoomMessageEdited, 127, "ROOM_MESSAGE_EDITED_BY_REMOTE", "RoomMessageEdited", none<Room>,
                     none<MessageNormal>, false),
        NOTIFICATION(AdminChange, 140, "ADMIN_CHANGE", "AdminChange", std::string("room-1"),
                     none<Participant>, true),
    };
}

// Rows for connecting, provisioning, device registration, uploads, database export and migration.
// All but one of the request rows are here; the remaining one, SendCallReportReq, is in
// callEventRows. DownloadUpdate counts as a request in spite of its name: it has a target thread,
// Sdk, and answers nothing, but carries the provisioning request it belongs to. That request may
// be left empty here, since the row is about the message and not about the download.
std::vector<MessageRow> connectionRows() {
    // Used by the ProvisioningResp row below. The rows outlive this function, because the tests
    // call makeRequest and makeEvent on them later, so the row has to hold its own copy of this
    // pointer and must not refer to the local variable.
    const auto provisioning = made<ProvisioningReq>(std::string("https://p.example/a"));
    // SetLinphonePauseStateResp has two rows because it answers two requests: with
    // SetLinphonePauseStateReq it must report 99, with SetLinphoneTlsDataReq 100. Replacing the
    // request in one of these rows therefore changes the expected id and its text too. Number 100
    // also appears in the request row of SetLinphoneTlsDataReq, and 107 in those of
    // MergeImportedChatDbReq and its response; such pairs are intended. GetMigrationDevicesResp is
    // made without a list, which is its failure form, but its id and name are the same either way.
    return {
        REQUEST(ConnectReq, 2, "CONNECT_TO_SERVER", "ConnectReq", Core, std::string("sip:a@b"),
                SecureString("pw"), std::string("A")),
        REQUEST(DownloadUpdate, 5, "DOWNLOAD_UPDATE", "DownloadUpdate", Sdk, none<ProvisioningReq>, 1),
        REQUEST(SetLinphoneTlsDataReq, 100, "SET_TLS_DATA_LINPHONE_CORE", "SetLinphoneTlsDataReq", Core),
        REQUEST(MergeImportedChatDbReq, 107, "MERGE_DBS", "MergeImportedChatDbReq", Core, SecureBytes{1},
                std::string("/tmp/chats.db"), SecureBytes{2}),
        REQUEST(PollReq, 114, "POLL", "PollReq", Sdk),
        RESPONSE(ProvisioningResp, 4, "PROVISIONING", "ProvisioningResp", provisioning, 1),
        RESPONSE(RegisterDeviceResp, 43, "REGISTER_DEVICE", "RegisterDeviceResp",
                 made<RegisterDeviceReq>("", "", "", "", "", "", "", "", false,
                                         std::vector<std::shared_ptr<PushToken>>{},
                                         std::vector<Capability>{}),
                 true),
        RESPONSE(TryDownloadProvisioningResp, 55, "TRY_DOWNLOAD_PROVISIONING", "TryDownloadProvisioningResp",
                 made<TryDownloadProvisioningReq>(std::string("vantorel-connect:x")), 0),
        RESPONSE(SetLinphonePauseStateResp, 99, "PAUSE_LINPHONE_CORE", "SetLinphonePauseStateResp",
                 made<SetLinphonePauseStateReq>(true)),
        RESPONSE(SetLinphonePauseStateResp, 100, "SET_TLS_DATA_LINPHONE_CORE", "SetLinphonePauseStateResp",
                 made<SetLinphoneTlsDataReq>()),
        RESPONSE(UploadItemResp, 101, "UPLOAD_ITEM", "UploadItemResp",
                 made<UploadItemReq>(std::string("attachmentUpload"), std::string(),
                                     UploadItemReq::FormValues{}),
                 true),
        RESPONSE(MigrationImportResp, 104, "MIGRATION_IMPORT", "MigrationImportResp",
                 made<MigrationImportReq>(), MigrationImportStateStarted, std::string("s-1"), 0),
        RESPONSE(MigrationExportResp, 105, "MIGRATION_EXPORT", "MigrationExportResp",
                 made<MigrationExportReq>(), MigrationExportStateError, std::string("s-1"), 1),
        RESPONSE(MergeImportedChatDbResp, 107, "MERGE_DBS", "MergeImportedChatDbResp",
                 made<MergeImportedChatDbReq>(SecureBytes{}, std::string(), SecureBytes{}), true),
        RESPONSE(ExportDatabaseResp, 121, "START_DATABASE_EXPORT", "ExportDatabaseResp",
                 made<ExportDatabaseReq>(std::string("/tmp")), std::string("/tmp/export"), true, 100),
        RESPONSE(GetMigrationDevicesResp, 133, "GET_MIGRATION_DEVICES", "GetMigrationDevicesResp",
                 made<GetMigrationDevicesReq>()),
        NOTIFICATION(RegistrationEvent, 3, "REGISTRATION", "RegistrationEvent", 1),
        NOTIFICATION(MigrationAttachmentUpdate, 130, "MIGRATION_ATTACHMENT", "MigrationAttachmentUpdate",
                     none<MigrationAttachmentProgress>),
    };
}

// Joins the three lists so that a test can pick its rows by kind and so that ids are compared
// across the lists and not merely within one. A clash between, say, a chat notification and a
// connection request would otherwise go unnoticed. A further list function takes part only once it
// is added here, and a message without a row is not covered by these tests.
std::vector<MessageRow> allEventRows() {
    // The rows are built anew on each call, so every test works on rows of its own and none
    // depends on what another did with them.
    return joinRows({callEventRows(), chatRows(), connectionRows()});
}

// The request in a row is part of the expectation and not just filler: a response gets its type
// and request id from it. Take CallStatisticsResp, which must report 19 because it is made from a
// CallStatisticsReq. With a request of another class in that row, the number and the text
// CALL_STATISTICS would no longer fit.
TEST(EventCatalogue, ResponsesAnswerTheirRequest) {
    forEachRow(allEventRows(), MessageKind::Response, checkResponse);
}

// The rows make their requests without setting a callback, so a response has none to take over. A
// callback found here would have come from the response itself, and whoever delivers the response
// could then call something that the sender of the request never asked for. The CallResp test
// covers the neighbouring case, in which a request has a callback but the notification must not
// pick it up.
TEST(EventCatalogue, ResponsesToRequestsWithoutCallbackHaveNone) {
    forEachRow(allEventRows(), MessageKind::Response, [](const MessageRow& row) {
        // The row makes the request first and then the response from it. The request is held only
        // by a temporary here and may be gone when this statement ends, so the response has to
        // own, or keep alive, whatever the getters below read.
        const auto message = row.makeEvent(row.makeRequest());
        EXPECT_FALSE(message->getCallback());
        // Asked for separately, because an empty ordinary callback says nothing about the filter
        // callback.
        EXPECT_FALSE(message->getFilterCallback());
    });
}

// These rows give constructor arguments only, as there is no request to start from. CommonCallResp
// is checked here under 7 and among the responses under 17, so both of its constructors are
// exercised: the one that takes a request and the one that takes the call alone. CallResp has only
// a notification row, because it reports changes of a call and is not made from the CallReq that
// started it.
TEST(EventCatalogue, NotificationsAnswerNoRequest) {
    forEachRow(allEventRows(), MessageKind::Notification, checkNotification);
}

// Covers the six rows written as requests: SendCallReportReq from the call list and five from the
// connection list. The other request classes in this file occur only inside response rows, as the
// thing being answered, and this test does not visit them. To have the id and name of one of them
// checked here, it needs a request row of its own, with its target thread, Core or Sdk, in front
// of the constructor arguments.
TEST(EventCatalogue, RequestsCarryIdNameAndNoCallback) {
    forEachRow(allEventRows(), MessageKind::Request, checkRequest);
}

// Notification and request ids name one class each; responses share the id of what they
// answer. (CommonCallResp is the base that CallResp builds on, so they share 7.)
TEST(EventCatalogue, EachOwnIdBelongsToOneClass) {
    // CommonCallResp is excused by name; without that, its notification row and the one of
    // CallResp would clash at 7. Responses have to stay out of the comparison, or 107 would be
    // reported for MergeImportedChatDbReq and MergeImportedChatDbResp. A name added to this list
    // is excused from the check, so it should be there only if the class shares its id on purpose,
    // as a base class does with the class built on it. For an accidental clash, the id has to
    // change.
    checkOwnIdsBelongToOneClass(allEventRows(), {"CommonCallResp"});
}

} // namespace
} // namespace vantorel
