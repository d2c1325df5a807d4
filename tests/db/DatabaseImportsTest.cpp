// Downloaded images of every kind and format version imported into keyed main and plain login
// databases: which merge serves which version, and what a failed import leaves behind.

#include "ExceptionText.h"
#include "LogLines.h"
#include "QueryFixture.h"
#include "SampleImages.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {
namespace {

class DataImports : public QueryTest {
protected:
    std::shared_ptr<Database> login = openLoginDatabase(dir.file("vantorel_login.sqlite"));
    LogLines log;

    void SetUp() override {
        ASSERT_TRUE(db->importProvisioning(sampleImage(ImageKind::Provisioning, {2, 0})));
        log.clear();
    }

    static bool attached(Database& database) {
        return !database.executeQuery("SELECT 1 FROM pragma_database_list WHERE name = 'DL';").empty();
    }
    std::string users() {
        return getFirstRowText(sql("SELECT group_concat(id || ':' || fromPhonebook, ' ') AS v FROM "
                                   "(SELECT id, fromPhonebook FROM users ORDER BY id);"),
                               "v");
    }
    std::pair<std::int32_t, std::int32_t> pair(FormatVersion version) { return {version.major, version.minor}; }
};

// Each image kind at each version its merges serve, with what that merge leaves.
TEST_F(DataImports, EachKindImportsAtEachSupportedVersion) {
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::Phonebook)) {
        SCOPED_TRACE("phone book " + versionText(version));
        EXPECT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, version)));
        EXPECT_EQ(db->getPhonebookVersion(), pair(version));
        EXPECT_EQ(users(), "ada:1 grace:1");
        EXPECT_FALSE(attached(*db));
    }
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::Settings)) {
        SCOPED_TRACE("settings " + versionText(version));
        const auto image = sampleImage(ImageKind::Settings, version);
        EXPECT_TRUE(db->importSettings(image));
        EXPECT_EQ(db->getStoredDataVersion("settings"), pair(version));
        EXPECT_TRUE(login->importLoginSettings(image));
        EXPECT_EQ(getFirstRowText(login->getServerEndpoints(kDomain, "remoteKeyDownload"), "url"),
                  "https://keys.example.org/key");
        EXPECT_FALSE(attached(*db));
        EXPECT_FALSE(attached(*login));
    }
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::UserData)) {
        SCOPED_TRACE("user data " + versionText(version));
        sql("DELETE FROM users WHERE id = 'hopper';");
        EXPECT_TRUE(db->importUserData(sampleImage(ImageKind::UserData, version)));
        EXPECT_EQ(getFirstRowText(db->getUser("hopper"), "firstname"), "Grace");
        EXPECT_EQ(getFirstRowInt(db->getUser("hopper"), "type"), version.minor >= 2 ? 3 : 1);
        EXPECT_FALSE(attached(*db));
    }
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::Provisioning)) {
        SCOPED_TRACE("provisioning " + versionText(version));
        EXPECT_TRUE(login->importLoginProvisioning(sampleImage(ImageKind::Provisioning, version)));
        EXPECT_TRUE(login->isProvisioned());
        EXPECT_FALSE(attached(*login));
    }
}

// A later minor version of format 2 runs the newest merge, and is recorded as its version.
TEST_F(DataImports, LaterMinorVersionRunsTheLastMerge) {
    EXPECT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, {2, 5})));
    EXPECT_EQ(db->getPhonebookVersion(), std::make_pair(2, 3));
    EXPECT_EQ(rowCount("conference_domains"), 1);
    EXPECT_TRUE(log.has("Phonebook version: 2.5"));

    EXPECT_TRUE(db->importSettings(sampleImage(ImageKind::Settings, {2, 9})));
    EXPECT_EQ(db->getStoredDataVersion("settings"), std::make_pair(2, 4));
    EXPECT_EQ(getFirstRowText(db->getServerSetting("retention"), "value"), "30");

    EXPECT_TRUE(db->importUserData(sampleImage(ImageKind::UserData, {2, 7})));
    EXPECT_EQ(getFirstRowInt(db->getUser("hopper"), "type"), 3);

    EXPECT_TRUE(login->importLoginSettings(sampleImage(ImageKind::Settings, {2, 8})));
    EXPECT_TRUE(login->importLoginProvisioning(sampleImage(ImageKind::Provisioning, {2, 3})));
}

