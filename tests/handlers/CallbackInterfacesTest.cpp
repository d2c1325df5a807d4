// The transport talks to the handlers only through these interfaces. A mock of each must be
// complete (every operation overridable, nothing left abstract), and calls through the
// interface must reach the implementation with their arguments and bring its answers back.

#include "CallbackHandlerMocks.h"
#include "MockFactory.h"
#include "Handles.h"
#include "handlers/calls/CallCallbackHandler.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/state/ConnectionCallbackHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;
using testing::Return;

using test::BaseParticipants;
using test::MockCallHandler;
using test::MockChatHandler;
using test::MockConnectionHandler;

// Expectations are set on the mock while the calls go through a pointer of the interface type to
// the same object, so they are met only if the mock really overrides the virtual functions. An
// expectation without an action still demands exactly one call.
TEST(CallCallbackHandler, CallsReachTheHandlerThroughTheInterface) {
    const auto mock = test::makeMock<MockCallHandler>();
    const std::shared_ptr<CallCallbackHandler> handler = mock;
    const auto call = handle<Call>();
    const auto bob = handle<Participant>();

    EXPECT_CALL(*mock, onCallStatusChanged("leg-1", CallStateCallRunning));
    EXPECT_CALL(*mock, createCall()).WillOnce(Return(call));
    EXPECT_CALL(*mock, getTransportIdForParticipant(bob)).WillOnce(Return("leg-2"));
    EXPECT_CALL(*mock, onDtmfReceived('#'));

    handler->onCallStatusChanged("leg-1", CallStateCallRunning);
    EXPECT_EQ(handler->createCall(), call);
    EXPECT_EQ(handler->getTransportIdForParticipant(bob), "leg-2");
    handler->onDtmfReceived('#');
}

TEST(ChatCallbackHandler, CallsReachTheHandlerThroughTheInterface) {
    const auto mock = test::makeMock<MockChatHandler>();
    const std::shared_ptr<ChatCallbackHandler> handler = mock;
    // The bytes include zero and both sides of the sign bit (0x7f is 127, 0x80 is 128), so a chunk
    // cut at a zero byte or treated as text would no longer compare equal.
    const SecureBytes chunk = {0x00, 0x7f, 0x80, 0xff};

    EXPECT_CALL(*mock,
                onRoomCreated("", "sip:conf@example.org", "Plans", BaseParticipants{}, BaseParticipants{}))
        .WillOnce(Return("room-1"));
    EXPECT_CALL(*mock, onAttachmentDownloaded("t-1", chunk, "image", "png"));
    // The two numbers differ, so an exchange of the arguments would be noticed.
    EXPECT_CALL(*mock, readAttachmentChunk("a-1", 1024000u, 16u)).WillOnce(Return(chunk));
    // The participant is made in the call itself, so there is nothing to compare it with. The time
    // does not fit in 32 bits and would arrive changed if a parameter on the way were narrower.
    EXPECT_CALL(*mock, onMessageReadBy("g-1", testing::_, int64_t{1'715'000'000'123}));

    EXPECT_EQ(handler->onRoomCreated("", "sip:conf@example.org", "Plans", {}, {}), "room-1");
    handler->onAttachmentDownloaded("t-1", chunk, "image", "png");
    EXPECT_EQ(handler->readAttachmentChunk("a-1", 1024000u, 16u), chunk);
    handler->onMessageReadBy("g-1", handle<Participant>(), 1'715'000'000'123);
}

TEST(ConnectionCallbackHandler, CallsReachTheHandlerThroughTheInterface) {
    const auto mock = test::makeMock<MockConnectionHandler>();
    const std::shared_ptr<ConnectionCallbackHandler> handler = mock;

    EXPECT_CALL(*mock, setOnline());
    // Null is an argument like any other here and has to arrive as null.
    EXPECT_CALL(*mock, onAuthenticationRequested(nullptr));
    EXPECT_CALL(*mock, isOnline()).WillOnce(Return(true));
    // Lies above the 32-bit range: cut to 32 bits it would come back as 705,032,704.
    EXPECT_CALL(*mock, msSinceStatusChange()).WillOnce(Return(int64_t{5'000'000'000}));

    handler->setOnline();
    handler->onAuthenticationRequested(nullptr);
    EXPECT_TRUE(handler->isOnline());
    EXPECT_EQ(handler->msSinceStatusChange(), 5'000'000'000);
}

} // namespace
} // namespace vantorel
