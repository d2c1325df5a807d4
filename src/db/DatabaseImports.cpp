#include "db/Database.h"

#include "db/Transaction.h"
#include "misc/ScopeExit.h"
#include "misc/log.h"

#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {

// The merge that serves images of major version 2 and this minor version. Outside the
// unnamed namespace: `Database::ImageImport` holds a list of them.
struct MergeOfVersion {
    std::int32_t minor;
    void (Database::*merge)();
};

namespace {

constexpr MergeOfVersion phonebookMerges[] = {
    {0, &Database::mergePhonebookV20},
    {1, &Database::mergePhonebookV21},
    {2, &Database::mergePhonebookV22},
    {3, &Database::mergePhonebookV23},
};
constexpr MergeOfVersion userDataMerges[] = {
    {0, &Database::mergeUserDataV20},
    {1, &Database::mergeUserDataV21},
    {2, &Database::mergeUserDataV22},
};
constexpr MergeOfVersion settingsMerges[] = {
    {0, &Database::mergeSettingsV20}, {1, &Database::mergeSettingsV21}, {2, &Database::mergeSettingsV22},
    {3, &Database::mergeSettingsV23}, {4, &Database::mergeSettingsV24},
};
constexpr MergeOfVersion loginSettingsMerges[] = {{0, &Database::mergeLoginSettings}};
constexpr MergeOfVersion provisioningMerges[] = {{0, &Database::importProvisionedSystem}};
constexpr MergeOfVersion loginProvisioningMerges[] = {{0, &Database::importLoginCredentials}};

// The merge for the version: the one of exactly that minor version, else the last one for
// every later minor version; none for another major version.
const MergeOfVersion* mergeFor(std::span<const MergeOfVersion> merges, std::int32_t major, std::int32_t minor) {
    if (major != 2) {
        return nullptr;
    }
    for (const MergeOfVersion& merge : merges) {
        if (merge.minor == minor) {
            return &merge;
        }
    }
    return minor >= merges.back().minor ? &merges.back() : nullptr;
}

} // namespace

// How one kind of image is imported: its version read, its merges, the tables they read.
struct Database::ImageImport {
    const char* kind;          // as the error lines name it
    const char* loggedVersion; // the version line's name, or null for no version line
    DatabaseResult (Database::*versionQuery)();
    std::span<const MergeOfVersion> merges;
    std::vector<std::string> tables;
    std::vector<std::string> singleRowTables; // the tables the merges take to hold one row
};

namespace {

const std::vector<std::string> phonebookTables{
    "phonebook_meta", "users", "lists", "users_lists", "devices", "capabilities", "conference_domains",
    "conference_domain_capabilities"};
const std::vector<std::string> userDataTables{"user_data_meta", "users", "devices", "capabilities"};
const std::vector<std::string> settingsTables{
    "settings_meta", "systems", "server_version", "endpoints", "features", "voip_tunnels", "standard_messages",
    "server_settings"};
const std::vector<std::string> loginSettingsTables{"settings_meta", "systems", "endpoints", "features"};
const std::vector<std::string> provisioningTables{"provisioning_meta", "provision"};
const std::vector<std::string> settingsSingleRowTables{"settings_meta", "systems", "server_version"};

} // namespace

bool Database::importPhonebook(std::span<const unsigned char> image) {
    static const ImageImport import{"phonebook", "Phonebook", &Database::getPhonebookMetaVersion, phonebookMerges,
                                    phonebookTables, {"phonebook_meta"}};
    return importImage(image, import);
}

const Database::ImageImport& Database::userDataImport() {
    static const ImageImport import{"user data", "User data", &Database::getUserDataMetaVersion, userDataMerges,
                                    userDataTables, {"user_data_meta"}};
    return import;
}

bool Database::importUserData(std::span<const unsigned char> image) {
    return importImage(image, userDataImport());
}

bool Database::importUserData(std::span<const unsigned char> image, const std::vector<std::string>& replacedUserIds) {
    return importImage(image, userDataImport(), [this, &replacedUserIds] {
        for (const std::string& userId : replacedUserIds) {
            markUserDeleted(userId);
        }
    });
}

