// Participant logos and the limited-users check, run by the SDK thread against the stand-in:
// one download per missing picture, however many requests wait for it; answers for all of
// them; and the loop that loads the users known only from chats, 50 at a time.

#include "DataImageBuilder.h"
#include "EngineRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/RoomMessages.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

namespace vantorel::test {
namespace {

// Asks an enrolled engine for participant logos and for limited-users checks, and judges the
// results by answers, log lines, database rows and the requests the server received. The logo
// tests serve every picture through one handler that waits at a gate; the gate, the status and the
// body are shared between test and server thread under gateMutex. A test that closes the gate must
// open it again before it waits for answers. The limited-users tests write the users' rows first,
// then trigger a check and follow the loop through its log lines.
constexpr const char* kPicture = "/logo/picture";

// One route serves every picture, so `downloads` counts across all participants and checksums. The
// gate starts open; a test that leaves it alone gets its answer at once.
class EngineLogos : public EnrolledEngine {
protected:
    void SetUp() override {
        EnrolledEngine::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the lines below would go on with a fixture that is only half set up.
        if (HasFatalFailure()) {
            return;
        }
        db->executeQuery("INSERT INTO server_endpoints (domain, functionality, method, url) VALUES "
                         "('example.org', 'image', 'GET', ?);",
                         {primary.url(kPicture)}, false);
        primary.route("GET", kPicture, [this](const httplib::Request&, httplib::Response& response) {
            // Counted before the wait, so a download held at the gate is already included.
            ++downloads;
            std::unique_lock lock(gateMutex);
            // The predicate covers a gate that is already open and spurious wakeups. The lock is
            // held again after the wait, which makes reading status and body below safe against a
            // test changing them.
            gateOpen.wait(lock, [this] { return gateIsOpen; });
            response.status = status;
            response.set_content(body, "image/png");
        });
    }
    void TearDown() override {
        // Must come first: a handler still waiting at the gate would keep the server's thread busy
        // while the base class tears down.
        openGate();
        EnrolledEngine::TearDown();
    }
    void openGate() {
        {
            std::lock_guard lock(gateMutex);
            // Changed under the mutex so that a handler between testing the flag and going to
            // sleep cannot miss the notification.
            gateIsOpen = true;
        }
        gateOpen.notify_all();
    }
    std::shared_ptr<Participant> withLogo(const std::string& name, const std::string& checksum,
                                          const std::string& type = "png") {
        person(name, {.firstName = name, .logoType = type, .logoChecksum = checksum});
        return engine().getParticipantFromUserId(name + "@example.org");
    }
    // Blocks until the answer comes, so it is of use only while the gate is open.
    std::shared_ptr<ParticipantLogoResp> logoOf(const std::shared_ptr<Participant>& participant) {
        return answers.waitFor<ParticipantLogoResp>(engine().getLogoPathAsync(participant, answers.callback()));
    }

