// Attachments: how each is made, where its stored path points, the size limit, the link to its
// message and the form filled from a row of a real keyed main database.

#include "communication-sdk/Attachment.h"

#include "LogLines.h"
#include "MockEngine.h"
#include "MockFactory.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/AttachmentMigrationStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "crypto/AttachmentCrypto.h"
#include "crypto/Base64.h"
#include "misc/FileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::MatchesRegex;
using ::testing::NiceMock;
using ::testing::Return;

// Goes through c_str() to turn the encoder's own string type into a plain std::string. Base64 text
// holds no null byte, so the copy cannot be cut short.
std::string b64(const SecureBytes& bytes) {
    return base64Encode(bytes).c_str();
}

// The literal 4 at the start of the third group is the version digit of a random UUID, and [89ab]
// is its variant digit. MatchesRegex has to match the whole string, so upper-case digits or
// surrounding braces would fail.
constexpr const char* kUuidPattern = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

// Sets a path without the file check of the constructors.
class PathProbe : public Attachment {
public:
    using Attachment::Attachment;
    using Attachment::setFilePath;
};

class AttachmentTest : public LoggedTest {
protected:
    // These are defaults, not expectations: a test may replace them with a later ON_CALL, since
    // the newest one wins, and it does not fail if the engine is not asked at all. The members are
    // already initialised when this body runs, so storageDir has its value here.
    AttachmentTest() {
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(storageDir));
        ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(100));
    }

    // A file of the given length whose blocks are not written, so that large sizes cost nothing.
    std::string sparseFile(const std::string& name, off_t size) {
        // The file has to exist before truncate, which sets a length but creates nothing. Truncate
        // both grows and shrinks, so a name can be used again with another size. The check is an
        // EXPECT because ASSERT macros cannot be used in a function that returns a value.
        const std::string path = dir.file(name);
        FileUtils::createEmptyFile(path);
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    }

    // Must stay the first member: storageDir is built from it, and members are destroyed in
    // reverse order, so the folder outlives the engine.
    TempDir dir;
    std::string storageDir = dir.file("str");
    // NiceMock keeps calls without an expectation from printing warnings. The fixture holds a
    // strong pointer, which keeps the engine alive for attachments that were given a weak one.
    std::shared_ptr<NiceMock<MockEngine>> engine = makeMock<NiceMock<MockEngine>>();
};

TEST_F(AttachmentTest, FromAFileKeepsTheFileWhereItIs) {
    const std::string path = dir.file("cat.png");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("12345")));

    // The file is written first because this constructor throws when the path names no file.
    const auto attachment = std::make_shared<Attachment>(path, 101, engine);

    EXPECT_THAT(attachment->getAttachmentId(), MatchesRegex(kUuidPattern));
    EXPECT_EQ(attachment->getFileName(), "cat.png");
    EXPECT_EQ(attachment->getStoredFilePath(), path);
    EXPECT_EQ(attachment->getFilePath(), path);
    EXPECT_EQ(attachment->getStorage(), AttachmentStorage::ExternalFile);
    EXPECT_EQ(attachment->getStatus(), AttachmentTransferNew);
    EXPECT_EQ(attachment->getAlgorithmId(), 2);
    // Until a transport id is given, the attachment's own id stands in for it, while the transport
    // message id stays empty.
    EXPECT_EQ(attachment->getTransportAttachmentId(), attachment->getAttachmentId());
    EXPECT_EQ(attachment->getTransportMsgId(), "");
    EXPECT_EQ(attachment->getMessageId(), "");
    EXPECT_EQ(attachment->getContentType(), 101);
    EXPECT_EQ(attachment->getSize(), 5u);
    EXPECT_EQ(attachment->getCryptoParams(), nullptr);
    // A second object from the same path gets another id, so the id is made per object and not
    // derived from the file.
    EXPECT_NE(attachment->getAttachmentId(), Attachment(path, 101, engine).getAttachmentId());
}

