#include "threads/CoreThread.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/BackgroundPolicyVariant.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/PushToken.h"
#include "communication-sdk/RequestNotHandledResp.h"
#include "db/Database.h"
#include "handlers/calls/CallHandler.h"
#include "handlers/chat/ChatHandler.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/BackgroundPolicyHandler.h"
#include "handlers/state/ConnectionHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/linphoneMutex.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"
#include "threads/RequestPace.h"
#include "transports/TransportBase.h"

#include <utility>

namespace vantorel {

using namespace std::chrono_literals;

namespace {

// Handling that takes longer than this is reported: long work belongs on the SDK thread.
constexpr long long slowHandlingMs = 10;
constexpr auto periodicInterval = 1000ms;
constexpr auto addOnTickInterval = 1000ms;
// A transport turn shorter than this leaves time for the periodic work and add-on tick.
constexpr auto quickTurn = 10ms;
// After work for the SIP stack (a request that starts quick turns, a handler at work, the
// stack with something under way) the transport is driven at the pace it asks for this long:
// the answers and follow-ups of an exchange come within it.
constexpr auto activeSpell = 3s;
// Data on a socket alone gives this many turns at the transport's pace: the one that reads it
// and two for what a TLS record brought along with it, which no socket reports. Work that the
// data starts and that the stack or a handler then has under way (a call coming in, a file to
// fetch) starts the spell above; a keep-alive's answer starts none.
constexpr int turnsForSocketData = 3;
// With nothing under way the thread sleeps this long between turns, woken earlier by a
// request or by data on the transport's sockets: well inside the keep-alive and the
// registration refresh periods, whose timers fire at the next turn.
constexpr auto slowTurn = 1000ms;

long long wholeMilliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// Hands the request, as the class that its type id promises, to the handling; false when
// it is of another class.
template <class Typed, class Handling> bool handleAs(const RequestPtr& request, Handling handling) {
    const auto typed = std::dynamic_pointer_cast<Typed>(request);
    if (typed) {
        handling(typed);
    }
    return typed != nullptr;
}

std::string handlerCountText(size_t count) {
    return count == 1 ? "handler" : std::to_string(count) + " handlers";
}

} // namespace

CoreThread::CoreThread(std::shared_ptr<TransportBase> transport, const std::string& nameSuffix,
                       std::shared_ptr<RequestRouter> router)
    : RequestQueueThread("CoreThread", "Core" + nameSuffix, DeepSleepTracker::coreThread),
      transport_(std::move(transport)), router_(std::move(router)) {}

CoreThread::~CoreThread() {
    deleteThread();
}

void CoreThread::setEventSender(std::shared_ptr<EventSender> eventSender) {
    eventSender_ = std::move(eventSender);
}

void CoreThread::setConnectionHandler(std::shared_ptr<ConnectionHandler> connectionHandler) {
    connectionHandler_ = std::move(connectionHandler);
}

void CoreThread::setCallHandler(std::shared_ptr<CallHandler> callHandler) {
    std::lock_guard lock(queueMutex());
    callHandler_ = std::move(callHandler);
}

void CoreThread::setChatHandler(std::shared_ptr<ChatHandler> chatHandler) {
    std::lock_guard lock(queueMutex());
    chatHandler_ = std::move(chatHandler);
}

void CoreThread::setDatabase(std::shared_ptr<Database> database) {
    if (isStopping()) {
        return;
    }
    // Called without the queue mutex: a handler may post to this thread.
    const CoreHandlers handlers = coreHandlers();
    if (handlers.call) {
        handlers.call->setDatabase(database);
    }
    if (handlers.chat) {
        handlers.chat->setDatabase(database);
    }
    {
        std::lock_guard lock(queueMutex());
        // A stop that came meanwhile has released the collaborators: the database stays out.
        if (isStopping()) {
            return;
        }
        database_ = std::move(database);
    }
    // The loop waits for the database without a time-out.
    wakeLoop();
}

std::string CoreThread::getClientId() const {
    std::lock_guard lock(queueMutex());
    return clientId_;
}

CoreThread::CoreHandlers CoreThread::coreHandlers() const {
    std::lock_guard lock(queueMutex());
    return {callHandler_, chatHandler_};
}

void CoreThread::prepareStart() {
    if (callHandler_) {
        callHandler_->setTransport(transport_);
        transport_->setCallCallbackHandler(callHandler_);
    }
    if (chatHandler_) {
        chatHandler_->setTransport(transport_);
        transport_->setChatCallbackHandler(chatHandler_);
    }
    if (connectionHandler_) {
        transport_->setConnectionCallbackHandler(connectionHandler_);
    }
    lastIterate_ = lastPeriodic_ = lastAddOnTick_ = lastActivity_ = Clock::now();
}

bool CoreThread::handleOnCallerThread(const RequestPtr& request) {
    // Identified by its id rather than by its name, so that the core thread of another
    // engine in the same process never runs this thread's handlers.
    if (loopThread_.load() != std::this_thread::get_id()) {
        return false;
    }
    VLOG(1, "Handling request directly: %s", request->getName().c_str());
    handleRequest(request);
    return true;
}

// A message the user sent is only stored for sending by its request, with no word on the
// network: stored at the stop, it goes out after the next start instead of being lost.
bool CoreThread::isKeptAtStop(const RequestPtr& request) const {
    return request->getType() == CommonHeaderType::ROOM_SEND_MESSAGE;
}

void CoreThread::releaseCollaborators() {
    {
        std::lock_guard lock(queueMutex());
        database_.reset();
        callHandler_.reset();
        chatHandler_.reset();
    }
    eventSender_.reset();
    connectionHandler_.reset();
}

bool CoreThread::isBusy() {
    const CoreHandlers handlers = coreHandlers();
    if ((handlers.call && !handlers.call->isIdle()) || (handlers.chat && !handlers.chat->isIdle())) {
        return true;
    }
    std::lock_guard lock(queueMutex());
    return hasQueuedRequests();
}

void CoreThread::onLoopStart() {
    loopThread_ = std::this_thread::get_id();
    transport_->startup();
}

void CoreThread::onLoopEnd() {
    transport_->shutdown();
    transport_.reset();
    // The system gives this id to threads created later: none of them is this thread.
    loopThread_ = std::thread::id();
}

RequestPtr CoreThread::waitForRequest() {
    RequestPtr request;
    {
        std::unique_lock lock(queueMutex());
        if (!database_) {
            // Nothing to drive: the next request or the database ends the wait.
            awaitRequest(lock);
        } else if (!sleepSockets_.empty()) {
            sleepOnSockets(lock);
        } else if (nextWaitMs_ != 0) {
            awaitRequest(lock, std::chrono::milliseconds(nextWaitMs_));
        } else {
            reportSleepState(SleepState::DeepSleep);
            VLOG(1, "Going into deep sleep...");
            stopLongRunningTask();
            awaitRequest(lock);
            VLOG(1, "Coming out of deep sleep...");
            startOwnLongRunningTask();
            reportSleepState(SleepState::Awake);
        }
        request = takeRequest();
    }
    // Outside the queue lock: leaving idle mode starts the SIP stack again.
    if (request && backgroundPolicy_) {
        backgroundPolicy_->exitIdleMode();
    }
    return request;
}

void CoreThread::sleepOnSockets(std::unique_lock<std::mutex>& lock) {
    if (hasQueuedRequests() || isStopping()) {
        return;
    }
    // A request posted from now on wakes the socket wait.
    lock.unlock();
    const ReadableWait::Outcome outcome =
        socketWait_.wait(sleepSockets_, std::chrono::duration_cast<std::chrono::milliseconds>(slowTurn));
    if (outcome == ReadableWait::Outcome::Readable) {
        VLOG(1, "%s: woken by data on a transport socket", getThreadName().c_str());
        quickTurnsLeft_ = turnsForSocketData;
    }
    lock.lock();
}

void CoreThread::onWake() {
    socketWait_.wake();
}

void CoreThread::handleRequest(const RequestPtr& request) {
    const auto start = Clock::now();
    if (requestPace(request->getType()) == RequestPace::StartsQuickTurns) {
        lastActivity_ = start;
    }
    logReceived(*request);
    const RequestRouter::Handlers handlers = router_->getHandlers(request->getType());
    if (!handlers.empty()) {
        VLOG(1, "Found %s for %s", handlerCountText(handlers.size()).c_str(), request->getName().c_str());
        // The call and chat handlers drive the SIP library, whose state (its address cache
        // among it) the whole process shares: another engine's core may be iterating it now.
        const std::lock_guard sipLock(linphoneMutex);
        unlessEndedByTheStop([&] {
            for (const auto& handler : handlers) {
                handler(request);
            }
        });
    }
    if (!handleBuiltInRequest(request) && handlers.empty()) {
        VLOG_ERROR("Unknown request type %s", request->getName().c_str());
        // The requester hears that nothing was done rather than waiting for ever.
        answer(std::make_shared<RequestNotHandledResp>(request));
    }
    const long long tookMs = wholeMilliseconds(Clock::now() - start);
    if (tookMs > slowHandlingMs) {
        VLOG_WARNING("Warning! Handling of %s took %lldms", request->getName().c_str(), tookMs);
    }
}

bool CoreThread::handleBuiltInRequest(const RequestPtr& request) {
    switch (request->getType()) {
    case CommonHeaderType::ADD_ON:
        engine()->handleAddOnRequest(request);
        return true;
    case CommonHeaderType::SETUP_CORE:
        setupTransport();
        return true;
    case CommonHeaderType::CONNECT_TO_SERVER:
        return handleAs<ConnectReq>(request, [this](const auto& connect) {
            if (connectionHandler_) {
                connectionHandler_->handleConnectRequest(connect);
            }
        });
    case CommonHeaderType::REGISTER_DEVICE:
        return handleAs<RegisterDeviceReq>(request, [this](const auto& typed) { registerDevice(typed); });
    case CommonHeaderType::CONNECTIVITY_UPDATE:
        return handleAs<NetworkConnectivityUpdateReq>(request, [this](const auto& update) {
            transport_->networkChanged(update->getReachable(), update->getPreviouslyReachable());
        });
    case CommonHeaderType::BACKGROUND_MODE:
        return handleAs<SetBackgroundModeReq>(request, [this](const auto& mode) {
            if (backgroundPolicy_) {
                backgroundMode_ = mode->getBackground();
                backgroundMode_ ? backgroundPolicy_->enterBackground() : backgroundPolicy_->enterForeground();
            }
        });
    case CommonHeaderType::ACTIVATE:
        return handleAs<ActivateReq>(request, [this](const auto& activation) {
            if (backgroundPolicy_) {
                backgroundPolicy_->activate(activation->getReason());
            }
        });
    case CommonHeaderType::PAUSE_LINPHONE_CORE:
        return handleAs<SetLinphonePauseStateReq>(request, [this](const auto& pause) {
            if (pause->getPause()) {
                transport_->pauseLinphone();
            } else {
                transport_->resumeLinphone();
                reconnect();
            }
            answer(std::make_shared<SetLinphonePauseStateResp>(pause));
        });
    case CommonHeaderType::SET_TLS_DATA_LINPHONE_CORE:
        reconnect();
        answer(std::make_shared<SetLinphonePauseStateResp>(request));
        return true;
    case CommonHeaderType::MERGE_DBS:
        return handleAs<MergeImportedChatDbReq>(request, [this](const auto& merge) {
            answer(std::make_shared<MergeImportedChatDbResp>(merge, mergeImportedChatDatabase(*merge)));
        });
    case CommonHeaderType::START_DATABASE_EXPORT:
        // The export needs the engine's folders, feature table and attachments.
        engine()->handleEngineRequest(request);
        return true;
    default:
        return false;
    }
}

void CoreThread::answer(const EventPtr& event) {
    if (eventSender_) {
        eventSender_->sendEvent(event);
    }
}

void CoreThread::reconnect() {
    if (connectionHandler_) {
        connectionHandler_->sendConnectRequest();
    }
}

void CoreThread::setupTransport() {
    if (!engine()->isExtensionCore()) {
        setupBackgroundPolicyHandler();
    }
    // The tunnel and ICE settings are in place before the SIP stack starts with them.
    if (callHandler_) {
        const std::lock_guard sipLock(linphoneMutex);
        callHandler_->updateSettingsForTransport();
    }
    if (transport_->setup()) {
        const std::string clientId = transport_->getUuid();
        {
            std::lock_guard lock(queueMutex());
            clientId_ = clientId;
        }
        if (callHandler_) {
            callHandler_->setStoredVideoSize();
        }
    } else {
        VLOG_ERROR("Transport setup failed!");
    }
}

void CoreThread::setupBackgroundPolicyHandler() {
    backgroundPolicy_ = std::make_shared<BackgroundPolicyHandler>(nullptr);
    backgroundPolicy_->setOnEnterBackground([this] { transport_->setBackgroundMode(true); });
    backgroundPolicy_->setOnEnterForeground([this] { transport_->setBackgroundMode(false); });
    backgroundPolicy_->setStartLinphone([this] { transport_->startCore(); });
    backgroundPolicy_->setStopLinphone([this] { transport_->stopCore(); });
    backgroundPolicy_->setIsBusyCallback([this] { return isBusy(); });
    backgroundPolicy_->setVariantCallback(
        [this] { return static_cast<BackgroundPolicyVariant>(engine()->getBackgroundPolicyMode()); });
    // New chat work makes the next idle question look at once.
    if (const auto chat = coreHandlers().chat) {
        chat->setActivityCallback([policy = std::weak_ptr(backgroundPolicy_)] {
            if (const auto held = policy.lock()) {
                held->requestIdleCheck();
            }
        });
    }
}

void CoreThread::registerDevice(const std::shared_ptr<RegisterDeviceReq>& request) {
    if (request->getCapabilities().empty()) {
        VLOG_WARNING("Register device failed - there are no capabilities. Use Messenger::setClientCapabilities "
                     "before calling Messenger::registerDevice.");
        answer(std::make_shared<RegisterDeviceResp>(request, false));
    } else if (!request->getClientId().empty()) {
        const auto tokens = request->getPushTokens();
        if (!tokens.empty()) {
            const auto& token = tokens.front();
            transport_->setPushNotificationParameters(token->getToken(), token->getApplicationId(),
                                                      request->getAppVersion(),
                                                      token->getCertificateType() != 0 ? "prod" : "dev",
                                                      token->getIssuer() != 0 ? "firebase" : "apple",
                                                      request->getPushTimeout() ? 1 : 0);
        }
        answer(std::make_shared<RegisterDeviceResp>(request, true));
    } else if (!clientId_.empty()) {
        request->setClientId(clientId_);
        engine()->forwardToSdkThread(request);
    } else {
        VLOG_WARNING("Register device failed - there is no client id.");
        answer(std::make_shared<RegisterDeviceResp>(request, false));
    }
}

bool CoreThread::mergeImportedChatDatabase(const MergeImportedChatDbReq& request) {
    std::shared_ptr<Database> database;
    {
        std::lock_guard lock(queueMutex());
        database = database_;
    }
    if (!database) {
        return false;
    }
    try {
        database->createMigrationCopy();
        VLOG(1, "Migration: Open cloned DB: %s", database->getMigrationCopyPath().c_str());
        bool merged = false;
        {
            Database copy(database->getMigrationCopyPath(), "", request.getDatabaseKey(), false);
            VLOG(1, "Migration: Attach and merge downloaded DB");
            merged = copy.mergeImportedChatDb(request.getDownloadedDatabasePath(),
                                              request.getDownloadedDatabaseKey());
            // The import's next step goes in with the merged chats: a restart after the deploy
            // and before the answer arrives goes on with the attachments instead of merging
            // (or failing) again.
            if (merged) {
                copy.setKeyValue(MigrationStateHandler::kImportStateKey,
                                 std::to_string(MigrationImportStateInternalMainPartDone));
            }
        }
        if (!merged) {
            return false;
        }
    } catch (const std::runtime_error&) {
        VLOG_ERROR("Migration: ERROR: Cloned database could not be opened - wrong database key!");
        return false;
    }
    if (!database->deployMergedDb(database->getMigrationCopyPath())) {
        VLOG_ERROR("Migration: ERROR: CoreThread::migrationDeployMergedDb()");
        return false;
    }
    return true;
}

void CoreThread::afterTurn() {
    if (!engine()->isExtensionCore()) {
        unlessEndedByTheStop([this] { iterate(); });
        noteSlowTurns();
    }
}

void CoreThread::noteSlowTurns() {
    const bool slow = !sleepSockets_.empty();
    if (slow == slowTurns_) {
        return;
    }
    slowTurns_ = slow;
    if (slow) {
        VLOG(1, "%s: nothing under way, sleeping on %zu transport sockets between slow turns",
             getThreadName().c_str(), sleepSockets_.size());
    } else {
        VLOG(1, "%s: turning at the transport's pace", getThreadName().c_str());
    }
}

// The engine's stop closes its database guard before it ends this loop: work under way then
// (a message being stored, the chat handler's poll) fails with the guard's error, which ends
// that work, not the program. Any other failure, and any failure while the guard is open, is
// passed on.
void CoreThread::unlessEndedByTheStop(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::runtime_error& error) {
        if (engine()->isDatabaseOpen()) {
            throw;
        }
        VLOG_WARNING("Core thread's work ended by the stop: %s", error.what());
    }
}