    // Atomic because the handler increments it before taking the mutex while the test thread reads
    // it.
    std::atomic<int> downloads = 0;
    // The answer's gate and content, read by the server's thread.
    std::mutex gateMutex;
    std::condition_variable gateOpen;
    bool gateIsOpen = true;
    int status = 200;
    std::string body = "picture bytes";
};

// The file is named after checksum and type, not after the person: three participants with
// checksum c0ffee and type png all lead to c0ffee.png, hence to one download.
TEST_F(EngineLogos, RequestsForOneMissingPictureShareOneDownloadAndAllGetItsPath) {
    const auto ann = withLogo("ann", "c0ffee");
    const auto ben = withLogo("ben", "c0ffee");
    const auto cat = withLogo("cat", "c0ffee");
    const std::string path = engine().getLogoDirectory() + "/c0ffee.png";
    {
        std::lock_guard lock(gateMutex);
        // Closed before the first request; otherwise its download could finish early and the later
        // requests would find the stored picture instead of a running download.
        gateIsOpen = false;
    }
    std::vector<std::string> ids;
    for (const auto& participant : {ann, ben, cat}) {
        ids.push_back(engine().getLogoPathAsync(participant, answers.callback()));
    }
    ASSERT_TRUE(log.waitFor("Logo does not exist - download already started"));
    // The first of the three requests starts the download and each of the other two logs this
    // line, so two lines mean that all three are waiting. Only then may the gate open.
    ASSERT_TRUE(eventually([this] { return log.count("Logo does not exist - download already started") == 2; }));
    openGate();
    for (const std::string& id : ids) {
        const auto answer = answers.waitFor<ParticipantLogoResp>(id);
        ASSERT_NE(answer, nullptr);
        EXPECT_TRUE(answer->getSuccess());
        EXPECT_EQ(answer->getLogoPath(), path);
    }
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(FileUtils::readFile(path), "picture bytes");
    // The name used while downloading, c0ffee.pngtemp, must be gone once the picture is in place.
    EXPECT_FALSE(FileUtils::fileExists(path + "temp"));

    // A stored picture is answered without asking the server.
    const auto again = logoOf(ann);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getLogoPath(), path);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(engine().getLogoPath(ann), path);
}

TEST_F(EngineLogos, AFailedDownloadAnswersEmptyAndTheNextRequestDownloadsAgain) {
    const auto ann = withLogo("ann", "badcafe");
    // Two kinds of failure: an error status with a body, and status 200 with an empty body, which
    // must not be stored as a picture.
    for (const int failing : {404, 200}) {
        {
            std::lock_guard lock(gateMutex);
            status = failing;
            body = failing == 200 ? "" : "error page";
        }
        // Both rounds use the same checksum, so the second download shows that the first failure
        // left behind neither a file nor a mark of a running download.
        const auto answer = logoOf(ann);
        ASSERT_NE(answer, nullptr);
        EXPECT_FALSE(answer->getSuccess()) << failing;
        EXPECT_EQ(answer->getLogoPath(), "") << failing;
    }
    EXPECT_EQ(downloads, 2) << "each request after a failure downloads anew";
    EXPECT_TRUE(log.has("Logo download failed"));
    EXPECT_EQ(engine().getLogoPath(ann), "");
}

TEST_F(EngineLogos, PicturesWithoutAUsableNameAreAnsweredEmptyWithoutADownload) {
    struct Case {
        const char* name;
        const char* checksum;
        const char* type;
    };
    // Each row spoils one part of the file name: no checksum, a path in the checksum, a path in
    // the type, a dot at the end of the checksum, and a type of twelve characters.
    const std::vector<Case> cases = {
        {"none", "", "png"},
        {"climber", "../../../escape", "png"},
        {"slash", "c0ffee", "png/../../x"},
        {"dotted", "c0ffee.", "png"},
        {"longtype", "c0ffee", "pngpngpngpng"},
    };
    for (const Case& c : cases) {
        const auto answer = logoOf(withLogo(c.name, c.checksum, c.type));
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_FALSE(answer->getSuccess()) << c.name;
        EXPECT_EQ(answer->getLogoPath(), "") << c.name;
    }
    // An empty answer alone could also come from a failed download; the count shows that the
    // server was never asked.
    EXPECT_EQ(downloads, 0);
    EXPECT_FALSE(FileUtils::fileExists(engine().getTempDirectory() + "/escape"));
}

// The tests steer the loop by `lastupdate`: a user with 0 is still to be asked for, with 1 has
// been asked for and is awaited, and with 5 no longer counts as limited.
class EngineLimitedUsers : public EnrolledEngine {
protected:
    // Users known only from chats, their data never loaded.
    void chatUsers(int count, int lastUpdate = 0) {
        for (int i = 0; i < count; ++i) {
            store({.id = "chat" + std::to_string(i) + "@example.org",
                   .sipId = "sip:chat" + std::to_string(i) + "@example.org",
                   .fromPhonebook = 0});
        }
        // Reaches every user with fromPhonebook 0, not only those stored just now.
        db->executeQuery("UPDATE users SET lastupdate = ? WHERE fromPhonebook = 0;", {lastUpdate}, false);
    }
    void phonebookVersion(int major, int minor) {
        db->executeQuery("UPDATE systems SET phonebook_version_major = ?, phonebook_version_minor = ?;",
                         {major, minor}, false);
    }
    std::vector<orgserver::LoggedRequest> userDataRequests() {
        return primary.requests().forPath("/vrmq/phonebook/userdata");
    }
    // How many user ids the request asks for.
    static std::size_t askedFor(const orgserver::LoggedRequest& request) {
        // Counts how often "userid" occurs in query and body together: userid=a&userid=b gives 2.
        // The "&" put between them keeps a match from forming across the seam.
        std::size_t count = 0;
        const std::string text = request.query + "&" + request.body;
        for (std::size_t at = text.find("userid"); at != std::string::npos; at = text.find("userid", at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(EngineLimitedUsers, APassAsksForFiftyAndAFailureWaitsAndPutsThemBack) {
    // More than two passes' worth, so the limit shows: one pass takes 50 and leaves 70.
    chatUsers(120);
    engine().triggerLimitedUsersCheck();
    ASSERT_TRUE(log.waitFor("Found 50 limited users"));
    ASSERT_TRUE(log.waitFor("Download of user data failed - next limited users check in 30 s"));
    ASSERT_EQ(userDataRequests().size(), 1u);
    EXPECT_EQ(askedFor(userDataRequests().front()), 50u);
    // 120 instead of 70 shows that the 50 users of the failed pass were set back to 0.
    EXPECT_EQ(getFirstRowInt(db->executeQuery("SELECT COUNT(*) AS n FROM users WHERE lastupdate = 0;", {}, false),
                             "n"),
              120)
        << "the users asked for are asked for again later";

    // Until the wait is over, a check asks nobody.
    engine().triggerLimitedUsersCheck();
    // Waiting for this line first proves that the second check has run; without it the unchanged
    // request count would prove nothing.
    ASSERT_TRUE(log.waitFor("Limited users check postponed after a failed download"));
    EXPECT_EQ(userDataRequests().size(), 1u);
}

TEST_F(EngineLimitedUsers, TheLoopEndsWhenEveryoneWasAskedForAndRoomsSyncOnlyFromVersionTwoThree) {
    // Tapped before the first trigger, so a room sync sent too early would be seen as well.
    tapCore({CommonHeaderType::SYNC_ROOMS});
    chatUsers(3, 1);
    engine().triggerLimitedUsersCheck();
    ASSERT_TRUE(log.waitFor("All limited users found have been asked for - waiting for their data"));
    EXPECT_TRUE(userDataRequests().empty());

    db->executeQuery("UPDATE users SET lastupdate = 5 WHERE fromPhonebook = 0;", {}, false);
    phonebookVersion(2, 2);
    engine().triggerLimitedUsersCheck();
    ASSERT_TRUE(log.waitFor("Phonebook is too old for room sync: 2.2"));
    EXPECT_EQ(tap->size(), 0u);

    // The boundary: 2.2 was refused above, 2.3 is the first version that syncs.
    phonebookVersion(2, 3);
    engine().triggerLimitedUsersCheck();
    ASSERT_TRUE(log.waitFor("No more limited users - now sync all rooms"));
    EXPECT_TRUE(eventually([this] { return tap->size() == 1; }));
}

TEST_F(EngineLimitedUsers, LoadedUsersAreReportedAndTheLoopEndsInOneRoomSync) {
    tapCore({CommonHeaderType::SYNC_ROOMS, CommonHeaderType::CORE_UPDATE_USER});
    phonebookVersion(2, 3);
    chatUsers(1);
    dataimages::DataImageBuilder image;
    image.userData({2, 2}, "example.org");
    image.person({.id = "chat0@example.org",
                  .firstName = "Zed",
                  .lastName = "Loaded",
                  .sipUri = "sip:chat0@example.org",
                  .serverUserId = "chat0",
                  .fromPhonebook = 0});
    // Served before the trigger, as the check requests the data straight away.
    data->serve(orgserver::DataEndpoints::Item::UserData, text(image.bytes()));

    engine().triggerLimitedUsersCheck();
    ASSERT_TRUE(waitForEvent<UserUpdated>());
    const auto updated = events().of<UserUpdated>().front()->getParticipant();
    EXPECT_EQ(updated->getId(), "chat0@example.org");
    EXPECT_EQ(updated->getFirstName(), "Zed");
    EXPECT_TRUE(log.waitFor("User data for chat0@example.org was updated. User is not deleted."));
    std::size_t seen = 0;
    const auto toCore = tap->waitForNext<UserDataWasUpdated>(seen);
    ASSERT_NE(toCore, nullptr);
    EXPECT_EQ(toCore->getParticipant()->getFirstName(), "Zed");
    ASSERT_TRUE(log.waitFor("No more limited users - now sync all rooms"));
    // Back to the start of the tapped messages, so that the room sync is found wherever it stands
    // relative to the user update.
    seen = 0;
    EXPECT_NE(tap->waitForNext<SyncRoomsReq>(seen), nullptr);
    // Still one request: once loaded, the user is not asked for again.
    EXPECT_EQ(userDataRequests().size(), 1u);
}

} // namespace
} // namespace vantorel::test
