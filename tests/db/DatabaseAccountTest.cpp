// Account, settings and key-value queries, and a check that every statement of the query
// layer and of the whole-database operations prepares on databases of the current version.

#include "QueryFixture.h"
#include "SchemaInspector.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vantorel::test {
namespace {

using Rows = std::vector<SchemaInspector::Row>;

// Gives each test its own main and login database in a temporary directory, so nothing one test
// stores can reach the next. Tests fill tables with raw SQL or with the query methods, then check
// the outcome through the query layer or by reading the main file separately. The separate reading
// matters for writes: it shows the stored rows themselves, so a writing method is not judged only
// by its matching reader.
class AccountQueries : public ::testing::Test {
protected:
    // Declared first because the paths and databases below are built from it. Members are
    // destroyed in reverse order, so the fixture lets go of both databases before the directory
    // object goes.
    TempDir dir;
    // Kept as a member because rows() opens the same file a second time.
    std::string path = dir.file("vantorel_main.sqlite");
    std::shared_ptr<Database> main = openMainDatabase(path);
    std::shared_ptr<Database> login = openLoginDatabase(dir.file("vantorel_login.sqlite"));

    void run(Database& database, const std::string& sql) { database.executeScript(sql, false); }
    // Opens the main file anew on each call, so it sees what has reached the file and not what the
    // open main object may hold. Values compare as text: an integer 8 is "8" and a NULL is
    // std::nullopt. The login database cannot be read this way.
    Rows rows(const std::string& sql) { return SchemaInspector(path, testKeyText).query(sql); }

    // Keeps the order in which getStandardMessages returned the rows, which is what the ordering
    // test compares.
    std::vector<std::string> standardMessageIds() {
        return texts(main->getStandardMessages(), "standard_messageid");
    }
};

// Results are discarded and only exceptions count. The entries run in the listed order on one
// database: message "s" is inserted before it is renamed, moved and deleted, and
// resetSchemaVersion comes last because it overwrites the stored version.
TEST_F(AccountQueries, EveryStatementRunsOnDatabasesOfTheCurrentVersion) {
    // Each call prepares its statement and binds its values: a typo in a statement, a column
    // that the layout lacks or a wrong number of placeholders fails here.
    const std::vector<std::pair<const char*, std::function<void()>>> mainOperations{
        {"tableExists", [&] { main->tableExists("systems"); }},
        {"getDomain", [&] { main->getDomain(); }},
        {"findLocalSetting", [&] { main->findLocalSetting("id"); }},
        {"getNotCreatedRooms", [&] { main->getNotCreatedRooms(); }},
        {"resetPendingRoomCreations", [&] { main->resetPendingRoomCreations(); }},
        {"resetPendingRoomDeletions", [&] { main->resetPendingRoomDeletions(); }},
        {"ensureIndexes", [&] { main->ensureIndexes(); }},
        {"getServerVersion", [&] { main->getServerVersion(); }},
        {"getStoredDataVersion", [&] { main->getStoredDataVersion("settings"); }},
        {"isPhonebookVersion23OrNewer", [&] { main->isPhonebookVersion23OrNewer(); }},
        {"getSystems", [&] { main->getSystems(); }},
        {"getServerVersionFields", [&] { main->getServerVersionFields("d"); }},
        {"setSystemsClientCert", [&] { main->setSystemsClientCert("pem"); }},
        {"getServerEndpoints", [&] { main->getServerEndpoints("d", "f"); }},
        {"getFeature", [&] { main->getFeature("1"); }},
        {"getKeyValue", [&] { main->getKeyValue("k"); }},
        {"setKeyValue", [&] { main->setKeyValue("k", "v"); }},
        {"getLocalSetting", [&] { main->getLocalSetting("id"); }},
        {"setLocalSetting", [&] { main->setLocalSetting("id", "v", 1); }},
        {"getServerSetting", [&] { main->getServerSetting("k"); }},
        {"getVoipTunnels", [&] { main->getVoipTunnels("d"); }},
        {"getStandardMessages", [&] { main->getStandardMessages(); }},
        {"insertStandardMessage", [&] { main->insertStandardMessage("s", "text"); }},
        {"renameStandardMessage", [&] { main->renameStandardMessage("text", "s"); }},
        {"moveStandardMessageToEnd", [&] { main->moveStandardMessageToEnd("s"); }},
        {"resetStandardMessageOrder", [&] { main->resetStandardMessageOrder(); }},
        {"deleteStandardMessage", [&] { main->deleteStandardMessage("s"); }},
        {"getRoomsByStatus", [&] { main->getRoomsByStatus(0); }},
        {"setRoomStatus", [&] { main->setRoomStatus(1, "r"); }},
        {"getSchemaVersion", [&] { main->getSchemaVersion(); }},
        {"resetSchemaVersion", [&] { main->resetSchemaVersion(); }},
    };
    for (const auto& [name, operation] : mainOperations) {
        // All entries fail at the same source line, so the trace is what names the broken
        // operation. EXPECT lets the remaining entries run after a failure.
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(operation());
    }

    // getDomain, getServerEndpoints and getFeature are in both lists because their statements must
    // prepare on the login layout as well as on the main one.
    const std::vector<std::pair<const char*, std::function<void()>>> loginOperations{
        {"getDomain", [&] { login->getDomain(); }},
        {"getCredentials", [&] { login->getCredentials(); }},
        {"isProvisioned", [&] { login->isProvisioned(); }},
        {"setCredentialsClientCert", [&] { login->setCredentialsClientCert("pem"); }},
        {"getServerEndpoints", [&] { login->getServerEndpoints("d", "f"); }},
        {"getFeature", [&] { login->getFeature("1"); }},
    };
    for (const auto& [name, operation] : loginOperations) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(operation());
    }
}

