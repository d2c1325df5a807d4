// The merge statements of the query layer, each run with an image of its own version
// attached, and what they make of the rows already stored.

#include "QueryFixture.h"
#include "SampleImages.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

// Carries rows of downloaded images into a database that already holds some, and checks which
// stored rows are replaced, kept or removed. The main database is provisioned before a test
// starts; a test then lays down rows, imports an image over them and compares the tables. The
// merge scripts can be run in two ways: directly, between an attach and a detach, or through a
// whole import, where the version written into the image picks the script. Query results are
// flattened into one string, so that a table's content is compared at once.
class MergeStatements : public QueryTest {
protected:
    // A second database file beside the main one, since the login scripts write there and not into
    // the main tables.
    std::shared_ptr<Database> login = openLoginDatabase(dir.file("vantorel_login.sqlite"));

    // The phone book version and the import times are kept in the account's row in systems, so
    // that row has to exist before another image is merged. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override { ASSERT_TRUE(db->importProvisioning(sampleImage(ImageKind::Provisioning, {2, 0}))); }

    // Attaches the image to the database for the length of the merge.
    static void merge(Database& database, const std::vector<unsigned char>& image, void (Database::*script)()) {
        // Stands before the try: when the attach itself throws, the exception passes on without a
        // detach.
        database.attachDownloadedImage(image);
        try {
            (database.*script)();
        } catch (...) {
            // The image has to go after a failed script too, or it would still be attached when
            // the next case attaches its own. The rethrow then lets the caller's EXPECT_NO_THROW
            // report the script's error.
            database.detachDatabase();
            throw;
        }
        database.detachDatabase();
    }

    // Writes the header with version, domain and time first, then lets the caller add the rows,
    // and runs the whole import instead of a single script. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void importPhonebook(const std::function<void(DataImageBuilder&)>& fill, FormatVersion version = {2, 3}) {
        DataImageBuilder builder;
        builder.phonebook(version, kDomain, kPhonebookTime);
        fill(builder);
        ASSERT_TRUE(db->importPhonebook(builder.bytes()));
    }

    // The query must name its column v and carry no semicolon, as it is nested in another one. Its
    // own ORDER BY fixes the order of the joined text. Without rows group_concat gives NULL, which
    // the tests compare as an empty string.
    std::string rows(const std::string& sqlText) {
        return getFirstRowText(sql("SELECT group_concat(v, ' ') AS v FROM (" + sqlText + ");"), "v");
    }
};

