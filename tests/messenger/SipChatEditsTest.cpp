// Edits and deletions between three engines enrolled at the stand-in, over the local registrar,
// the group-chat focus and the stand-in's key server: only the author's own reach the others.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "misc/Uuid.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace vantorel::test {
namespace {

// In the rows that forge writes, a deletion carries the target's global id as its content, while
// an edit carries the new text as its content and names its target through the reply id.
constexpr int kDeletionType = 9;
constexpr int kEditType = 10;

class SipChatEdits : public SipChatFixture {
protected:
    // The device's received messages with the text.
    static std::size_t receivedWith(SipDevice& device, const std::string& text) {
        // Counts events rather than stopping at the first match, so a message received twice gives
        // 2 and a wait for exactly 1 does not accept it.
        std::size_t count = 0;
        for (const auto& event : device.events().of<MessageReceived>()) {
            count += event->getMessage()->getMessageText() == text ? 1 : 0;
        }
        return count;
    }
    // Needs at least one received message, so call it only after a wait on receivedWith has
    // succeeded.
    static std::shared_ptr<MessageReceived> firstReceived(SipDevice& device) {
        return device.events().of<MessageReceived>().front();
    }
    // Files an own control message as the device's handler would, bypassing its checks.
    void forge(SipDevice& device, const std::string& roomId, int type, const std::string& content,
               const std::string& replyId) {
        const auto db = device.engine().getMainDatabase();
        const std::string id = Uuid::generate().toString();
        // The sender is always carol, whichever device is passed, so the device has to be hers. No
        // send is requested here: the row goes in as pending and the engine takes it from there.
        db->insertMessage(id, roomId, userId("carol"), content, ChatMessageStatusPending, type, 1);
        // The reply id is attached to the row just inserted, so the insert comes first; a deletion
        // passes an empty one and skips this step.
        if (!replyId.empty()) {
            db->setMessageReplyId(replyId, id);
        }
    }
    // The first letters are left off because the search is case-sensitive: "essage" finds both
    // "Message" and "message".
    std::string chatLog() const { return logLinesAbout({"essage", "eceived"}); }

};

TEST_F(SipChatEdits, AnEditAndADeletionForgedByAnotherMemberChangeNothingButTheAuthorsOwnArrive) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob", "carol"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    SipDevice& carol = *devices[2];
    const auto room = newRoom(alice, {"bob", "carol"});
    const auto message =
        std::make_shared<MessageNormal>("as alice wrote it", alice.engine().shared_from_this());
    alice.engine().sendMessage(room, message, [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return receivedWith(bob, "as alice wrote it") == 1; })) << chatLog();
    // Carol needs her own copy before she can forge anything, since both ids that her forgeries
    // use are read from it.
    ASSERT_TRUE(eventuallyOverSip([&] { return receivedWith(carol, "as alice wrote it") == 1; }))
        << chatLog();
    ASSERT_TRUE(eventually([&] { return !alice.events().of<MessageDelivered>().empty(); }));
    const std::string atBob = firstReceived(bob)->getMessage()->getMessageId();
    const auto atCarol = firstReceived(carol);
    const std::string globalId = atCarol->getMessage()->getGlobalId();
    // With an empty global id the forged deletion would name no message, and bob's unchanged copy
    // would prove nothing.
    ASSERT_FALSE(globalId.empty());

    // Carol's device sends an edit and a deletion of alice's message as if they were her own,
    // then an ordinary message that arrives after them.
    const std::string carolRoom = atCarol->getRoom()->getRoomId();
    forge(carol, carolRoom, kEditType, "as carol would have it", atCarol->getMessage()->getMessageId());
    forge(carol, carolRoom, kDeletionType, globalId, "");
    const auto after =
        std::make_shared<MessageNormal>("after the forgeries", carol.engine().shared_from_this());
    carol.engine().sendMessage(atCarol->getRoom(), after, [](EventPtr) {});
    // That something did not happen cannot be waited for, so this later message marks the point
    // from which bob's unchanged row and missing events count as evidence.
    ASSERT_TRUE(eventuallyOverSip([&] { return receivedWith(bob, "after the forgeries") == 1; }))
        << chatLog();
    const auto bobDb = bob.engine().getMainDatabase();
    EXPECT_EQ(getFirstRowText(bobDb->getMessage(atBob), "content"), "as alice wrote it");
    EXPECT_EQ(getFirstRowInt(bobDb->getMessage(atBob), "status"), ChatMessageStatusReceived);
    EXPECT_TRUE(bob.events().of<RoomMessageEdited>().empty());
    EXPECT_TRUE(bob.events().of<RoomMessageDeleted>().empty());
    // Without this, the checks above would also pass if the forgeries had never left carol's
    // device. One edit and one deletion make two refusals, and alice's engine may add its own to
    // the shared log.
    EXPECT_GE(log.countMentions("who did not write it: ignored"), 2u) << "the forgeries arrived and were refused";

    alice.engine().editMessage(message, "as alice changed it", [](EventPtr) {});
    // No edit event existed at the check above, so the first one to appear comes from alice's
    // edit.
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<RoomMessageEdited>().empty(); }))
        << chatLog();
    EXPECT_EQ(bob.events().of<RoomMessageEdited>().front()->getMessage()->getMessageId(), atBob);
    EXPECT_EQ(getFirstRowText(bobDb->getMessage(atBob), "content"), "as alice changed it");

    alice.engine().deleteMessage(message, [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<RoomMessageDeleted>().empty(); }))
        << chatLog();
    EXPECT_EQ(bob.events().of<RoomMessageDeleted>().front()->getMessageId(), atBob);
    // The deleted message is still looked up by bob's id: its row stays and only the status tells
    // that it is gone.
    EXPECT_EQ(getFirstRowInt(bobDb->getMessage(atBob), "status"), ChatMessageStatusDeleted);
}

} // namespace
} // namespace vantorel::test
