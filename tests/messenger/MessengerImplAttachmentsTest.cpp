// The engine's attachment operations on an enrolled device: the size limit, the listings
// with and without locations, thumbnails, file deletion and the stored look-up answered by
// the chat handling, the unencrypted copy, and uploads as they reach the organisation's
// server.

#include "EngineWithRoom.h"
#include "ScriptedEndpoints.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/CreateUnencryptedTempFileResp.h"
#include "communication-sdk/Location.h"
#include "communication-sdk/PostFormValue.h"
#include "communication-sdk/SecureString.h"
#include "misc/FileUtils.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace vantorel::test {
namespace {

// The tests script answers on this path and on subpaths of it, and expect uploads made under the
// endpoint name "attachmentUpload" to arrive there.
constexpr const char* kUploadPath = "/vrmq/attachment/upload";

class EngineAttachments : public EngineWithRoom {
protected:
    // A message in r1 with a file attachment and a location.
    void storeFileAndLocation() {
        // Both attachments hang on the one message m1, so the room listing and the overall listing
        // have the same rows to draw on. a1 has content type 3 and a file path; l1 has the
        // location content type and no path.
        db->insertOrReplaceMessage("m1", "r1", "bob@example.org", "see", 3, 0, 1000, 1);
        db->insertAttachment("a1", AttachmentTransferDone, 3, storage.file("a1.bin"), "a1.bin", "t1", "ta1");
        db->insertAttachment("l1", AttachmentTransferDone, Location::kContentType, "", "", "t1", "tl1");
        db->linkAttachmentToMessage("m1", "a1");
        db->linkAttachmentToMessage("m1", "l1");
    }

    // Reduces a listing to its ids, so comparisons depend neither on the order in which
    // attachments come back nor on repeats.
    static std::set<std::string> ids(const std::vector<std::shared_ptr<Attachment>>& attachments) {
        std::set<std::string> result;
        for (const auto& attachment : attachments) {
            result.insert(attachment->getAttachmentId());
        }
        return result;
    }

