#include "db/Database.h"

#include "db/SchemaUpgradeChain.h"
#include "misc/FileUtils.h"
#include "misc/ScopeExit.h"
#include "misc/log.h"

#include <mutex>
#include <stdexcept>
#include <string>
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
    attachKeyedDatabase(importedPath, importedKey);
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
    // while it names no file, or the wrong one, and create an empty database there.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    close();
    const Deployment outcome = swapInMergedFile(mergedPath.empty() ? migrationCopyPath : mergedPath);
    if (outcome != Deployment::Lost) {
        open("");
    }
    return outcome == Deployment::Applied;
}

Database::Deployment Database::swapInMergedFile(const std::string& mergedPath) {
    const std::string backupPath = getPath() + ".old";
    // The backup of an earlier migration is older than the database that now takes its
    // place; while it is there, the database could not be backed up. It goes only while the
    // main file exists, which is then the newer copy.
    if (fileExists() && FileUtils::fileExists(backupPath)) {
        VLOG(1, "Migration: removing the backup of an earlier migration: %s", backupPath.c_str());
        FileUtils::deleteFile(backupPath);
    }
    if (FileUtils::renameFile(getPath(), backupPath) != 0) {
        VLOG_ERROR("Migration: ERROR: Existing main DB could not be backed up.");
        return fileExists() ? Deployment::OldKept : Deployment::Lost;
    }
    if (FileUtils::renameFile(mergedPath, getPath()) == 0) {
        return Deployment::Applied;
    }
    VLOG_ERROR("ERROR: Migration: Merged DB could not be renamed. --> Re-deploy old main DB!");
    if (!FileUtils::deleteFile(getPath())) {
        VLOG_ERROR("ERROR: Migration: Deletion of erronous main DB fails --> re-install and reprovision!");
        return Deployment::Lost;
    }
    if (FileUtils::renameFile(backupPath, getPath()) != 0) {
        VLOG_ERROR("ERROR: Migration: Rename of backed main DB --> re-install and reprovision!");
        return Deployment::Lost;
    }
    return Deployment::OldKept;
}

} // namespace vantorel
