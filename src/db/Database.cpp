#include "db/Database.h"

#include "communication-sdk/RoomStatus.h"
#include "db/DatabaseError.h"
#include "db/RawDatabaseKey.h"
#include "db/Transaction.h"
#include "misc/log.h"

#include <sqlcipher/sqlite3.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace vantorel {

namespace {

// Run in this order each time the main database is opened: the first two add indexes that
// older files lack, the drops remove indexes that newer composite ones replace (or that only
// earlier program versions made), and the rest add the composite indexes.
constexpr std::array indexStatements{
    "CREATE INDEX IF NOT EXISTS messages_replyid ON messages (replyid) WHERE replyid IS NOT NULL",
    "CREATE INDEX IF NOT EXISTS messages_status_delivered ON messages_status (delivered) WHERE delivered IS "
    "NOT NULL",
    "DROP INDEX IF EXISTS messages_attachments_messageid",
    "DROP INDEX IF EXISTS messages_attachments_attachmentid",
    "DROP INDEX IF EXISTS messages_id",
    "DROP INDEX IF EXISTS rooms_id",
    "DROP INDEX IF EXISTS users_room_roomid",
    "DROP INDEX IF EXISTS messages_roomid",
    "CREATE INDEX IF NOT EXISTS messages_roomid_sent ON messages (roomid ASC, sent DESC)",
    "CREATE INDEX IF NOT EXISTS messages_roomid_type ON messages (roomid ASC, type DESC)",
    "CREATE INDEX IF NOT EXISTS messages_status_roomid ON messages (status ASC, roomid DESC) "
    "WHERE status=1 OR status=4 OR status=8",
    "CREATE INDEX IF NOT EXISTS attachments_status ON attachments (status ASC)",
    "CREATE INDEX IF NOT EXISTS users_rooms_roomid ON users_rooms (roomid ASC)",
};

// Rows of each index that ANALYZE reads: the limit SQLite itself takes for its own refresh of
// the statistics (PRAGMA optimize).
constexpr int analysisRowLimit = 400;

// Copies source over target and checks that the copy is as long as the source. The target's
// write-ahead log and index go first: a copy that was open when its process was killed leaves
// them behind, and opened beside the new copy SQLite would replay the old pages into it.
void copyWholeFile(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const char* companion : {"-wal", "-shm"}) {
        fs::remove(target + companion, error);
        if (error) {
            throw DatabaseError("a stale " + std::string(companion) + " file of the copy stays: " + error.message(),
                                SQLITE_IOERR);
        }
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    const auto sourceSize = error ? 0 : fs::file_size(source, error);
    const auto targetSize = error ? 0 : fs::file_size(target, error);
    if (error) {
        throw DatabaseError(error.message(), SQLITE_IOERR);
    }
    if (sourceSize != targetSize) {
        throw DatabaseError("copy has " + std::to_string(targetSize) + " of " + std::to_string(sourceSize) +
                                " bytes",
                            SQLITE_IOERR);
    }
}

} // namespace

Database::Database(const std::string& databasePath, const std::string& creationScript,
                   std::span<const unsigned char> databaseKey, bool lowMemoryMode)
    : GenericDatabase(databasePath, creationScript, openingKey(databasePath, databaseKey), lowMemoryMode),
      migrationCopyPath(databasePath + ".migcopy") {
    executeQuery("pragma journal_mode=WAL", {}, false);
    if (logbackend::currentCutoff() >= 1) {
        logJournalSettings();
    }
}

SecureBytes Database::openingKey(const std::string& databasePath, std::span<const unsigned char> databaseKey) {
    restoreFromBackup(databasePath);
    return RawDatabaseKey::adopt(databasePath, databaseKey);
}

void Database::logJournalSettings() {
    VLOG(1, "journal_mode: %s",
         getFirstRowTextAt(executeQuery("pragma journal_mode;", {}, false), 0).c_str());
    VLOG(
        1, "synchronous: %llu",
        static_cast<unsigned long long>(getFirstRowIntAt(executeQuery("pragma synchronous;", {}, false), 0)));
    VLOG(1, "journal_size_limit: %llu",
         static_cast<unsigned long long>(
             getFirstRowIntAt(executeQuery("pragma journal_size_limit;", {}, false), 0)));
}

DatabaseResult Database::queryRows(const std::string& sql, const std::vector<DatabaseValue>& values) {
    return executeQuery(sql, values, false);
}

void Database::runStatement(const std::string& sql, const std::vector<DatabaseValue>& values) {
    executeQuery(sql, values, false);
}

bool Database::tableExists(const std::string& name) {
    return !queryRows("SELECT name FROM sqlite_master WHERE type='table' AND name=?;", {DatabaseValue(name)})
                .empty();
}

bool Database::hasSystemsTable() {
    return tableExists("systems");
}

bool Database::hasCredentialsTable() {
    return tableExists("credentials");
}

std::string Database::getDomain() {
    if (hasSystemsTable()) {
        return getFirstRowText(getSystems(), "domain");
    }
    if (hasCredentialsTable()) {
        return getFirstRowText(getCredentials(), "domain");
    }
    return {};
}

DatabaseResult Database::findLocalSetting(const std::string& id) {
    if (!hasSystemsTable()) {
        return {};
    }
    return getLocalSetting(id);
}

