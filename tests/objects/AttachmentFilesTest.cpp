// An attachment's bytes at rest: stored encrypted from memory, from a picked file or as a
// download arrives; read back whole, copied in the clear, streamed piece by piece for an upload;
// the preview; and the cipher parameters in the row of a real keyed main database.

#include "Bytes.h"
#include "LogLines.h"
#include "MockEngine.h"
#include "MockFactory.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/Attachment.h"
#include "crypto/AttachmentCrypto.h"
#include "crypto/AttachmentCryptoQX640.h"
#include "crypto/Base64.h"
#include "misc/FileUtils.h"

#include <fcntl.h>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

// Attachment takes and returns pieces and previews as ordinary vectors, while getContent gives
// SecureBytes; this copy lets the two be compared.
std::vector<unsigned char> plain(const SecureBytes& bytes) {
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Joins a real database to a mock engine, so that what an attachment writes to its row can be read
// back by another object. The tests work with three views of one attachment: the live object, its
// row and its file on disk.
class AttachmentFilesTest : public LoggedTest {
protected:
    AttachmentFilesTest() {
        // Return keeps a copy of the path as it is now. The members are initialised before this
        // body runs, so storageDir is already set.
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(storageDir));
        // When an attachment asks the engine to save its cipher parameters, they really go to the
        // row. Tests that expect this call without giving an action of their own still get this
        // one.
        ON_CALL(*engine, storeAttachmentCryptoParams(_))
            .WillByDefault(Invoke([this](const std::shared_ptr<Attachment>& attachment) {
                attachment->storeCryptoParams(db);
            }));
        // The message that insertRow links attachments to.
        db->insertOrReplaceMessage("m1", "r1", "peer@example.org", "text", 3, 0, 1000, 1);
    }

    std::shared_ptr<Attachment> inMemory(const SecureBytes& bytes, int contentType = 101) {
        return std::make_shared<Attachment>(plain(bytes), contentType, engine);
    }
    // Stores the attachment encrypted and writes its row as the chat handling does.
    std::shared_ptr<Attachment> stored(const SecureBytes& bytes, int contentType = 101) {
        auto attachment = inMemory(bytes, contentType);
        // The order matters: storing encrypted sets the path that insertRow then copies into the
        // row. The row is inserted without key, IV or tag, so storeCryptoParams has to follow to
        // add them.
        attachment->storeEncrypted();
        insertRow(*attachment);
        attachment->storeCryptoParams(db);
        return attachment;
    }
    void insertRow(const Attachment& attachment) {
        db->insertAttachment(attachment.getAttachmentId(), attachment.getStatus(),
                             attachment.getContentType(), attachment.getStoredFilePath(),
                             attachment.getFileName(), attachment.getTransportMsgId(),
                             attachment.getTransportAttachmentId());
        db->linkAttachmentToMessage("m1", attachment.getAttachmentId());
    }
    // Builds a second object from the row alone. A test that reads through it shows that the row
    // and the file are enough, with nothing carried over from the object that wrote them. With no
    // such row, at(0) throws.
    std::shared_ptr<Attachment> reload(const Attachment& attachment) {
        return Attachment::createFromDatabase(db->getAttachment(attachment.getAttachmentId()).at(0), engine);
    }
    // Looks at the column itself and not at an object's copy of it. Key and tag come back as
    // Base64 text, which the tests decode before they check lengths.
    std::string rowText(const Attachment& attachment, const std::string& column) {
        return db->getAttachment(attachment.getAttachmentId()).at(0).getText(column);
    }
    // Changes the row only. An attachment already loaded keeps the tag it has in memory, so tests
    // reload after this call.
    void setRowTag(const Attachment& attachment, const std::string& tag) {
        db->executeQuery("UPDATE attachments SET auth = ? WHERE id = ?;",
                         {DatabaseValue(tag), DatabaseValue(attachment.getAttachmentId())});
    }
    std::int64_t fileSize(const std::string& path) { return FileUtils::getFileSize(path); }

    // Declared first because storageDir and db are built from it; members are destroyed in
    // reverse, so the database goes before its directory.
    TempDir dir;
    std::string storageDir = dir.file("str");
    std::shared_ptr<Database> db = openMainDatabase(dir.file("vantorel_main.sqlite"));
    std::shared_ptr<NiceMock<MockEngine>> engine = makeMock<NiceMock<MockEngine>>();
};

