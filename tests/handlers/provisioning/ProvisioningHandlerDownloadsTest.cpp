// The settings, phone book and user-data downloads against the stand-in's account data.

#include "DataImageBuilder.h"
#include "ProvisioningFixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using orgserver::DataEndpoints;
using Item = orgserver::DataEndpoints::Item;

// SetUp spells the same domain out in the SQL of its systems row, so the two must be kept the
// same.
constexpr const char* kDomain = "example.org";

// Copies by length, so zero bytes inside a binary image survive; building the string from a plain
// char pointer would cut it at the first one.
std::string text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Everything is derived from the id, so a test can foretell the imported row: "grace" gives the
// first name "First grace".
dataimages::Person person(const std::string& id) {
    dataimages::Person person;
    person.id = id;
    person.firstName = "First " + id;
    person.lastName = "Last " + id;
    person.sipUri = "sip:" + id + "@vrmq." + kDomain;
    person.serverUserId = id;
    return person;
}

// The version pair {2, 3} matches the majorVersion=2 and minorVersion=3 that the handler asks for
// in its phone book request.
std::string phonebookImage(const std::vector<std::string>& ids) {
    dataimages::DataImageBuilder builder;
    builder.phonebook({2, 3}, kDomain, 1700000000000);
    for (const std::string& id : ids) {
        builder.person(person(id));
    }
    return text(builder.bytes());
}

// User data has its own version pair: {2, 2} is what the handler's user-data request names.
std::string userDataImage(const std::vector<std::string>& ids) {
    dataimages::DataImageBuilder builder;
    builder.userData({2, 2}, kDomain);
    for (const std::string& id : ids) {
        builder.person(person(id));
    }
    return text(builder.bytes());
}

// The timestamp inside the image is what the import stores as settings_last_updated; its ending in
// 456 tells it apart from the phone book image's round value.
std::string settingsImage() {
    dataimages::DataImageBuilder builder;
    builder.settings({2, 4}, {kDomain, "Example Organisation", 1700000000456, 25});
    return text(builder.bytes());
}

// The device's secure storage, counting the reads of the database key's local share and of
// its temporary copy: each read unseals the item with the device's RSA key.
class LocalShareReads : public SecureStorageHandler {
public:
    // Opens its own storage over the given folder, so with the fixture's folder it works on the
    // same key files as the store it replaces.
    explicit LocalShareReads(const std::string& folder)
        : storage_(std::make_shared<SecureStorageHandlerLinux>(folder, std::make_shared<KeyFileStore>(folder))) {}

    using SecureStorageHandler::readItem;
    using SecureStorageHandler::writeItem;
    SecureStorageResult writeItem(const SecureBytes& value, const std::string& key1, const std::string& key2,
                                  const std::string& key3) override {
        return storage_->writeItem(value, key1, key2, key3);
    }
    SecureStorageResult readItem(SecureBytes& value, const std::string& key1, const std::string& key2,
                                 const std::string& key3) override {
        // Counted before the call is passed on, so a read that fails counts as well.
        if (key3 == "localDbKey") {
            ++count;
        }
        return storage_->readItem(value, key1, key2, key3);
    }
    SecureStorageResult deleteItem(const std::string& key1, const std::string& key2,
                                   const std::string& key3) override {
        return storage_->deleteItem(key1, key2, key3);
    }

    // Atomic because answers are handled on another thread than the test's, which resets and
    // compares the count.
    std::atomic<int> count{0};

private:
    std::shared_ptr<SecureStorageHandler> storage_;
};

class ProvisioningHandlerDownloadsTest : public ProvisioningFixture {
protected:
    void SetUp() override {
        ProvisioningFixture::SetUp();
        enrol();
        startHandler();
        main = openMainDatabase(storage.file("main.db"));
        main->executeQuery(
            "INSERT INTO systems (domain, settings_last_updated, phonebook_last_updated) VALUES "
            "('example.org', 0, 0);");
        handler->setDatabase(main);
    }

    // Updates the row that SetUp inserted and creates none. Both columns get the value, so one
    // case can serve the settings and the phone book check alike.
    void storeTimestamps(std::int64_t value) {
        main->executeQuery("UPDATE systems SET settings_last_updated = ?, phonebook_last_updated = ?;",
                           {DatabaseValue(value), DatabaseValue(value)});
    }

