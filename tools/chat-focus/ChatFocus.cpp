/*
 * Runs a conference-server core on a thread of its own, which creates, iterates, stops and
 * releases it, while the constructing thread waits only for the outcome of the registration. The
 * two threads share state_ and stopping_ under mutex_ and wake each other through changed_. The
 * core's callbacks are static functions that find their object through the core's user data and
 * answer a room's requests for an address and for devices. While the core lives, its store's path
 * stays in a process-wide set, which an SQLite open hook consults to pick the database to switch
 * to a write-ahead log.
 */
#include "ChatFocus.h"

#include "RegisteredDevices.h"
#include "SipRegistrar.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>

namespace chatfocus {

namespace {

using namespace std::chrono_literals;

// Bounds the constructor's whole wait, so the making and starting of the core count against it
// too.
constexpr auto kRegistrationTimeout = 10s;
constexpr auto kIterationStep = 2ms;
constexpr int kRegistrationExpiry = 3600;
constexpr const char* kFactoryUser = "conference-factory";
constexpr const char* kRoomPrefix = "chatroom-";

// 16 hexadecimal digits, fresh for every room.
std::string roomToken() {
    // Seeded once per thread; later rooms draw further numbers from the same generator.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    constexpr const char* kDigits = "0123456789abcdef";
    std::uint64_t value = generator();
    std::string token;
    // Takes the lowest four bits first, so the digits come out reversed: a value ending in
    // hexadecimal 1a gives a token that begins "a1". The fixed count keeps zeros, so the length is
    // 16 for every value.
    for (int digit = 0; digit < 16; ++digit, value >>= 4) {
        token += kDigits[value & 0xf];
    }
    return token;
}

// The address getters return null for a part that is absent, and a std::string must not be built
// from null.
std::string textOf(const char* text) {
    return text != nullptr ? text : "";
}

// The focus stores every message it forwards, through its core's one connection: with a
// write-ahead log each commit costs one sync instead of the rollback journal's three, and is
// as durable. liblinphone's file layer has no shared memory, so the connection takes the file
// for itself (exclusive locking), set before its first read.
std::mutex focusStoresMutex;
// Callers hold focusStoresMutex for as long as they use the reference.
std::set<std::string>& focusStores() {
    static std::set<std::string> stores;
    return stores;
}

// The hook and StoreLoggedAhead both pass their paths through here, so a relative path or a
// symbolic link still compares equal. The weak form is needed because the database may not exist
// yet when its path is entered.
std::string canonicalPath(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored).string();
}

// SQLite calls this for every connection the process opens, so databases outside the set must pass
// untouched. An error returned here makes the open itself fail.
int logFocusStoreAhead(sqlite3* db, const char** errorMessage, const void*) {
    const char* file = sqlite3_db_filename(db, "main");
    // In-memory and temporary databases have no file name.
    if (file == nullptr || *file == '\0') {
        return SQLITE_OK;
    }
    {
        const std::lock_guard lock(focusStoresMutex);
        if (focusStores().count(canonicalPath(file)) == 0) {
            return SQLITE_OK;
        }
    }
    const int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;",
                                nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *errorMessage = sqlite3_mprintf("the focus's store keeps no write-ahead log: %s", sqlite3_errmsg(db));
    }
    return rc;
}

// The focus's store opens with a write-ahead log while the object lives.
class StoreLoggedAhead {
public:
    // The hook is registered once per process and its result kept for later objects; the set of
    // paths decides where it acts. The set holds a path once, so two objects for one store must
    // not overlap: the first to go would remove the entry for both.
    explicit StoreLoggedAhead(const std::string& store) : path_(canonicalPath(store)) {
        static const bool installed =
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(logFocusStoreAhead)) == SQLITE_OK;
        installed_ = installed;
        const std::lock_guard lock(focusStoresMutex);
        focusStores().insert(path_);
    }
    ~StoreLoggedAhead() {
        const std::lock_guard lock(focusStoresMutex);
        focusStores().erase(path_);
    }
    StoreLoggedAhead(const StoreLoggedAhead&) = delete;
    StoreLoggedAhead& operator=(const StoreLoggedAhead&) = delete;

    bool installed() const { return installed_; }

private:
    std::string path_;
    bool installed_ = false;
};

} // namespace

FocusSettings FocusSettings::of(const sipregistrar::SipRegistrar& registrar, const std::string& folder) {
    if (!registrar.hasChatFocus()) {
        throw std::invalid_argument("The registrar was started without a chat focus");
    }
    // The order follows the fields of FocusSettings; several are strings, so the compiler would
    // not notice a swap.
    return {registrar.domain(), registrar.address(), sipregistrar::SipRegistrar::kFocusPort,
            registrar.controlSocket(), folder};
}

