#include "db/Database.h"

#include "db/RawDatabaseKey.h"
#include "db/SchemaUpgradeChain.h"
#include "misc/FileUtils.h"
#include "misc/ScopeExit.h"
#include "misc/log.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vantorel {

namespace {

// The tables of the old device's database that the merge reads.
const std::vector<std::string> mergedTables{
    "attachments", "calls", "call_streams", "favorites", "last_seen", "local_settings", "locations", "messages",
    "messages_attachments", "messages_delivered", "messages_locations", "rooms", "standard_messages",
    "users_rooms", "rooms_lists",
};

} // namespace

bool Database::mergeImportedChatDb(const std::string& importedPath, const SecureBytes& importedKey) {
    try {
        openImportedChatDb(importedPath, importedKey);
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Migration: Exception: %s", failure.what());
        return false;
    }
    // The open above left the file under the raw key of its database key.
    attachKeyedDatabase(importedPath, RawDatabaseKey::of(importedKey));
    const ScopeExit detach([this] {
        try {
            detachDatabase();
        } catch (const std::exception& failure) {
            VLOG_ERROR("Migration: detaching the imported database failed: %s", failure.what());
        }
    });
    return mergeAttachedChatDb();
}

void Database::openImportedChatDb(const std::string& importedPath, const SecureBytes& importedKey) {
    // Opening a missing file would create an empty database, whose merge would delete every
    // room of this device.
    if (!FileUtils::fileExists(importedPath)) {
        throw std::runtime_error("Imported database does not exist: " + importedPath);
    }
    // Its tables must have exactly the columns, in the same order, as this database's: the
    // merge copies rows by position. A version outside the chain is refused here.
    Database imported(importedPath, schemaCreationScript, importedKey, false);
    // Every page is read (and, keyed, authenticated) before anything is taken from it or
    // written to it: a file cut short or changed on the way is refused as a whole.
    if (!imported.quickCheck()) {
        throw std::runtime_error("Imported database fails its integrity check");
    }
    imported.upgradeMainDatabase();
    imported.close();
}

bool Database::mergeAttachedChatDb() {
    try {
        checkImageTables(mergedTables);
        mergeMigratedChatDatabase();
        return true;
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Merge failed! %s", failure.what());
        return false;
    }
}

bool Database::deployMergedDb(const std::string& mergedPath) {
    // Held across the swap: a statement of another thread would open the main path again
    // while it names the wrong file.
    std::lock_guard<FairRecursiveMutex> lock(mutex);
    close();
    const std::string merged = mergedPath.empty() ? migrationCopyPath : mergedPath;
    const bool applied = !isOpenElsewhere(getPath()) && !isOpenElsewhere(merged) && swapInMergedFile(merged);
    open("");
    return applied;
}

bool Database::isOpenElsewhere(const std::string& databasePath) {
    // The last connection to close takes the write-ahead log with it. A log that is still
    // there belongs to another connection; replayed onto the file that took this name it
    // would mix the two databases.
    if (!std::filesystem::exists(databasePath + "-wal")) {
        return false;
    }
    VLOG_ERROR("Migration: ERROR: %s is open elsewhere; the merged DB is not deployed.", databasePath.c_str());
    return true;
}

bool Database::swapInMergedFile(const std::string& mergedPath) {
    // A whole database stays at the main path at every instant, so that a crash at any step
    // leaves the old or the merged one there: the backup is a second name of the main file,
    // made beside it and then put in the place of an earlier backup in one step, and the
    // merged file replaces the main one in one step.
    const std::string backupPath = getPath() + ".old";
    VLOG(1, "Migration: backing up the main DB to %s", backupPath.c_str());
    if (!linkBackup(backupPath)) {
        VLOG_ERROR("Migration: ERROR: Existing main DB could not be backed up.");
        return false;
    }
    VLOG(1, "Migration: putting the merged DB in place");
    if (FileUtils::replaceFile(mergedPath, getPath()) != 0) {
        VLOG_ERROR("ERROR: Migration: Merged DB could not be renamed. --> Re-deploy old main DB!");
        return false;
    }
    VLOG(1, "Migration: merged DB in place");
    return true;
}

bool Database::linkBackup(const std::string& backupPath) {
    const std::string linkPath = backupPath + ".new";
    std::error_code error;
    std::filesystem::remove(linkPath, error);
    std::filesystem::create_hard_link(getPath(), linkPath, error);
    if (!error && FileUtils::replaceFile(linkPath, backupPath) == 0) {
        return true;
    }
    std::filesystem::remove(linkPath, error);
    return false;
}

void Database::restoreFromBackup(const std::string& databasePath) {
    // Only a crash half-way through a deploy of an earlier version could leave the backup
    // without a main database; opening would create an empty one in its place.
    const std::string backupPath = databasePath + ".old";
    if (!FileUtils::fileExists(databasePath) && FileUtils::fileExists(backupPath)) {
        VLOG_ERROR("Migration: main DB missing, restoring its backup %s", backupPath.c_str());
        FileUtils::renameFile(backupPath, databasePath);
    }
}

} // namespace vantorel