TEST_F(AttachmentFilesTest, MemoryIsStoredEncryptedUnderItsIdAndExtension) {
    const SecureBytes bytes = sequence(100);
    const auto attachment = inMemory(bytes);

    attachment->storeEncrypted();

    const std::string path =
        storageDir + "/attachments/encrypted/fullsize/" + attachment->getAttachmentId() + ".png";
    EXPECT_EQ(attachment->getFilePath(), path);
    // The row gets the path with a placeholder for the storage directory, while getFilePath gives
    // it resolved.
    EXPECT_EQ(attachment->getStoredFilePath(),
              "${StorageDir}/attachments/encrypted/fullsize/" + attachment->getAttachmentId() + ".png");
    EXPECT_EQ(attachment->getStorage(), AttachmentStorage::EncryptedFile);
    // The ciphertext is as long as the content: 100 bytes in, 100 on disk. The tag is held with
    // the parameters and not appended to the file, unlike a preview's.
    EXPECT_EQ(fileSize(path), 100);
    EXPECT_NE(FileUtils::readFile(path), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(attachment->getSize(), 100u);
    const auto params = attachment->getCryptoParams();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->algo, 2);
    EXPECT_EQ(params->thekey.size(), 80u);
    EXPECT_EQ(params->iv.size(), 12u);
    EXPECT_EQ(params->auth.size(), 16u);
    // Every read is a pass of its own over the same key and IV.
    EXPECT_EQ(attachment->getContent(), bytes);
    EXPECT_EQ(attachment->getContent(), bytes);
    EXPECT_FALSE(log.mentions("failed"));
}

TEST_F(AttachmentFilesTest, FileNameFollowsTheContentType) {
    // Codes 0 and 400 have no extension, and then the dot is left out too: the name is the bare
    // id.
    const std::vector<std::pair<int, std::string>> cases{
        {101, ".png"}, {700, ".gps"}, {102, ".jpg"}, {0, ""}, {400, ""}};
    for (const auto& [contentType, suffix] : cases) {
        SCOPED_TRACE(contentType);
        const auto attachment = inMemory(sequence(5), contentType);
        attachment->storeEncrypted();
        EXPECT_EQ(attachment->getFilePath(),
                  storageDir + "/attachments/encrypted/fullsize/" + attachment->getAttachmentId() + suffix);
        EXPECT_TRUE(FileUtils::fileExists(attachment->getFilePath()));
    }
}

TEST_F(AttachmentFilesTest, EmptyContentStillGetsATag) {
    // No bytes still make a tag over nothing. Since getContent also returns nothing when a read
    // fails, the log has to be checked to tell an empty attachment from a failed one.
    const auto attachment = inMemory({});
    attachment->storeEncrypted();

    EXPECT_EQ(fileSize(attachment->getFilePath()), 0);
    EXPECT_EQ(attachment->getCryptoParams()->auth.size(), 16u);
    EXPECT_TRUE(attachment->getContent().empty());
    EXPECT_FALSE(log.mentions("failed"));
}

