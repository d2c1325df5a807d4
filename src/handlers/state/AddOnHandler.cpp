/*
 * Connects the engine with its add-ons in both directions: ticks and idle questions go out to the
 * registered add-ons, and calls from add-ons are routed to threads and HTTP components found
 * through the service locator. One mutex guards the add-on list, the locator and the database.
 * Each is copied out under it and used after it is released, because add-ons call back into this
 * class and the mutex is not recursive. Once stop has emptied all three, notifications reach
 * nobody and lookups find nothing.
 */
#include "handlers/state/AddOnHandler.h"

#include "http/HttpMethod.h"
#include "http/WebRequestProvider.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <utility>

namespace vantorel {

namespace {

// An HTTP service that could not even queue its request.
void refuse(const HttpHandler::ErrorCallback& onError) {
    // The error callback is optional. It runs inside the service call itself, so a caller can be
    // told of the failure before that call returns.
    if (onError) {
        onError(HttpHandler::kNoUploadRequest);
    }
}

} // namespace

AddOnHandler::AddOnHandler(std::shared_ptr<ServiceLocator> serviceLocator)
    : serviceLocator_(std::move(serviceLocator)) {}

AddOnHandler::~AddOnHandler() {
    VLOG(1, "~AddOnHandler");
}

// The order matters: the add-on gets its way back to the handler first, since start may already
// use the services. It is listed before it is started, so a tick from another thread can reach it
// before start has run. The start is made without the lock, which lets the add-on call the handler
// from there.
void AddOnHandler::addAddOn(const std::shared_ptr<AddOn>& addOn) {
    addOn->setAddOnHandler(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        addOns_.push_back(addOn);
    }
    addOn->start();
}

void AddOnHandler::handleAddOnRequest(const RequestPtr& request) {
    const auto addOnRequest = std::dynamic_pointer_cast<AddOnReq>(request);
    if (!addOnRequest) {
        return;
    }
    // The add-on is taken from the request and not looked up in the list. The locked pointer keeps
    // it alive until handleRequest returns.
    if (const std::shared_ptr<AddOn> addOn = addOnRequest->getAddOn().lock()) {
        addOn->handleRequest(addOnRequest);
    }
}

// Add-ons are called on a copy of the list, so that one may register another.
std::vector<std::shared_ptr<AddOn>> AddOnHandler::addOns() const {
    // The copied pointers also keep the add-ons alive if stop runs during a round. An add-on
    // registered during a round is first called in the next one.
    std::lock_guard lock(mutex_);
    return addOns_;
}

void AddOnHandler::forEach(void (AddOn::*notification)()) {
    for (const std::shared_ptr<AddOn>& addOn : addOns()) {
        (addOn.get()->*notification)();
    }
}

// The query stands to the left of &&, because the other order would skip it once the result is
// false. With the answers "no" and "yes" the result goes from true to false and stays false, yet
// both add-ons were asked.
bool AddOnHandler::queryAll(bool (AddOn::*query)()) {
    bool all = true;
    for (const std::shared_ptr<AddOn>& addOn : addOns()) {
        // Every add-on is asked, also after a first "no".
        all = (addOn.get()->*query)() && all;
    }
    return all;
}

void AddOnHandler::notifyPeriodicCheck() {
    forEach(&AddOn::onPeriodicCheck);
}

void AddOnHandler::notifyCoreTick() {
    forEach(&AddOn::onCoreTick);
}

void AddOnHandler::notifySdkThreadTaskExpired() {
    forEach(&AddOn::onSdkThreadTaskExpired);
}

void AddOnHandler::notifyCoreThreadTaskExpired() {
    forEach(&AddOn::onCoreThreadTaskExpired);
}

bool AddOnHandler::queryAllForSdkThread() {
    return queryAll(&AddOn::isSdkThreadIdle);
}

bool AddOnHandler::queryAllForCoreThread() {
    return queryAll(&AddOn::isCoreThreadIdle);
}

void AddOnHandler::stop() {
    VLOG(1, "AddOnHandler::stop");
    // The members are swapped into locals so that the last references are dropped after the lock
    // is released; a destructor that calls back into the handler would otherwise block on the
    // mutex. A second stop finds everything empty and does nothing.
    std::vector<std::shared_ptr<AddOn>> released;
    std::shared_ptr<ServiceLocator> locator;
    std::shared_ptr<Database> database;
    {
        std::lock_guard lock(mutex_);
        released.swap(addOns_);
        locator.swap(serviceLocator_);
        database.swap(database_);
    }
    // Ends the mutual references, so that the add-ons and the handler can go.
    for (const std::shared_ptr<AddOn>& addOn : released) {
        addOn->setAddOnHandler(nullptr);
    }
}

std::shared_ptr<ServiceLocator> AddOnHandler::getServiceLocator() const {
    std::lock_guard lock(mutex_);
    return serviceLocator_;
}

void AddOnHandler::setDatabase(std::shared_ptr<Database> database) {
    std::lock_guard lock(mutex_);
    database_ = std::move(database);
}

std::shared_ptr<Database> AddOnHandler::getDatabase() const {
    std::lock_guard lock(mutex_);
    return database_;
}

template <class T> std::shared_ptr<T> AddOnHandler::find(const char* name) const {
    // The locator is held by a copy, so the lookup runs without the mutex and survives a stop at
    // the same time. The name serves the warning only.
    const std::shared_ptr<ServiceLocator> locator = getServiceLocator();
    std::shared_ptr<T> component = locator ? locator->get<T>() : nullptr;
    if (!component) {
        VLOG_WARNING("AddOnHandler: no %s", name);
    }
    return component;
}

// The callback is set before the request is sent, as the thread may handle it at once. If the
// thread is missing, the request stays untouched and the callback is discarded without being
// called, so the empty id is the caller's only sign.
template <class Thread>
std::string AddOnHandler::post(const char* name, const RequestPtr& request, ResultCallback callback) {
    const std::shared_ptr<Thread> thread = find<Thread>(name);
    if (!thread) {
        return "";
    }
    request->setCallback(std::move(callback));
    thread->sendRequest(request);
    return request->getRequestId();
}

std::string AddOnHandler::postToSdkThread(const RequestPtr& request, ResultCallback callback) {
    return post<SdkThread>("SdkThread", request, std::move(callback));
}

std::string AddOnHandler::postToCoreThread(const RequestPtr& request, ResultCallback callback) {
    return post<CoreThread>("CoreThread", request, std::move(callback));
}

void AddOnHandler::postEvent(const EventPtr& event) {
    if (const auto output = find<OutputThread>("OutputThread")) {
        output->sendEvent(event);
    }
}

void AddOnHandler::downloadUrl(const std::string& url, HttpHandler::ResultCallback onResult,
                               HttpHandler::ErrorCallback onError) {
    const auto http = find<HttpHandler>("HttpHandler");
    if (!http) {
        refuse(onError);
        return;
    }
    http->sendRequest(HttpMethodGet, url, std::move(onResult), std::move(onError));
}

void AddOnHandler::postJson(const std::string& functionality, const std::string& json,
                            HttpHandler::ResultCallback onResult, HttpHandler::ErrorCallback onError) {
    // Both components are looked up before either is checked, so each missing one gets its own
    // warning. A provider that returns no request for the functionality leads to the same refusal.
    const auto provider = find<WebRequestProvider>("WebRequestProvider");
    const auto http = find<HttpHandler>("HttpHandler");
    const std::shared_ptr<HttpRequest> request = provider ? provider->createRequest(functionality) : nullptr;
    if (!request || !http) {
        refuse(onError);
        return;
    }
    request->setBody(json, "application/json");
    http->sendRequest(request, std::move(onResult), std::move(onError));
}

void AddOnHandler::uploadForm(const std::string& functionality, const UploadItemReq::FormValues& form,
                              HttpHandler::DoneCallback onDone, HttpHandler::ErrorCallback onError) {
    const auto http = find<HttpHandler>("HttpHandler");
    if (!http) {
        refuse(onError);
        return;
    }
    http->uploadItemToServer(std::make_shared<UploadItemReq>(functionality, "", form), std::move(onDone),
                             std::move(onError));
}

} // namespace vantorel
