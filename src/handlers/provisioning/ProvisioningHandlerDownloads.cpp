// The account data that the organisation's server publishes as database images: the
// domain's settings, the phone book and the data of single users.

#include "db/Database.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "http/HttpResponse.h"
#include "misc/log.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace vantorel {

namespace {

constexpr const char* kVersionHeader = "version";
constexpr const char* kVersionHeaderValue = "1-1";
// The user data format is fixed here, while the phone book's version is read from members; both go
// out as request parameters.
constexpr int kUserDataMajorVersion = 2;
constexpr int kUserDataMinorVersion = 2;

} // namespace

void ProvisioningHandler::maybeDownloadSettings(CompletionCallback completion, ErrorCallback error) {
    downloadIfNewer("settings", "settingsTimestamp", &ProvisioningHandler::downloadSettings,
                    std::move(completion), std::move(error));
}

void ProvisioningHandler::maybeDownloadPhonebook(CompletionCallback completion, ErrorCallback error) {
    downloadIfNewer("phonebook", "phonebookTimestamp", &ProvisioningHandler::downloadPhonebook,
                    std::move(completion), std::move(error));
}

// Asks for the server's timestamp, then starts the download, reports completion(false) for data
// that is up to date, or passes the error on. The name also selects the stored column: "phonebook"
// reads phonebook_last_updated. Without credentials neither callback runs.
void ProvisioningHandler::downloadIfNewer(const std::string& name, const std::string& timestampFunctionality,
                                          void (ProvisioningHandler::*download)(CompletionCallback,
                                                                                ErrorCallback),
                                          CompletionCallback completion, ErrorCallback error) {
    // A running enrolment downloads before the device counts as provisioned.
    if (!holdsCredentials()) {
        return;
    }
    requestEndpoint(
        timestampFunctionality,
        [this, name, download, completion, error](const std::shared_ptr<HttpResponse>& response) {
            if (response->getStatus() != kHttpStatusOk) {
                error(response->getStatus());
            } else if (needsDownload(name, *response)) {
                (this->*download)(completion, error);
            } else {
                completion(false);
            }
        },
        error, {}, {}, HttpRequest::kSmallAnswerLimits);
}

// Strictly newer counts: with 1700 stored, a server value of 1701 downloads and 1700 does not.
// Without a main database the local value is 0, so a positive server timestamp asks for a
// download.
bool ProvisioningHandler::needsDownload(const std::string& name, const HttpResponse& response) {
    const std::int64_t server = parseServerTimestamp(response);
    const auto main = database();
    const std::int64_t local = main ? getFirstRowInt(main->getSystems(), name + "_last_updated") : 0;
    const bool download = server > local;
    VLOG(1, "Timestamps for %s: Local: %lld, Server: %lld. Download: %s", name.c_str(),
         static_cast<long long>(local), static_cast<long long>(server), download ? "Yes" : "No");
    return download;
}

// Reads a leading number as stoll does: "1700" with a line break gives 1700, and "17x" gives 17.
// Text without a leading number, or with one too large, gives 0, which is not newer than a stored
// timestamp of 0 or more.
std::int64_t ProvisioningHandler::parseServerTimestamp(const HttpResponse& response) {
    const std::string text = response.getBodyAsString();
    try {
        return std::stoll(text, nullptr, 10);
    } catch (const std::invalid_argument&) {
        VLOG_ERROR("Exception: Invalid stoi argument: %s", text.c_str());
        VLOG_WARNING("Skip update!");
    } catch (const std::out_of_range& failure) {
        VLOG_ERROR("Skip update due to exception: %s", failure.what());
    }
    return 0;
}