// The lookup is case sensitive: "mp4" gives 601, while "MP4" is unknown and gives 0 instead of an
// error.
TEST_F(AttachmentTest, FromAFileWithAMimeTypeTakesItsCode) {
    const std::string path = dir.file("clip.mp4");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("x")));

    EXPECT_EQ(Attachment(path, "video", "mp4", engine).getContentType(), 601);
    EXPECT_EQ(Attachment(path, "video", "MP4", engine).getContentType(), 0);
}

// Covers a missing file, a folder and an empty path. The folder exists and holds a file, so it is
// refused for being a folder, not for being absent.
TEST_F(AttachmentTest, FromAPathThatNamesNoReadableFileIsRefused) {
    ASSERT_TRUE(FileUtils::writeFile(dir.file("present"), std::string("x")));
    for (const std::string& path : {dir.file("absent.png"), dir.path(), std::string()}) {
        SCOPED_TRACE(path);
        // Without this, the log line of the previous path would satisfy the check for the next
        // one.
        log.clear();
        try {
            Attachment attachment(path, 101, engine);
            // Reached only if the constructor returns. An exception that is not a runtime_error
            // passes the catch below and fails the test as well.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "File does not exist for attachment");
        }
        EXPECT_TRUE(log.has("Trying to create attachment with non-existing file"));
        EXPECT_FALSE(log.mentions("absent.png")) << "the file's name stays out of the log";
    }
}

TEST_F(AttachmentTest, FromBytesHoldsThemInMemory) {
    const std::vector<unsigned char> bytes{1, 2, 3};
    const auto fromVector = std::make_shared<Attachment>(bytes, 102, engine);
    // The length argument decides how much is taken: 2 of the 3 bytes, hence the size of 2 below.
    const auto fromPointer = std::make_shared<Attachment>(bytes.data(), 2, 103, engine);
    const auto empty = std::make_shared<Attachment>(700, engine);

    EXPECT_EQ(fromVector->getStorage(), AttachmentStorage::Memory);
    EXPECT_EQ(fromVector->getSize(), 3u);
    EXPECT_EQ(fromVector->getStoredFilePath(), "");
    EXPECT_EQ(fromVector->getContentType(), 102);
    EXPECT_EQ(fromPointer->getSize(), 2u);
    EXPECT_EQ(fromPointer->getContentType(), 103);
    EXPECT_EQ(empty->getStorage(), AttachmentStorage::Memory);
    EXPECT_EQ(empty->getSize(), 0u);
    EXPECT_EQ(empty->getStatus(), AttachmentTransferNew);
}

// The two strings are the transport's ids; the attachment still makes an id of its own. Storage is
// None here, unlike the empty attachment made from a content type alone, which counts as Memory
// with zero bytes.
TEST_F(AttachmentTest, DownloadPlaceholderHasNoBytesYet) {
    const auto attachment = std::make_shared<Attachment>("tm1", "ta1", engine);

    EXPECT_EQ(attachment->getTransportMsgId(), "tm1");
    EXPECT_EQ(attachment->getTransportAttachmentId(), "ta1");
    EXPECT_NE(attachment->getAttachmentId(), "ta1");
    EXPECT_EQ(attachment->getContentType(), 0);
    EXPECT_EQ(attachment->getStorage(), AttachmentStorage::None);
    EXPECT_EQ(attachment->getStatus(), AttachmentTransferWaiting);
    EXPECT_EQ(attachment->getSize(), 0u);
}