    // Polls the server's request log until at least count requests for the path are there. Each
    // poll replaces the earlier snapshot, and the last one is returned. On a timeout the failure
    // is recorded but the test goes on, possibly with fewer entries, so callers assert the exact
    // size before they index; that also catches surplus requests.
    std::vector<orgserver::LoggedRequest> uploadsTo(const std::string& path, std::size_t count) {
        std::vector<orgserver::LoggedRequest> uploads;
        EXPECT_TRUE(eventually([&] {
            uploads = primary.requests().forPath(path);
            return uploads.size() >= count;
        })) << path;
        return uploads;
    }
};

TEST_F(EngineAttachments, TheSizeLimitIsAHundredMegabytesUntilTheAccountGivesOne) {
    // The row stays and only its value goes, which is a different case from the deleted row
    // further down; both must fall back to 100.
    db->executeQuery("UPDATE systems SET attachment_max_size_mb = NULL;", {}, false);
    EXPECT_EQ(engine().getAttachmentSizeLimitMB(), 100);
    // Written straight to the table on a running engine, so the next call must return 25 without a
    // restart: a limit remembered from the call before would still be 100.
    db->executeQuery("UPDATE systems SET attachment_max_size_mb = 25;", {}, false);
    EXPECT_EQ(engine().getAttachmentSizeLimitMB(), 25);
    db->executeQuery("DELETE FROM systems;", {}, false);
    EXPECT_EQ(engine().getAttachmentSizeLimitMB(), 100);
}

TEST_F(EngineAttachments, ListingsLeaveOutLocationsUnlessAskedFor) {
    storeFileAndLocation();
    for (const bool withLocations : {false, true}) {
        // With false only a1 may appear; with true l1 joins it. The room listing and the overall
        // listing are held to the same set.
        const std::set<std::string> expected =
            withLocations ? std::set<std::string>{"a1", "l1"} : std::set<std::string>{"a1"};
        const auto inRoom = answerOf<RoomGetAttachmentsResp>([&](ResultCallback callback) {
            return engine().getAttachments(room(), withLocations, callback);
        });
        // A null answer means no response of the expected type was obtained, so the test must stop
        // here before dereferencing it.
        ASSERT_NE(inRoom, nullptr);
        EXPECT_EQ(ids(inRoom->getAttachments()), expected) << withLocations;
        const auto everywhere = answerOf<GetAttachmentsResp>(
            [&](ResultCallback callback) { return engine().getAttachments(withLocations, callback); });
        ASSERT_NE(everywhere, nullptr);
        EXPECT_EQ(ids(everywhere->getAttachments()), expected) << withLocations;
    }
}

TEST_F(EngineAttachments, TheStoredAttachmentIsFoundByItsIdAndAnUnknownIdGivesNone) {
    storeFileAndLocation();
    // This look-up returns its result directly instead of through a callback, and a missing id is
    // reported as a null pointer.
    const auto found = engine().getAttachment("a1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getAttachmentId(), "a1");
    EXPECT_EQ(found->getContentType(), 3);
    EXPECT_EQ(engine().getAttachment("unknown"), nullptr);
    EXPECT_EQ(engine().getAttachment(""), nullptr);
}

TEST_F(EngineAttachments, ThumbnailAndFileDeletionAreAnsweredByTheChatHandling) {
    storeFileAndLocation();
    const auto attachment = engine().getAttachment("a1");
    ASSERT_NE(attachment, nullptr);
    // Only the arrival of the answer is checked for the thumbnail, not what it says.
    const SecureBytes thumbnail{0x89, 'P', 'N', 'G', 0};
    EXPECT_NE(answerOf<AttachmentThumbnailSetResp>([&](ResultCallback callback) {
                  return engine().setAttachmentThumbnail(attachment, thumbnail, callback);
              }),
              nullptr);

    // Built from bytes and not inserted into the database by this test, so the chat handling has
    // no stored attachment under its id. The refusal must still arrive as an answer carrying that
    // id, with success false and a log entry.
    const auto unknown = engine().createAttachment(std::vector<unsigned char>{1, 2}, 3);
    const auto refused = answerOf<DeleteAttachmentFileResp>(
        [&](ResultCallback callback) { return engine().deleteAttachmentFile(unknown, callback); });
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getAttachmentId(), unknown->getAttachmentId());
    EXPECT_FALSE(refused->getSuccess());
    EXPECT_TRUE(
        log.mentions("Could not find attachment to delete (id '" + unknown->getAttachmentId() + "')"));
}

TEST_F(EngineAttachments, TheUnencryptedCopyHoldsTheContent) {
    // The zero in the middle would cut the copy to two bytes if the content were handled as a C
    // string anywhere on the way.
    const std::vector<unsigned char> content{'h', 'i', 0, '!'};
    const auto attachment = engine().createAttachment(content.data(), content.size(), 3);
    const std::string target = storage.file("plain.bin");
    const auto answer = answerOf<CreateUnencryptedTempFileResp>([&](ResultCallback callback) {
        return engine().createUnencryptedTempFile(attachment, target, callback);
    });
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->getSuccess());
    std::ifstream file(target, std::ios::binary);
    // The stream buffer iterator reads raw characters without skipping whitespace, and the empty
    // braces stand for the end-of-stream iterator.
    EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {}), content);
}