void CoreThread::iterate() {
    sleepSockets_.clear();
    {
        std::lock_guard lock(queueMutex());
        if (!database_) {
            return;
        }
    }
    if (backgroundPolicy_ && backgroundPolicy_->isIdleMode() && engine()->queryAllForCoreThread()) {
        nextWaitMs_ = 0;
        return;
    }
    if (isLinphoneRunning()) {
        const auto turnStart = Clock::now();
        lastIterate_ = turnStart;
        nextWaitMs_ = transport_->iterate();
        const auto turnEnd = Clock::now();
        if (turnEnd - lastPeriodic_ > periodicInterval || turnEnd - turnStart < quickTurn) {
            const std::lock_guard sipLock(linphoneMutex);
            if (callHandler_) {
                callHandler_->periodicCheck();
            }
            if (chatHandler_) {
                chatHandler_->poll();
            }
            nextWaitMs_ = transport_->waitAfterHandlers(nextWaitMs_);
            lastPeriodic_ = Clock::now();
        }
        if (nextWaitMs_ != 0) {
            sleepSockets_ = socketsToSleepOn(Clock::now());
        }
    } else {
        // Nothing to drive until the stack runs (before enrolment, or once it stopped): the
        // wait that its last turn named, or the first turn's millisecond, would spin the
        // thread. A slow turn still notices a stack started elsewhere.
        nextWaitMs_ = static_cast<int32_t>(slowTurn.count());
    }
    const auto now = Clock::now();
    if (now - lastIterate_ >= quickTurn) {
        return;
    }
    if (now - lastAddOnTick_ > addOnTickInterval) {
        lastAddOnTick_ = now;
        engine()->notifyCoreTick();
    }
}

std::vector<int> CoreThread::socketsToSleepOn(Clock::time_point now) {
    // Counted whatever else holds the quick pace: data that came during a spell adds no turns
    // after it.
    const bool afterSocketData = quickTurnsLeft_ > 0 && --quickTurnsLeft_ > 0;
    std::vector<int> sockets = transport_->sleepSockets();
    const CoreHandlers handlers = coreHandlers();
    const bool handlersIdle = (!handlers.call || handlers.call->isIdle()) && (!handlers.chat || handlers.chat->isIdle());
    if (sockets.empty() || !handlersIdle) {
        lastActivity_ = now;
        return {};
    }
    return now - lastActivity_ < activeSpell || afterSocketData ? std::vector<int>() : sockets;
}

bool CoreThread::isLinphoneRunning() const {
    const auto& locator = serviceLocator();
    const auto stateHandler = locator ? locator->get<SystemStateHandler>() : nullptr;
    return stateHandler && stateHandler->getState(SystemState::Linphone);
}

void CoreThread::notifyTaskExpired() {
    engine()->notifyCoreThreadTaskExpired();
}

} // namespace vantorel