    // lastupdate and deleted of the user's row.
    std::pair<std::int64_t, std::int64_t> userState(const std::string& id) {
        const DatabaseResult rows =
            main->executeQuery("SELECT lastupdate, deleted FROM users WHERE id = ?;", {DatabaseValue(id)});
        // The pairs the tests look for: {0, 0} is a user never requested, {1, 0} one requested
        // without a usable answer so far, and a time in milliseconds with 1 one that the server's
        // answer no longer contained.
        return {getFirstRowInt(rows, "lastupdate"), getFirstRowInt(rows, "deleted")};
    }

    bool importPhonebook(const std::vector<std::string>& ids) {
        const std::string image = phonebookImage(ids);
        return main->importPhonebook(std::vector<unsigned char>(image.begin(), image.end()));
    }

    // The wall clock and not the fixture's FakeClock, because the import's lastupdate values are
    // compared with it.
    static std::int64_t nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    std::shared_ptr<Database> main;
};

TEST_F(ProvisioningHandlerDownloadsTest, TheServerTimestampDecidesWhetherToDownload) {
    // Both images are served throughout, so the outcome depends on the timestamps alone: a
    // download that is decided on also succeeds.
    data->serve(Item::Settings, settingsImage());
    data->serve(Item::Phonebook, phonebookImage({"ada"}));
    struct Case {
        std::int64_t stored;
        std::string answer;
        std::string outcome;
    };
    // Only a strictly newer server value downloads. " 42abc" reads as 42: newer than 41, but not
    // than 42. "letters" ranks above -5 and not above 100, which fits a fallback to 0. The
    // twenty-digit answer exceeds even 64 bits, and the update is skipped.
    const std::vector<Case> cases{
        {100, "100", "completion false"},
        {100, "101", "completion true"},
        {41, " 42abc", "completion true"},
        {42, " 42abc", "completion false"},
        {100, "letters", "completion false"},
        {-5, "letters", "completion true"},
        // Timestamps in milliseconds do not fit in 32 bits.
        {1700000000000, "1700000000001", "completion true"},
        {1700000000001, "1700000000000", "completion false"},
        {100, "99999999999999999999", "completion false"},
    };
    for (const Case& c : cases) {
        for (const bool phonebook : {false, true}) {
            SCOPED_TRACE((phonebook ? "phone book: " : "settings: ") + std::to_string(c.stored) +
                         " against '" + c.answer + "'");
            // Each pass has to restore its start, since a finished settings download changes it:
            // after the second case settings_last_updated holds the image's 1700000000456, against
            // which the 42 of the third would look old.
            storeTimestamps(c.stored);
            addEndpointRows();
            data->serve(phonebook ? Item::PhonebookTimestamp : Item::SettingsTimestamp, c.answer);
            // An Outcome keeps only the first call it gets, so each pass needs its own.
            Outcome outcome;
            if (phonebook) {
                handler->maybeDownloadPhonebook(outcome.completion(), outcome.error());
            } else {
                handler->maybeDownloadSettings(outcome.completion(), outcome.error());
            }
            EXPECT_EQ(outcome.get(), c.outcome);
        }
    }
    // The log is not cleared between the passes, so one look after the loop covers all cases.
    EXPECT_TRUE(log.has("Exception: Invalid stoi argument: letters"));
    EXPECT_TRUE(log.has("Skip update!"));
    EXPECT_TRUE(log.mentions("Skip update due to exception: "));
    EXPECT_TRUE(
        log.has("Timestamps for phonebook: Local: 1700000000000, Server: 1700000000001. Download: Yes"));
}

TEST_F(ProvisioningHandlerDownloadsTest, TimestampErrorsReachTheErrorCallback) {
    // Nothing is served yet, so the request for the timestamp itself fails.
    Outcome missing;
    handler->maybeDownloadSettings(missing.completion(), missing.error());
    EXPECT_EQ(missing.get(), "error 404");
    // This 200 is a timestamp, not a status: it is newer than the 0 from SetUp, so the check goes
    // on to the download, whose 404 reaches the same callback.
    data->serve(Item::PhonebookTimestamp, "200");
    Outcome notServed;
    handler->maybeDownloadPhonebook(notServed.completion(), notServed.error());
    EXPECT_EQ(notServed.get(), "error 404") << "the phone book itself is not served";
}

TEST_F(ProvisioningHandlerDownloadsTest, AnUnprovisionedDeviceDownloadsNothingAndHearsNothing) {
    unenrol();
    // One Outcome serves all four calls, since a callback from any of them would settle it.
    Outcome outcome;
    handler->maybeDownloadSettings(outcome.completion(), outcome.error());
    handler->downloadSettings(outcome.completion(), outcome.error());
    handler->maybeDownloadPhonebook(outcome.completion(), outcome.error());
    handler->downloadPhonebook(outcome.completion(), outcome.error());
    // settled() looks without waiting, so the client must have run dry first; otherwise a late
    // callback would go unnoticed.
    ASSERT_TRUE(clientIdle());
    EXPECT_FALSE(outcome.settled());
    EXPECT_EQ(primary.requests().size(), 0u);
}