// A picked file is streamed through the cipher in pieces and stays where it is.
TEST_F(AttachmentFilesTest, PickedFileIsCopiedEncryptedAcrossSeveralPieces) {
    // 2,500,007 is 156,250 blocks of 16 and 7 bytes more, so the last piece ends inside a block.
    const SecureBytes bytes = sequence(2'500'007, 3);
    const std::string picked = dir.file("picked.pdf");
    ASSERT_TRUE(FileUtils::writeFile(picked, bytes));
    const auto attachment = std::make_shared<Attachment>(picked, 401, engine);

    attachment->storeEncrypted();

    EXPECT_TRUE(log.has("Copy original file of attachment " + attachment->getAttachmentId() + " to " +
                        attachment->getFilePath()));
    EXPECT_FALSE(log.mentions("picked.pdf")) << "the name of the user's file stays out of the log";
    EXPECT_TRUE(log.has("Copy done"));
    EXPECT_EQ(attachment->getStorage(), AttachmentStorage::EncryptedFile);
    EXPECT_EQ(attachment->getSize(), bytes.size());
    EXPECT_EQ(attachment->getContent(), bytes);
    EXPECT_EQ(fileSize(picked), static_cast<std::int64_t>(bytes.size()));
    // Byte for byte the stream that one pass over the whole content writes, with its tag.
    const auto params = std::make_shared<_AttachmentCryptoParams>(*attachment->getCryptoParams());
    // The parameters were copied, so clearing the tag leaves the attachment's own untouched. It
    // also makes the comparison at the end meaningful: the tag found there can only be the one
    // finishEncryption put in.
    params->auth.clear();
    // Same key and same IV as the attachment, so one pass over the whole content has to give the
    // same bytes, however the copy cut the file into pieces.
    AttachmentCryptoQX640 reference(params);
    const SecureBytes expected = reference.encryptChunk(bytes);
    ASSERT_TRUE(reference.finishEncryption());
    EXPECT_EQ(FileUtils::readFile(attachment->getFilePath()), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(params->auth, attachment->getCryptoParams()->auth);
}

TEST_F(AttachmentFilesTest, PickedFileThatWentAwayLeavesAnEmptyAttachment) {
    const std::string picked = dir.file("picked.png");
    ASSERT_TRUE(FileUtils::writeFile(picked, std::string("x")));
    const auto attachment = std::make_shared<Attachment>(picked, 101, engine);
    // The file is there when the attachment is made and gone when it is stored, as when a user
    // deletes a picked file before sending.
    ASSERT_TRUE(FileUtils::deleteFile(picked));

    attachment->storeEncrypted();

    EXPECT_TRUE(log.has("Source file of attachment " + attachment->getAttachmentId() +
                        " did not exist anymore. Attachment will be empty."));
    // The storage moves on to EncryptedFile although no file is written, so this state alone does
    // not prove that a file exists.
    EXPECT_EQ(attachment->getStorage(), AttachmentStorage::EncryptedFile);
    EXPECT_FALSE(FileUtils::fileExists(attachment->getFilePath()));
    EXPECT_EQ(attachment->getSize(), 0u);
}

// Bytes are encrypted as they arrive, in whole blocks of 16; the rest waits for the end.
TEST_F(AttachmentFilesTest, DownloadIsEncryptedAsItArrives) {
    // A placeholder knows only the transport's two ids. Its key exists from the start and goes
    // into the row at once, while the tag stays empty until the download has ended.
    const auto placeholder = std::make_shared<Attachment>("tm1", "ta1", engine);
    insertRow(*placeholder);
    placeholder->storeCryptoParams(db);
    EXPECT_TRUE(rowText(*placeholder, "auth").empty());
    EXPECT_EQ(base64Decode(rowText(*placeholder, "thekey")).size(), 80u);

    // Set in the row before reloading, because the name of the encrypted file takes its extension
    // from the content type: 101 gives .png.
    db->setAttachmentContentType(101, placeholder->getAttachmentId());
    const auto download = reload(*placeholder);
    download->prepareForDownload();
    EXPECT_TRUE(download->isDownloadPrepared());
    const std::string path = download->getEncryptedFilePath();
    EXPECT_EQ(fileSize(path), 0);

    const SecureBytes bytes = sequence(47, 9);
    // Each pair is the number of bytes arriving and the file size afterwards. 10 bytes fill no
    // block, so 0 are written; 7 more make 17, so 16 are written and 1 waits; 30 more make 47, so
    // 32 are written and 15 wait.
    const std::vector<std::pair<std::size_t, std::int64_t>> arrivals{{10, 0}, {7, 16}, {30, 32}};
    std::size_t position = 0;
    for (const auto& [count, written] : arrivals) {
        download->storeData(
            std::vector<unsigned char>(bytes.begin() + position, bytes.begin() + position + count));
        position += count;
        EXPECT_EQ(fileSize(path), written);
    }
    // Writes the 15 bytes still waiting, which brings the file to 47, and puts the path and the
    // finished tag into the row. Until then the row has no tag to check the file against.
    download->downloadEnded(db);

    EXPECT_EQ(fileSize(path), 47);
    EXPECT_TRUE(log.mentions(": Attachment::downloadEnded"));
    EXPECT_EQ(rowText(*download, "filepath"),
              "${StorageDir}/attachments/encrypted/fullsize/" + download->getAttachmentId() + ".png");
    EXPECT_EQ(base64Decode(rowText(*download, "auth")).size(), 16u);
    // A fresh object reads it, so key, IV, tag and path all come from the row.
    EXPECT_EQ(reload(*download)->getContent(), bytes);
    EXPECT_FALSE(log.mentions("failed"));
}

TEST_F(AttachmentFilesTest, ChunksOfAShortFile) {
    const SecureBytes bytes = sequence(30);
    const auto original = stored(bytes);

    const auto reader = reload(*original);
    const auto first = reader->readChunk(0, 20);
    // A piece that does not reach the end is cut to whole blocks: 20 requested bytes give 16. The
    // caller has to go on from what it received, here offset 16, where the last 14 bytes come back
    // uncut because they end the file.
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first, plain(SecureBytes(bytes.begin(), bytes.begin() + 16)));
    const auto last = reader->readChunk(16, 14);
    EXPECT_EQ(last, plain(SecureBytes(bytes.begin() + 16, bytes.end())));
    EXPECT_FALSE(log.mentions("failed"));

    // A range past the end gives nothing.
    const auto other = reload(*original);
    // This first read makes 16 the next offset, so the following request is wrong in its length
    // alone: 16 + 20 = 36 lies past the 30 bytes.
    ASSERT_EQ(other->readChunk(0, 20).size(), 16u);
    EXPECT_TRUE(other->readChunk(16, 20).empty());
}