// Every script runs on a database of the current version with an image of its own version,
// and leaves the version it serves.
TEST_F(MergeStatements, EveryScriptRunsWithAnImageOfItsVersion) {
    // The script is held as a member pointer, so that each one is called by itself, past the
    // choice by version that an import makes.
    struct Case {
        const char* name;
        ImageKind kind;
        FormatVersion version;
        void (Database::*script)();
        bool onLogin;
    };
    // The cases share the two databases, so each script after the first runs over what the earlier
    // ones left. The rising versions make the check below meaningful: after mergePhonebookV21 the
    // stored 2.0 must have become 2.1.
    const std::vector<Case> cases{
        {"mergePhonebookV20", ImageKind::Phonebook, {2, 0}, &Database::mergePhonebookV20, false},
        {"mergePhonebookV21", ImageKind::Phonebook, {2, 1}, &Database::mergePhonebookV21, false},
        {"mergePhonebookV22", ImageKind::Phonebook, {2, 2}, &Database::mergePhonebookV22, false},
        {"mergePhonebookV23", ImageKind::Phonebook, {2, 3}, &Database::mergePhonebookV23, false},
        {"mergeSettingsV20", ImageKind::Settings, {2, 0}, &Database::mergeSettingsV20, false},
        {"mergeSettingsV21", ImageKind::Settings, {2, 1}, &Database::mergeSettingsV21, false},
        {"mergeSettingsV22", ImageKind::Settings, {2, 2}, &Database::mergeSettingsV22, false},
        {"mergeSettingsV23", ImageKind::Settings, {2, 3}, &Database::mergeSettingsV23, false},
        {"mergeSettingsV24", ImageKind::Settings, {2, 4}, &Database::mergeSettingsV24, false},
        {"mergeUserDataV20", ImageKind::UserData, {2, 0}, &Database::mergeUserDataV20, false},
        {"mergeUserDataV21", ImageKind::UserData, {2, 1}, &Database::mergeUserDataV21, false},
        {"mergeUserDataV22", ImageKind::UserData, {2, 2}, &Database::mergeUserDataV22, false},
        {"mergeLoginSettings", ImageKind::Settings, {2, 0}, &Database::mergeLoginSettings, true},
        {"importLoginCredentials", ImageKind::Provisioning, {2, 0}, &Database::importLoginCredentials, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(merge(c.onLogin ? *login : *db, sampleImage(c.kind, c.version), c.script));
        const std::pair<std::int32_t, std::int32_t> version{c.version.major, c.version.minor};
        // Only merges that record a version in the main database are checked. The login settings
        // case is left out because the main database still says 2.4 from mergeSettingsV24 at that
        // point, not the 2.0 of the login image.
        if (c.kind == ImageKind::Phonebook) {
            EXPECT_EQ(db->getPhonebookVersion(), version);
        } else if (c.kind == ImageKind::Settings && !c.onLogin) {
            EXPECT_EQ(db->getStoredDataVersion("settings"), version);
        }
    }
}

// A person who left the phone book keeps a row while something refers to it; from 2.2 on
// one that nothing refers to goes, as do favourites outside the phone book.
TEST_F(MergeStatements, PersonsWhoLeftThePhonebook) {
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::Phonebook)) {
        SCOPED_TRACE(versionText(version));
        // Run at the default 2.3 in every round, whatever version is under test, so that all three
        // persons start out as phone book users.
        importPhonebook([](DataImageBuilder& b) {
            b.person(samplePerson("ada", "Ada", "Lovelace"))
                .person(samplePerson("grace", "Grace", "Hopper"))
                .person(samplePerson("babbage", "Charles", "Babbage"));
        });
        // Grace is held by a message and Babbage by nothing but a favourite; this is what
        // separates them in the second import.
        message("m-1", "room-1", 0, 3, 1000, "grace");
        db->addFavorite("babbage");
        db->addFavorite("ada");

        importPhonebook([](DataImageBuilder& b) { b.person(samplePerson("ada", "Ada", "Lovelace")); }, version);
        // At 2.2 and 2.3 Babbage's favourite goes because he left the phone book, so nothing holds
        // his row and it goes too. Grace stays with fromPhonebook 0, as her message still refers
        // to her. At 2.0 and 2.1 both rows and both favourites stay.
        const bool pruned = version.minor >= 2;
        EXPECT_EQ(rows("SELECT id || ':' || fromPhonebook AS v FROM users ORDER BY id"),
                  pruned ? "ada:1 grace:0" : "ada:1 babbage:0 grace:0");
        EXPECT_EQ(rows("SELECT userid AS v FROM favorites ORDER BY userid"), pruned ? "ada" : "ada babbage");
        // The next round stores the same message id and favourites again, and must not find
        // references left from this one.
        sql("DELETE FROM messages; DELETE FROM favorites;");
    }
}

// A phone book speaks for its own domain: a user of the same id from another domain stays.
TEST_F(MergeStatements, APhonebookWritesOnlyUsersOfItsOwnDomain) {
    // The row is flagged as coming from a phone book and shares its id with a person in the image,
    // so the domain is what tells it apart.
    sql("INSERT INTO users (id, domain, fromPhonebook, firstname, sipid, server_userid) VALUES ('grace', 'other.org', 1, "
        "'Other', 'grace@other.org', 'grace');");
    // One version from before the pruning of 2.2 and one from after it: the foreign row has to
    // survive both the writing and the removing of users.
    for (const FormatVersion version : {FormatVersion{2, 1}, FormatVersion{2, 3}}) {
        SCOPED_TRACE(versionText(version));
        importPhonebook(
            [](DataImageBuilder& builder) {
                // Babbage is the counter-check: his new row shows that the merge did write users,
                // so an unchanged Grace is not the result of a merge that did nothing.
                builder.person(samplePerson("grace", "Grace", "Hopper")).person(samplePerson("babbage", "C", "B"));
            },
            version);
        EXPECT_EQ(rows("SELECT id || ':' || domain || ':' || firstname AS v FROM users WHERE id IN ('grace', "
                       "'babbage') ORDER BY id"),
                  "babbage:example.org:C grace:other.org:Other");
    }
}