// With the account's credentials in the login database the checks go whatever the key store
// holds (an imported, unfinished enrolment downloads as well) and read no key share for it.
// Whether the device counts as provisioned still follows what the shares read as: an
// unreadable local share beside a temporary one is an unfinished enrolment, which the next
// start resumes.
TEST_F(ProvisioningHandlerDownloadsTest, TheChecksGoOnTheCredentialsAloneAndReadNoKeyShare) {
    const auto reads = std::make_shared<LocalShareReads>(storage.path());
    // The handlers keep the store they were made with, so the counting one takes effect only with
    // the restart below, and the new handler needs the main database again.
    keyStore = std::make_shared<LocalKeyHandler>(storage.path(), reads, "");
    startHandler();
    handler->setDatabase(main);
    // Stored and served timestamps are equal, so each check ends with "completion false" after its
    // timestamp request and needs no image.
    storeTimestamps(1);
    data->serve(Item::SettingsTimestamp, "1");
    data->serve(Item::PhonebookTimestamp, "1");
    const auto damageLocalShare = [this] {
        for (const auto& entry : std::filesystem::directory_iterator(storage.path())) {
            const std::string name = entry.path().filename().string();
            // The rfind at position 0 is a prefix test. The temporary share's file has the same
            // prefix and is told apart by its ending, so it stays readable.
            if (name.rfind("secret_localDbKey_", 0) == 0 && !name.ends_with("_temp")) {
                std::ofstream(entry.path(), std::ios::trunc) << "not a wrapped key";
            }
        }
    };
    struct Case {
        const char* shares;
        bool local;
        bool temporary;
        bool unreadable;
        bool provisioned;
    };
    // Only a temporary share without a readable local one makes the device unprovisioned; with no
    // share at all, or only a damaged one, the credentials decide.
    const std::vector<Case> cases{
        {"none", false, false, false, true},
        {"the temporary share: an unfinished enrolment", false, true, false, false},
        {"both", true, true, false, true},
        {"an unreadable local share and the temporary share", true, true, true, false},
        {"an unreadable local share", true, false, true, true},
    };
    const SecureBytes share(80, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shares);
        // Clears what the previous case left. The results are dropped because there may be nothing
        // to delete, as in the first pass.
        static_cast<void>(keyStore->deleteLocalDbKey());
        static_cast<void>(keyStore->deleteTempLocalDbKey());
        // The store call runs only if the case asks for that share; otherwise the first operand
        // already makes the assertion true.
        ASSERT_TRUE(!c.local || keyStore->storeValueForKeyType(share, KeyTypeLocalDbKey));
        ASSERT_TRUE(!c.temporary || keyStore->storeTempLocalDbKey(share));
        if (c.unreadable) {
            damageLocalShare();
        }
        EXPECT_EQ(handler->isProvisioned(false, false), c.provisioned);
        // Reset only after isProvisioned, which may read the shares itself; the count is to cover
        // the two checks alone.
        reads->count = 0;
        Outcome settings;
        Outcome phonebook;
        handler->maybeDownloadSettings(settings.completion(), settings.error());
        handler->maybeDownloadPhonebook(phonebook.completion(), phonebook.error());
        EXPECT_EQ(settings.get(), "completion false");
        EXPECT_EQ(phonebook.get(), "completion false");
        EXPECT_EQ(reads->count, 0);
    }
}

TEST_F(ProvisioningHandlerDownloadsTest, ThePhonebookRequestCarriesItsVersionsAndIsImported) {
    data->serve(Item::Phonebook, phonebookImage({"ada", "grace"}));
    Outcome outcome;
    handler->downloadPhonebook(outcome.completion(), outcome.error());
    EXPECT_EQ(outcome.get(), "completion true");
    const auto requests = primary.requests().forPath(DataEndpoints::path(Item::Phonebook));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().header("version"), "1-1");
    EXPECT_EQ(requests.front().query, "majorVersion=2&minorVersion=3");
    EXPECT_EQ(requests.front().header("userid"), "alice");
    EXPECT_EQ(getFirstRowText(main->getUser("grace"), "firstname"), "First grace");
}

