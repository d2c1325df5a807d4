/*
 * Builds chat responses and notifications by hand and checks that each getter returns what the
 * constructor was given. Rooms, messages and participants are mostly handles compared by pointer.
 * Three things matter beyond plain storage: when a response counts as a success, which general
 * class a receiver can cast an event to, and that lists are copied so that later changes by the
 * sender do not reach the receiver. Each test makes its own objects, so none depends on another.
 */
#include "communication-sdk/ChatEvents.h"

#include "Handles.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/Participant.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;

// Success is not passed in but follows from which constructor is used: without a reason the
// message was taken, with one it was refused. Callers must therefore ask getSuccess and not test
// the error text for emptiness, because a refusal may carry an empty text.
TEST(RoomSendMessageResp, SuccessHasNoErrorAndAnErrorMeansFailure) {
    const auto room = handle<Room>();
    const auto request = std::make_shared<RoomSendMessageReq>(room, handle<MessageNormal>());

    const auto taken = std::make_shared<RoomSendMessageResp>(request, room);
    EXPECT_TRUE(taken->getSuccess());
    EXPECT_EQ(taken->getError(), "");
    EXPECT_EQ(taken->getRoom(), room);

    // The room is handed over on refusal too, so a receiver can tell which room the failure
    // belongs to.
    const auto refused = std::make_shared<RoomSendMessageResp>(request, room, "Room has no participants");
    EXPECT_FALSE(refused->getSuccess());
    EXPECT_EQ(refused->getError(), "Room has no participants");
    EXPECT_EQ(refused->getRoom(), room);

    // An empty reason is still a refusal.
    EXPECT_FALSE(std::make_shared<RoomSendMessageResp>(request, room, "")->getSuccess());
}

TEST(MessageStatusUpdate, ReceiptKindsAreStatusUpdatesWithTheirOwnIds) {
    const auto message = handle<Message>();
    const auto bob = handle<Participant>();
    const auto room = handle<Room>();
    const int64_t time = 1'715'000'000'123; // above 2^32 ms: must keep its full value

    // Stored as plain events, the form in which a receiver gets them, so that the cast in the loop
    // has to find the common class at run time.
    const std::vector<std::pair<EventPtr, CommonHeaderType>> receipts = {
        {std::make_shared<MessageDeliveredUpdate>(message, bob, room, time),
         CommonHeaderType::MESSAGE_DELIVERED_UPDATE},
        {std::make_shared<MessageReadUpdate>(message, bob, room, time),
         CommonHeaderType::MESSAGE_READ_UPDATE},
    };
    for (const auto& [event, type] : receipts) {
        SCOPED_TRACE(event->getName());
        EXPECT_EQ(event->getType(), type);
        // Code that handles MessageStatusUpdate receives both kinds through this cast; only the
        // type tells delivered from read.
        const auto update = std::dynamic_pointer_cast<MessageStatusUpdate>(event);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->getMessage(), message);
        EXPECT_EQ(update->getParticipant(), bob);
        EXPECT_EQ(update->getRoom(), room);
        EXPECT_EQ(update->getTime(), time);
    }
    // Entry 1 is the read receipt, whose type must stay the number 63.
    EXPECT_EQ(static_cast<int32_t>(receipts[1].first->getType()), 63);
}

TEST(MessageReceivedCommon, ReceivedKindsShareMessageAndRoom) {
    const auto message = handle<MessageNormal>();
    const auto room = handle<Room>();

    // The flag is tried with true and false, so a constant in its place would fail one of the two.
    const auto received = std::make_shared<MessageReceived>(message, room, true);
    EXPECT_TRUE(received->getUpdate());
    EXPECT_FALSE(std::make_shared<MessageReceived>(message, room, false)->getUpdate());

    // Takes no update flag, unlike MessageReceived, but shares message and room with it through
    // the common base.
    EventPtr undecryptable = std::make_shared<NonDecryptableMessageReceived>(message, room);
    EXPECT_EQ(static_cast<int32_t>(undecryptable->getType()), 122);
    // The explicit EventPtr gives both list elements one type, which a braced list in a
    // range-based for needs.
    for (const EventPtr& event : {EventPtr(received), undecryptable}) {
        SCOPED_TRACE(event->getName());
        const auto common = std::dynamic_pointer_cast<MessageReceivedCommon>(event);
        ASSERT_NE(common, nullptr);
        EXPECT_EQ(common->getMessage(), message);
        EXPECT_EQ(common->getRoom(), room);
    }
}