// A path below the storage folder is stored relative to it, so that the database can move with
// the folder; anything else, the folder itself included, is kept as it is.
TEST_F(AttachmentTest, StoredPathStandsInForTheStorageFolder) {
    struct Case {
        std::string storageDir;
        std::string path;
        std::string stored;
        std::string resolved;
    };
    // A trailing slash on the folder must not double the separator: "/app/str/" and
    // "/app/str/x.png" give "${StorageDir}/x.png". "/app/strange" begins with the text "/app/str"
    // but is a sibling, so a bare prefix comparison would be wrong. A path that already holds the
    // placeholder is stored unchanged and resolved against the present folder, here "/new/place".
    const std::vector<Case> cases{
        {"/app/str", "/app/str/attachments/encrypted/fullsize/x.png",
         "${StorageDir}/attachments/encrypted/fullsize/x.png",
         "/app/str/attachments/encrypted/fullsize/x.png"},
        {"/app/str/", "/app/str/x.png", "${StorageDir}/x.png", "/app/str/x.png"},
        {"/app/str", "/app/str/", "/app/str/", "/app/str/"},
        {"/app/str", "/app/strange/x.png", "/app/strange/x.png", "/app/strange/x.png"},
        {"/app/str", "/other/x.png", "/other/x.png", "/other/x.png"},
        {"/new/place", "${StorageDir}/x.png", "${StorageDir}/x.png", "/new/place/x.png"},
        {"/app/str", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storageDir + " " + c.path);
        // Set before the attachment is made, because construction already asks the engine for the
        // storage folder.
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(c.storageDir));
        // Built from a content type alone, since these paths do not exist and the constructors
        // that take a path would throw.
        const auto attachment = std::make_shared<PathProbe>(101, engine);
        attachment->setFilePath(c.path);
        EXPECT_EQ(attachment->getStoredFilePath(), c.stored);
        EXPECT_EQ(attachment->getFilePath(), c.resolved);
    }
}

TEST_F(AttachmentTest, WithoutTheEngineTheStorageFolderIsEmpty) {
    // A weak pointer that was never assigned locks to null, just like one whose engine has been
    // destroyed.
    std::weak_ptr<MessengerImpl> gone;
    const auto attachment = std::make_shared<Attachment>(101, gone);

    EXPECT_TRUE(log.has("setStorageDir used without valid MessengerImplPtr"));
    // With no engine there is no limit to compare with, and the answer is then "too large", so
    // that a caller holds the attachment back.
    EXPECT_TRUE(attachment->exceedsSizeLimit());
    EXPECT_TRUE(log.has("Attachment contained invalid MessengerImplPtr"));
    EXPECT_EQ(attachment->getMessage(), nullptr);
    EXPECT_TRUE(log.has("getMessage used without valid MessengerImplPtr"));
}

TEST_F(AttachmentTest, SizeLimitIsWholeMegabytesOfTheEnginesLimit) {
    struct Case {
        int limitMb;
        off_t size;
        bool exceeds;
    };
    // The limit itself is allowed: 100 * 1048576 = 104857600 passes and one byte more does not.
    // 4096 MB is 2^32 bytes, which shows that neither size nor limit is cut to 32 bits. A limit of
    // 0 does not mean unlimited: a single byte exceeds it.
    const std::vector<Case> cases{
        {100, 104'857'600, false},
        {100, 104'857'601, true},
        {4096, 4'294'967'296, false},
        {4096, 4'294'967'297, true},
        {0, 0, false},
        {0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limitMb) + " MB, " + std::to_string(c.size) + " bytes");
        ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(c.limitMb));
        log.clear();
        const auto attachment = std::make_shared<Attachment>(sparseFile("big", c.size), 0, engine);

        EXPECT_EQ(attachment->getSize(), static_cast<std::uint64_t>(c.size));
        EXPECT_EQ(attachment->exceedsSizeLimit(), c.exceeds);
        // The log line must appear exactly when the limit is exceeded. The limit is widened to 64
        // bits before the multiplication, as 4096 * 1048576 does not fit into a 32-bit int.
        EXPECT_EQ(log.has("Attachment is larger (" + std::to_string(c.size) + ") than size limit (" +
                          std::to_string(static_cast<std::uint64_t>(c.limitMb) * 1048576) + ")"),
                  c.exceeds);
    }
}

