// The database export: the access code that confirms it, and the export itself on the core
// thread (the main database in the clear and every attachment decrypted, below a folder the
// user chose).

#include "messenger/MessengerImpl.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "db/Database.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/state/ServiceLocator.h"
#include "misc/FileUtils.h"
#include "misc/Settings.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <stdexcept>

namespace vantorel {

namespace {

constexpr const char* kWorkCopyName = "database.sqlite";

// Runs the function when the scope ends, however it ends.
template <class Function> class OnExit {
public:
    explicit OnExit(Function function) : function_(std::move(function)) {}
    ~OnExit() { function_(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Function function_;
};

} // namespace

bool MessengerImpl::verifyDatabaseExportCode(const std::string& enteredCode) {
    if (!isFeatureEnabled(FeatureAllowDatabaseExport)) {
        return false;
    }
    // Without the device's id the code would follow from the fixed text alone, the same on
    // every device.
    const std::string clientId = getClientId();
    if (clientId.empty()) {
        return false;
    }
    const bool verified = verifyAccessCode(enteredCode, clientId + std::string(accessCodeGuid));
    if (verified) {
        mExportCodeVerified = true;
    }
    return verified;
}

void MessengerImpl::exportDatabase(const std::shared_ptr<ExportDatabaseReq>& request) {
    const auto answer = [&](const std::string& text, bool success, std::int32_t progress) {
        sendEvent(std::make_shared<ExportDatabaseResp>(request, text, success, progress));
    };
    if (!isFeatureEnabled(FeatureAllowDatabaseExport)) {
        answer("Feature not available", false, 0);
        return;
    }
    // A confirmation step, so that nobody exports by accident; the README says why it is not
    // a protection.
    if (!mExportCodeVerified) {
        VLOG_ERROR("Archiving: ERROR: the access code was not verified");
        answer("Access code not verified", false, 0);
        return;
    }
    const auto database = getMainDatabase();
    // The own participant's user id; the phone book need not list the own user.
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    const std::string userId = keys ? keys->getUserId() : std::string();
    if (!database || userId.empty()) {
        answer("Database not open", false, 0);
        return;
    }
    const std::string exportFolder = request->getDestination() + "/" + userId + "_(" +
                                     formatFileTime(static_cast<std::int64_t>(currentTimeMs())) + ")/";
    const std::string workFolder = mTempDirectory + "/export/";
    const std::string workCopy = workFolder + kWorkCopyName;
    if (FileUtils::isDirectory(exportFolder)) {
        answer(exportFolder, false, 0);
        return;
    }
    // The periodic downloads pause during the export and resume with their interval on every
    // exit; the work copy is the whole database in the clear and never outlives the export.
    // Both happen before the last answer, so that whoever hears it finds them done.
    struct Outcome {
        std::string text;
        bool success;
    };
    const Outcome outcome = [&] {
        const std::uint64_t savedInterval = mPhonebookAndSettingsSeconds.exchange(0);
        const OnExit restore([&] {
            FileUtils::deleteFile(workCopy);
            mPhonebookAndSettingsSeconds = savedInterval;
        });
        FileUtils::createDirectories(exportFolder);
        FileUtils::createDirectories(workFolder);
        const auto attachments = AttachmentLoader(database, weak_from_this()).getAllAttachments(true, false);
        size_t copied = 0;
        for (const auto& attachment : attachments) {
            try {
                if (!attachment->copyUnencryptedDataTo(exportFolder + attachment->getAttachmentId())) {
                    throw std::runtime_error("Attachment " + attachment->getAttachmentId() + " cannot be exported");
                }
                answer(exportFolder, true, static_cast<std::int32_t>(copied * 95 / attachments.size()));
                ++copied;
            } catch (const std::exception& error) {
                VLOG_ERROR("Archiving: ERROR: Attachment cannot be exported");
                answer(error.what(), false, 0);
            }
        }
        try {
            FileUtils::deleteFile(workCopy);
            database->exportDatabase(workCopy);
            FileUtils::duplicateFile(workCopy, exportFolder + kWorkCopyName);
        } catch (const std::runtime_error& error) {
            VLOG_ERROR("Archiving: ERROR: Cannot export database: %s", error.what());
            return Outcome{error.what(), false};
        }
        // An export that lacks attachments ends as a failure, so that nobody takes it for complete.
        if (copied != attachments.size()) {
            VLOG_ERROR("Archiving: %zu of %zu attachments could not be exported", attachments.size() - copied,
                       attachments.size());
            return Outcome{exportFolder, false};
        }
        return Outcome{exportFolder, true};
    }();
    // A failed database export answers at 0 %, a finished one (complete or not) at 100 %.
    const bool databaseWritten = outcome.text == exportFolder;
    answer(outcome.text, outcome.success, databaseWritten ? 100 : 0);
}

} // namespace vantorel