// An upload that was cut and is tried again reads from 0 anew; a range that is not the next
// one is refused rather than decrypted with the stream at another place.
TEST_F(AttachmentFilesTest, ChunkReadsStartAgainAtZeroAndTakeOnlyTheNextPiece) {
    const SecureBytes bytes = sequence(100, 9);
    const auto reader = reload(*stored(bytes));
    const auto range = [&](std::size_t from, std::size_t to) {
        return plain(SecureBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(to)));
    };

    // The reader remembers where its next piece starts: 32 after this read and 64 after the
    // following one. Reading at 0 drops that position and starts the decryption over.
    EXPECT_EQ(reader->readChunk(0, 32), range(0, 32));
    EXPECT_EQ(reader->readChunk(32, 32), range(32, 64));
    // Cut off; tried again from the start.
    EXPECT_EQ(reader->readChunk(0, 32), range(0, 32));
    EXPECT_TRUE(reader->readChunk(64, 32).empty()); // skips a piece
    EXPECT_TRUE(reader->readChunk(16, 16).empty()); // goes back
    EXPECT_TRUE(log.mentions("refused: the next piece starts at 32"));
    // The two refused reads left the position alone, so 32 is still next and decrypts correctly.
    EXPECT_EQ(reader->readChunk(32, 32), range(32, 64));
    // 36 bytes are two blocks and 4 bytes; they come back whole because the range ends exactly at
    // the file's end.
    EXPECT_EQ(reader->readChunk(64, 36), range(64, 100));
    EXPECT_FALSE(log.mentions("Decode of attachment"));
    // After the last piece a new sequence starts at 0 only.
    EXPECT_TRUE(reader->readChunk(32, 32).empty());
    EXPECT_EQ(reader->readChunk(0, 100), range(0, 100));
}

