// The chat handler's attachments: storing them with sent and received messages, the download
// queue and its failures, the bytes of uploads, progress, deleting files and the queries,
// against a stored room and the fake transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/chat/ChatHandler.h"
#include "objects/MessageLoader.h"
#include "misc/FileUtils.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Return;


SecureBytes bytesOf(const std::string& text) {
    return SecureBytes(text.begin(), text.end());
}

// Room r1, created, with ann as the other member; the own user is me. The transport is ready,
// the server connected and downloads start unless refused; the handler's clock stands still
// at kNow until moved.
class ChatAttachments : public ChatEngine {
protected:
    // The order matters: the engine's defaults and the transport's switches stand before the
    // handler gets its transport and database, and the room is stored only after the first ready.
    // The connected update comes last, through the router, as a request would reach the handler.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me");
        ownUser("me@example.org");
        person("ann", "Ann");
        device("me@example.org", {"MESSAGE", "DELETEMESSAGES"});
        device("ann@example.org", {"MESSAGE", "DELETEMESSAGES"});
        // Looked up again at each call instead of fixed with Return, so the answer is the person
        // as stored at that moment.
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        ON_CALL(*engine, getStorageDirectory()).WillByDefault(Return(storage));
        ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(100));
        transport->downloadsStart = true;
        chat->setTransport(transport);
        chat->setDatabase(db);
        // The lambda reads the fixture's member at each call, so a test moves the handler's time
        // by changing clock; the progress test does so in steps of 100.
        chat->setWallClock([this] { return clock; });
        // The first ready checks the rooms there are: none yet.
        chat->transportIsReady();
        storeRoom({});
        db->addUserToRoom("ann@example.org", "r1", 0);
        dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    }

    // Calls each handler registered for the request's type directly, so its effects can be checked
    // as soon as this returns. A type without a handler does nothing and reports nothing.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    // Asks for a poll and runs it at once in the calling thread, so that one call here stands for
    // one pass over the queue. The tests count the downloads asked for per pass.
    void poll() {
        chat->triggerPoll();
        chat->poll();
    }
    // A message from ann carrying attachments to download, under the transport attachment ids,
    // each declared with the given size; its local id.
    std::string receive(const std::string& globalId, std::int64_t sent, const std::vector<std::string>& transportIds,
                        const std::string& sender = "ann@example.org", uint64_t declaredSize = 4) {
        std::vector<std::shared_ptr<Attachment>> attachments;
        for (const std::string& id : transportIds) {
            attachments.push_back(chat->createAttachmentForDownload(globalId, id, id + ".txt", declaredSize));
        }
        chat->onMessageReceived("r1", sender, "files", sent, attachments, nullptr, globalId, "", true, 1);
        // The transport callbacks use two different keys: onAttachmentDownloaded takes the
        // transport attachment id, onAttachmentDownloadFailed the local message id returned here.
        // Tests that make a download fail have to keep this value; the global id would not do.
        return getFirstRowText(db->getMessageByGlobalId(globalId), "messageid");
    }
    DatabaseResult row(const std::string& transportId) {
        return sql("SELECT * FROM attachments WHERE transportAttachmentId = ?;", {transportId});
    }
    int status(const std::string& transportId) { return static_cast<int>(getFirstRowInt(row(transportId), "status")); }
    // Writes straight into the table, past the handler, so a test can take an attachment out of
    // the queue or put it back without a transfer.
    void setStatus(const std::string& transportId, int value) {
        sql("UPDATE attachments SET status = ? WHERE transportAttachmentId = ?;", {value, transportId});
    }
    // Loads a fresh object from the database each time, so what is checked on it was really
    // stored. The key is the transport attachment id, which is then turned into the attachment id
    // for the loader.
    std::shared_ptr<Attachment> stored(const std::string& transportId) {
        return AttachmentLoader(db, engine).getAttachment(getFirstRowText(row(transportId), "id"));
    }
    // The transport attachment ids of the downloads asked for, in order.
    std::vector<std::string> downloadsAsked() {
        std::vector<std::string> ids;
        for (const std::string& call : transport->callsOf("downloadAttachment")) {
            // A recorded call is text whose last argument is the transport attachment id. For
            // "downloadAttachment(7, new-1)" the last comma is at 20 and the length is 28, so five
            // characters from 22 on are taken: "new-1", without the closing bracket. An id
            // containing a comma and a space would be cut short.
            const auto comma = call.rfind(", ");
            ids.push_back(call.substr(comma + 2, call.size() - comma - 3));
        }
        return ids;
    }
    // One value for each download update since the events were last cleared, in the order posted.
    // An attempt that is to be retried posts none, so an empty list means that no final result was
    // reported yet.
    std::vector<bool> downloadResults() {
        std::vector<bool> results;
        for (const auto& update : events->of<AttachmentDownloadUpdate>()) {
            results.push_back(update->getSuccess());
        }
        return results;
    }
    void finishDownload(const std::string& transportId, const std::string& content) {
        chat->onAttachmentDownloaded(transportId, bytesOf(content), "text", "plain");
        // An empty piece marks the end of the transfer, so content must not be empty if the two
        // calls are to count as data followed by the end.
        chat->onAttachmentDownloaded(transportId, {}, "text", "plain");
    }
    // An own message of r1 with one stored attachment in the status; the attachment id.
    std::string ownAttachment(const std::string& messageId, int attachmentStatus, int contentType = 1) {
        storeMessage({.id = messageId, .userId = "me@example.org", .status = ChatMessageStatusSent});
        const std::string path = dir.file(messageId + ".txt");
        EXPECT_TRUE(FileUtils::writeFile(path, std::string("content of ") + messageId));
        const auto attachment = std::make_shared<Attachment>(path, contentType, engine);
        attachment->setStatus(attachmentStatus);
        // Encrypting comes before the insert, because the row takes the stored file path from the
        // attachment. The plain source file lies beside the store, not in it.
        attachment->storeEncrypted();
        db->insertAttachment(attachment->getAttachmentId(), attachmentStatus, contentType,
                             attachment->getStoredFilePath(), "file.txt", "", attachment->getTransportAttachmentId());
        db->linkAttachmentToMessage(messageId, attachment->getAttachmentId());
        attachment->storeCryptoParams(db);
        // Several tests hand this id to stored(), which searches by transport attachment id. They
        // rely on an own attachment having the same value for both.
        return attachment->getAttachmentId();
    }

    std::string storage = dir.file("store");
    std::int64_t clock = kNow;
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Declared after router and events because its initialiser uses them and members are set up in
    // the order of their declaration. For the same reason it is destroyed before them.
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

