// Participant logos and limited users, both run by the SDK thread. A missing logo is
// downloaded once however many requests wait for it; the requests wait under the logo's
// checksum until the download's end is posted back. The limited-users check loads the data
// of users known only from chats, 50 at a time, until none is left to ask for.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "handlers/directory/PhonebookHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "http/HttpHandler.h"
#include "http/HttpResponse.h"
#include "misc/FileUtils.h"
#include "misc/log.h"

#include <algorithm>
#include <utility>

namespace vantorel {

namespace {

// Runs two loops that hand work to other threads and go on when the result comes back. A logo
// request enters through getLogoPathAsync, is parked in mPendingLogoRequests and is answered by
// completeLogoRequests, at once if the file exists, else after the download. The download
// callbacks only post the end, because the map has no lock of its own here. The other loop goes
// from checkLimitedUsers through requestLimitedUsers to a success or a failure handler: success
// triggers the next check, failure sets a retry time that retryLimitedUsersWhenDue picks up.
// mLimitedUsersMutex guards that time and the backoff.
constexpr const char* kLogoFolder = "/logos";
// Appended to the final path while a logo is not yet accepted: a logo meant for "/x/abc" is first
// written to "/x/abctemp". The existence checks look at the final path, so a half-written file is
// not taken for a logo.
constexpr const char* kTemporarySuffix = "temp";
constexpr int kLimitedUsersPerPass = 50;
constexpr std::chrono::seconds kFirstLimitedUsersBackoff{30};
constexpr std::chrono::seconds kLongestLimitedUsersBackoff{3600};

} // namespace

// ---- Logos ----

std::string MessengerImpl::getLogoDirectory() {
    return mTempDirectory + kLogoFolder;
}

// Passes true to the participant's look-up, where the request handling passes false because it
// checks for the file itself. Without a participant the path is empty.
std::string MessengerImpl::getLogoPath(std::shared_ptr<Participant> participant) {
    return participant ? participant->getLogoPath(true) : std::string();
}

std::string MessengerImpl::getLogoPathAsync(std::shared_ptr<Participant> participant, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getLogoPathAsync(std::shared_ptr<Participant>, ResultCallback)",
                      __LINE__);
    const auto request = std::make_shared<ParticipantLogoReq>(std::move(participant));
    // The callback must be set before the request is posted, since the SDK thread may handle it
    // right away.
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

// Takes the result back to the SDK thread, so it may be called from a download callback on another
// thread.
void MessengerImpl::postLogoDownloadEnded(const std::string& checksum, bool success) {
    postToSdk(std::make_shared<ParticipantLogoDownloadEnded>(checksum, success));
}

void MessengerImpl::handleParticipantLogoRequest(const RequestPtr& request) {
    // A request of another type is still answered, as unhandled, so that its sender does not wait
    // for nothing.
    const auto logo = std::dynamic_pointer_cast<ParticipantLogoReq>(request);
    if (!logo) {
        answerUnhandled(request);
        return;
    }
    const auto participant = logo->getParticipant();
    const std::string checksum = participant ? participant->getLogoChecksum() : std::string();
    VLOG(0, "Logo requested for user %s with checksum %s", participant ? participant->getId().c_str() : "",
         checksum.c_str());
    const std::string path = participant ? participant->getLogoPath(false) : std::string();
    if (path.empty()) {
        // No picture, or none that may be stored here: the request waits with those without
        // a checksum, so that the posted end answers it.
        VLOG(1, "User does not have a Logo");
        mPendingLogoRequests.emplace("", logo);
        postLogoDownloadEnded("", false);
        return;
    }
    // The request is parked before the file check because completeLogoRequests answers only what
    // is in the map. The count below relies on it too: it includes this request.
    mPendingLogoRequests.emplace(checksum, logo);
    if (FileUtils::fileExists(path)) {
        VLOG(1, "Logo already exists at path %s", path.c_str());
        // Answers this request and any others still waiting for the same checksum, without a
        // download.
        completeLogoRequests(checksum, true);
    } else if (mPendingLogoRequests.count(checksum) == 1) {
        VLOG(1, "Logo does not exist - start download");
        // A count of 1 means that this request is the only one waiting, so it starts the download.
        // A second request for the same checksum makes the count 2 and just waits for the end of
        // the first.
        startLogoDownload(participant, path + kTemporarySuffix, checksum);
    } else {
        VLOG(1, "Logo does not exist - download already started");
    }
}

void MessengerImpl::startLogoDownload(const std::shared_ptr<Participant>& participant,
                                      const std::string& temporaryPath, const std::string& checksum) {
    const auto http = underLock(mHttpHandler);
    if (!http) {
        // The failure is posted rather than handled here, so the waiting requests are answered the
        // same way as after a failed download.
        postLogoDownloadEnded(checksum, false);
        return;
    }
    // The callbacks hold the engine weakly: a download still under way does not keep it alive, and
    // one that ends after the engine is gone does nothing.
    const std::weak_ptr<MessengerImpl> weak = weak_from_this();
    const std::string folder = getLogoDirectory();
    http->downloadUrl(
        participant->getLogoUrl(),
        [weak, temporaryPath, checksum, folder](const std::shared_ptr<HttpResponse>& response) {
            const auto engine = weak.lock();
            if (!engine) {
                return;
            }
            const auto& body = response->getBody();
            const std::size_t size = body ? body->size() : 0;
            VLOG(1, "Logo downloaded - %lu bytes", static_cast<unsigned long>(size));
            // An OK status with an empty body counts as a failure too, or an empty file would be
            // stored and found as a valid logo from then on.
            if (response->getStatus() != kHttpStatusOk || size == 0) {
                VLOG_WARNING("Logo download failed");
                engine->postLogoDownloadEnded(checksum, false);
                return;
            }
            VLOG(1, "Logo response from server is OK, save to %s", temporaryPath.c_str());
            // The folder has to exist before the file is written into it.
            FileUtils::createDirectories(folder);
            if (!FileUtils::writeFile(temporaryPath, *body)) {
                VLOG_WARNING("Logo not written - could not open file");
                engine->postLogoDownloadEnded(checksum, false);
                return;
            }
            VLOG(1, "Logo written successfully to file");
            engine->postLogoDownloadEnded(checksum, true);
        },
        [weak, checksum](int) {
            VLOG_WARNING("Logo download error");
            if (const auto engine = weak.lock()) {
                engine->postLogoDownloadEnded(checksum, false);
            }
        });
}

// Answers all requests waiting under the checksum and then removes them, so the next request for
// it starts afresh. It must run on the SDK thread, like the handler that fills the map.
void MessengerImpl::completeLogoRequests(const std::string& checksum, bool success) {
    const auto [first, last] = mPendingLogoRequests.equal_range(checksum);
    for (auto waiting = first; waiting != last; ++waiting) {
        const auto& request = waiting->second;
        const auto participant = request->getParticipant();
        const std::string path = participant ? participant->getLogoPath(false) : std::string();
        // Requests parked under the empty checksum end here: without a path there is no file to
        // report, whatever the caller passed.
        if (path.empty()) {
            success = false;
        } else if (success && !FileUtils::fileExists(path)) {
            // The first request answered moves the temporary file to its final name. Later ones
            // with the same path find the file there and skip the rename. If the temporary file is
            // missing or the rename fails, the answer is a failure with an empty path.
            const std::string temporaryPath = path + kTemporarySuffix;
            success = FileUtils::fileExists(temporaryPath) && FileUtils::renameFile(temporaryPath, path) == 0;
        }
        sendEvent(std::make_shared<ParticipantLogoResp>(request, success ? path : std::string(), success));
    }
    mPendingLogoRequests.erase(first, last);
}

// ---- Limited users ----

void MessengerImpl::checkLimitedUsers() {
    VLOG(2, "MessengerImpl::checkLimitedUsers");
    {
        std::lock_guard lock(mLimitedUsersMutex);
        // Holds back checks triggered from elsewhere while the wait after a failure still runs.
        // The lock ends with this block, so it is not held during the database work.
        if (mLimitedUsersRetryAt && Clock::now() < *mLimitedUsersRetryAt) {
            VLOG(1, "Limited users check postponed after a failed download");
            return;
        }
    }
    const auto database = getMainDatabase();
    if (!database) {
        return;
    }
    const DatabaseResult rows = database->getLimitedUsers(kLimitedUsersPerPass);
    if (!rows.empty()) {
        VLOG(0, "Found %lu limited users", static_cast<unsigned long>(rows.size()));
        std::vector<std::string> userIds;
        for (const DatabaseResultRow& row : rows) {
            // A lastupdate of 0 marks a user not asked for yet. Rows with another value are left
            // out, so that data already on its way is not requested twice.
            if (row.getInt("lastupdate") == 0) {
                userIds.push_back(row.getText("id"));
            }
        }
        if (userIds.empty()) {
            // Every one of them was asked for already; their download ends the loop or
            // starts the next pass.
            VLOG(1, "All limited users found have been asked for - waiting for their data");
            return;
        }
        requestLimitedUsers(userIds);
    } else if (database->isPhonebookVersion23OrNewer()) {
        // An empty result ends the loop: only now, with no limited user left, are the rooms
        // synced, and only if the phone book is version 23 or newer.
        VLOG(1, "No more limited users - now sync all rooms");
        postToCore(std::make_shared<SyncRoomsReq>());
    } else {
        const auto [major, minor] = database->getPhonebookVersion();
        VLOG(1, "Phonebook is too old for room sync: %d.%d", major, minor);
    }
}

void MessengerImpl::requestLimitedUsers(const std::vector<std::string>& userIds) {
    const auto provisioning = underLock(mProvisioningHandler);
    const auto phonebook = underLock(mPhonebookHandler);
    if (!provisioning || !phonebook) {
        return;
    }
    // The phone book's own look-up: a stop may close the database at any moment, and the
    // guarded operation would then throw on this thread.
    std::map<std::string, std::shared_ptr<Participant>> before;
    for (const std::string& userId : userIds) {
        // Keeps the state from before the download, so that onLimitedUsersDownloaded can tell
        // which users really changed. The entry may be null for a user not known yet.
        before[userId] = phonebook->getParticipantIfExists(ParticipantIdType::UserId, userId);
    }
    const std::weak_ptr<MessengerImpl> weak = weak_from_this();
    provisioning->downloadUserData(
        userIds,
        [weak, userIds, before](bool downloaded) {
            const auto engine = weak.lock();
            if (!engine) {
                return;
            }
            if (downloaded) {
                engine->onLimitedUsersDownloaded(userIds, before);
            } else {
                engine->onLimitedUsersFailed(userIds);
            }
        },
        [weak, userIds](int) {
            if (const auto engine = weak.lock()) {
                engine->onLimitedUsersFailed(userIds);
            }
        });
}

void MessengerImpl::onLimitedUsersDownloaded(const std::vector<std::string>& userIds,
                                             const std::map<std::string, std::shared_ptr<Participant>>& before) {
    VLOG_INFO("Download of user data was a success");
    {
        std::lock_guard lock(mLimitedUsersMutex);
        // One success ends the row of failures: the next failure waits 30 seconds again.
        mLimitedUsersBackoff = std::chrono::seconds(0);
        mLimitedUsersRetryAt.reset();
    }
    const auto phonebook = underLock(mPhonebookHandler);
    // The download may end after a stop, when the phone book or the database is no longer there.
    if (phonebook && isDatabaseOpen()) {
        for (const std::string& userId : userIds) {
            // The cached participant must be dropped first, or the look-up below could return the
            // old data and the comparison would find no change.
            phonebook->invalidateParticipantCache(userId);
            const auto now = phonebook->getParticipantIfExists(ParticipantIdType::UserId, userId);
            const auto found = before.find(userId);
            const auto& earlier = found == before.end() ? nullptr : found->second;
            // Nothing is reported for a user who still cannot be found or whose data is the same
            // as before. A user with no earlier state counts as updated.
            if (!now || (earlier && earlier->isIdentical(now))) {
                continue;
            }
            VLOG(1, "User data for %s was updated. User is %s deleted.", userId.c_str(),
                 now->isDeleted() ? "now" : "not");
            sendEvent(std::make_shared<UserUpdated>(now));
            postToCore(std::make_shared<UserDataWasUpdated>(now));
        }
    }
    // Starts the next pass. With 120 limited users the passes ask for 50, 50 and 20, and the check
    // after them finds none and moves on to the rooms.
    triggerLimitedUsersCheck();
}

// A failed download puts its users back in the queue and waits before the next pass, longer
// after each failure in a row, so that a server that refuses is not asked again at once.
void MessengerImpl::onLimitedUsersFailed(const std::vector<std::string>& userIds) {
    const auto database = getMainDatabase();
    if (database && isDatabaseOpen()) {
        for (const std::string& userId : userIds) {
            database->resetUserDataRequest(userId);
        }
    }
    std::lock_guard lock(mLimitedUsersMutex);
    // Waits 30 s after the first failure, then 60, 120, 240, 480, 960 and 1920; the next doubling
    // would give 3840 and is cut to 3600, where it stays.
    mLimitedUsersBackoff = std::min(kLongestLimitedUsersBackoff, mLimitedUsersBackoff == std::chrono::seconds(0)
                                                                     ? kFirstLimitedUsersBackoff
                                                                     : mLimitedUsersBackoff * 2);
    mLimitedUsersRetryAt = Clock::now() + mLimitedUsersBackoff;
    VLOG_ERROR("Download of user data failed - next limited users check in %lld s",
               static_cast<long long>(mLimitedUsersBackoff.count()));
}

// Meant to be called again and again: it does nothing until a retry time is set and has passed.
void MessengerImpl::retryLimitedUsersWhenDue() {
    {
        std::lock_guard lock(mLimitedUsersMutex);
        if (!mLimitedUsersRetryAt || Clock::now() < *mLimitedUsersRetryAt) {
            return;
        }
        // Cleared so that one failure leads to one retry. The backoff is kept, so another failure
        // doubles the wait.
        mLimitedUsersRetryAt.reset();
    }
    triggerLimitedUsersCheck();
}

} // namespace vantorel