TEST_F(AttachmentFilesTest, ChunksOfALongFileJoinToItsContent) {
    const SecureBytes bytes = sequence(1'000'003, 7);
    const auto reader = reload(*stored(bytes));

    std::vector<std::size_t> sizes;
    std::vector<unsigned char> joined;
    std::uint64_t offset = 0;
    while (offset < bytes.size()) {
        // The request is clipped to what is left, since a range past the end gives nothing. With
        // 1,000,003 bytes this makes ten pieces of 100,000, which is 6,250 whole blocks and so is
        // not cut, and a last one of 3.
        const auto chunk = reader->readChunk(offset, std::min<std::uint64_t>(100'000, bytes.size() - offset));
        // An empty piece would leave the offset where it is and the loop would not end, so the
        // test stops here.
        ASSERT_FALSE(chunk.empty());
        sizes.push_back(chunk.size());
        joined.insert(joined.end(), chunk.begin(), chunk.end());
        // Moves on by what was returned and not by what was asked, because a piece may be
        // shortened to whole blocks.
        offset += chunk.size();
    }

    std::vector<std::size_t> expected(10, 100'000);
    expected.push_back(3);
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(joined, plain(bytes));
    // Reading whole works on the same reader after the pieces.
    EXPECT_EQ(plain(reader->getContent()), joined);
    EXPECT_FALSE(log.mentions("failed"));
}

// A row stored before its tag was kept gets it at its first complete reading, which writes it
// to the row; later readings check it.
TEST_F(AttachmentFilesTest, MissingTagIsAddedAtTheFirstReadingAndWrittenAtOnce) {
    const SecureBytes bytes = sequence(50);
    const auto original = stored(bytes);
    const std::string tag = rowText(*original, "auth");
    setRowTag(*original, "");
    const auto reader = reload(*original);
    // Expects exactly one call, made with the object that did the reading. The expectation has no
    // action, so the fixture's default runs and writes the tag to the row, where it is compared
    // below with the tag from storing.
    EXPECT_CALL(*engine, storeAttachmentCryptoParams(reader));

    EXPECT_EQ(reader->getContent(), bytes);

    EXPECT_TRUE(log.has("Attachment auth tag is missing. Will add it now."));
    EXPECT_FALSE(log.mentions("failed"));
    EXPECT_EQ(rowText(*original, "auth"), tag);
    ::testing::Mock::VerifyAndClearExpectations(engine.get());
    // Clearing the expectation leaves the fixture's default action in place. The log is emptied as
    // well, so that the message from the first reading is not taken for one from the second.
    log.clear();
    EXPECT_EQ(reload(*original)->getContent(), bytes);
    EXPECT_FALSE(log.mentions("tag is missing"));
}

// Without the engine to write an adopted tag, or while a download fills the file, a missing
// tag is not taken on trust.
TEST_F(AttachmentFilesTest, AMissingTagIsNotAdoptedWhereItCannotBeWritten) {
    const SecureBytes bytes = sequence(50);
    const auto original = stored(bytes);
    setRowTag(*original, "");
    EXPECT_CALL(*engine, storeAttachmentCryptoParams(_)).Times(0);

    const auto downloading = reload(*original);
    // While a download runs the file may hold just part of the content; a tag adopted now would
    // vouch for that part and reject the finished file.
    downloading->setStatus(AttachmentTransferDownloading);
    EXPECT_TRUE(downloading->getContent().empty());

    // The weak pointer is empty, so there is no engine through which an adopted tag could reach
    // the row. The read gives nothing instead of unverified content.
    auto orphan = Attachment::createFromDatabase(db->getAttachment(original->getAttachmentId()).at(0),
                                                 std::weak_ptr<MessengerImpl>());
    EXPECT_TRUE(orphan->getContent().empty());
    EXPECT_FALSE(log.has("Attachment auth tag is missing. Will add it now."));
    EXPECT_TRUE(log.has("Attachment auth tag is missing: the stream cannot be verified"));
    EXPECT_EQ(rowText(*original, "auth"), "");
}

// Content that fails its tag check is handed on by no read: whole, copied or in pieces.
TEST_F(AttachmentFilesTest, ContentThatFailsItsTagIsNotHandedOn) {
    const SecureBytes bytes = sequence(50);
    const auto original = stored(bytes);
    const std::string tag = rowText(*original, "auth");
    EXPECT_CALL(*engine, storeAttachmentCryptoParams(_)).Times(0);
    // The cases run in order on the same row and file. The second first restores the right tag, so
    // that the altered file is the one remaining cause of its failure.
    const struct {
        const char* damage;
        std::function<void()> apply;
    } cases[] = {
        {"wrong tag in the row", [&] { setRowTag(*original, base64Encode(SecureBytes(16, 0)).c_str()); }},
        {"altered file",
         [&] {
             setRowTag(*original, tag);
             std::string file = FileUtils::readFile(original->getFilePath());
             // Flips one bit in the second block. The length stays at 50, so the damage shows in
             // the tag and not in the size.
             file[20] ^= 0x01;
             ASSERT_TRUE(FileUtils::writeFile(original->getFilePath(), file));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        c.apply();
        log.clear();
        const auto reader = reload(*original);
        EXPECT_TRUE(reader->getContent().empty());
        EXPECT_TRUE(log.mentions(" / " + reader->getAttachmentId() + " failed"));

        // A copy that fails its check leaves no file behind, so nobody finds unverified plain
        // content at the target.
        EXPECT_FALSE(reader->copyUnencryptedDataTo(dir.file("copy")));
        EXPECT_FALSE(FileUtils::fileExists(dir.file("copy")));

        // The tag covers the whole stream and can be checked at its end only. The first 32 bytes
        // are therefore returned, and the failure shows as an empty result for the last 18; an
        // upload counts as complete only when that last piece has arrived.
        EXPECT_EQ(reader->readChunk(0, 32).size(), 32u); // reported at the last piece
        EXPECT_TRUE(reader->readChunk(32, 18).empty());
    }
}

TEST_F(AttachmentFilesTest, UnsupportedAlgorithmReadsAndWritesNothing) {
    const auto original = stored(sequence(40));
    // Changed in the row behind the object's back, so the reload meets an algorithm it has no
    // cipher for. Each way of reading then gives an empty or false result, and no target file is
    // left.
    db->executeQuery("UPDATE attachments SET algo = 0 WHERE id = ?;",
                     {DatabaseValue(original->getAttachmentId())});
    const auto reader = reload(*original);
    const std::string target = dir.file("out.png");

    EXPECT_TRUE(reader->getContent().empty());
    EXPECT_TRUE(reader->readChunk(0, 40).empty());
    EXPECT_FALSE(reader->copyUnencryptedDataTo(target));
    EXPECT_FALSE(FileUtils::fileExists(target));
    EXPECT_TRUE(log.has("Unsupported crypto algorithm: 0"));
}

TEST_F(AttachmentFilesTest, PlainCopyFromEveryStorage) {
    const SecureBytes bytes = sequence(1'100'000, 5);
    const std::string picked = dir.file("picked.bin");
    ASSERT_TRUE(FileUtils::writeFile(picked, bytes));
    struct Case {
        std::string name;
        std::shared_ptr<Attachment> attachment;
        AttachmentStorage storage;
    };
    // One attachment for each place the bytes can be: in memory, in the user's own file, and
    // encrypted in the storage directory.
    const std::vector<Case> cases{
        {"memory", inMemory(bytes), AttachmentStorage::Memory},
        {"picked file", std::make_shared<Attachment>(picked, 0, engine), AttachmentStorage::ExternalFile},
        {"encrypted file", reload(*stored(bytes)), AttachmentStorage::EncryptedFile},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.file("copies/copy" + std::to_string(++n));
        FileUtils::createParentDirectories(target);

        EXPECT_TRUE(c.attachment->copyUnencryptedDataTo(target));

        EXPECT_EQ(FileUtils::readFile(target), std::string(bytes.begin(), bytes.end()));
        // Copying only reads: storage and content stay as they were, unlike storeEncrypted, which
        // moves an attachment to EncryptedFile.
        EXPECT_EQ(c.attachment->getStorage(), c.storage);
        EXPECT_EQ(c.attachment->getContent(), bytes);
        EXPECT_TRUE(log.has("Copy of attachment " + c.attachment->getAttachmentId() + " done"));
        EXPECT_FALSE(log.mentions("copies/copy")) << "the copy's name stays out of the log";
    }
    EXPECT_FALSE(log.mentions("failed"));

    // A placeholder has no bytes yet, so there is nothing to copy and the result is false.
    const auto placeholder = std::make_shared<Attachment>("tm1", "ta1", engine);
    EXPECT_FALSE(placeholder->copyUnencryptedDataTo(dir.file("none")));
}

// A second copy while one runs returns at once: the source here is a pipe, so the first copy
// waits inside until the test writes to it.
TEST_F(AttachmentFilesTest, SecondCopyWhileOneRunsReturnsAtOnce) {
    const std::string picked = dir.file("picked.bin");
    ASSERT_TRUE(FileUtils::writeFile(picked, std::string("x")));
    // The attachment is made while an ordinary file lies at the path, and the pipe takes its place
    // afterwards. Nothing the constructor does with the path can therefore wait on the pipe.
    const auto attachment = std::make_shared<Attachment>(picked, 0, engine);
    ASSERT_TRUE(FileUtils::deleteFile(picked));
    ASSERT_EQ(mkfifo(picked.c_str(), 0600), 0);

    auto first =
        std::async(std::launch::async, [&] { return attachment->copyUnencryptedDataTo(dir.file("first")); });
    // Opening the writing end waits until the first copy has opened the reading end.
    const int writer = ::open(picked.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);

    // Nothing has been written yet, so the first copy is certain to be still inside, waiting for
    // data. The overlap comes from the pipe and not from timing.
    EXPECT_FALSE(attachment->copyUnencryptedDataTo(dir.file("second")));
    EXPECT_TRUE(log.has("Databuffer already reserved, no unencrypted temp file created."));

    // The first copy ends when the writing end is closed, which gives it the end of the file;
    // without that, first.get() would wait forever.
    ASSERT_EQ(::write(writer, "piped", 5), 5);
    ::close(writer);
    EXPECT_TRUE(first.get());
    EXPECT_EQ(FileUtils::readFile(dir.file("first")), "piped");
    EXPECT_FALSE(FileUtils::fileExists(dir.file("second")));
}

TEST_F(AttachmentFilesTest, PreviewIsKeptBesideTheContent) {
    const SecureBytes content = sequence(64);
    const auto attachment = stored(content);
    EXPECT_FALSE(attachment->hasThumbnail());
    EXPECT_TRUE(attachment->getThumbnailData().empty());
    EXPECT_TRUE(log.has("Has no thumbnail"));

    const SecureBytes preview = sequence(33, 200);
    attachment->setThumbnailData(db, plain(preview));

    // The preview's path is kept in the row relative to the storage directory, without the
    // placeholder that the content's path carries.
    const std::string relative = "attachments/encrypted/previews/" + attachment->getAttachmentId() + ".bin";
    EXPECT_TRUE(attachment->hasThumbnail());
    EXPECT_EQ(attachment->getThumbnailPath(), storageDir + "/" + relative);
    EXPECT_EQ(rowText(*attachment, "thumbnailpath"), relative);
    // The file holds IV, ciphertext and tag in a row: 12 + 33 + 16 = 61 bytes.
    EXPECT_EQ(fileSize(attachment->getThumbnailPath()), 12 + 33 + 16);
    EXPECT_EQ(attachment->getThumbnailData(), preview);
    EXPECT_FALSE(log.mentions("failed"));

    // The preview keeps its own tag, so the content's tag in memory and in the row stays
    // valid: a later write of the parameters cannot spoil the content.
    attachment->storeCryptoParams(db);
    const auto reader = reload(*attachment);
    EXPECT_EQ(reader->getContent(), content);
    EXPECT_FALSE(log.mentions("failed"));
    // The preview's IV and tag are kept in its file: another object reads and checks it.
    EXPECT_EQ(reader->getThumbnailData(), preview);
    EXPECT_FALSE(log.mentions("failed"));
}

TEST_F(AttachmentFilesTest, EveryPreviewGetsAnIvOfItsOwnAndATamperedOneReadsAsNothing) {
    const SecureBytes content = sequence(64);
    const auto attachment = stored(content);
    const SecureBytes first = sequence(40, 1);
    const SecureBytes second = sequence(40, 2);
    attachment->setThumbnailData(db, plain(first));
    // Read before the second preview is set: both go to the same path, and the second replaces the
    // first.
    const std::string firstFile = FileUtils::readFile(attachment->getThumbnailPath());
    attachment->setThumbnailData(db, plain(second));
    const std::string secondFile = FileUtils::readFile(attachment->getThumbnailPath());

    // IV (12 bytes), ciphertext, tag (16 bytes); a new IV for the changed preview, and never
    // the content's.
    ASSERT_EQ(firstFile.size(), 12u + 40u + 16u);
    ASSERT_EQ(secondFile.size(), firstFile.size());
    const std::string contentIv(attachment->getCryptoParams()->iv.begin(), attachment->getCryptoParams()->iv.end());
    // The key in the row serves content and previews alike, so the IV is what keeps their
    // encryptions apart. Reusing one would encrypt different data under the same key and IV.
    EXPECT_NE(firstFile.substr(0, 12), secondFile.substr(0, 12));
    EXPECT_NE(firstFile.substr(0, 12), contentIv);
    EXPECT_NE(secondFile.substr(0, 12), contentIv);
    EXPECT_EQ(reload(*attachment)->getThumbnailData(), second);

    // One position in each part of the 68 bytes: 0 lies in the IV, 20 in the ciphertext (12 to 51)
    // and 67 in the tag.
    for (const std::size_t position : {std::size_t{0}, std::size_t{20}, secondFile.size() - 1}) {
        SCOPED_TRACE(position);
        // Starts from the intact file each time, so exactly one bit is wrong per round.
        std::string tampered = secondFile;
        tampered[position] ^= 0x01;
        ASSERT_TRUE(FileUtils::writeFile(attachment->getThumbnailPath(), tampered));
        log.clear();
        EXPECT_TRUE(reload(*attachment)->getThumbnailData().empty());
        EXPECT_TRUE(log.mentions(" failed"));
    }
    // A preview written before previews kept their IV and tag (the ciphertext alone).
    ASSERT_TRUE(FileUtils::writeFile(attachment->getThumbnailPath(), secondFile.substr(12, 40)));
    // These 40 bytes are long enough to be split as 12 + 12 + 16, so length alone does not give
    // the old form away. It reads as nothing, and the content, with its own file and tag, is
    // unaffected.
    EXPECT_TRUE(reload(*attachment)->getThumbnailData().empty());
    EXPECT_EQ(reload(*attachment)->getContent(), content);
}

// A content file and a preview file, with the key, IV and tag of their row, computed apart from
// this code: they read as the content and the preview they were made from.
TEST_F(AttachmentFilesTest, KnownContentAndPreviewFilesReadAsBefore) {
    // Stored just to get a row, an id and a path; its parameters and its file are then replaced by
    // the fixed ones.
    const auto attachment = stored(sequence(50));
    const std::string id = attachment->getAttachmentId();
    // The arguments after the algorithm are IV, tag and key, in this order, each as Base64.
    db->setAttachmentCryptoParams(2, base64Encode(sequence(12, 0xC0)).c_str(),
                                  base64Encode(fromHex("e8bcfed2e35122bf66be97234bbb68e5")).c_str(),
                                  base64Encode(sequence(80, 0xA0)).c_str(), id);
    ASSERT_TRUE(FileUtils::writeFile(attachment->getFilePath(),
                                     fromHex("f261d55f75458ef30817d665c960e96d5e688e4dfd4c18fcd61785dea2a69b7b"
                                             "9e27d1bbe6c2b2eb91586e3e5323f7a417bc")));
    const std::string previewPath = "attachments/encrypted/previews/" + id + ".bin";
    // The path is set by hand because setThumbnailData would encrypt anew under a fresh IV, and
    // the file could not be compared with fixed bytes.
    db->setAttachmentThumbnailPath(previewPath, id);
    FileUtils::createParentDirectories(storageDir + "/" + previewPath);
    // 45 bytes: 12 of IV, 17 of ciphertext for the 17 characters of the preview, and 16 of tag.
    ASSERT_TRUE(FileUtils::writeFile(storageDir + "/" + previewPath,
                                     fromHex("e0e1e2e3e4e5e6e7e8e9eaebfcc02ce2c9423f39e78e30566ba9f626acde0616"
                                             "f17c66c4aec83367e895c265a4")));

    // Loaded after the last change to the row; the object from the beginning still holds the key
    // it was stored with.
    const auto reader = reload(*attachment);
    EXPECT_EQ(reader->getContent(), bytesOf("An attachment's content, fifty bytes long, ending."));
    EXPECT_EQ(reader->getThumbnailData(), bytesOf("A preview's bytes"));
    EXPECT_FALSE(log.mentions("failed"));
}

TEST_F(AttachmentFilesTest, DeletingRemovesContentAndPreview) {
    const auto attachment = stored(sequence(10));
    attachment->setThumbnailData(db, {1, 2, 3});
    // Both paths are taken before deleting, because afterwards the attachment no longer has a
    // preview to ask about.
    const std::string content = attachment->getFilePath();
    const std::string preview = attachment->getThumbnailPath();

    attachment->deleteFiles();

    EXPECT_FALSE(FileUtils::fileExists(content));
    EXPECT_FALSE(FileUtils::fileExists(preview));
    EXPECT_FALSE(attachment->hasThumbnail());
}

TEST_F(AttachmentFilesTest, DeletingWithoutAContentPathStillRemovesThePreview) {
    const auto placeholder = std::make_shared<Attachment>("tm1", "ta1", engine);
    insertRow(*placeholder);
    // A preview needs no content: the placeholder has had its key since it was made. Deleting must
    // then not stop at the absent content path, or the preview's file would stay on disk.
    placeholder->setThumbnailData(db, {1, 2, 3});
    ASSERT_TRUE(placeholder->hasThumbnail());
    const std::string preview = placeholder->getThumbnailPath();

    placeholder->deleteFiles();

    EXPECT_FALSE(FileUtils::fileExists(preview));
}

} // namespace
} // namespace vantorel::test