void ProvisioningHandler::downloadSettings(CompletionCallback completion, ErrorCallback error) {
    // A running enrolment downloads before the device counts as provisioned.
    if (!holdsCredentials()) {
        return;
    }
    // The databases are looked up when the image arrives, not when it is requested, so one closed
    // in between makes the import fail. The login import is tried only after the main one
    // succeeded.
    const auto import = [this](const SecureBytes& image) {
        const auto main = database();
        const auto login = loginDatabase();
        return main && login && main->importSettings(image) && login->importLoginSettings(image);
    };
    requestEndpoint("settings", importStep(import, kHttpStatusOk, std::move(completion), error), error);
}

void ProvisioningHandler::downloadPhonebook(CompletionCallback completion, ErrorCallback error) {
    // A running enrolment downloads before the device counts as provisioned.
    if (!holdsCredentials()) {
        return;
    }
    const auto import = [this](const SecureBytes& image) {
        const auto main = database();
        return main && main->importPhonebook(image);
    };
    // Both numbers are copied under one lock so that they belong together; the request is made
    // after its release.
    NameValues version;
    {
        std::lock_guard lock(mMutex);
        version = {{"majorVersion", std::to_string(mPhonebookMajorVersion)},
                   {"minorVersion", std::to_string(mPhonebookMinorVersion)}};
    }
    requestEndpoint("phonebook", importStep(import, kHttpStatusOk, std::move(completion), error), error,
                    version, {{kVersionHeader, kVersionHeaderValue}});
}

// Fetches several users in one request by repeating the parameter userid[]: the ids 7 and 9 add
// two entries to the two version parameters.
void ProvisioningHandler::downloadUserData(const std::vector<std::string>& userIds,
                                           CompletionCallback completion, ErrorCallback error) {
    NameValues parameters{{"majorVersion", std::to_string(kUserDataMajorVersion)},
                          {"minorVersion", std::to_string(kUserDataMinorVersion)}};
    // Users are marked as requested before the request goes out and as updated only after a
    // successful import, so a failed download leaves the first mark without the second.
    const auto requestedIn = database();
    for (const std::string& userId : userIds) {
        if (requestedIn) {
            requestedIn->markUserDataRequested(userId);
        }
        parameters.emplace_back("userid[]", userId);
    }
    const auto import = [this, userIds](const SecureBytes& image) {
        // The requested users that the image leaves out are deleted in the import's own
        // transaction: a failed import deletes nobody.
        const auto main = database();
        if (!main || !main->importUserData(image, userIds)) {
            return false;
        }
        // Covers the whole requested list, including users that the image left out.
        for (const std::string& userId : userIds) {
            main->markUserDataUpdated(userId);
        }
        return true;
    };
    requestEndpoint("phonebookUserData", importStep(import, kUnusableAnswer, std::move(completion), error),
                    error, parameters, {{kVersionHeader, kVersionHeaderValue}});
}

// Turns an import function into the response handler that the three downloads share. One callback
// runs per answer: completion(true) after an import, otherwise error with the HTTP status, with
// emptyBodyError for an empty body, or with kHttpStatusOk when the import failed. An error code of
// OK can thus mean that the answer arrived but its data was not taken.
ProvisioningHandler::ResponseCallback ProvisioningHandler::importStep(ImageImport import, int emptyBodyError,
                                                                      CompletionCallback completion,
                                                                      ErrorCallback error) {
    return [import = std::move(import), emptyBodyError, completion = std::move(completion),
            error = std::move(error)](const std::shared_ptr<HttpResponse>& response) {
        if (response->getStatus() != kHttpStatusOk) {
            error(response->getStatus());
            return;
        }
        const SecureBytes image = response->getBodyBytes();
        if (image.empty()) {
            error(emptyBodyError);
            return;
        }
        // Stays false when the import throws, so a throw and a plain refusal end in the same error
        // call.
        bool imported = false;
        try {
            imported = import(image);
        } catch (const std::runtime_error& failure) {
            // An image that cannot even be attached throws: the answer's thread must not end with it.
            VLOG_ERROR("Downloaded image could not be imported: %s", failure.what());
        }
        if (imported) {
            completion(true);
        } else {
            error(kHttpStatusOk);
        }
    };
}

} // namespace vantorel