TEST_F(AttachmentTest, SizeLimitLetsTheEnginesErrorPass) {
    // WillOnce also demands that the call happens exactly once. An engine that is present but
    // throws is treated differently from a missing one: the exception reaches the caller instead
    // of becoming "too large".
    EXPECT_CALL(*engine, getAttachmentSizeLimitMB()).WillOnce(testing::Throw(std::runtime_error("not open")));
    const auto attachment = std::make_shared<Attachment>(std::vector<unsigned char>{1}, 101, engine);
    EXPECT_THROW(attachment->exceedsSizeLimit(), std::runtime_error);
}

TEST_F(AttachmentTest, FileThatWentAwayHasSizeZero) {
    const std::string path = sparseFile("gone.png", 10);
    const auto attachment = std::make_shared<Attachment>(path, 101, engine);
    // Deleted after construction, which needs the file. The expected 0 shows that the length of 10
    // is not remembered from then.
    ASSERT_TRUE(FileUtils::deleteFile(path));
    EXPECT_EQ(attachment->getSize(), 0u);
}

TEST_F(AttachmentTest, MessageIsHeldWeaklyAndLookedUpByItsId) {
    const auto attachment = std::make_shared<Attachment>(std::vector<unsigned char>{1}, 101, engine);
    // Stands before the first getMessage so that it covers the whole test: an attachment that was
    // not loaded with a message id must not ask the engine.
    EXPECT_CALL(*engine, getMessage(testing::_)).Times(0);
    EXPECT_EQ(attachment->getMessage(), nullptr);

    auto message = std::make_shared<MessageNormal>("hello", engine);
    attachment->setMessage(message);
    EXPECT_EQ(attachment->getMessage(), message);

    // Drops the last strong pointer to the message. If the attachment held one too, getMessage
    // would still return the message afterwards.
    message.reset();
    EXPECT_EQ(attachment->getMessage(), nullptr);
}

class AttachmentRowTest : public AttachmentTest {
protected:
    // Base class members are initialised first, so dir is ready here, and the database is
    // destroyed before the folder that holds its file.
    std::shared_ptr<Database> db = openMainDatabase(dir.file("vantorel_main.sqlite"));

    // Message and attachment are stored before the link that joins them, and the setters come
    // after the insert because they address the row by its id. Every call writes message m1 again,
    // so one test can store several attachments for it.
    void storeRow(const std::string& id, int status, int migrationStatus, const std::string& tag) {
        db->insertOrReplaceMessage("m1", "r1", "peer@example.org", "text", 3, 0, 1000, 1);
        db->insertAttachment(id, status, 101, "${StorageDir}/attachments/encrypted/fullsize/" + id + ".png",
                             "cat.png", "tm1", "ta1");
        db->linkAttachmentToMessage("m1", id);
        // IV, tag and key differ in length and fill byte (0x11, 0x33 from the caller, 0x22), so a
        // mix-up of columns shows in the comparison.
        db->setAttachmentCryptoParams(2, b64(SecureBytes(12, 0x11)), tag, b64(SecureBytes(80, 0x22)), id);
        db->setAttachmentMigrationStatus(migrationStatus, id);
        db->setAttachmentThumbnailPath("attachments/encrypted/previews/" + id + ".bin", id);
    }
    // Each call reads the row again and builds a new object. at(0) throws when there is no such
    // row, so a wrong id fails the test instead of reading past the end.
    std::shared_ptr<Attachment> load(const std::string& id) {
        return Attachment::createFromDatabase(db->getAttachment(id).at(0), engine);
    }
};

