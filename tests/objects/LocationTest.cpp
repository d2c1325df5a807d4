// Locations: the content written for a position, and reading positions back from stored
// attachments of a real keyed main database, with every fall-back of the reader.

#include "communication-sdk/Location.h"

#include "ChatEngine.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/MessageNormal.h"
#include "handlers/chat/AttachmentLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Return;

// Copies by length, not up to a zero byte, into a plain string that EXPECT_EQ can compare and
// print.
std::string text(const SecureBytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Every attachment in these tests hangs on one stored message, m1, so that row has to exist before
// the first storeAttachment.
class LocationTest : public ChatEngine {
protected:
    LocationTest() {
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(dir.file("str")));
        ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(100));
        storeMessage({.id = "m1"});
    }

    // Stores the bytes as an attachment of m1 with the content type, as the chat handling does.
    void storeAttachment(const std::string& content, int contentType = Location::kContentType) {
        const std::vector<unsigned char> bytes(content.begin(), content.end());
        // Storing comes before the insert because the row takes the attachment's status and stored
        // path as they stand after that step.
        auto attachment = std::make_shared<Attachment>(bytes, contentType, engine);
        attachment->storeEncrypted();
        db->insertAttachment(attachment->getAttachmentId(), attachment->getStatus(), attachment->getContentType(),
                             attachment->getStoredFilePath(), attachment->getFileName(), "", "");
        attachment->storeCryptoParams(db);
        // The link is what lets the attachment be found from m1. Deleting the link is enough to
        // take the attachment out of sight, even while its own row stays.
        db->linkAttachmentToMessage("m1", attachment->getAttachmentId());
    }
    // Takes the first attachment of m1, so a test that stores several in turn must remove the
    // older links first.
    std::shared_ptr<Location> loadOnly() {
        return Location::createFromDatabase(db->getMessageAttachments("m1").at(0), engine);
    }
};

TEST_F(LocationTest, NewLocationIsAMemoryAttachmentOfItsJson) {
    Location location(52.5, 13.25, 34, engine);
    EXPECT_EQ(location.getContentType(), 700);
    EXPECT_EQ(location.getStorage(), AttachmentStorage::Memory);
    EXPECT_EQ(location.getMimeType(Attachment::kMimeTypeFull), "location/gps");
    // The keys come out sorted by name, and the altitude passed as the integer 34 is written as
    // 34.0 because it is held as a double.
    EXPECT_EQ(text(location.getContent()), R"({"altitude":34.0,"latitude":52.5,"longitude":13.25})");
    EXPECT_EQ(location.getLatitude(), 52.5);
    EXPECT_EQ(location.getLongitude(), 13.25);
    EXPECT_EQ(location.getAltitude(), 34);

    const Location empty(engine);
    EXPECT_EQ(empty.getLatitude(), 0);
    EXPECT_EQ(empty.getLongitude(), 0);
    EXPECT_EQ(empty.getAltitude(), 0);
}

TEST_F(LocationTest, StoredLocationReadsItsCoordinatesBack) {
    // The values are compared exactly, without a tolerance: the stored text must carry enough
    // digits for the same double to come back.
    Location sent(-33.8688, 151.2093, -2.5, engine);
    storeAttachment(text(sent.getContent()));
    const auto loaded = loadOnly();
    EXPECT_EQ(loaded->getLatitude(), -33.8688);
    EXPECT_EQ(loaded->getLongitude(), 151.2093);
    EXPECT_EQ(loaded->getAltitude(), -2.5);
}