TEST_F(AccountQueries, ExceptionsAreReadOnlyFromAnExportFile) {
    // A main database of the current version has no exceptions table, so the query throws until
    // the script below creates one.
    EXPECT_THROW(main->getExceptions(), std::runtime_error);
    run(*main, "CREATE TABLE exceptions( id INTEGER PRIMARY KEY, query TEXT, exception TEXT );"
               "INSERT INTO exceptions (query, exception) VALUES ('q', 'e');");
    const auto result = main->getExceptions();
    // ASSERT ends the test here on a wrong size, because front() needs at least one row.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front().getText("query"), "q");
    EXPECT_EQ(result.front().getText("exception"), "e");
}

TEST_F(AccountQueries, ProvisionedOnceCredentialsAreStored) {
    // An empty credentials table means not provisioned; one row with a domain and a user id is
    // enough to change the answer.
    EXPECT_FALSE(login->isProvisioned());
    run(*login, "INSERT INTO credentials (domain, userid) VALUES ('example.org', 'me@example.org');");
    EXPECT_TRUE(login->isProvisioned());
    EXPECT_EQ(getFirstRowText(login->getCredentials(), "userid"), "me@example.org");
}

TEST_F(AccountQueries, RenewedClientCertificateReplacesTheStoredOne) {
    // The certificate is held twice, in systems of the main database and in credentials of the
    // login database. Each copy has its own setter, so a renewal has to call both.
    run(*main, "INSERT INTO systems (domain, client_cert) VALUES ('example.org', 'old');");
    run(*login, "INSERT INTO credentials (domain, client_cert) VALUES ('example.org', 'old');");
    main->setSystemsClientCert("new");
    login->setCredentialsClientCert("new");
    EXPECT_EQ(getFirstRowText(main->getSystems(), "client_cert"), "new");
    EXPECT_EQ(getFirstRowText(login->getCredentials(), "client_cert"), "new");
}

TEST_F(AccountQueries, EndpointsAreFoundByDomainAndFunctionality) {
    // Only the first two rows match both conditions. The third differs in functionality and the
    // fourth in domain, so ignoring either condition would give three rows instead of two.
    run(*main, "INSERT INTO server_endpoints (domain, functionality, method, url) VALUES "
               "('example.org', 'phonebook', 'GET', 'https://a/pb'),"
               "('example.org', 'phonebook', 'GET', 'https://b/pb'),"
               "('example.org', 'settings', 'GET', 'https://a/s'),"
               "('other.org', 'phonebook', 'GET', 'https://o/pb');");
    const auto endpoints = main->getServerEndpoints("example.org", "phonebook");
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[0].getText("url"), "https://a/pb");
    EXPECT_EQ(endpoints[1].getText("url"), "https://b/pb");
    EXPECT_EQ(endpoints[1].getText("method"), "GET");
    EXPECT_EQ(endpoints[1].getText("functionality"), "phonebook");
}

TEST_F(AccountQueries, TunnelRowsCarryTheirAliasedColumns) {
    // The columns sip and delay are read back below as is_sip and tunnel_delay; dns keeps its
    // name.
    run(*main, "INSERT INTO voip_tunnels (domain, mode, dns, port, dual_mode, sip, delay) VALUES "
               "('example.org', 'auto', 'tunnel.example.org', '443', 0, 1, 250);");
    const auto tunnels = main->getVoipTunnels("example.org");
    ASSERT_EQ(tunnels.size(), 1u);
    EXPECT_EQ(tunnels.front().getInt("is_sip"), 1);
    EXPECT_EQ(tunnels.front().getInt("tunnel_delay"), 250);
    EXPECT_EQ(tunnels.front().getText("dns"), "tunnel.example.org");
    EXPECT_TRUE(main->getVoipTunnels("other.org").empty());
}

