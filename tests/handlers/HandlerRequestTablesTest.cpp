// The chat and call handlers' request tables: every type reaches exactly one function of
// each handler, and the requests these handlers answer themselves.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/AudioResources.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/RoomMessages.h"
#include "handlers/calls/CallHandler.h"
#include "handlers/chat/ChatHandler.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vantorel::test {
namespace {

using T = CommonHeaderType;

// The types expected of the chat handler. A type it newly takes has to be added here and to the
// count in the table test, which fails otherwise. CORE_UPDATE_USER is the one entry that also
// stands in callTypes.
const std::vector<T> chatTypes = {
    T::GET_ROOM_LIST,        T::ROOM_SET_PARTICIPANTS,   T::ROOM_ADD_PARTICIPANTS,    T::ROOM_REMOVE_PARTICIPANTS,
    T::ROOM_SEND_MESSAGE,    T::ROOM_DELETE_MESSAGE,     T::ROOM_EDIT_MESSAGE,        T::ROOM_DELETE,
    T::ROOM_MARK_AS_READ,    T::ROOM_SET_SUBJECT,        T::GET_PENDING_MESSAGES,     T::SERVER_CONNECTED_UPDATE,
    T::COMPOSE,              T::CORE_UPDATE_USER,        T::SYNC_ROOMS,               T::TOGGLE_EMOJI_REACTION,
    T::ROOM_SET_DRAFT,       T::ROOM_GET_DRAFT,          T::ROOM_DELETE_DRAFT,        T::ATTACHMENT_THUMBNAIL_SET,
    T::ROOM_SET_ADMIN,       T::DELETE_ATTACHMENT_FILE,  T::ROOM_GET_ATTACHMENTS,     T::GET_ATTACHMENTS,
};

// The types expected of the call handler, under the same rule. Entering a type twice would raise
// its expected number of functions and make the table test fail for it.
const std::vector<T> callTypes = {
    T::CALL,                     T::CONFERENCE,            T::ANSWER,                  T::REJECT,
    T::CALL_ACTION,              T::MERGE_CALLS,           T::SET_TUNNEL_SETTINGS,     T::GET_TUNNEL_SETTINGS,
    T::GET_ICE_SETTING,          T::GET_AUDIO_STATUS,      T::GET_AUDIO_SETTINGS,      T::SET_AUDIO_SETTINGS,
    T::SET_AUDIO_RESOURCES,      T::RELOAD_AUDIO_DEVICES,  T::SET_ACTIVE_AUDIO_DEVICES, T::SET_MICROPHONE,
    T::GET_MICROPHONE,           T::SET_SPEAKER,           T::GET_SPEAKER,             T::GET_VIDEO_STATUS,
    T::RELOAD_VIDEO_DEVICES,     T::SET_ACTIVE_VIDEO_DEVICE, T::GET_VIDEO_SIZES,       T::SET_VIDEO_SIZE,
    T::GET_VIDEO_SIZE,           T::SET_VIDEO_STATIC_IMAGE, T::START_VIDEO_VIEWS,      T::SET_VIDEO_CAMERA,
    T::GET_VIDEO_CAMERA,         T::SET_VIDEO_ORIENTATION, T::GET_VIDEO_ORIENTATION,   T::SET_VIDEO_STREAM_ENABLED,
    T::GET_VIDEO_STREAM_ENABLED, T::SETTINGS_UPDATED,      T::CALL_STATISTICS,         T::MISSED_CALL,
    T::SEND_DTMF_TONES,          T::CORE_UPDATE_USER,      T::SET_NETWORK_SIMULATOR_PARAMS, T::SET_RECORD_FILE_PATH,
    T::CORE_CALL_STATUS,         T::CORE_GET_NOF_CALLS,    T::PARTICIPANT_CALL_STATUS,
};

// Both handlers built as the engine builds them: the call handler first.
class HandlerTables : public ChatEngine {
protected:
    // Members are built in the order they are declared, so the router and the event recorder exist
    // before the handlers that receive them.
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Stays above the chat handler: the order of construction decides which function comes first
    // for a type that both handlers take, and a test below addresses them as 0 and 1.
    std::shared_ptr<CallHandler> calls = std::make_shared<CallHandler>(engine, router, events);
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);

    void SetUp() override {
        ChatEngine::SetUp();
        // Both handlers share one fake, so its call log holds what either of them did. Being given
        // a transport does not make the chat handler ready; that takes transportIsReady().
        calls->setTransport(transport);
        chat->setTransport(transport);
    }