TEST_F(MergeStatements, ContactTypesFoldIntoFourKinds) {
    importPhonebook([](DataImageBuilder& b) {
        for (int contactType = 0; contactType <= 7; ++contactType) {
            b.person(samplePerson("p" + std::to_string(contactType), "P", "Q", contactType));
        }
    });
    // Read by position, since p0 to p7 sort like their contact types: 0 and 7 become 0, 1 and 3
    // become 1, 4 becomes 2, and 2, 5 and 6 become 3.
    EXPECT_EQ(rows("SELECT type AS v FROM users ORDER BY id"), "0 1 3 1 2 3 3 0");
    // Before 2.2 the image has no contact type: the column keeps its default.
    importPhonebook([](DataImageBuilder& b) { b.person(samplePerson("p4", "P", "Q", 4)); }, {2, 1});
    // The same person had type 2 from the 2.3 import above, so the older merge does not carry the
    // earlier value over.
    EXPECT_EQ(getFirstRowInt(db->getUser("p4"), "type"), 1);
}

TEST_F(MergeStatements, OwnDisplayNameAndTimeStampComeFromThePhonebook) {
    // The account's user id is qualified with its domain, as the phone book's ids are.
    importPhonebook([](DataImageBuilder& b) { b.person(samplePerson("ada@example.org", "Augusta Ada", "King")); });
    // The name in the account row is put together from the person's first and last name.
    EXPECT_EQ(getFirstRowText(db->getSystems(), "username"), "Augusta Ada King");
    EXPECT_EQ(getFirstRowInt(db->getSystems(), "phonebook_last_updated"), kPhonebookTime);
    // A phone book without the account's own person clears the name to NULL instead of leaving the
    // previous one.
    importPhonebook([](DataImageBuilder& b) { b.person(samplePerson("grace", "Grace", "Hopper")); });
    EXPECT_TRUE(isFirstRowNull(db->getSystems(), "username"));
}

TEST_F(MergeStatements, DevicesCapabilitiesAndConferenceDomainsAreReplaced) {
    ASSERT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, {2, 3})));
    EXPECT_EQ(rows("SELECT deviceid || ':' || flag AS v FROM capabilities"), "1:video");
    EXPECT_EQ(rows("SELECT id || '@' || domain AS v FROM conference_domains"), "conf-1@conference.example.org");
    // The second image names one device and neither lists nor conference domains. Device 1 and its
    // capability must go, and the two tables the image says nothing about must end up empty.
    importPhonebook([](DataImageBuilder& b) {
        b.person(samplePerson("ada", "Ada", "Lovelace")).device(3, "ada").capability(3, "chat");
    });
    EXPECT_EQ(rows("SELECT id || ':' || userid AS v FROM devices ORDER BY id"), "3:ada");
    EXPECT_EQ(rows("SELECT deviceid || ':' || flag AS v FROM capabilities"), "3:chat");
    EXPECT_EQ(rowCount("conference_domains"), 0);
    EXPECT_EQ(rowCount("lists"), 0);
}

