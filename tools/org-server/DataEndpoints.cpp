/*
 * Serves bodies set by the test at fixed GET paths. One table ties each item to its path and
 * content type, and install adds a route for each row. The serve and answer methods meet in a map
 * guarded by a mutex, so a body can be set or replaced while the server runs and the next request
 * gets it.
 */
#include "DataEndpoints.h"

#include <array>

namespace orgserver {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;

struct Route {
    DataEndpoints::Item item;
    const char* path;
    const char* contentType;
};

constexpr std::array kRoutes{
    Route{DataEndpoints::Item::SettingsTimestamp, "/vrmq/settings/timestamp", "text/plain"},
    Route{DataEndpoints::Item::Settings, "/vrmq/settings", "application/octet-stream"},
    Route{DataEndpoints::Item::PhonebookTimestamp, "/vrmq/phonebook/timestamp", "text/plain"},
    Route{DataEndpoints::Item::Phonebook, "/vrmq/phonebook", "application/octet-stream"},
    Route{DataEndpoints::Item::UserData, "/vrmq/phonebook/userdata", "application/octet-stream"},
};

// Each present item has a row. A new item needs one as well, or the fallback would give it the
// path and type of the first row.
const Route& routeOf(DataEndpoints::Item item) {
    for (const Route& route : kRoutes) {
        if (route.item == item) {
            return route;
        }
    }
    return kRoutes.front();
}

} // namespace

const char* DataEndpoints::path(Item item) {
    return routeOf(item).path;
}

std::shared_ptr<DataEndpoints> DataEndpoints::install(OrgServer& server, DeviceCredentials credentials) {
    auto family = std::make_shared<DataEndpoints>(std::move(credentials));
    for (const Route& route : kRoutes) {
        const Item item = route.item;
        server.route("GET", route.path, [family, item](const httplib::Request& request, httplib::Response& response) {
            family->answer(item, request, response);
        });
    }
    return family;
}

void DataEndpoints::serve(Item item, std::string body) {
    const std::lock_guard lock(mutex_);
    bodies_[item] = std::move(body);
}

void DataEndpoints::answer(Item item, const httplib::Request& request, httplib::Response& response) {
    if (!credentials_.admit(request, response)) {
        return;
    }
    const std::lock_guard lock(mutex_);
    const auto body = bodies_.find(item);
    // Being unset differs from being empty: an item served with an empty body is found here and
    // answered with 200.
    if (body == bodies_.end()) {
        response.status = kStatusNotFound;
        return;
    }
    response.status = kStatusOk;
    // Still under the lock, because the body is read from the map, where serve could replace it.
    response.set_content(body->second, routeOf(item).contentType);
}

} // namespace orgserver