TEST_F(LocationTest, ContentFallsBackToZeroWhenItCannotBeRead) {
    struct Case {
        const char* content;
        double latitude;
        double longitude;
        double altitude;
        bool warned;
    };
    // Reading is all or nothing: with the altitude missing, the result is 0, 0, 0 and not 1, 2, 0.
    // Integers count as numbers and unknown members are ignored, but strings, booleans, null and
    // JSON comments make the whole content unreadable. The value 18446744073709551615 does not fit
    // a double exactly and rounds to 18446744073709551616, in the same way on both sides of the
    // comparison.
    const Case cases[] = {
        {R"({"latitude":1,"longitude":2,"altitude":3})", 1.0, 2.0, 3.0, false},
        {R"({"latitude":1,"longitude":2,"altitude":3,"accuracy":"good"})", 1.0, 2.0, 3.0, false},
        {R"({"latitude":18446744073709551615,"longitude":-2,"altitude":0.5})", 18446744073709551615.0, -2.0, 0.5,
         false},
        {R"({"latitude":"1","longitude":2,"altitude":3})", 0, 0, 0, true},
        {R"({"latitude":1,"longitude":2})", 0, 0, 0, true},
        {R"({"latitude":true,"longitude":2,"altitude":3})", 0, 0, 0, true},
        {R"({"latitude":null,"longitude":2,"altitude":3})", 0, 0, 0, true},
        {R"([1,2,3])", 0, 0, 0, true},
        {"not json", 0, 0, 0, true},
        {R"({"latitude":1, /* c */ "longitude":2,"altitude":3})", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Removes the link of the case before, or loadOnly would go on returning the first
        // attachment stored.
        sql("DELETE FROM messages_attachments;");
        // Starts each case with an empty log, so that a warning from an earlier row cannot satisfy
        // this one.
        log.clear();
        storeAttachment(c.content);
        const auto loaded = loadOnly();
        EXPECT_EQ(loaded->getLatitude(), c.latitude);
        EXPECT_EQ(loaded->getLongitude(), c.longitude);
        EXPECT_EQ(loaded->getAltitude(), c.altitude);
        EXPECT_EQ(log.mentions("This is not valid json! "), c.warned);
    }
}

TEST_F(LocationTest, EmptyContentGivesZeroWithoutWarning) {
    // The content itself does not matter here. It only provides a row whose path can then be
    // pointed at a file that does not exist, which leaves the reader with no content at all.
    storeAttachment("x");
    sql("UPDATE attachments SET filepath = ?;", {dir.file("missing.gps")});
    log.clear();
    const auto loaded = loadOnly();
    EXPECT_EQ(loaded->getLatitude(), 0);
    // Missing content is told apart from broken content: both give zeros, but "not json" in the
    // table above also logs the warning.
    EXPECT_FALSE(log.mentions("This is not valid json! "));
}

TEST_F(LocationTest, StoredLocationLoadsAsALocationAmongPlainAttachments) {
    storeAttachment("plain", 101);
    storeAttachment(R"({"latitude":1,"longitude":2,"altitude":3})");
    storeAttachment("second", 101);
    // The stored content type chooses the class: 700, the default of storeAttachment, gives a
    // Location, and 101 gives an attachment that fails the cast. The order of storing is kept, so
    // the location is at index 1.
    const auto attachments = AttachmentLoader(db, engine).getMessageAttachments("m1", true);
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<Location>(attachments[0]), nullptr);
    const auto location = std::dynamic_pointer_cast<Location>(attachments[1]);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->getLongitude(), 2.0);
    EXPECT_EQ(std::dynamic_pointer_cast<Location>(attachments[2]), nullptr);

    // A message loaded from its row carries the same kinds.
    const auto message = std::make_shared<MessageNormal>(db->getMessage("m1").at(0), db, engine);
    const auto carried = message->getAttachments(true);
    ASSERT_EQ(carried.size(), 3u);
    EXPECT_NE(std::dynamic_pointer_cast<Location>(carried[1]), nullptr);
}

TEST_F(LocationTest, DeletedAttachmentsAreLeftOutUnlessAllAreAsked) {
    storeAttachment(R"({"latitude":1,"longitude":2,"altitude":3})");
    storeAttachment("plain", 101);
    // Writes the status straight into the table. The condition on 101 touches the plain attachment
    // alone, so the location still counts when deleted ones are left out: 1 without them, 2 with
    // them.
    sql("UPDATE attachments SET status = 6 WHERE contentType = 101;");
    EXPECT_EQ(AttachmentLoader(db, engine).getMessageAttachments("m1", false).size(), 1u);
    EXPECT_EQ(AttachmentLoader(db, engine).getMessageAttachments("m1", true).size(), 2u);
}

} // namespace
} // namespace vantorel::test