ChatFocus::ChatFocus(FocusSettings settings) : settings_(std::move(settings)) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // Ends at the first outcome, good or bad; after a time-out state_ is still Starting and counts
    // as a failure below.
    changed_.wait_for(lock, kRegistrationTimeout, [this] { return state_ != State::Starting; });
    if (state_ == State::Registered) {
        return;
    }
    // The destructor does not run for an object whose constructor throws, so the thread must be
    // stopped and joined here. The lock is released first because run() needs it to see stopping_
    // and to finish.
    stopping_ = true;
    lock.unlock();
    changed_.notify_all();
    thread_.join();
    throw std::runtime_error("The chat focus did not register at " + settings_.domain);
}

ChatFocus::~ChatFocus() {
    {
        // Setting the flag under the lock keeps run() from missing the wake-up between its check
        // of stopping_ and its sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::string ChatFocus::factoryUri() const {
    return std::string("sip:") + kFactoryUser + "@" + settings_.domain;
}

void ChatFocus::run() {
    // Declared before the core is made, so the path is in the set when the store opens and leaves
    // it only after the core is released. It must name the same file as the storage entry that
    // createCore() writes.
    const StoreLoggedAhead store(settings_.folder + "/focus.db");
    LinphoneCore* core = store.installed() ? createCore() : nullptr;
    if (core == nullptr) {
        setState(State::Failed);
        return;
    }
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Callbacks run inside the iteration and may call setState(), which takes the same mutex;
        // holding it here would deadlock.
        lock.unlock();
        linphone_core_iterate(core);
        lock.lock();
        // Paces the loop at about 2 ms between iterations, yet returns at once when a stop is
        // asked for.
        changed_.wait_for(lock, kIterationStep, [this] { return stopping_; });
    }
    lock.unlock();
    linphone_core_stop(core);
    linphone_core_unref(core);
    setState(State::Stopped);
}

LinphoneCore* ChatFocus::createCore() {
    const std::string& folder = settings_.folder;
    const std::string config = folder + "/focusrc";
    // A fresh configuration: media and SIP on loopback, no default port taken, the rooms in
    // the focus's own database. A host with loopback only counts as offline to the network
    // monitor.
    std::ofstream(config) << "[sip]\nauto_net_state_mon=0\nsip_port=0\nsip_tcp_port=-1\nsip_tls_port=0\n"
                             "[rtp]\nbind_address=127.0.0.1\n"
                             "[storage]\nuri="
                          << folder << "/focus.db\n";
    LinphoneFactory* factory = linphone_factory_get();
    LinphoneCoreCbs* callbacks = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_account_registration_state_changed(callbacks, &ChatFocus::onRegistration);
    linphone_core_cbs_set_chat_room_state_changed(callbacks, &ChatFocus::onRoomState);
    LinphoneCore* core = linphone_factory_create_core_3(factory, config.c_str(), nullptr, nullptr);
    if (core == nullptr) {
        linphone_core_cbs_unref(callbacks);
        return nullptr;
    }
    // Set before the core starts, since the callbacks reach this object through it.
    linphone_core_set_user_data(core, this);
    linphone_core_add_callbacks(core, callbacks);
    linphone_core_cbs_unref(callbacks);
    linphone_core_set_zrtp_secrets_file(core, (folder + "/zrtp.db").c_str());
    linphone_core_set_call_logs_database_path(core, (folder + "/calls.db").c_str());
    linphone_core_set_friends_database_path(core, (folder + "/friends.db").c_str());
    // Encrypted rooms pass through as the clients made them.
    linphone_core_enable_lime_x3dh(core, FALSE);
    linphone_core_enable_conference_server(core, TRUE);
    // The configuration turns the network monitor off, so the core has to be told that it is
    // online.
    linphone_core_set_network_reachable(core, TRUE);
    if (linphone_core_start(core) != 0) {
        linphone_core_unref(core);
        return nullptr;
    }
    addAccount(core);
    return core;
}

const std::string& ChatFocus::registrarAddress() const {
    return settings_.address.empty() ? settings_.domain : settings_.address;
}

