#pragma once

#include "communication-sdk/AddOn.h"
#include "communication-sdk/CommonHeader.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/Request.h"
#include "handlers/state/ServiceLocator.h"
#include "http/HttpHandler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel {

class Database;

// Keeps the registered add-ons, hands add-on requests to the add-on they name, relays
// the engine's ticks and idle questions to all add-ons, and offers the add-ons the SDK's
// services. Each service looks its component up in the service locator when called; a
// service whose component is missing (or called after stop) logs a warning, answers an
// HTTP service's error callback with HttpHandler::kNoUploadRequest and posts nothing.
class AddOnHandler : public std::enable_shared_from_this<AddOnHandler> {
public:
    explicit AddOnHandler(std::shared_ptr<ServiceLocator> serviceLocator);
    ~AddOnHandler();

    AddOnHandler(const AddOnHandler&) = delete;
    AddOnHandler& operator=(const AddOnHandler&) = delete;

    // ---- engine side ----

    // The handler must be shared-owned.
    void addAddOn(const std::shared_ptr<AddOn>& addOn);
    // Dropped without an answer when the add-on it names is gone.
    void handleAddOnRequest(const RequestPtr& request);
    void notifyPeriodicCheck();
    void notifyCoreTick();
    void notifySdkThreadTaskExpired();
    void notifyCoreThreadTaskExpired();
    // Every add-on is asked; true only when all say true (and without add-ons).
    bool queryAllForSdkThread();
    bool queryAllForCoreThread();
    // The main database, once it is open.
    void setDatabase(std::shared_ptr<Database> database);
    // Releases the add-ons, the database and the service locator.
    void stop();

    // ---- add-on side ----

    // Sets the request's completion callback, posts it and returns its id ("" when the
    // thread is missing).
    std::string postToSdkThread(const RequestPtr& request, ResultCallback callback);
    std::string postToCoreThread(const RequestPtr& request, ResultCallback callback);
    // To the application, through the output thread.
    void postEvent(const EventPtr& event);
    // A GET without credentials.
    void downloadUrl(const std::string& url, HttpHandler::ResultCallback onResult,
                     HttpHandler::ErrorCallback onError);
    // The JSON as the body of the functionality's request, with credentials.
    void postJson(const std::string& functionality, const std::string& json,
                  HttpHandler::ResultCallback onResult, HttpHandler::ErrorCallback onError);
    void uploadForm(const std::string& functionality, const UploadItemReq::FormValues& form,
                    HttpHandler::DoneCallback onDone, HttpHandler::ErrorCallback onError);
    std::shared_ptr<ServiceLocator> getServiceLocator() const;
    // The main database; empty before it opens and after stop.
    std::shared_ptr<Database> getDatabase() const;

private:
    std::vector<std::shared_ptr<AddOn>> addOns() const;
    void forEach(void (AddOn::*notification)());
    bool queryAll(bool (AddOn::*query)());
    // The component registered under T; a warning when there is none.
    template <class T> std::shared_ptr<T> find(const char* name) const;
    template <class Thread>
    std::string post(const char* name, const RequestPtr& request, ResultCallback callback);

    // The engine's threads and the facade use both at once.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AddOn>> addOns_;
    std::shared_ptr<ServiceLocator> serviceLocator_;
    std::shared_ptr<Database> database_;
};

} // namespace vantorel
