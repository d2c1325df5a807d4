#pragma once

#include "DeviceCredentials.h"
#include "OrgServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace orgserver {

// The account data the server publishes as database images: the domain's settings, the
// phone book and the data of single users, and the timestamps of the first two. The test
// sets what is served: a timestamp is sent as the text it was given (so that malformed
// ones can be served), an image as its bytes (empty ones too). Served to enrolled devices
// only (401 otherwise); what has not been set is 404.
class DataEndpoints {
public:
    enum class Item { SettingsTimestamp, Settings, PhonebookTimestamp, Phonebook, UserData };

    // The path of each item; every one is a GET.
    static const char* path(Item item);

    // Adds the family's routes to the server; the routes keep the family alive.
    static std::shared_ptr<DataEndpoints> install(OrgServer& server, DeviceCredentials credentials);

    explicit DataEndpoints(DeviceCredentials credentials) : credentials_(std::move(credentials)) {}

    // The body that the item's endpoint answers with status 200 from now on.
    void serve(Item item, std::string body);

private:
    void answer(Item item, const httplib::Request& request, httplib::Response& response);

    DeviceCredentials credentials_;
    std::mutex mutex_;
    std::map<Item, std::string> bodies_;
};

} // namespace orgserver