// ---- The download queue ----

TEST_F(ChatAttachments, DownloadsRunOneAtATimeNewestMessageFirstAttachmentsInStoredOrder) {
    // The older message arrives first, so order of arrival and order of sending disagree: by
    // arrival "old" would be fetched first, by sending time it comes last, after both attachments
    // of the newer message.
    receive("g-old", 1000, {"old"});
    const std::string newer = receive("g-new", 2000, {"new-1", "new-2"});
    EXPECT_EQ(status("old"), AttachmentTransferWaiting);

    poll();
    poll();
    EXPECT_EQ(downloadsAsked(), (std::vector<std::string>{"new-1"})) << "one download at a time";
    // The position equals the length of "downloadAttachment(", so the local message id has to be
    // the first argument, not merely appear somewhere in the call.
    EXPECT_EQ(transport->callsOf("downloadAttachment").front().find(newer), std::string("downloadAttachment(").size());
    EXPECT_EQ(status("new-1"), AttachmentTransferDownloading);

    // Data of any other transfer is not the running download's.
    chat->onAttachmentDownloaded("old", bytesOf("stray"), "text", "plain");
    EXPECT_EQ(status("old"), AttachmentTransferWaiting);

    finishDownload("new-1", "first file");
    EXPECT_EQ(status("new-1"), AttachmentTransferDone);
    EXPECT_EQ(downloadResults(), std::vector<bool>{true});
    EXPECT_EQ(events->of<AttachmentDownloadUpdate>().front()->getMessage()->getMessageId(), newer);
    EXPECT_EQ(events->of<AttachmentDownloadUpdate>().front()->getRoom()->getRoomId(), "r1");

    poll();
    finishDownload("new-2", "second file");
    poll();
    finishDownload("old", "old file");
    EXPECT_EQ(downloadsAsked(), (std::vector<std::string>{"new-1", "new-2", "old"}));
    EXPECT_EQ(downloadResults(), (std::vector<bool>{true, true, true}));
    for (const auto& [id, content] : {std::pair{"new-1", "first file"}, {"new-2", "second file"}, {"old", "old file"}}) {
        SCOPED_TRACE(id);
        // Content and type are read through an object loaded anew, so both the key material and
        // the type must have been saved. The raw file is compared as well, as decrypted content
        // alone would not show that the disk holds something else.
        const auto attachment = stored(id);
        EXPECT_EQ(attachment->getContent(), bytesOf(content));
        EXPECT_EQ(attachment->getMimeType(Attachment::kMimeTypeFull), "text/plain");
        EXPECT_NE(FileUtils::readFile(attachment->getFilePath()), content) << "stored only encrypted";
    }
    EXPECT_TRUE(chat->isIdle());
}