DatabaseResult Database::getNotCreatedRooms() {
    return getRoomsByStatus(RoomStatusNotCreated);
}

void Database::resetPendingRoomCreations() {
    resetRoomStatus(RoomStatusCreationPending, RoomStatusNotCreated);
}

void Database::resetPendingRoomDeletions() {
    resetRoomStatus(RoomStatusDeletePendingStep2, RoomStatusDeletePending);
}

void Database::resetRoomStatus(int from, int to) {
    for (const auto& row : getRoomsByStatus(from)) {
        setRoomStatus(to, row.getText("id"));
    }
}

DatabaseResult Database::getRoomsByStatus(int status) {
    return queryRows("SELECT id FROM rooms WHERE created = ?;", {DatabaseValue(status)});
}

void Database::setRoomStatus(int status, const std::string& roomId) {
    runStatement("UPDATE rooms SET created = ? WHERE id = ?;",
                 {DatabaseValue(status), DatabaseValue(roomId)});
}

void Database::ensureIndexes() {
    for (const char* statement : indexStatements) {
        runStatement(statement);
    }
    if (!isLowMemory()) {
        // The statistics come from about that many rows of each index rather than from all of
        // them: the planner needs their proportions, and a full analysis read every index of the
        // account at each open.
        runStatement("PRAGMA analysis_limit=" + std::to_string(analysisRowLimit));
        runStatement("ANALYZE");
    }
}

std::string Database::getServerVersion() {
    const DatabaseResult rows = getServerVersionFields(getDomain());
    if (isFirstRowNull(rows, "server_version_major")) {
        return "Unknown (pre 5.3.1)";
    }
    return std::to_string(getFirstRowInt(rows, "server_version_major")) + "." +
           std::to_string(getFirstRowInt(rows, "server_version_minor")) + "." +
           std::to_string(getFirstRowInt(rows, "server_version_patch")) + "-" +
           std::to_string(getFirstRowInt(rows, "server_version_build"));
}

std::pair<std::int32_t, std::int32_t> Database::getStoredDataVersion(const std::string& kind) {
    if (kind != "phonebook" && kind != "settings") {
        throw std::runtime_error("Unknown version key");
    }
    const DatabaseResult rows = getSystems();
    return {static_cast<std::int32_t>(getFirstRowInt(rows, kind + "_version_major")),
            static_cast<std::int32_t>(getFirstRowInt(rows, kind + "_version_minor"))};
}

std::pair<std::int32_t, std::int32_t> Database::getPhonebookVersion() {
    return getStoredDataVersion("phonebook");
}

bool Database::isPhonebookVersion23OrNewer() {
    const auto [majorVersion, minorVersion] = getPhonebookVersion();
    return (majorVersion == 2 && minorVersion >= 3) || majorVersion > 2;
}

void Database::createMigrationCopy() {
    // Holding the mutex keeps every other thread's query on this object out until the copy
    // is made and checked.
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    try {
        copyWholeDatabase();
    } catch (const DatabaseError& failure) {
        // A copy that is not the whole database must never be taken for it.
        std::error_code ignored;
        std::filesystem::remove(migrationCopyPath, ignored);
        VLOG_ERROR("Copying database %s to %s failed: %s", getPath().c_str(), migrationCopyPath.c_str(),
                   failure.what());
        throw DatabaseError(std::string("Migration copy of the database failed: ") + failure.what(),
                            failure.resultCode());
    }
}

void Database::copyWholeDatabase() {
    // Committed transactions may still sit in the write-ahead log, also those of other
    // connections to the file: closing this connection would not move them into the file
    // while another one is open. The checkpoint moves them and empties the log; it does not
    // complete while another connection still reads from the log.
    const DatabaseResult checkpoint = queryRows("PRAGMA wal_checkpoint(TRUNCATE);");
    if (getFirstRowInt(checkpoint, "busy") != 0) {
        throw DatabaseError("the write-ahead log could not be emptied", SQLITE_BUSY);
    }
    // With the write lock no connection can add to the log, and with the log empty nothing can
    // be checkpointed into the file: the file is the whole database until the lock ends. A
    // commit that slipped in before the lock shows as a log that is no longer empty.
    Transaction writeLock(*this);
    std::error_code error;
    const auto logSize = std::filesystem::file_size(getPath() + "-wal", error);
    if (!error && logSize != 0) {
        throw DatabaseError("the write-ahead log filled again before the copy", SQLITE_BUSY);
    }
    const std::int64_t pages = getFirstRowInt(queryRows("PRAGMA page_count;"), "page_count");
    copyWholeFile(getPath(), migrationCopyPath);
    checkMigrationCopy(pages);
    writeLock.commit(); // nothing was written; this only ends the lock
}

void Database::checkMigrationCopy(std::int64_t pages) {
    GenericDatabase copy(migrationCopyPath, "", getKey(), true);
    if (!copy.quickCheck()) {
        throw DatabaseError("the copy fails its integrity check", SQLITE_CORRUPT);
    }
    const std::int64_t copiedPages = getFirstRowInt(copy.executeQuery("PRAGMA page_count;"), "page_count");
    if (copiedPages != pages) {
        throw DatabaseError("the copy has " + std::to_string(copiedPages) + " of " + std::to_string(pages) +
                                " pages",
                            SQLITE_CORRUPT);
    }
}

} // namespace vantorel
