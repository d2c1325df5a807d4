#pragma once

#include "db/GenericDatabase.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

struct SchemaUpgradeChain;

// The SDK's database: the keyed connection plus one operation per SQL statement. The same class
// serves the main database, the login database, an imported chat database, the migration copy
// and the export file; which tables an object has depends on its file.
//
// The query operations are grouped by the tables they concern, each family in its own
// Database*.cpp file; every operation is exactly one call of the connection and leaves errors
// to its caller.
class Database : public GenericDatabase {
public:
    // Opens (and for a new file creates, running creationScript) the keyed file, then switches
    // the journal to write-ahead logging. Throws what the connection throws.
    Database(const std::string& path, const std::string& creationScript, const SecureBytes& key,
             bool lowMemory);

    // ---- Whole-database operations (Database.cpp) ----

    bool tableExists(const std::string& name);
    bool hasSystemsTable();     // true for a main database
    bool hasCredentialsTable(); // true for a login database
    // The account's domain from `systems`, else from `credentials`, else "".
    std::string getDomain();
    // The local_settings row of id; no rows (and no query) on a database without `systems`.
    DatabaseResult findLocalSetting(const std::string& id);

    // Ids (column `id`) of the rooms not yet created on the server.
    DatabaseResult getNotCreatedRooms();
    // Rooms left in "creation pending" by an interrupted run go back to "not created".
    void resetPendingRoomCreations();
    // Rooms left in the second deletion step go back to "delete pending".
    void resetPendingRoomDeletions();

    // Brings the main database's indexes to the current set and refreshes the planner's
    // statistics (skipped in low-memory mode).
    void ensureIndexes();

    // major.minor.patch-build, or "Unknown (pre 5.3.1)" when the server never reported one.
    std::string getServerVersion();
    // (major, minor) of the last imported "phonebook" or "settings"; 0 where nothing is stored.
    // Throws "Unknown version key" for any other key.
    std::pair<std::int32_t, std::int32_t> getStoredDataVersion(const std::string& key);
    std::pair<std::int32_t, std::int32_t> getPhonebookVersion();
    bool isPhonebookVersion23OrNewer();

    // Replaces the migration copy with a copy of the closed database file, then reopens. Throws
    // when the copy cannot be made whole; no partial copy is left behind.
    void createMigrationCopy();
    const std::string& getMigrationCopyPath() const { return migrationCopyPath; }

    // ---- Schema upgrades (DatabaseUpgrade.cpp) ----

    // Bring the database to the current main ("4.1") or login ("2.0") schema version, one step
    // at a time; each step is all-or-nothing. Throw "Wrong database version" for a version
    // outside the chain.
    void upgradeMainDatabase();
    void upgradeLoginDatabase();

    // ---- Account, settings and key-value queries (DatabaseAccount.cpp) ----

    DatabaseResult getSystems();
    DatabaseResult getServerVersionFields(const std::string& domain);
    void setSystemsClientCert(const std::string& clientCert);
    DatabaseResult getCredentials();   // login database
    bool isProvisioned();              // login database
    void setCredentialsClientCert(const std::string& clientCert); // login database
    DatabaseResult getServerEndpoints(const std::string& domain, const std::string& functionality);
    DatabaseResult getFeature(const std::string& featureId);
    DatabaseResult getKeyValue(const std::string& keyword);
    void setKeyValue(const std::string& keyword, const std::string& value);
    DatabaseResult getLocalSetting(const std::string& id);
    void setLocalSetting(const std::string& id, const std::string& value, int version);
    DatabaseResult getServerSetting(const std::string& key);
    DatabaseResult getVoipTunnels(const std::string& domain);
    DatabaseResult getStandardMessages();
    void insertStandardMessage(const std::string& id, const std::string& text);
    void renameStandardMessage(const std::string& text, const std::string& id);
    void deleteStandardMessage(const std::string& id);
    void resetStandardMessageOrder();
    void moveStandardMessageToEnd(const std::string& id);
    DatabaseResult getSchemaVersion();
    void resetSchemaVersion();
    DatabaseResult getExceptions(); // only an export file has the table

    // ---- Room queries used by the whole-database operations (Database.cpp) ----

    DatabaseResult getRoomsByStatus(int status);
    void setRoomStatus(int status, const std::string& roomId);

private:
    // The shapes every query operation takes: one statement run once, without a transaction,
    // its rows returned or dropped; or a script of several statements run as one transaction.
    DatabaseResult queryRows(const std::string& sql, std::vector<DatabaseValue> values = {});
    void runStatement(const std::string& sql, std::vector<DatabaseValue> values = {});
    void runScriptInTransaction(const std::string& script);

    std::string readSchemaVersion(bool inTransaction);
    void upgrade(const SchemaUpgradeChain& chain);
    void resetRoomStatus(int from, int to);
    void logJournalSettings();

    std::string migrationCopyPath;
};

} // namespace vantorel