TEST_F(ChatAttachments, ARefusedDownloadFailsAtOnceAndTheNextStartsInTheSamePass) {
    receive("g-old", 1000, {"old"});
    receive("g-new", 2000, {"new"});
    transport->refuseDownloadOf("new");

    poll();
    EXPECT_EQ(status("new"), AttachmentTransferFailed);
    EXPECT_EQ(status("old"), AttachmentTransferDownloading);
    // Both downloads were asked for within one poll: the refusal of the newer one neither blocks
    // the queue nor waits for another pass, and its failure is posted without any retry.
    EXPECT_EQ(downloadsAsked(), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(downloadResults(), std::vector<bool>{false});
    EXPECT_TRUE(log.has("Linphone did not want to start that one - we set the attachment to status "
                        "AttachmentTransferFailed"));
}

TEST_F(ChatAttachments, FiveFailuresInARowFailAnAttachmentAndAnotherOnesFailureRestartsTheCount) {
    const std::string newer = receive("g-new", 2000, {"new"});
    const std::string older = receive("g-old", 1000, {"old"});
    // Each round needs a poll of its own, since a failed attempt goes back to waiting and is
    // started again only by the next pass. The assertion inside leaves just this lambda, not the
    // test.
    const auto failNewer = [&](int times) {
        for (int i = 0; i < times; ++i) {
            poll();
            ASSERT_EQ(status("new"), AttachmentTransferDownloading);
            chat->onAttachmentDownloadFailed(newer);
        }
    };
    failNewer(4);
    EXPECT_EQ(status("new"), AttachmentTransferWaiting);
    EXPECT_TRUE(downloadResults().empty());

    // The older attachment fails once while the newer one is held back.
    setStatus("new", AttachmentTransferDone);
    // With "new" marked as done, the queue can reach "old"; otherwise the newer message would be
    // picked first each time and "old" would never get to fail.
    poll();
    ASSERT_EQ(status("old"), AttachmentTransferDownloading);
    chat->onAttachmentDownloadFailed(older);
    setStatus("new", AttachmentTransferWaiting);
    // After a single failure "old" is waiting again. Were it left so, the last poll of this test
    // would fetch it and the number of downloads would be 11, not 10.
    setStatus("old", AttachmentTransferDone);

    failNewer(4);
    EXPECT_EQ(status("new"), AttachmentTransferWaiting) << "the count started again";
    EXPECT_TRUE(downloadResults().empty());
    // This is the ninth failure of "new" in all but the fifth in a row since "old" failed. Only
    // now is the attachment given up and one result posted.
    failNewer(1);
    EXPECT_EQ(status("new"), AttachmentTransferFailed);
    EXPECT_EQ(downloadResults(), std::vector<bool>{false});
    EXPECT_TRUE(log.has("Attachment download failed 5 times. Setting transfer status to failed."));
    poll();
    // The ten are four attempts of "new", one of "old", and four and one more of "new". The poll
    // just before adds none, as "new" has failed and "old" was set to done.
    EXPECT_EQ(downloadsAsked().size(), 10u) << "a failed attachment is not fetched again";
}

TEST_F(ChatAttachments, AFailureOfAnotherTransferNeverCountsAgainstTheRunningDownload) {
    receive("g-new", 2000, {"new"});
    poll();
    // An upload of an own message, or a transfer that is no longer ours.
    for (int i = 0; i < 6; ++i) {
        // Six reports are one more than the five failures that end a download, so if they were
        // counted against the running one it would show as failed below.
        chat->onAttachmentDownloadFailed("some-other-message");
    }
    EXPECT_EQ(status("new"), AttachmentTransferDownloading);
    EXPECT_TRUE(downloadResults().empty());
    poll();
    // Still the one request from the first poll: the foreign failures did not free the slot, so
    // this pass neither restarts the download nor starts a second one.
    EXPECT_EQ(downloadsAsked().size(), 1u);
    finishDownload("new", "bytes");
    EXPECT_EQ(stored("new")->getContent(), bytesOf("bytes"));
    // Without a running download a failure only asks for a poll.
    chat->onAttachmentDownloadFailed("");
    EXPECT_EQ(status("new"), AttachmentTransferDone);
}

TEST_F(ChatAttachments, AnEmptyFirstChunkSetsTheTypeAndEndsTheDownload) {
    receive("g", 1000, {"a"});
    poll();
    // This one piece is both the first, which brings the type, and the last, as it is empty. The
    // handler has to do the work of both for a file without content.
    chat->onAttachmentDownloaded("a", {}, "image", "png");
    EXPECT_EQ(status("a"), AttachmentTransferDone);
    EXPECT_EQ(getFirstRowInt(row("a"), "contentType"), Attachment::getContentTypeFromMimeType("image", "png"));
    EXPECT_EQ(downloadResults(), std::vector<bool>{true});
    const auto attachment = stored("a");
    EXPECT_TRUE(FileUtils::fileExists(attachment->getFilePath()));
    EXPECT_TRUE(attachment->getContent().empty());
    // The empty file made before the type was known is gone.
    EXPECT_FALSE(FileUtils::fileExists(storage + "/attachments/encrypted/fullsize/" + attachment->getAttachmentId()));
}

TEST_F(ChatAttachments, ADownloadInterruptedByTheTransportWaitsAndIsFetchedByTheNextPoll) {
    receive("g", 1000, {"a"});
    poll();
    chat->onAttachmentDownloaded("a", bytesOf("half of"), "text", "plain");
    chat->transportIsNotReady();
    chat->transportIsReady();
    // The pair of calls puts the row back from downloading to waiting without posting a result, so
    // the user interface hears of no failure and the next poll starts from the beginning.
    EXPECT_EQ(status("a"), AttachmentTransferWaiting);
    poll();
    EXPECT_EQ(downloadsAsked(), (std::vector<std::string>{"a", "a"}));
    finishDownload("a", "the whole file");
    EXPECT_EQ(stored("a")->getContent(), bytesOf("the whole file")) << "nothing of the first attempt";
}

// ---- Storing downloaded pieces ----

// The pieces are written off the transport's thread; by the time the download reports its end
// every one of them is in the file, in the order it came.
// Small pieces, and pieces up to a TLS record's 16 KiB that fill several of the writer's
// batches, the last one partly.
TEST_F(ChatAttachments, ManyPiecesAreStoredInTheirOrderBeforeTheDownloadEnds) {
    struct Case {
        const char* id;
        int pieces;
        int sizeStep;
        int sizeLimit;
    };
    const Case cases[] = {{"small", 300, 37, 1000}, {"records", 120, 7919, 16384}};
    std::int64_t sent = 1000;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        receive(std::string("g-") + test.id, ++sent, {test.id});
        poll();
        std::string content;
        for (int i = 0; i < test.pieces; ++i) {
            // Multiplication and remainder bind equally and from the left, so the size is 1 + ((i
            // * sizeStep) % sizeLimit). For "small" with i = 30 that is 1110 % 1000 + 1 = 111; for
            // "records" with i = 3 it is 23757 % 16384 + 1 = 7374. The added one keeps each piece
            // from being empty, which would end the download early. Neighbouring pieces have
            // different letters, so an exchange of two shows.
            const std::string piece(static_cast<std::size_t>(1 + i * test.sizeStep % test.sizeLimit),
                                    static_cast<char>('a' + i % 26));
            content += piece;
            chat->onAttachmentDownloaded(test.id, bytesOf(piece), "text", "plain");
        }
        chat->onAttachmentDownloaded(test.id, {}, "text", "plain");

        EXPECT_EQ(status(test.id), AttachmentTransferDone);
        EXPECT_EQ(downloadResults(), std::vector<bool>{true});
        const auto attachment = stored(test.id);
        // The encrypted file is exactly as long as the plain content, so a lost or doubled piece
        // shows in the size already, before anything is decrypted.
        EXPECT_EQ(std::filesystem::file_size(attachment->getFilePath()), content.size());
        EXPECT_EQ(attachment->getContent(), bytesOf(content));
        // The next case expects exactly one result, so the one of this case must not remain in the
        // list.
        events->clear();
    }
}