TEST_F(AccountQueries, KeyValuesAreReplacedAndMissingOnesGiveNoRow) {
    // A missing key gives an empty result, not a row with a null value, so callers must check for
    // emptiness.
    EXPECT_TRUE(main->getKeyValue("never set").empty());
    main->setKeyValue("state", "1");
    main->setKeyValue("state", "2");
    // Reads the whole table instead of calling getKeyValue, so a second row left for the same
    // keyword would show up here.
    EXPECT_EQ(rows("SELECT keyword, value FROM keyvalue"), (Rows{{"state", "2"}}));
}

TEST_F(AccountQueries, ServerSettingByKey) {
    run(*main, "INSERT INTO server_settings (key, value) VALUES ('a', 'x');");
    EXPECT_EQ(getFirstRowText(main->getServerSetting("a"), "value"), "x");
    EXPECT_TRUE(main->getServerSetting("b").empty());
}

TEST_F(AccountQueries, OwnStandardMessageGoesAfterAllOthersWithTheAccountsDomain) {
    // The new message takes its domain from this systems row, so the row has to exist first.
    run(*main, "INSERT INTO systems (domain) VALUES ('example.org');");
    main->insertStandardMessage("first", "On my way");
    // The first message in an empty table gets client_weight 1. An own message has no server
    // weight and is marked with server_defined 0.
    EXPECT_EQ(
        rows("SELECT domain, message, client_weight, server_weight, server_defined FROM standard_messages"),
        (Rows{{"example.org", "On my way", "1", std::nullopt, "0"}}));

    // With the highest weight raised to 7, the next message must get 8. A weight taken from the
    // number of rows would give 2.
    run(*main, "UPDATE standard_messages SET client_weight = 7;");
    main->insertStandardMessage("second", "Call me");
    EXPECT_EQ(rows("SELECT client_weight FROM standard_messages WHERE id = 'second'"), (Rows{{"8"}}));
}

TEST_F(AccountQueries, SavedOrderListsUnplacedServerMessagesFirst) {
    run(*main, "INSERT INTO standard_messages (id, message, server_weight, server_defined) VALUES "
               "('A', 'a', 1, 1), ('B', 'b', 2, 1);");
    // Before the user orders anything, the server's order holds (higher weight first).
    EXPECT_EQ(standardMessageIds(), (std::vector<std::string>{"B", "A"}));

    // Saving an order means clearing the old one and then moving each message to the end in the
    // wanted sequence, so the message moved last is listed last.
    main->resetStandardMessageOrder();
    main->moveStandardMessageToEnd("B");
    main->moveStandardMessageToEnd("A");
    EXPECT_EQ(standardMessageIds(), (std::vector<std::string>{"B", "A"}));

    // The first saved order equals the server's own, so it proves little. This one reverses it,
    // and A now precedes B although B has the higher server weight.
    main->resetStandardMessageOrder();
    main->moveStandardMessageToEnd("A");
    main->moveStandardMessageToEnd("B");
    EXPECT_EQ(standardMessageIds(), (std::vector<std::string>{"A", "B"}));

    // A server message that arrives later has no place of the user's yet: it comes first.
    run(*main, "INSERT INTO standard_messages (id, message, server_weight, server_defined) VALUES ('C', 'c', "
               "0, 1);");
    // C has the lowest server weight, 0, and still leads: having no saved place counts before any
    // weight.
    EXPECT_EQ(standardMessageIds(), (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(AccountQueries, OnlyOwnStandardMessagesAreRenamedOrDeleted) {
    run(*main, "INSERT INTO standard_messages (id, message, server_weight, server_defined) VALUES "
               "('server', 'from server', 1, 1);");
    main->insertStandardMessage("own", "mine");

    // The new text is the first argument and the id the second. Renaming a server message changes
    // nothing and raises no error; deleting one below behaves the same way.
    main->renameStandardMessage("changed", "server");
    main->renameStandardMessage("renamed", "own");
    EXPECT_EQ(rows("SELECT id, message FROM standard_messages ORDER BY id"),
              (Rows{{"own", "renamed"}, {"server", "from server"}}));

    main->deleteStandardMessage("server");
    main->deleteStandardMessage("own");
    EXPECT_EQ(rows("SELECT id FROM standard_messages"), (Rows{{"server"}}));

    const auto listed = main->getStandardMessages();
    ASSERT_EQ(listed.size(), 1u);
    // The message text is returned under the column name standard_message, not message as in the
    // table.
    EXPECT_EQ(listed.front().getText("standard_message"), "from server");
    EXPECT_EQ(listed.front().getInt("server_defined"), 1);
}

TEST_F(AccountQueries, SchemaVersionCanBeReadAndReset) {
    EXPECT_EQ(getFirstRowText(main->getSchemaVersion(), "version"), "4.2");
    main->resetSchemaVersion();
    // Resetting writes the text "init" over the version and leaves the table with its single row.
    EXPECT_EQ(rows("SELECT version FROM meta"), (Rows{{"init"}}));
}

} // namespace
} // namespace vantorel::test
