#include "db/Database.h"

#include "communication-sdk/RoomStatus.h"
#include "misc/log.h"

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

// Copies source over target and checks that the copy is as long as the source. Returns the
// reason of a failure, or "" when the copy is whole.
std::string copyWholeFile(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error) {
        return error.message();
    }
    const auto sourceSize = fs::file_size(source, error);
    if (error) {
        return error.message();
    }
    const auto targetSize = fs::file_size(target, error);
    if (error) {
        return error.message();
    }
    if (sourceSize != targetSize) {
        return "copy has " + std::to_string(targetSize) + " of " + std::to_string(sourceSize) + " bytes";
    }
    return {};
}

} // namespace

Database::Database(const std::string& databasePath, const std::string& creationScript,
                   std::span<const unsigned char> databaseKey, bool lowMemoryMode)
    : GenericDatabase(databasePath, creationScript, databaseKey, lowMemoryMode),
      migrationCopyPath(databasePath + ".migcopy") {
    executeQuery("pragma journal_mode=WAL", {}, false);
    if (logbackend::currentCutoff() >= 1) {
        logJournalSettings();
    }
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
    // Holding the mutex across close, copy and reopen keeps every other thread's query out
    // until the object is usable again; closing checkpoints the write-ahead log into the file.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    close();
    const std::string failure = copyWholeFile(getPath(), migrationCopyPath);
    if (!failure.empty()) {
        // A short copy must never be taken for the database: remove whatever was written.
        std::error_code ignored;
        std::filesystem::remove(migrationCopyPath, ignored);
    }
    open("");
    if (!failure.empty()) {
        VLOG_ERROR("Copying database %s to %s failed: %s", getPath().c_str(), migrationCopyPath.c_str(),
                   failure.c_str());
        throw std::runtime_error("Migration copy of the database failed: " + failure);
    }
}

} // namespace vantorel