// Pieces still waiting when an attempt fails or the transport stops are given up, those
// handed to the writer and those of a batch not yet full: none of them reaches the file of
// the next attempt.
TEST_F(ChatAttachments, PiecesOfAnAttemptThatEndsMidTransferNeverReachTheNextAttempt) {
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "the transfer failed" : "the transport stopped");
        const std::string id = failed ? "failed" : "stopped";
        const std::string messageId = receive("g-" + id, 1000, {id});
        poll();
        ASSERT_EQ(status(id), AttachmentTransferDownloading);
        // 200 pieces of 5000 bytes make 1,000,000 bytes, well below the limit of 100 MB set for
        // the fixture, so the attempt ends through the branch below and not through the size
        // check. Nothing waits for the writer in between.
        for (int i = 0; i < 200; ++i) {
            chat->onAttachmentDownloaded(id, bytesOf(std::string(5000, 'x')), "text", "plain");
        }
        if (failed) {
            chat->onAttachmentDownloadFailed(messageId);
        } else {
            chat->transportIsNotReady();
            chat->transportIsReady();
        }
        EXPECT_EQ(status(id), AttachmentTransferWaiting);
        EXPECT_TRUE(downloadResults().empty());
        poll();
        // The new content is far shorter than the abandoned pieces and shares no run of 'x' with
        // them, so anything written late or left over from the first attempt would make the
        // comparison fail.
        finishDownload(id, "the whole file");
        EXPECT_EQ(status(id), AttachmentTransferDone);
        EXPECT_EQ(stored(id)->getContent(), bytesOf("the whole file"));
        events->clear();
    }
}

TEST_F(ChatAttachments, TheFifthFailureRemovesTheFileThoughPiecesWereStillWaiting) {
    const std::string messageId = receive("g", 1000, {"a"});
    for (int attempt = 0; attempt < 5; ++attempt) {
        poll();
        // From the second round on this also shows that the failure before it put the attachment
        // back in the queue. The fifth failure is the last one allowed, after which the file must
        // be gone.
        ASSERT_EQ(status("a"), AttachmentTransferDownloading);
        for (int i = 0; i < 200; ++i) {
            chat->onAttachmentDownloaded("a", bytesOf(std::string(1000, 'x')), "text", "plain");
        }
        chat->onAttachmentDownloadFailed(messageId);
    }
    EXPECT_EQ(status("a"), AttachmentTransferFailed);
    EXPECT_EQ(downloadResults(), std::vector<bool>{false});
    EXPECT_FALSE(FileUtils::fileExists(stored("a")->getEncryptedFilePath()));
}

// The handler goes (the engine stops) mid-download: what waits is given up, the writer ends
// with it, and the attachment is fetched again at the next start.
TEST_F(ChatAttachments, AHandlerThatGoesMidDownloadLeavesTheAttachmentToBeFetchedAgain) {
    receive("g", 1000, {"a"});
    poll();
    for (int i = 0; i < 200; ++i) {
        chat->onAttachmentDownloaded("a", bytesOf(std::string(1000, 'x')), "text", "plain");
    }
    chat.reset();
    // The row still says downloading once the handler is gone: nothing corrects it on the way out.
    // It is the ready of the next handler that finds such a leftover and puts it back to waiting.
    EXPECT_EQ(status("a"), AttachmentTransferDownloading);
    EXPECT_TRUE(downloadResults().empty());

    // The new handler gets a router of its own, while dispatch() keeps using the fixture's. A
    // request sent through dispatch() from here on would not reach this handler.
    chat = std::make_shared<ChatHandler>(engine, std::make_shared<RequestRouter>(), events);
    chat->setTransport(transport);
    chat->setDatabase(db);
    chat->transportIsReady();
    EXPECT_EQ(status("a"), AttachmentTransferWaiting);
}

// ---- Attachments that go while they download ----

// The files of the attachment's folder, for an attachment id.
std::vector<std::string> filesOf(const std::string& folder, const std::string& attachmentId) {
    std::vector<std::string> found;
    // The recursive iterator throws for a folder that does not exist, and the store may not have
    // been created yet; that counts as no files found.
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            // Matching part of the name finds the file with or without an ending and in whichever
            // subfolder it lies, so a remnant under a slightly different name is noticed too.
            if (entry.path().filename().string().find(attachmentId) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
    }
    return found;
}