    // Runs the functions directly on the test's thread, in the router's order, so no queue has to
    // be waited for. A type without a function passes silently, which is why the table itself has
    // a test of its own.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    // The names of the answers posted while running the function.
    template <class Run> std::vector<std::string> answersOf(Run run) {
        // Remembers how many events there were, so that earlier ones do not count: with 2 before
        // and 3 afterwards, only the name at index 2 is returned.
        const size_t before = events->all().size();
        run();
        std::vector<std::string> names;
        const auto all = events->all();
        for (size_t i = before; i < all.size(); ++i) {
            names.push_back(all[i]->getName());
        }
        return names;
    }
};

TEST_F(HandlerTables, EveryTypeReachesExactlyOneFunctionOfEachHandlerAndNoOtherTypeIsTaken) {
    EXPECT_EQ(chatTypes.size(), 24u);
    EXPECT_EQ(callTypes.size(), 43u);
    // A multiset lets one comparison cover every outcome: its count is 0 for a type that neither
    // list names, 1 for ROOM_DELETE and 2 for CORE_UPDATE_USER.
    std::multiset<T> expected(chatTypes.begin(), chatTypes.end());
    expected.insert(callTypes.begin(), callTypes.end());
    // Walks all ids and not just the listed ones, so a handler that takes a type missing from both
    // lists is found too.
    for (int32_t id = 0; id < commonHeaderTypeCount; ++id) {
        const auto type = static_cast<T>(id);
        EXPECT_EQ(router->getHandlers(type).size(), expected.count(type)) << commonHeaderTypeToString(id);
    }
}

TEST_F(HandlerTables, UserDataReachesTheCallHandlerBeforeTheChatHandler) {
    const auto handlers = router->getHandlers(T::CORE_UPDATE_USER);
    // Must stop the test on a mismatch, since the functions are addressed by index below.
    ASSERT_EQ(handlers.size(), 2u);
    // The request carries null in place of user data, and both functions have to cope with that.
    const auto request = std::make_shared<UserDataWasUpdated>(nullptr);
    // Without calls the call handler has nobody to refresh; the chat handler only asks for a
    // poll.
    EXPECT_TRUE(answersOf([&] { handlers[0](request); }).empty());
    EXPECT_TRUE(answersOf([&] { handlers[1](request); }).empty());
}

TEST_F(HandlerTables, TheCallHandlersOwnRequestsReachTheTransportAndAreAnswered) {
    auto resources = std::make_shared<AudioResources>();
    // Resource 3 is the file played to a held call, as the first case below expects; the other
    // kinds stay unset.
    resources->setResource(3, "/app/audio/call_on_hold.wav");
    // The answers are compared as a complete list, so an empty one means that nothing may be
    // posted. An empty transportCall means that the case makes no demand on the transport.
    struct Case {
        RequestPtr request;
        std::vector<std::string> answers;
        std::string transportCall;
    };
    const std::vector<Case> cases = {
        {std::make_shared<SetAudioResourcesReq>(resources), {}, "setupPausedAudioPath(/app/audio/call_on_hold.wav)"},
        {std::make_shared<SetRecordFilePathReq>("/tmp/rec.wav"), {"SetRecordFilePathResp"},
         "setRecordFilePath(/tmp/rec.wav)"},
        {std::make_shared<CoreCallStatusReq>(), {"GetCoreCallResp"}, "hasCalls()"},
        {std::make_shared<CoreNumberOfCallsReq>(), {"CoreGetNumberOfCallsResp"}, "getNumberOfCalls()"},
        {std::make_shared<CallStatisticsReq>(nullptr, 1), {"CallStatisticsResp"}, ""},
        {std::make_shared<SendDtmfTonesReq>(nullptr, nullptr, "12#"), {"SendDtmfTonesResp"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answersOf([&] { dispatch(c.request); }), c.answers) << c.request->getName();
        if (!c.transportCall.empty()) {
            // The log keeps growing over the cases, so the expected call is searched for anywhere
            // in it and not at its end.
            const auto made = transport->calls();
            EXPECT_NE(std::find(made.begin(), made.end(), c.transportCall), made.end()) << c.transportCall;
        }
    }
    // The ring kind is empty, as the application sends it: the transport's ring file stays.
    EXPECT_TRUE(transport->callsOf("setupIncomingCallAudioPath").empty());
    // A call the handler does not list gets one answer at once, not a timed one.
    EXPECT_FALSE(events->of<CallStatisticsResp>().back()->getPeriodic());
    EXPECT_EQ(events->of<CoreCallStatusResp>().back()->getHasCalls(), 0);
}

// The rows are stored out of order on purpose: returned as inserted they would read late, early.
// Without the filters "sent" (500) and "info" (1000) would come first; what remains is early
// (2000), then late (3000).
TEST_F(HandlerTables, PendingMessagesLeaveOutOtherTypesAndKeepTheOldestFirst) {
    storeRoom({});
    storeMessage({.id = "late", .status = ChatMessageStatusPending, .sent = 3000});
    storeMessage({.id = "info", .status = ChatMessageStatusPending, .type = 4, .sent = 1000});
    storeMessage({.id = "early", .status = ChatMessageStatusPending, .sent = 2000});
    storeMessage({.id = "sent", .status = ChatMessageStatusSent, .sent = 500});
    chat->setDatabase(db);
    dispatch(std::make_shared<GetPendingMessagesReq>());
    const auto answers = events->of<GetPendingMessagesResp>();
    ASSERT_EQ(answers.size(), 1u);
    const auto messages = answers[0]->getMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]->getMessageId(), "early");
    EXPECT_EQ(messages[1]->getMessageId(), "late");
}

