/*
 * Checks that room messages keep the numbers, lists, bytes and outcome they are built with. The
 * main distinction is in the participant requests: one list fills getParticipants, two lists fill
 * getAdmins and getMembers, and the lists that were not given stay empty.
 */
#include "communication-sdk/RoomMessages.h"

#include "Handles.h"
#include "communication-sdk/Participant.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace vantorel {
namespace {

using test::handle;

TEST(GetMessagesReq, OffsetAndCountAreUnsigned32Bit) {
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    // The two values differ by one, so swapped getters would fail, and both lie above the signed
    // 32-bit range.
    GetMessagesReq request(nullptr, largest, largest - 1);
    EXPECT_EQ(request.getOffset(), largest);
    EXPECT_EQ(request.getCount(), largest - 1);
    // The comparisons above would also pass with a wider return type; this pins it to exactly 32
    // bits.
    static_assert(std::is_same_v<decltype(request.getOffset()), uint32_t>);
}

// The list without roles is for the chat handler to sort; with roles it stays empty.
TEST(RoomAddParticipantsReq, OneListHasNoRolesTwoListsHaveRoles) {
    const auto person = [](const std::string& sipId) {
        return std::make_shared<Participant>(sipId, "", "", ParticipantType::TavimoUser, std::weak_ptr<MessengerImpl>());
    };
    const BaseParticipantList admins({person("sip:a@x")});
    const BaseParticipantList members({person("sip:b@x"), person("sip:c@x")});
    const auto room = handle<Room>();

    const RoomAddParticipantsReq oneList(room, members);
    EXPECT_EQ(oneList.getRoom(), room);
    EXPECT_EQ(oneList.getParticipants().size(), 2u);
    EXPECT_EQ(oneList.getAdmins().size(), 0u);
    EXPECT_EQ(oneList.getMembers().size(), 0u);

    // One admin and two members, so lists handed over in the wrong order would give wrong sizes.
    const RoomSetParticipantsReq twoLists(room, admins, members);
    EXPECT_EQ(twoLists.getAdmins().size(), 1u);
    EXPECT_EQ(twoLists.getMembers().size(), 2u);
    EXPECT_EQ(twoLists.getParticipants().size(), 0u);
}

TEST(AttachmentThumbnailSetReq, KeepsTheThumbnailBytes) {
    const auto attachment = handle<Attachment>();
    // The zero byte sits before the last one, so storage that treated the bytes as a C string
    // would lose data.
    const SecureBytes png = {0x89, 'P', 'N', 'G', 0x00, 0xff};
    AttachmentThumbnailSetReq request(attachment, png);
    EXPECT_EQ(request.getAttachment(), attachment);
    EXPECT_EQ(request.getThumbnail(), png);
}

TEST(CreateUnencryptedTempFileResp, AnswersWithTheOutcome) {
    const auto request =
        std::make_shared<CreateUnencryptedTempFileReq>(handle<Attachment>(), "/tmp/plain.pdf");
    EXPECT_EQ(request->getPath(), "/tmp/plain.pdf");
    CreateUnencryptedTempFileResp failed(request, false);
    EXPECT_FALSE(failed.getSuccess());
    // The response carries the id of the request it was built from, even when the outcome is a
    // failure.
    EXPECT_EQ(failed.getRequestId(), request->getRequestId());
}

} // namespace
} // namespace vantorel