// The message (or its room) goes while its attachment downloads, between a failed attempt and
// the retry, or during the retry: the download stops, the partial file goes, and the
// transfer's late data and end bring nothing back.
TEST_F(ChatAttachments, AnAttachmentThatGoesWhileItDownloadsStaysGoneAndLeavesNoFile) {
    ON_CALL(*engine, isFeatureEnabled(FeatureAllowDeleteMesssage)).WillByDefault(Return(true));
    struct Case {
        std::string name;
        std::string sender;
        // Some ways of removal know the local message id and others only the global one, so each
        // case is given both and uses what it needs.
        std::function<void(const std::string& messageId, const std::string& globalId)> remove;
    };
    const std::vector<Case> cases = {
        {"expired", "ann@example.org",
         [&](const std::string& messageId, const std::string&) {
             setColumn(messageId, "visible_not_after", std::int64_t{1000});
             chat->checkExpiry(true);
         }},
        {"deleted by the user", "me@example.org",
         [&](const std::string& messageId, const std::string&) {
             dispatch(std::make_shared<RoomDeleteMessageReq>(
                 std::dynamic_pointer_cast<MessageNormal>(MessageLoader(db, engine).getMessage(messageId))));
             ASSERT_TRUE(events->of<RoomDeleteMessageResp>().back()->getSuccess());
         }},
        {"deleted by its sender", "ann@example.org",
         [&](const std::string&, const std::string& globalId) {
             // The deletion is a message of its own with its own global id, here made from the id
             // of its target so that it differs in each round.
             chat->onMessageDeleteReceived("g-deletion-" + globalId, globalId, "r1",
                                           storedPerson("ann@example.org"), true);
         }},
        {"its room deleted", "ann@example.org",
         [&](const std::string&, const std::string&) {
             dispatch(std::make_shared<RoomDeleteReq>(std::make_shared<Room>("r1", db, engine),
                                                      static_cast<ForceDeleteRoom>(1)));
             // Deleting a room takes two steps here: the request of the user and then the
             // transport's report that the room is deleted. The check after it makes sure the room
             // is really gone before the late data arrive.
             chat->onRoomDeleted("r1");
             ASSERT_TRUE(sql("SELECT * FROM rooms;").empty());
         }},
    };
    enum class Phase { Running, BetweenAttempts, InTheRetry };
    for (const Phase phase : {Phase::Running, Phase::BetweenAttempts, Phase::InTheRetry}) {
        for (const Case& c : cases) {
            const std::string transportId = c.name + "-" + std::to_string(static_cast<int>(phase));
            SCOPED_TRACE(transportId);
            // The last case of a phase deletes the room, so the first case of the next one has to
            // store it and its member again.
            if (sql("SELECT * FROM rooms;").empty()) {
                storeRoom({});
                db->addUserToRoom("ann@example.org", "r1", 0);
            }
            const std::string globalId = "g-" + transportId;
            const std::string messageId = receive(globalId, 1000, {transportId}, c.sender);
            const std::string attachmentId = getFirstRowText(row(transportId), "id");
            // The transport's record of calls runs on through all rounds, so each round compares
            // with the count it started from.
            const std::size_t asked = downloadsAsked().size();
            const auto downloadSome = [&] {
                poll();
                ASSERT_EQ(status(transportId), AttachmentTransferDownloading);
                for (int i = 0; i < 100; ++i) {
                    chat->onAttachmentDownloaded(transportId, bytesOf(std::string(5000, 'x')), "text", "plain");
                }
            };
            downloadSome();
            if (phase != Phase::Running) {
                chat->onAttachmentDownloadFailed(messageId);
                ASSERT_EQ(status(transportId), AttachmentTransferWaiting);
            }
            if (phase == Phase::InTheRetry) {
                downloadSome();
            }
            // Without this the later check for no files could pass merely because none was ever
            // written. It also holds between two attempts: the partial file outlives a single
            // failure.
            ASSERT_FALSE(filesOf(storage, attachmentId).empty()) << "a partial file";
            c.remove(messageId, globalId);
            // The transfer does not know: its data and its end come all the same.
            finishDownload(transportId, "late bytes");
            poll();

            // Depending on how the message went, the attachment's row is removed or stays marked
            // as deleted. Both are accepted; any other status would mean that the late data
            // brought it back.
            EXPECT_TRUE(row(transportId).empty() || status(transportId) == AttachmentTransferDeleted);
            EXPECT_TRUE(filesOf(storage, attachmentId).empty());
            EXPECT_EQ(downloadResults(), std::vector<bool>{}) << "no download reported";
            dispatch(std::make_shared<GetAttachmentsReq>(true));
            EXPECT_TRUE(events->of<GetAttachmentsResp>().back()->getAttachments().empty());
            // Counted from the start of the round: one request for the first attempt, and a second
            // only if the retry had begun. A removal between the attempts leaves it at one, though
            // a poll follows it.
            EXPECT_EQ(downloadsAsked().size() - asked, phase == Phase::InTheRetry ? 2u : 1u)
                << "the download does not start again";
            events->clear();
        }
    }
}