// Covers two containers, a vector of rooms and a MessageList. Each is altered after the response
// was made, and the response must not follow.
TEST(ChatResponses, ListsAreCopiedAtConstruction) {
    const auto first = handle<Room>();
    const auto second = handle<Room>();
    std::vector<std::shared_ptr<Room>> rooms = {first, second};
    const auto response = std::make_shared<GetRoomListResp>(
        std::make_shared<GetRoomListReq>(std::shared_ptr<RoomQuery>()), rooms);
    // With a reference in place of a copy, the response would now have no rooms.
    rooms.clear();
    EXPECT_EQ(response->getRooms(), (std::vector<std::shared_ptr<Room>>{first, second}));

    const std::vector<std::shared_ptr<Message>> loaded = {std::make_shared<Message>(0, std::weak_ptr<MessengerImpl>()),
                                                          std::make_shared<Message>(0, std::weak_ptr<MessengerImpl>())};
    MessageList messages;
    for (const auto& message : loaded) {
        messages.addMessage(message);
    }
    const auto page = std::make_shared<GetMessagesResp>(
        std::make_shared<GetMessagesReq>(std::shared_ptr<MessageQuery>(), 0u, 2u), messages);
    // The sender's list grows to three while the page was made with two.
    messages.addMessage(std::make_shared<Message>(0, std::weak_ptr<MessengerImpl>()));
    const MessageList copied = page->getMessages();
    EXPECT_EQ(copied.at(0), loaded[0]);
    EXPECT_EQ(copied.at(1), loaded[1]);
    // Positions 0 and 1 hold the loaded messages, and position 2 must throw: this proves that the
    // third message did not slip in and that the copy is bounds-checked.
    EXPECT_THROW(copied.at(2), std::out_of_range);
}

// These constructors take several arguments in a row, and the values are chosen to be told apart:
// the deletion reports true while the edit and the file removal report false.
TEST(ChatResponses, ConstructorOrderReachesTheRightFields) {
    const auto room = handle<Room>();
    const auto message = handle<MessageNormal>();

    const auto deleted =
        std::make_shared<RoomDeleteMessageResp>(std::make_shared<RoomDeleteMessageReq>(message), room, true);
    EXPECT_EQ(deleted->getRoom(), room);
    EXPECT_TRUE(deleted->getSuccess());

    const auto edited = std::make_shared<RoomEditMessageResp>(
        std::make_shared<RoomEditMessageReq>(message, "new text"), room, message, false);
    EXPECT_EQ(edited->getRoom(), room);
    EXPECT_EQ(edited->getMessage(), message);
    EXPECT_FALSE(edited->getSuccess());

    // The id is given to the request and again to the response, which reports its own argument.
    const auto file = std::make_shared<DeleteAttachmentFileResp>(
        std::make_shared<DeleteAttachmentFileReq>("a-9"), "a-9", false);
    EXPECT_EQ(file->getAttachmentId(), "a-9");
    EXPECT_FALSE(file->getSuccess());

    const auto bob = handle<Participant>();
    // The admin value 1 stands next to the success flag in the argument list; getAdmin must return
    // it as a number.
    const auto admin = std::make_shared<RoomSetAdminResp>(std::make_shared<RoomSetAdminReq>(room, bob, 1),
                                                          room, bob, 1, true);
    EXPECT_EQ(admin->getParticipant(), bob);
    EXPECT_EQ(admin->getAdmin(), 1);
}

TEST(ChatNotifications, ExpiryKindsAndMemberChangesKeepTheirCodes) {
    const auto room = handle<Room>();
    const auto message = handle<Message>();
    const auto bob = handle<Participant>();

    // Both kinds pass through the same class, and only the number tells them apart, so it must not
    // be altered on the way.
    for (const int32_t kind : {0, 1}) {
        const auto expiry = std::make_shared<MessageExpiryUpdate>(message, room, kind);
        EXPECT_EQ(expiry->getKind(), kind);
        EXPECT_EQ(expiry->getMessage(), message);
        EXPECT_EQ(expiry->getRoom(), room);
    }

    // Change 1 is the code that the room membership tests wait for after a removal; they expect 0
    // after an addition.
    const auto left = std::make_shared<RoomParticipantChange>(room, bob, 1, message);
    EXPECT_EQ(left->getChange(), 1);
    EXPECT_EQ(left->getParticipant(), bob);
    EXPECT_EQ(left->getMessage(), message);
}

} // namespace
} // namespace vantorel