TEST_F(AttachmentRowTest, RowGivesAnEncryptedFileWithItsCipherParameters) {
    const std::string tag = b64(SecureBytes(16, 0x33));
    storeRow("a1", AttachmentTransferDone, AttachmentMigrationNone, tag);

    const auto attachment = load("a1");

    EXPECT_EQ(attachment->getAttachmentId(), "a1");
    EXPECT_EQ(attachment->getMessageId(), "m1");
    // Follows from the row alone: no file was written, and unlike the constructor that takes a
    // path, loading does not refuse a missing one.
    EXPECT_EQ(attachment->getStorage(), AttachmentStorage::EncryptedFile);
    EXPECT_EQ(attachment->getStoredFilePath(), "${StorageDir}/attachments/encrypted/fullsize/a1.png");
    EXPECT_EQ(attachment->getFilePath(), storageDir + "/attachments/encrypted/fullsize/a1.png");
    EXPECT_EQ(attachment->getFileName(), "cat.png");
    EXPECT_EQ(attachment->getContentType(), 101);
    EXPECT_EQ(attachment->getTransportMsgId(), "tm1");
    EXPECT_EQ(attachment->getTransportAttachmentId(), "ta1");
    EXPECT_EQ(attachment->getStatus(), AttachmentTransferDone);
    EXPECT_EQ(attachment->getAlgorithmId(), 2);
    const auto params = attachment->getCryptoParams();
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->algo, 2);
    EXPECT_EQ(params->iv, SecureBytes(12, 0x11));
    EXPECT_EQ(params->auth, SecureBytes(16, 0x33));
    EXPECT_EQ(params->thekey, SecureBytes(80, 0x22));
    // The file is not there: its size is 0, not an error.
    EXPECT_EQ(attachment->getSize(), 0u);
}

// A file merged in from another device is not here yet, whatever its row's status says.
TEST_F(AttachmentRowTest, FileStillToComeFromAnotherDeviceWaits) {
    struct Case {
        int migrationStatus;
        int status;
        int expected;
    };
    const std::vector<Case> cases{
        {AttachmentMigrationToDownload, AttachmentTransferDone, AttachmentTransferWaiting},
        {AttachmentMigrationRetry, AttachmentTransferDone, AttachmentTransferDone},
        {AttachmentMigrationToUpload, AttachmentTransferFailed, AttachmentTransferFailed},
        {AttachmentMigrationDone, AttachmentTransferDeleted, AttachmentTransferDeleted},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.migrationStatus);
        // A fresh id per case, a1 to a4, keeps the rows apart.
        const std::string id = "a" + std::to_string(++n);
        storeRow(id, c.status, c.migrationStatus, "");
        EXPECT_EQ(load(id)->getStatus(), c.expected);
    }
}

TEST_F(AttachmentRowTest, MessageOfARowIsLookedUpOnceThroughTheEngine) {
    storeRow("a1", AttachmentTransferDone, AttachmentMigrationNone, "");
    const auto attachment = load("a1");
    const auto message = std::make_shared<MessageNormal>("hello", engine);
    // The second getMessage below has to be answered from what the first one found, as another
    // engine call would break WillOnce. The local message keeps the object alive in between.
    EXPECT_CALL(*engine, getMessage("m1")).WillOnce(Return(message));

    EXPECT_EQ(attachment->getMessage(), message);
    EXPECT_EQ(attachment->getMessage(), message);

    // Clears the id along with the pointer. If the id stayed, the next getMessage would ask the
    // engine a second time.
    attachment->clearMessage();
    EXPECT_EQ(attachment->getMessageId(), "");
    EXPECT_EQ(attachment->getMessage(), nullptr);
}

TEST_F(AttachmentRowTest, AttachmentsOfTheSameRowAreEqual) {
    storeRow("a1", AttachmentTransferDone, AttachmentMigrationNone, "");
    storeRow("a2", AttachmentTransferDone, AttachmentMigrationNone, "");
    const auto first = load("a1");
    const auto again = load("a1");
    const auto other = load("a2");

    EXPECT_TRUE(*first == *again);
    EXPECT_FALSE(*first == *other);
    // The search goes by equality, not by address: first, at position 1, equals again and is found
    // before again itself at position 2.
    EXPECT_EQ(again->indexIn({other, first, again}), 1);
    // A null entry is passed over but still counts as a position, so the result is 2.
    EXPECT_EQ(other->indexIn({first, nullptr, other}), 2);
    EXPECT_EQ(other->indexIn({first}), -1);
    EXPECT_EQ(other->indexIn({}), -1);
}

} // namespace
} // namespace vantorel::test