// A sender may send more than the limit allows an attachment: the download fails once it has
// passed the limit, its partial file goes, and the next download starts.
TEST_F(ChatAttachments, ADownloadPastTheSizeLimitFailsAndLeavesNoFile) {
    ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(1));
    // The declared size is the default of 4 bytes, so the announcement passes the limit and only
    // the bytes that really arrive can stop this download.
    receive("g-big", 2000, {"big"});
    receive("g-small", 1000, {"small"});
    poll();
    const std::string id = getFirstRowText(row("big"), "id");
    const std::string record(16 * 1024, 'x');
    // 64 pieces of 16 * 1024 bytes are 1,048,576 bytes, exactly one megabyte. The single byte
    // after the loop is the first beyond the limit.
    for (int i = 0; i < 64; ++i) {
        chat->onAttachmentDownloaded("big", bytesOf(record), "text", "plain");
    }
    ASSERT_EQ(status("big"), AttachmentTransferDownloading) << "the limit itself is allowed";
    chat->onAttachmentDownloaded("big", bytesOf("y"), "text", "plain");
    EXPECT_EQ(status("big"), AttachmentTransferFailed);
    EXPECT_EQ(downloadResults(), std::vector<bool>{false});
    EXPECT_TRUE(filesOf(storage, id).empty());
    // What the transfer still brings changes nothing.
    finishDownload("big", "more");
    EXPECT_EQ(status("big"), AttachmentTransferFailed);
    EXPECT_TRUE(filesOf(storage, id).empty());
    poll();
    // The poll goes on to the older attachment, so a download stopped for its size frees the slot
    // and is not retried itself.
    EXPECT_EQ(downloadsAsked(), (std::vector<std::string>{"big", "small"}));
    finishDownload("small", "fits");
    EXPECT_EQ(stored("small")->getContent(), bytesOf("fits"));
}

// A sender may also announce a file larger than the limit: it is never fetched.
TEST_F(ChatAttachments, AFileDeclaredLargerThanTheSizeLimitIsNeverDownloaded) {
    ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(1));
    const uint64_t limit = 1024 * 1024;
    // One byte above and exactly at the limit. The larger one belongs to the newer message and
    // would come first in the queue, so its absence from the downloads asked for is not a matter
    // of order.
    receive("g-big", 2000, {"big"}, "ann@example.org", limit + 1);
    receive("g-limit", 1000, {"limit"}, "ann@example.org", limit);
    poll();
    EXPECT_EQ(status("big"), AttachmentTransferFailed);
    EXPECT_EQ(downloadsAsked(), std::vector<std::string>{"limit"}) << "the limit itself is allowed";
    finishDownload("limit", "fits");
    poll();
    EXPECT_EQ(downloadsAsked(), std::vector<std::string>{"limit"});
    EXPECT_EQ(status("big"), AttachmentTransferFailed);
    EXPECT_TRUE(filesOf(storage, getFirstRowText(row("big"), "id")).empty());
}

// ---- Storing with messages ----

TEST_F(ChatAttachments, ASentMessagesAttachmentIsStoredEncryptedAndItsFileStaysWhereItIs) {
    const std::string path = dir.file("picked.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("picked content")));
    const auto attachment = std::make_shared<Attachment>(path, 1, engine);
    const auto message = std::make_shared<MessageNormal>("with a file", engine);
    ASSERT_TRUE(message->addAttachment(attachment));
    dispatch(std::make_shared<RoomSendMessageReq>(std::make_shared<Room>("r1", db, engine), message));

    // No poll has run yet: handling the request alone stores the attachment as outgoing, with an
    // encrypted copy, while the user's own file is only read.
    const auto saved = AttachmentLoader(db, engine).getAttachment(attachment->getAttachmentId());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStatus(), AttachmentTransferOutgoing);
    EXPECT_EQ(saved->getFileName(), "picked.txt");
    EXPECT_EQ(saved->getContent(), bytesOf("picked content"));
    EXPECT_NE(FileUtils::readFile(saved->getFilePath()), "picked content");
    EXPECT_EQ(FileUtils::readFile(path), "picked content");
    EXPECT_FALSE(log.mentions("not available in this build"));
}

TEST_F(ChatAttachments, AnAttachmentAboveTheSizeLimitFailsWhenItsMessageIsSent) {
    const std::string path = dir.file("big.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("not that big")));
    const auto attachment = std::make_shared<Attachment>(path, 1, engine);
    const auto message = std::make_shared<MessageNormal>("text too", engine);
    ASSERT_TRUE(message->addAttachment(attachment));
    dispatch(std::make_shared<RoomSendMessageReq>(std::make_shared<Room>("r1", db, engine), message));
    // The limit drops to zero only after the request was handled under 100 MB. Even the 12 bytes
    // of this file are now too many, so the check made when the message is sent is what fails it.
    ON_CALL(*engine, getAttachmentSizeLimitMB()).WillByDefault(Return(0));
    // The fake transport now says that the room is joined and the keys are there, so that the poll
    // can send the message.
    transport->roomJoined = true;
    transport->limeKeysReady = true;
    poll();
    EXPECT_EQ(getFirstRowInt(db->getAttachment(attachment->getAttachmentId()), "status"), AttachmentTransferFailed);
    EXPECT_EQ(transport->callsOf("sendMessageInRoom").size(), 1u) << "its text still goes";
}

TEST_F(ChatAttachments, AFileTheTransportHandsOverIsStoredEncryptedAndItsPlainCopyRemoved) {
    std::filesystem::create_directories(dir.file("sip-downloads"));
    const std::string held = dir.file("sip-downloads/photo.png");
    ASSERT_TRUE(FileUtils::writeFile(held, std::string("plain picture")));
    const auto attachment = chat->createAttachment(held, "image", "png");
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->getFileName(), "photo.png");
    EXPECT_EQ(chat->createAttachment(dir.file("sip-downloads/gone.png"), "image", "png"), nullptr);

    // The null entry is what createAttachment returns for a file that is gone, as shown just
    // above. It is passed over, and the message with its remaining attachment is still received.
    chat->onMessageReceived("r1", "ann@example.org", "", 1000, {attachment, nullptr}, nullptr, "g", "", true, 1);
    const auto saved = AttachmentLoader(db, engine).getAttachment(attachment->getAttachmentId());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStatus(), AttachmentTransferDone);
    EXPECT_EQ(saved->getContent(), bytesOf("plain picture"));
    EXPECT_FALSE(FileUtils::fileExists(held));
    EXPECT_EQ(events->of<MessageReceived>().size(), 1u);
}

