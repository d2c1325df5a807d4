#pragma once

// The common base of the two sides of a device migration: the export on the old device and
// the import on the new one. It holds what both sides share: the collaborators, the running,
// active and cancel flags, one timed retry, the gate every step passes first (start), the
// step transition that persists the step and queues the request again on the SDK thread, the
// JSON requests to the migration endpoints, the attachment progress event and the list of
// the user's devices that can be the source of a migration.
//
// Threads: the steps, start, cancel, the device list request and the retry tick run on the
// SDK thread; the answers of the HTTP requests arrive on the HTTP task thread and go on
// through goToState, scheduleRetry, onError and the device replies; the engine reads
// isRunning from its own threads and stop runs on the stopping thread. The flags are atomic
// and the retry request and the collaborators are kept under the handler's mutex, so each of
// these calls is safe from any of those threads. The handler lives in a shared pointer (the
// engine's), so that the answers of its HTTP requests keep it alive.

#include "communication-sdk/MigrationErrorCode.h"
#include "handlers/migration/MigrationExportStateInternal.h"
#include "handlers/migration/MigrationImportStateInternal.h"
#include "http/HttpError.h"
#include "http/HttpResponse.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vantorel {

class Database;
class GetMigrationDevicesReq;
class GetMigrationDevicesResp;
class MessengerImpl;
class MigrationBaseReq;
class MigrationDevice;
class MigrationStateHandler;
class ServiceLocator;

class MigrationHandler : public std::enable_shared_from_this<MigrationHandler> {
public:
    using ResponseCallback = std::function<void(std::shared_ptr<HttpResponse>)>;
    using ErrorCallback = std::function<void(HttpError)>;
    using Devices = std::vector<std::shared_ptr<MigrationDevice>>;

    // Seconds between scheduling a retry and running it.
    static constexpr std::int32_t kRetryIntervalSeconds = 10;
    // Any of the three may be empty (a handler without them fails its steps cleanly). The
    // handler is active once made.
    MigrationHandler(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
                     std::shared_ptr<ServiceLocator> serviceLocator);
    MigrationHandler(const MigrationHandler&) = delete;
    MigrationHandler& operator=(const MigrationHandler&) = delete;

    // ---- The sides' operations, in this order ----

    // The request's step is the side's final step.
    virtual bool isAllDone(const std::shared_ptr<MigrationBaseReq>& request) = 0;
    // Reports the public state Cancelled for the request to the application.
    virtual void onCancelled(const std::shared_ptr<MigrationBaseReq>& request) = 0;
    // Sets the request's step to the one persisted for the side (clearing the resume flag).
    virtual void restoreState(const std::shared_ptr<MigrationBaseReq>& request) = 0;
    // Enters the retry request's current step again through goToState.
    virtual void retryStep() = 0;
    // Stores the code as the error code and goes to the side's Error step; the side logs the text.
    virtual void onError(const std::shared_ptr<MigrationBaseReq>& request, std::int32_t code,
                         const std::string& text) = 0;
    // The side's state machine; the SDK thread calls it for every migration request.
    virtual void handleMigrationReq(const std::shared_ptr<MigrationBaseReq>& request) = 0;
    virtual ~MigrationHandler();

    // ---- Called by the engine and the SDK thread ----

    // The SDK thread's entry for a migration request: the side's step, after which a
    // migration that has reached its final or its Error step is no longer running (so the
    // engine's periodic work, certificate renewal and deep sleep come back).
    void runStep(const std::shared_ptr<MigrationBaseReq>& request);