// Versions without a merge are refused with false and an error line; nothing changes.
TEST_F(DataImports, VersionsOutsideTheChainAreRefused) {
    struct Case {
        ImageKind kind;
        FormatVersion version;
        std::function<bool(const std::vector<unsigned char>&)> import;
        std::string line;
    };
    const auto onMain = [this](bool (Database::*import)(std::span<const unsigned char>)) {
        return [this, import](const std::vector<unsigned char>& image) { return (*db.*import)(image); };
    };
    const auto onLogin = [this](bool (Database::*import)(std::span<const unsigned char>)) {
        return [this, import](const std::vector<unsigned char>& image) { return (*login.*import)(image); };
    };
    const std::vector<Case> cases{
        {ImageKind::Phonebook, {3, 0}, onMain(&Database::importPhonebook), "Unexpected phonebook version: 3.0"},
        {ImageKind::Phonebook, {1, 9}, onMain(&Database::importPhonebook), "Unexpected phonebook version: 1.9"},
        {ImageKind::Phonebook, {2, -1}, onMain(&Database::importPhonebook), "Unexpected phonebook version: 2.-1"},
        {ImageKind::UserData, {1, 2}, onMain(&Database::importUserData), "Unexpected user data version: 1.2"},
        {ImageKind::Settings, {3, 4}, onMain(&Database::importSettings), "Unexpected settings version: 3.4"},
        {ImageKind::Settings, {1, 0}, onLogin(&Database::importLoginSettings), "Unexpected settings version: 1.0"},
        {ImageKind::Provisioning, {3, 0}, onMain(&Database::importProvisioning),
         "Unexpected provisioning version: 3.0"},
        {ImageKind::Provisioning, {1, 0}, onLogin(&Database::importLoginProvisioning),
         "Unexpected provisioning version: 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.clear();
        DataImageBuilder builder;
        addKind(builder, c.kind, c.version);
        sql("DELETE FROM systems;");
        EXPECT_FALSE(c.import(builder.bytes()));
        EXPECT_TRUE(log.mentionsAtLevel(0, c.line));
        EXPECT_EQ(rowCount("users") + rowCount("systems") + rowCount("server_endpoints"), 0);
        EXPECT_FALSE(login->isProvisioned());
        EXPECT_FALSE(attached(*db));
        EXPECT_FALSE(attached(*login));
    }
}

// The version columns count by their type: an INT by itself, a TEXT as the number it
// starts with, anything else as 0.
TEST_F(DataImports, VersionIsReadFromTextAndIntegerColumns) {
    struct Case {
        const char* change;
        bool imported;
        std::pair<std::int32_t, std::int32_t> recorded;
    };
    const std::vector<Case> cases{
        {"'2', 1", true, {2, 1}},
        {"' +2', '2 beta'", true, {2, 2}},
        {"4294967298, 3", true, {2, 3}},
        {"2.0, 0", false, {0, 0}},
        {"NULL, 3", false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        sql("UPDATE systems SET phonebook_version_major = 0, phonebook_version_minor = 0;");
        DataImageBuilder builder;
        addPhonebook(builder, {2, 3});
        builder.execute(phonebookMetaRow(c.change));
        EXPECT_EQ(db->importPhonebook(builder.bytes()), c.imported);
        EXPECT_EQ(db->getPhonebookVersion(), c.recorded);
    }
    // No row at all reads as 0.0.
    DataImageBuilder builder;
    addPhonebook(builder, {2, 3});
    builder.execute("DELETE FROM phonebook_meta;");
    EXPECT_FALSE(db->importPhonebook(builder.bytes()));
    EXPECT_TRUE(log.has("Unexpected phonebook version: 0.0"));
}

std::string manyViews(int count) {
    std::string script;
    for (int view = 0; view < count; ++view) {
        script += "CREATE VIEW v" + std::to_string(view) + " AS SELECT 1;";
    }
    return script;
}

// Whatever goes wrong after the attach, the import reports false, the database keeps what
// it had, and the image is detached: the next import on the connection works.
TEST_F(DataImports, FailedImportsReturnFalseAndDetach) {
    ASSERT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, {2, 3})));
    struct Case {
        const char* name;
        std::string change;
    };
    const std::vector<Case> cases{
        {"no meta table", "DROP TABLE phonebook_meta;"},
        {"version text that is no number", phonebookMetaRow("'two', 3")},
        {"version text beyond 32 bits", phonebookMetaRow("2, '99999999999'")},
        // The users are merged before the lists: the failing statement comes later.
        {"merge that fails half-way", "ALTER TABLE lists DROP COLUMN name;"},
        {"table that is not plain", "DROP TABLE users_lists; CREATE VIEW users_lists AS SELECT 'ada' AS userid, "
                                    "'team-1' AS listid;"},
        // Checking what each of many views is would take minutes.
        {"schema of many objects", manyViews(100)},
        // The merge joins the meta table to every row of the others.
        {"two meta rows", "INSERT INTO phonebook_meta SELECT * FROM phonebook_meta;"},
        // The readers of the merged rows take no BLOB.
        {"BLOB value", "UPDATE users SET title = x'0001' WHERE id = 'babbage';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataImageBuilder builder;
        addPhonebook(builder, {2, 3});
        builder.person(samplePerson("babbage", "Charles", "Babbage")).execute(c.change);
        EXPECT_FALSE(db->importPhonebook(builder.bytes()));
        EXPECT_FALSE(attached(*db));
        EXPECT_EQ(users(), "ada:1 grace:1");
        EXPECT_EQ(rowCount("lists"), 1);
    }
    EXPECT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, {2, 3})));
}