TEST_F(ChatAttachments, ASendersFileNameIsKeptOnlyAsABaseNameFreeOfPathParts) {
    // Both kinds of slash separate path parts, whatever the platform. Control characters are
    // dropped but spaces stay, and a name of which nothing usable is left, such as "..", becomes
    // "attachment".
    const std::vector<std::pair<std::string, std::string>> names = {
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/etc/passwd", "passwd"},
        {"..", "attachment"},
        {"a\nb\x01.txt", "ab.txt"},
        {"report 2024.pdf", "report 2024.pdf"},
    };
    for (const auto& [sent, kept] : names) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(chat->createAttachmentForDownload("g", "t", sent, 4)->getFileName(), kept);
    }
    chat->onMessageReceived("r1", "ann@example.org", "", 1000,
                            {chat->createAttachmentForDownload("g", "t", "../../x/evil.sh", 4)}, nullptr, "g", "", true,
                            1);
    // The cleaned name must also be the one written to the table, not just the one the object
    // reports.
    EXPECT_EQ(getFirstRowText(row("t"), "filename"), "evil.sh");
}

// ---- Uploads ----

TEST_F(ChatAttachments, AnUploadReadsThePlainBytesAndAnUnknownAttachmentGivesNothing) {
    const std::string id = ownAttachment("m1", AttachmentTransferOutgoing);
    const SecureBytes content = bytesOf("content of m1");
    EXPECT_EQ(chat->readAttachmentChunk(id, 0, content.size()), content);
    // Never zeros in place of a file: the transport stops the upload.
    EXPECT_TRUE(chat->readAttachmentChunk("no-such-attachment", 0, 64).empty());
    EXPECT_TRUE(log.has("Attachment was not found in database!"));
}

// ---- Progress ----

TEST_F(ChatAttachments, ProgressIsPostedAboutEveryHalfSecondAndAlwaysAt100) {
    struct Case {
        int attachmentStatus;
        bool upload;
    };
    for (const Case c : {Case{AttachmentTransferOutgoing, true}, Case{AttachmentTransferDownloading, false}}) {
        SCOPED_TRACE(c.attachmentStatus);
        events->clear();
        const std::string messageId = "m" + std::to_string(c.attachmentStatus);
        const std::string id = ownAttachment(messageId, c.attachmentStatus);
        // Every 100 ms for two seconds, 5 % a step.
        for (int step = 0; step <= 20; ++step) {
            // Steps 0 to 20 cover 2000 ms, so one update every 500 ms makes five, at steps 0, 5,
            // 10, 15 and 20. The bounds below leave room for one fewer or one more.
            chat->onAttachmentProgress(messageId, id, step * 5);
            clock += 100;
        }
        const auto posted = events->of<AttachmentProgressUpdate>();
        ASSERT_GE(posted.size(), 4u);
        ASSERT_LE(posted.size(), 6u);
        EXPECT_EQ(posted.back()->getProgress(), 100);
        for (const auto& update : posted) {
            EXPECT_EQ(update->getRoomId(), "r1");
            EXPECT_EQ(update->getAttachmentId(), id);
            EXPECT_EQ(update->getZeroStatus(), c.upload);
        }
        // A burst gives one update; the final 100 % is never held back.
        events->clear();
        for (int i = 0; i < 10; ++i) {
            chat->onAttachmentProgress(messageId, id, i);
        }
        chat->onAttachmentProgress(messageId, id, 100);
        // The clock stands still through all eleven calls: one update comes from the ten below 100
        // and one from the final call. The burst starts just 100 ms after the 100 % of the first
        // part, so a finished transfer does not hold back the next one's first update.
        ASSERT_EQ(events->of<AttachmentProgressUpdate>().size(), 2u);
        EXPECT_EQ(events->of<AttachmentProgressUpdate>().back()->getProgress(), 100);
    }
}

// ---- Deleting files ----