// Whatever the answer holds, the import reports 200 instead of ending the answer's thread.
TEST_F(ProvisioningHandlerDownloadsTest, ImagesThatCannotBeImportedAnswer200) {
    for (const Item item : {Item::Settings, Item::Phonebook}) {
        // Here an empty body ends like an unreadable one, unlike with user data, where it gives
        // error 1000.
        for (const std::string body : {"", "not a database image"}) {
            SCOPED_TRACE(std::string(DataEndpoints::path(item)) + " '" + body + "'");
            data->serve(item, body);
            Outcome outcome;
            if (item == Item::Settings) {
                handler->downloadSettings(outcome.completion(), outcome.error());
            } else {
                handler->downloadPhonebook(outcome.completion(), outcome.error());
            }
            EXPECT_EQ(outcome.get(), "error 200");
        }
    }
}

TEST_F(ProvisioningHandlerDownloadsTest, SettingsGoToTheMainAndTheLoginDatabase) {
    data->serve(Item::Settings, settingsImage());
    Outcome outcome;
    handler->downloadSettings(outcome.completion(), outcome.error());
    EXPECT_EQ(outcome.get(), "completion true");
    // The image's own timestamp has replaced the 0 from SetUp, and later checks compare the
    // server's value with it.
    EXPECT_EQ(getFirstRowInt(main->getSystems(), "settings_last_updated"), 1700000000456);
}

TEST_F(ProvisioningHandlerDownloadsTest, UserDataMarksTheRequestedUsersAndImportsThem) {
    ASSERT_TRUE(importPhonebook({"a", "b", "c"}));
    // Not served yet: the request fails, and the users stay marked as requested.
    Outcome failed;
    handler->downloadUserData({"a", "b"}, failed.completion(), failed.error());
    EXPECT_EQ(failed.get(), "error 404");
    EXPECT_EQ(userState("a"), (std::pair<std::int64_t, std::int64_t>{1, 0}));
    EXPECT_EQ(userState("b"), (std::pair<std::int64_t, std::int64_t>{1, 0}));
    const auto requests = primary.requests().forPath(DataEndpoints::path(Item::UserData));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().header("version"), "1-1");
    // %5B%5D is the encoded [], so the list goes out as one userid[] parameter per user, in the
    // order given.
    EXPECT_EQ(requests.front().query, "majorVersion=2&minorVersion=2&userid%5B%5D=a&userid%5B%5D=b");

    // The image has a only: b is gone from the server's data.
    data->serve(Item::UserData, userDataImage({"a"}));
    // Taken before the request, so that the import's time must lie between this and the moment of
    // the check.
    const std::int64_t before = nowMs();
    Outcome outcome;
    handler->downloadUserData({"a", "b"}, outcome.completion(), outcome.error());
    EXPECT_EQ(outcome.get(), "completion true");
    for (const std::string id : {"a", "b"}) {
        SCOPED_TRACE(id);
        EXPECT_GE(userState(id).first, before);
        EXPECT_LE(userState(id).first, nowMs());
    }
    EXPECT_EQ(userState("a").second, 0);
    EXPECT_EQ(userState("b").second, 1);
    // The image lacks c just as it lacks b, yet c stays untouched: only users who were requested
    // and are missing from the answer are marked deleted.
    EXPECT_EQ(userState("c"), (std::pair<std::int64_t, std::int64_t>{0, 0})) << "not requested";
}

TEST_F(ProvisioningHandlerDownloadsTest, UserDataThatCannotBeUsedDeletesNobody) {
    ASSERT_TRUE(importPhonebook({"a", "b"}));
    struct Case {
        std::string body;
        std::string outcome;
    };
    // The third body is a well-formed image of version 9.0 without any person. Were it accepted,
    // both users would count as missing from the answer and be marked deleted.
    for (const Case& c :
         {Case{"", "error 1000"}, Case{"not a database image", "error 200"},
          Case{text(dataimages::DataImageBuilder().userData({9, 0}, kDomain).bytes()), "error 200"}}) {
        SCOPED_TRACE(c.outcome);
        data->serve(Item::UserData, c.body);
        Outcome outcome;
        handler->downloadUserData({"a", "b"}, outcome.completion(), outcome.error());
        EXPECT_EQ(outcome.get(), c.outcome);
        EXPECT_EQ(userState("a"), (std::pair<std::int64_t, std::int64_t>{1, 0}))
            << "still marked as requested";
        EXPECT_EQ(userState("b"), (std::pair<std::int64_t, std::int64_t>{1, 0}));
    }
}

} // namespace
} // namespace vantorel::test