// The settings merges join the image's system row to every endpoint, feature and tunnel: an
// image with a second one is refused instead of multiplying them with every import.
TEST_F(DataImports, SettingsWithMoreThanOneSystemRowAreRefused) {
    ASSERT_TRUE(db->importSettings(sampleImage(ImageKind::Settings, {2, 4})));
    const std::int64_t endpoints = rowCount("server_endpoints");
    for (const char* table : {"systems", "server_version"}) {
        SCOPED_TRACE(table);
        DataImageBuilder builder;
        addSettings(builder, {2, 4});
        builder.execute(std::string("INSERT INTO ") + table + " SELECT * FROM " + table + ";");
        EXPECT_FALSE(db->importSettings(builder.bytes()));
        EXPECT_TRUE(log.has(std::string("Downloaded image refused: table ") + table + " has 2 rows, not one"));
        EXPECT_EQ(rowCount("server_endpoints"), endpoints);
    }
}

// The requested users are marked deleted in the import's transaction: those the image brings
// come back, the others stay deleted; a failed import deletes nobody, at every version.
TEST_F(DataImports, UserDataMarksTheRequestedUsersDeletedOnlyWithASuccessfulImport) {
    ASSERT_TRUE(db->importPhonebook(sampleImage(ImageKind::Phonebook, {2, 3})));
    const auto deleted = [this](const std::string& id) { return getFirstRowInt(db->getUser(id), "deleted"); };
    for (const FormatVersion version : dataimages::supportedVersions(ImageKind::UserData)) {
        SCOPED_TRACE("user data " + versionText(version));
        sql("UPDATE users SET deleted = 0;");
        DataImageBuilder broken;
        addUserData(broken, version);
        broken.execute("DROP TABLE users; CREATE TABLE users(id TEXT);");
        EXPECT_FALSE(db->importUserData(broken.bytes(), {"hopper", "grace"}));
        EXPECT_EQ(deleted("grace"), 0);
        EXPECT_FALSE(attached(*db));

        EXPECT_TRUE(db->importUserData(sampleImage(ImageKind::UserData, version), {"hopper", "grace"}));
        EXPECT_EQ(deleted("grace"), 1) << "not in the image";
        EXPECT_EQ(deleted("hopper"), 0);
        EXPECT_EQ(deleted("ada"), 0) << "not requested";
        EXPECT_FALSE(attached(*db));
    }
}