TEST_F(ChatAttachments, DeletingAFileIsRefusedUnlessItIsThereAndDeletingIsAllowed) {
    ON_CALL(*engine, isFeatureEnabled(FeatureAllowDeleteMesssage)).WillByDefault(Return(true));
    // Gives the latest response, so each call checks the answer to its own request while the
    // earlier ones stay in the list.
    const auto answer = [&](const std::string& id) {
        dispatch(std::make_shared<DeleteAttachmentFileReq>(id));
        return events->of<DeleteAttachmentFileResp>().back();
    };
    EXPECT_FALSE(answer("nope")->getSuccess());
    EXPECT_TRUE(log.has("Could not find attachment to delete (id 'nope').  Failing request."));
    // The feature is switched on here, so the status alone is the reason for the refusal. The last
    // part turns this round, with a status that may be deleted and the feature off.
    for (const int refused : {AttachmentTransferWaiting, AttachmentTransferDownloading, AttachmentTransferFailed,
                              AttachmentTransferDeleted}) {
        SCOPED_TRACE(refused);
        const std::string id = ownAttachment("m" + std::to_string(refused), refused);
        const auto response = answer(id);
        EXPECT_FALSE(response->getSuccess());
        EXPECT_EQ(response->getAttachmentId(), id);
        EXPECT_TRUE(log.has("Could not delete attachment file because of transferStatus = " + std::to_string(refused)));
        EXPECT_TRUE(FileUtils::fileExists(stored(id)->getFilePath()));
    }
    ON_CALL(*engine, isFeatureEnabled(FeatureAllowDeleteMesssage)).WillByDefault(Return(false));
    const std::string done = ownAttachment("done", AttachmentTransferDone);
    EXPECT_FALSE(answer(done)->getSuccess());
    EXPECT_TRUE(log.has("Trying to delete a message attachment, which is not permitted by a feature flag"));
    EXPECT_EQ(stored(done)->getStatus(), AttachmentTransferDone);
}

TEST_F(ChatAttachments, ADeletedFileIsRemovedOrKeptForTheArchiveAndTheAttachmentMarkedDeleted) {
    ON_CALL(*engine, isFeatureEnabled(FeatureAllowDeleteMesssage)).WillByDefault(Return(true));
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive);
        ON_CALL(*engine, isFeatureEnabled(FeatureKeepDeletedMessageContentForArchive)).WillByDefault(Return(archive));
        const std::string id = ownAttachment(archive ? "kept" : "removed", AttachmentTransferDone);
        // Loaded before the deletion and kept, because its paths are needed afterwards to see what
        // became of the file and the preview.
        const auto attachment = stored(id);
        attachment->setThumbnailData(db, {1, 2, 3});
        ASSERT_TRUE(attachment->hasThumbnail());
        dispatch(std::make_shared<DeleteAttachmentFileReq>(id));
        EXPECT_TRUE(events->of<DeleteAttachmentFileResp>().back()->getSuccess());
        EXPECT_EQ(stored(id)->getStatus(), AttachmentTransferDeleted);
        // Both files share one fate: kept if the archive feature is on, removed if not. The status
        // becomes deleted either way, so it says nothing about whether the content is still on
        // disk.
        EXPECT_EQ(FileUtils::fileExists(attachment->getFilePath()), archive);
        EXPECT_EQ(FileUtils::fileExists(attachment->getThumbnailPath()), archive);
    }
}

// ---- Queries and previews ----

TEST_F(ChatAttachments, QueriesLeaveOutDeletedAttachmentsAndLocationsUnlessAskedFor) {
    storeRoom({.id = "r2"});
    const std::string file = ownAttachment("m1", AttachmentTransferDone);
    const std::string location = ownAttachment("m2", AttachmentTransferDone, 700);
    ownAttachment("m3", AttachmentTransferDeleted);
    const std::string elsewhere = ownAttachment("m4", AttachmentTransferDone);
    // ownAttachment() stores its messages in r1, so this one is moved to r2 afterwards. It must
    // appear only in the answers that cover all rooms.
    setColumn("m4", "roomid", std::string("r2"));
    const auto ids = [](const std::vector<std::shared_ptr<Attachment>>& attachments) {
        std::vector<std::string> found;
        for (const auto& attachment : attachments) {
            found.push_back(attachment->getAttachmentId());
        }
        return found;
    };
    const auto r1 = std::make_shared<Room>("r1", db, engine);
    dispatch(std::make_shared<RoomGetAttachmentsReq>(r1, false));
    dispatch(std::make_shared<RoomGetAttachmentsReq>(r1, true));
    dispatch(std::make_shared<GetAttachmentsReq>(false));
    dispatch(std::make_shared<GetAttachmentsReq>(true));
    const auto rooms = events->of<RoomGetAttachmentsResp>();
    const auto all = events->of<GetAttachmentsResp>();
    // The answers are in the order of the requests: index 0 without locations, index 1 with them.
    // The attachment of m3 is deleted and appears in none of the four, even when locations are
    // asked for.
    EXPECT_EQ(ids(rooms[0]->getAttachments()), std::vector<std::string>{file});
    EXPECT_EQ(ids(rooms[1]->getAttachments()), (std::vector<std::string>{file, location}));
    EXPECT_EQ(ids(all[0]->getAttachments()), (std::vector<std::string>{file, elsewhere}));
    EXPECT_EQ(ids(all[1]->getAttachments()), (std::vector<std::string>{file, location, elsewhere}));
}

TEST_F(ChatAttachments, APreviewIsStoredEncryptedAndAnswered) {
    const std::string id = ownAttachment("m1", AttachmentTransferDone);
    const SecureBytes preview = bytesOf("tiny picture");
    dispatch(std::make_shared<AttachmentThumbnailSetReq>(stored(id), preview));
    EXPECT_EQ(events->of<AttachmentThumbnailSetResp>().size(), 1u);
    // Loaded again after the request, so the preview must have been decrypted from what was stored
    // and cannot come from the object that went into the request.
    const auto saved = stored(id);
    ASSERT_TRUE(saved->hasThumbnail());
    EXPECT_EQ(saved->getThumbnailData(), preview);
    EXPECT_EQ(saved->getThumbnailPath(), storage + "/attachments/encrypted/previews/" + id + ".bin");
}

} // namespace
} // namespace vantorel::test