bool Database::importSettings(std::span<const unsigned char> image) {
    static const ImageImport import{"settings", "Settings", &Database::getSettingsMetaVersion, settingsMerges,
                                    settingsTables, settingsSingleRowTables};
    return importImage(image, import);
}

bool Database::importLoginSettings(std::span<const unsigned char> image) {
    static const ImageImport import{"settings", nullptr, &Database::getSettingsMetaVersion, loginSettingsMerges,
                                    loginSettingsTables, settingsSingleRowTables};
    return importImage(image, import);
}

bool Database::importProvisioning(std::span<const unsigned char> image) {
    static const ImageImport import{"provisioning", nullptr, &Database::getProvisioningMetaVersion,
                                    provisioningMerges, provisioningTables, provisioningTables};
    return importImage(image, import);
}

bool Database::importLoginProvisioning(std::span<const unsigned char> image) {
    static const ImageImport import{"provisioning", nullptr, &Database::getProvisioningMetaVersion,
                                    loginProvisioningMerges, provisioningTables, provisioningTables};
    return importImage(image, import);
}

bool Database::importImage(std::span<const unsigned char> image, const ImageImport& import,
                           const std::function<void()>& beforeMerge) {
    // Every import attaches its image under the one name "DL": the connection is held from the
    // attach to the detach, so that imports finishing at once on other threads (the phone book's,
    // the settings') run one after the other instead of refusing each other's attach.
    const std::lock_guard<FairRecursiveMutex> connection(mutex);
    attachDownloadedImage(image);
    // Whatever happens next, the image goes: a "DL" left attached would refuse every later
    // attach on this connection, and the caller takes the image's memory back.
    const ScopeExit detach([this] {
        try {
            detachDatabase();
        } catch (const std::exception& failure) {
            VLOG_ERROR("Detaching the downloaded image failed: %s", failure.what());
        }
    });
    try {
        checkImageSchemaSize();
        checkImageTables(import.tables);
        if (!beforeMerge) {
            return mergeImageOfVersion(import);
        }
        // The merge's own transaction becomes part of this one.
        Transaction transaction(*this);
        beforeMerge();
        if (!mergeImageOfVersion(import)) {
            return false;
        }
        transaction.commit();
        return true;
    } catch (const std::runtime_error&) {
        // The connection (or the table check) has logged what failed; a merge script that
        // failed was rolled back.
        return false;
    } catch (const std::invalid_argument&) {
        VLOG_ERROR("Unexpected %s version: not a number", import.kind);
        return false;
    } catch (const std::out_of_range&) {
        VLOG_ERROR("Unexpected %s version: not a 32-bit number", import.kind);
        return false;
    }
}

bool Database::mergeImageOfVersion(const ImageImport& import) {
    const auto [major, minor] = readMetaVersion((this->*import.versionQuery)());
    if (import.loggedVersion != nullptr) {
        VLOG(1, "%s version: %d.%d", import.loggedVersion, major, minor);
    }
    const MergeOfVersion* merge = mergeFor(import.merges, major, minor);
    if (merge == nullptr) {
        VLOG_ERROR("Unexpected %s version: %d.%d", import.kind, major, minor);
        return false;
    }
    checkImageSingleRows(import.singleRowTables);
    (this->*merge->merge)();
    return true;
}

std::pair<std::int32_t, std::int32_t> Database::readMetaVersion(const DatabaseResult& rows) {
    return {getFirstRowNumber(rows, "majorVersion"), getFirstRowNumber(rows, "minorVersion")};
}

std::int32_t Database::getFirstRowNumber(const DatabaseResult& rows, const std::string& column) {
    switch (getFirstRowType(rows, column)) {
    case DatabaseResultValue::Int:
        return static_cast<std::int32_t>(getFirstRowInt(rows, column));
    case DatabaseResultValue::Text:
        return std::stoi(getFirstRowText(rows, column));
    default:
        return 0;
    }
}

} // namespace vantorel