void ChatFocus::addAccount(LinphoneCore* core) {
    LinphoneFactory* factory = linphone_factory_get();
    LinphoneAccountParams* params = linphone_core_create_account_params(core);
    LinphoneAddress* identity = linphone_factory_create_address(factory, factoryUri().c_str());
    linphone_account_params_set_identity_address(params, identity);
    linphone_address_unref(identity);
    // The identity carries the domain while the route carries the registrar's address, so a domain
    // that no name server knows still works. With address A and port 5070 this gives
    // sip:A:5070;transport=tcp in angle brackets.
    const std::string proxy =
        "<sip:" + registrarAddress() + ":" + std::to_string(settings_.proxyPort) + ";transport=tcp>";
    linphone_account_params_set_server_addr(params, proxy.c_str());
    linphone_account_params_enable_outbound_proxy(params, TRUE);
    linphone_account_params_enable_register(params, TRUE);
    linphone_account_params_set_expires(params, kRegistrationExpiry);
    linphone_account_params_set_conference_factory_uri(params, factoryUri().c_str());
    LinphoneAccount* account = linphone_core_create_account(core, params);
    linphone_account_params_unref(params);
    linphone_core_add_account(core, account);
    linphone_core_set_default_account(core, account);
    linphone_account_unref(account);
}

void ChatFocus::setState(State state) {
    {
        const std::lock_guard lock(mutex_);
        state_ = state;
    }
    // Notified after the lock is released, so the woken thread can take it straight away.
    changed_.notify_all();
}

void ChatFocus::giveRoomAddress(LinphoneChatRoom* room) {
    // Under the address, as the focus's own contact names it: the SIP stack files a room under
    // the address its answers came from, and the members ask for the room by that address.
    const std::string uri = "sip:" + std::string(kRoomPrefix) + roomToken() + "@" + registrarAddress();
    LinphoneAddress* address = linphone_factory_create_address(linphone_factory_get(), uri.c_str());
    linphone_chat_room_set_conference_address(room, address);
    linphone_address_unref(address);
}

// Each registered instance becomes the participant's address of record with the instance as its
// "gr" parameter. The registrar is asked anew on every call, on the thread that iterates the core,
// so the core stands still until the lookup returns.
void ChatFocus::giveDevices(LinphoneChatRoom* room, const LinphoneAddress* participant) {
    const std::string user = textOf(linphone_address_get_username(participant));
    const std::string domain = textOf(linphone_address_get_domain(participant));
    const std::string aor = "sip:" + user + "@" + domain;
    LinphoneFactory* factory = linphone_factory_get();
    bctbx_list_t* identities = nullptr;
    for (const std::string& instance : RegisteredDevices(settings_.controlSocket).instancesOf(user, domain)) {
        LinphoneAddress* gruu = linphone_factory_create_address(factory, aor.c_str());
        if (gruu == nullptr) {
            continue;
        }
        linphone_address_set_uri_param(gruu, "gr", instance.c_str());
        identities = bctbx_list_append(
            identities, linphone_factory_create_participant_device_identity(factory, gruu, nullptr));
        linphone_address_unref(gruu);
    }
    // Called even when no device is registered; the list is then null, which is bctoolbox's empty
    // list.
    linphone_chat_room_set_participant_devices(room, participant, identities);
    bctbx_list_free_with_data(
        identities, reinterpret_cast<bctbx_list_free_func>(linphone_participant_device_identity_unref));
}

ChatFocus& ChatFocus::of(LinphoneCore* core) {
    return *static_cast<ChatFocus*>(linphone_core_get_user_data(core));
}

void ChatFocus::onRegistration(LinphoneCore* core, LinphoneAccount*, LinphoneRegistrationState state,
                               const char*) {
    // Other states, such as progress or the clearing at shutdown, leave state_ alone. Only the
    // constructor reads it, so a failure after the first success does not end the focus.
    if (state == LinphoneRegistrationOk) {
        of(core).setState(State::Registered);
    } else if (state == LinphoneRegistrationFailed) {
        of(core).setState(State::Failed);
    }
}

// Every room the focus makes gets the two callbacks that only the application can answer.
void ChatFocus::onRoomState(LinphoneCore*, LinphoneChatRoom* room, LinphoneChatRoomState state) {
    // Acts on this one state, the room's first, so the callbacks are in place before the room asks
    // for its address and are not added again on later changes.
    if (state != LinphoneChatRoomStateInstantiated) {
        return;
    }
    LinphoneChatRoomCbs* callbacks = linphone_factory_create_chat_room_cbs(linphone_factory_get());
    linphone_chat_room_cbs_set_conference_address_generation(callbacks, &ChatFocus::onRoomAddressNeeded);
    linphone_chat_room_cbs_set_participant_registration_subscription_requested(callbacks,
                                                                               &ChatFocus::onDevicesNeeded);
    linphone_chat_room_add_callbacks(room, callbacks);
    linphone_chat_room_cbs_unref(callbacks);
}

void ChatFocus::onRoomAddressNeeded(LinphoneChatRoom* room) {
    of(linphone_chat_room_get_core(room)).giveRoomAddress(room);
}

void ChatFocus::onDevicesNeeded(LinphoneChatRoom* room, const LinphoneAddress* participant) {
    of(linphone_chat_room_get_core(room)).giveDevices(room, participant);
}

} // namespace chatfocus