    // The gate of every step: false means the step must not run (migration disabled, which
    // reports error 5, or a cancel, which ends the migration and reports Cancelled). A resume
    // request restores the persisted step here.
    bool start(const std::shared_ptr<MigrationBaseReq>& request);
    // Final: later step transitions and retries are dropped and the collaborators released.
    void stop();
    // Marks the cancel; it takes effect at the next step the SDK thread runs.
    void cancel();
    bool isRunning() const;
    bool isIdle() const;
    // The SDK thread's tick: runs a due retry (at once when a cancel waits).
    void checkImportRetry();
    // Keeps the request as the one retryStep enters again, due after the delay.
    void scheduleRetry(const std::shared_ptr<MigrationBaseReq>& request,
                       std::chrono::milliseconds delay = std::chrono::seconds(kRetryIntervalSeconds));
    // Persists the step, sets it in the request and queues the request on the SDK thread;
    // ignored with a warning after stop.
    void goToState(MigrationExportStateInternal state, const std::shared_ptr<MigrationBaseReq>& request);
    void goToState(MigrationImportStateInternal state, const std::shared_ptr<MigrationBaseReq>& request);
    // Posts the JSON body to the named migration endpoint; a missing endpoint is error 4 and
    // neither callback is called.
    void sendJsonRequest(const std::shared_ptr<MigrationBaseReq>& request, const std::string& endpoint,
                         const nlohmann::json& body, ResponseCallback onResponse, ErrorCallback onFailure);
    // Posts the attachment progress for the status (1 export, 2 import) to the application.
    void sendAttachmentUpdate(const std::string& sessionId, std::int32_t attachmentMigrationStatus);
    void storeSessionId(const std::string& sessionId);
    // Gives a request without a session id the persisted one.
    void fillSessionId(const std::shared_ptr<MigrationBaseReq>& request);
    // Not running, active, no cancel, no retry, error code 0.
    void resetFlags();
    // resetFlags, then running; the sides call it when a migration begins.
    void setRunning();
    void handleGetMigrationDevicesReq(const std::shared_ptr<GetMigrationDevicesReq>& request);
    void sendDevicesResponse(const std::shared_ptr<GetMigrationDevicesReq>& request, Devices devices);
    void sendDevicesError(const std::shared_ptr<GetMigrationDevicesReq>& request);
    // Answers a request of the other side, which this handler does not run, with that side's
    // Error update carrying MigrationErrorOtherSideRunning; nothing is persisted for it.
    void refuseRequest(const std::shared_ptr<MigrationBaseReq>& request);

    // The stored user id up to its first "@"; the sides send it as "user_id".
    const std::string& getUserId() const { return userId_; }
    // The whole stored user id: the identity that the other device's certificate must name.
    const std::string& getAccountUserId() const { return accountUserId_; }
    std::int32_t getErrorCode() const { return errorCode_; }

protected:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    void setErrorCode(std::int32_t code) { errorCode_ = code; }
    // The clock of the retry wait (the steady clock unless a test sets another).
    void setRetryClock(Clock clock);
    // The time on the clock of the retry wait.
    std::chrono::steady_clock::time_point retryClockNow() const;
    bool isActive() const { return active_; }
    // The collaborators; empty after stop.
    std::shared_ptr<MigrationStateHandler> stateStore() const;
    std::shared_ptr<MessengerImpl> engine() const;
    std::shared_ptr<Database> database() const;
    std::shared_ptr<ServiceLocator> serviceLocator() const;
    std::shared_ptr<MigrationBaseReq> retryRequest() const;
    // The organisation's root certificates, which the other device's certificate must chain
    // to; none (so no certificate passes) when the engine has no root CA file.
    std::string rootCertificates() const;

private:
    // Persists with the store call and posts the request, or warns after stop.
    void enterState(const std::string& stateName, const std::function<void(MigrationStateHandler&)>& persist,
                    const std::function<void()>& setState, const std::shared_ptr<MigrationBaseReq>& request);
    bool isErrorStep(const std::shared_ptr<MigrationBaseReq>& request) const;
    void handleDevicesAnswer(const std::shared_ptr<GetMigrationDevicesReq>& request,
                             const std::shared_ptr<HttpResponse>& response);
    void sendDevicesEvent(const std::shared_ptr<GetMigrationDevicesResp>& response);

    std::atomic<bool> running_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> cancelRequested_{false};
    std::chrono::steady_clock::time_point retryStartTime_;
    std::chrono::milliseconds retryDelay_ = std::chrono::seconds(kRetryIntervalSeconds);
    std::atomic<bool> retryPending_{false};
    std::string userId_;
    std::string accountUserId_;
    std::shared_ptr<MigrationStateHandler> stateStore_;
    std::shared_ptr<MessengerImpl> engine_;
    std::shared_ptr<Database> database_;
    std::shared_ptr<MigrationBaseReq> retryRequest_;
    std::atomic<std::int32_t> errorCode_{0};
    std::shared_ptr<ServiceLocator> serviceLocator_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    // Guards the retry start time, the retry request, the clock and the collaborators.
    mutable std::mutex mutex_;
};

} // namespace vantorel