// The server's standard messages keep the user's order while the server still has them;
// those it dropped go, and the user's own texts stay.
TEST_F(MergeStatements, StandardMessagesOfTheServerAndOfTheUser) {
    // The first image holds sm-1 from the sample and sm-2 added here; the second import below
    // brings only the sample, which makes sm-2 the dropped one.
    DataImageBuilder first;
    addSettings(first, {2, 4});
    first.standardMessage({"sm-2", "Busy", 20});
    ASSERT_TRUE(db->importSettings(first.bytes()));
    db->moveStandardMessageToEnd("sm-1");
    db->insertStandardMessage("own-1", "See you");
    // The weight is read after the move instead of being written as a number, so the test depends
    // only on the merge leaving it alone.
    const std::int64_t order = getFirstRowInt(sql("SELECT client_weight FROM standard_messages WHERE id='sm-1';"),
                                              "client_weight");

    ASSERT_TRUE(db->importSettings(sampleImage(ImageKind::Settings, {2, 4})));
    EXPECT_EQ(rows("SELECT id || ':' || server_defined AS v FROM standard_messages ORDER BY id"), "own-1:0 sm-1:1");
    EXPECT_EQ(getFirstRowInt(sql("SELECT client_weight FROM standard_messages WHERE id='sm-1';"), "client_weight"),
              order);
}

TEST_F(MergeStatements, ServerSettingsAreKeptOnlyFrom24) {
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::Settings)) {
        SCOPED_TRACE(versionText(version));
        // Planted again in every round, so that each version has to remove it: 2.4 puts the
        // image's own settings in its place, the earlier ones leave the table empty.
        sql("INSERT OR REPLACE INTO server_settings (key, value) VALUES ('old', '1');");
        ASSERT_TRUE(db->importSettings(sampleImage(ImageKind::Settings, version)));
        EXPECT_EQ(rows("SELECT key AS v FROM server_settings"), version.minor >= 4 ? "retention" : "");
        EXPECT_EQ(db->getServerVersion(), version.minor >= 2 ? "5.3.1-207" : "Unknown (pre 5.3.1)");
        EXPECT_EQ(getFirstRowInt(db->getSystems(), "settings_last_updated"), kSettingsTime);
    }
}

TEST_F(MergeStatements, PersonDataKeepsEarlierDevices) {
    // Device 5 is not in the image, which brings device 7. Unlike a phone book, user data adds to
    // the stored devices, so both must be there afterwards.
    sql("INSERT INTO devices (id, userid) VALUES (5, 'hopper');");
    db->insertUser("hopper", kDomain, "G", "H", "sip:hopper@vrmq.example.org", 1);
    db->markUserDeleted("hopper");
    ASSERT_TRUE(db->importUserData(sampleImage(ImageKind::UserData, {2, 2})));
    EXPECT_EQ(getFirstRowInt(db->getUser("hopper"), "deleted"), 0);
    EXPECT_EQ(rows("SELECT id AS v FROM devices ORDER BY id"), "5 7");
}

TEST_F(MergeStatements, DeleteAllContentKeepsAccountDirectoryAndHistory) {
    // Everything up to the call fills the tables checked below; a table that was empty from the
    // start would prove nothing about the deletion.
    ASSERT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, {2, 3})));
    ASSERT_TRUE(db->importSettings(sampleImage(ImageKind::Settings, {2, 4})));
    room("room-1");
    message("m-1", "room-1");
    db->addUserToRoom("ada", "room-1", 1);
    db->addFavorite("grace");
    db->insertCallStream("s-1", "c-1", "grace", 1000, 1, 0);
    db->insertAttachment("a-1", 1, 1, "p", "f", "t", "ta");
    db->linkAttachmentToMessage("m-1", "a-1");

    db->deleteAllContent();
    for (const char* table : {"messages", "rooms", "users_rooms", "attachments", "messages_attachments", "users"}) {
        EXPECT_EQ(rowCount(table), 0) << table;
    }
    // Favourites and list memberships stay although the users they name are gone, so these rows
    // must be able to stand without a users row.
    for (const char* table : {"systems", "lists", "users_lists", "favorites", "call_streams", "devices",
                              "capabilities", "features", "standard_messages", "server_settings"}) {
        EXPECT_GT(rowCount(table), 0) << table;
    }
    // The phone book time drops from the imported value to 1. The type is compared as well, since
    // SQLite could also hold the value as text.
    EXPECT_EQ(getFirstRowText(sql("SELECT typeof(phonebook_last_updated) || ':' || phonebook_last_updated AS v "
                                  "FROM systems;"),
                              "v"),
              "integer:1");
}

} // namespace
} // namespace vantorel::test