// The rows go straight into the database without the handler's knowledge, so its cached answer can
// differ from what is stored. The idle check right after setDatabase() fills that cache while
// there is no message.
TEST_F(HandlerTables, TheChatHandlerIsBusyWhileMessagesWaitAndRecountsOnlyWhenAPollIsTriggered) {
    EXPECT_TRUE(chat->isIdle()) << "no database";
    chat->setDatabase(db);
    EXPECT_TRUE(chat->isIdle());
    storeRoom({});
    storeMessage({.id = "m1", .status = ChatMessageStatusSent});
    EXPECT_TRUE(chat->isIdle()) << "the answer is cached until a poll is triggered";
    // Drops the cached answer; the next isIdle() counts again and finds m1.
    chat->triggerPoll();
    EXPECT_FALSE(chat->isIdle());
    EXPECT_TRUE(log.mentions("ChatHandler busy due to 1 message(s) with 'Sent' status"));
}

TEST_F(HandlerTables, APollRunsOnlyWhileTheServerIsConnectedAndTheTransportReady) {
    int activity = 0;
    // Only whether the callback ran at all is checked at the end, so the number of notifications
    // is left open.
    chat->setActivityCallback([&] { ++activity; });
    // The log is emptied before each attempt, otherwise the line of an earlier poll would pass for
    // this one.
    const auto pollRuns = [&] {
        log.clear();
        chat->poll();
        return log.mentions("Doing poll");
    };
    chat->triggerPoll();
    EXPECT_FALSE(pollRuns()) << "neither connected nor ready";
    // The two conditions are met one at a time, the transport first, to show that readiness alone
    // does not start a poll.
    chat->transportIsReady();
    EXPECT_FALSE(pollRuns()) << "not connected";
    dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    EXPECT_TRUE(pollRuns());
    EXPECT_FALSE(pollRuns()) << "nothing pending after a poll";
    // The order matters: the stronger request comes first, and if the later one simply replaced
    // it, the immediate poll would be lost.
    chat->requestPoll(2);
    chat->requestPoll(1);
    EXPECT_TRUE(pollRuns()) << "a lower request leaves an immediate one in place";
    dispatch(std::make_shared<ServerConnectedUpdateReq>(false));
    EXPECT_FALSE(pollRuns()) << "a lost connection suspends polls";
    EXPECT_GT(activity, 0);
}

// The two directions differ. Readiness is posted at each report, also a repeated one, while the
// loss of it is posted only if the transport was ready before. The five reports below thus give
// nothing, true, true, false, nothing.
TEST_F(HandlerTables, TheTransportStateIsPostedOncePerChange) {
    const auto states = [&] {
        std::vector<bool> ready;
        for (const auto& update : events->of<LinphoneStateUpdate>()) {
            ready.push_back(update->getReady());
        }
        return ready;
    };
    chat->transportIsNotReady();
    EXPECT_TRUE(states().empty()) << "not ready without having been ready";
    chat->transportIsReady();
    chat->transportIsReady();
    chat->transportIsNotReady();
    chat->transportIsNotReady();
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false}));
}

// The fixture has set a transport but no one has reported it ready, and that report is what the
// request depends on.
TEST_F(HandlerTables, SyncingRoomsWhileTheTransportIsNotReadyOnlyLogs) {
    EXPECT_TRUE(answersOf([&] { dispatch(std::make_shared<SyncRoomsReq>()); }).empty());
    EXPECT_TRUE(log.mentions("Skipping as Linphone is not running"));
}

} // namespace
} // namespace vantorel::test