TEST_F(DataImports, ProvisioningCreatesTheAccountAndCredentialRows) {
    const DatabaseResult systems = db->getSystems();
    ASSERT_EQ(systems.size(), 1u);
    const std::vector<std::pair<const char*, std::string>> expected{
        {"domain", "example.org"},          {"name", "example.org"},
        {"realm", "vrmq.example.org"},      {"userid", "ada@example.org"},
        {"sipid", "sip:ada@vrmq.example.org"}, {"password", "sip password of ada"},
        {"devicekey", "device key of ada"}, {"username", "Ada Lovelace"},
        {"root_cert", "ROOT CERT PEM"},     {"im_cert", "IM CERT PEM"},
        {"client_cert", "CLIENT CERT AND KEY PEM"},
    };
    for (const auto& [column, value] : expected) {
        EXPECT_EQ(systems[0].getText(column), value) << column;
    }
    EXPECT_EQ(getFirstRowText(sql("SELECT server_userid FROM systems;"), "server_userid"), "ada");
    for (const char* column : {"last_provisioned", "phonebook_last_updated", "settings_last_updated"}) {
        EXPECT_EQ(systems[0].getInt(column), 0) << column;
    }
    // The image carries its settings too: the provisioning handling imports them next.
    EXPECT_TRUE(db->importSettings(sampleImage(ImageKind::Provisioning, {2, 0})));
    EXPECT_EQ(getFirstRowText(db->getSystems(), "name"), "Example Organisation");

    ASSERT_TRUE(login->importLoginProvisioning(sampleImage(ImageKind::Provisioning, {2, 0})));
    const DatabaseResult credentials = login->getCredentials();
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_EQ(credentials[0].getText("userid"), "ada@example.org");
    EXPECT_EQ(credentials[0].getText("password"), "sip password of ada");
    EXPECT_EQ(credentials[0].getText("client_cert"), "CLIENT CERT AND KEY PEM");
    // The login database replaces its row; the account row of the main database exists once.
    EXPECT_TRUE(login->importLoginProvisioning(sampleImage(ImageKind::Provisioning, {2, 0})));
    EXPECT_FALSE(db->importProvisioning(sampleImage(ImageKind::Provisioning, {2, 0})));
    EXPECT_FALSE(attached(*db));
    EXPECT_EQ(db->getSystems().size(), 1u);
}

TEST_F(DataImports, SettingsGoToTheMainAndTheLoginDatabase) {
    ASSERT_TRUE(login->importLoginProvisioning(sampleImage(ImageKind::Provisioning, {2, 0})));
    const auto image = sampleImage(ImageKind::Settings, {2, 3});
    ASSERT_TRUE(db->importSettings(image));
    ASSERT_TRUE(login->importLoginSettings(image));
    EXPECT_TRUE(log.has("Settings version: 2.3"));

    EXPECT_EQ(db->getServerVersion(), "5.3.1-207");
    EXPECT_EQ(getFirstRowInt(db->getAttachmentMaxSize(kDomain), "attachment_max_size"), 25);
    EXPECT_EQ(rowCount("server_endpoints"), 2);
    EXPECT_EQ(getFirstRowText(db->getVoipTunnels(kDomain), "dns"), "tunnel.example.org");

    EXPECT_EQ(getFirstRowText(login->getCredentials(), "remote_key_url"), "https://keys.example.org/key");
    EXPECT_EQ(getFirstRowText(login->executeQuery("SELECT group_concat(functionality) AS f FROM server_endpoints;"),
                              "f"),
              "remoteKeyDownload");
    EXPECT_EQ(getFirstRowText(login->getFeature("f-1"), "name"), "calls");
}

// The phone book's and the settings' downloads may finish at the same moment on two threads:
// both imports go through, one after the other, though each attaches its image as "DL".
TEST_F(DataImports, ImportsOnTwoThreadsAtOnceBothGoThrough) {
    const auto phonebook = sampleImage(ImageKind::Phonebook, {2, 3});
    const auto settings = sampleImage(ImageKind::Settings, {2, 3});
    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    const auto importEach = [&](bool (Database::*import)(std::span<const unsigned char>),
                                const std::vector<unsigned char>& image) {
        for (int round = 0; round < kRounds; ++round) {
            try {
                failures += ((*db).*import)(image) ? 0 : 1;
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread phonebookImports(importEach, &Database::importPhonebook, std::cref(phonebook));
    importEach(&Database::importSettings, settings);
    phonebookImports.join();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(attached(*db));
    EXPECT_EQ(users(), "ada:1 grace:1");
    EXPECT_EQ(db->getStoredDataVersion("settings"), pair({2, 3}));
}

} // namespace
} // namespace vantorel::test