TEST_F(EngineAttachments, AnUploadedBodyKeepsEveryByteAndThePathIsAppendedOnlyWhenGiven) {
    primary.scripted().script(kUploadPath, orgserver::Answer(200, "{}"));
    primary.scripted().script(std::string(kUploadPath) + "/abc", orgserver::Answer(200, "{}"));
    // A body that ends in a zero byte: the zero is data.
    SecureString body("ab\0c", 4);
    // Grows the four bytes by one zero, giving a, b, 0, c, 0. The body thus has a zero both inside
    // and at its end.
    body.resize(5);
    ASSERT_EQ(body.size(), 5u);

    const auto plain = answerOf<UploadItemResp>([&](ResultCallback callback) {
        // Both the path and the identifier are empty here, so the request must go to the base path
        // and carry no identifier header.
        return engine().uploadItem("attachmentUpload", "", "", body, callback);
    });
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->getSuccess());
    const auto withPath = answerOf<UploadItemResp>([&](ResultCallback callback) {
        return engine().uploadItem("attachmentUpload", "abc", "id-7", body, callback);
    });
    ASSERT_NE(withPath, nullptr);
    EXPECT_TRUE(withPath->getSuccess());

    const auto atBase = uploadsTo(kUploadPath, 1);
    // Both uploads have been answered by now, so a count of one also shows that the second did not
    // go to the base path.
    ASSERT_EQ(atBase.size(), 1u);
    // The explicit length matters: built from the literal alone, the expected string would end at
    // the first zero and hold just "ab".
    EXPECT_EQ(atBase[0].body, std::string("ab\0c\0", 5));
    EXPECT_FALSE(atBase[0].hasHeader("identifier"));
    const auto atPath = uploadsTo(std::string(kUploadPath) + "/abc", 1);
    ASSERT_EQ(atPath.size(), 1u);
    EXPECT_EQ(atPath[0].body, std::string("ab\0c\0", 5));
    EXPECT_EQ(atPath[0].header("identifier"), "id-7");
}

TEST_F(EngineAttachments, AFormUploadSendsItsValuesAndAnUnknownEndpointFails) {
    primary.scripted().script(std::string(kUploadPath) + "/form", orgserver::Answer(200, "{}"));
    const std::string file = storage.file("report.txt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the upload needs it.
    std::ofstream(file) << "report";
    // One value names a file by its path and the other is plain text, so both kinds of form value
    // travel in the same request.
    const std::map<std::string, PostFormValue> form{{"File", PostFormValue(PostFormValue::File, file)},
                                                    {"note", PostFormValue("hello")}};
    const auto sent = answerOf<UploadItemResp>([&](ResultCallback callback) {
        return engine().uploadItem("attachmentUpload", "form", form, callback);
    });
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->getSuccess());
    const auto uploads = uploadsTo(std::string(kUploadPath) + "/form", 1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].body.find("report"), std::string::npos);
    EXPECT_NE(uploads[0].body.find("hello"), std::string::npos);

    // An endpoint name that cannot be resolved must still produce an answer through the callback,
    // with success false, so a caller waiting on it is not left hanging.
    const auto failed = answerOf<UploadItemResp>([&](ResultCallback callback) {
        return engine().uploadItem("noSuchEndpoint", "", "", SecureString("x"), callback);
    });
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->getSuccess());
}

// Before start: the factories work and nothing is stored or posted.
class EngineAttachmentsBeforeStart : public EngineFixture {};

TEST_F(EngineAttachmentsBeforeStart, FactoriesWorkAndStoringCipherParametersDoesNothing) {
    // Creates the engine without starting it, so there is no main database yet, as the last check
    // confirms.
    makeMessenger();
    const auto bytes = engine().createAttachment(std::vector<unsigned char>{1, 2, 3}, 3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->getContentType(), 3);
    const auto location = engine().createLocation(48.2, 16.37, 171.0);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->getContentType(), Location::kContentType);
    EXPECT_DOUBLE_EQ(location->getLatitude(), 48.2);
    EXPECT_DOUBLE_EQ(location->getAltitude(), 171.0);
    // The overload taking a path reports a missing file by throwing at creation, not by returning
    // null.
    EXPECT_THROW(engine().createAttachment(storage.file("missing.jpg"), 3), std::runtime_error);
    // With no database to write to, the call must return quietly instead of throwing.
    EXPECT_NO_THROW(engine().storeAttachmentCryptoParams(bytes));
    EXPECT_EQ(engine().getMainDatabase(), nullptr);
}

} // namespace
} // namespace vantorel::test
