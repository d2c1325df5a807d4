#include "platform/SecretServiceKeyStore.h"

#include "misc/log.h"

#include <libsecret/secret.h>
#include <memory>

namespace vantorel {
namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";
constexpr char kSchemaName[] = "com.vantorel.communicationsdk.PersistedKey";
constexpr char kNameAttribute[] = "name";
constexpr char kLabel[] = "Tavimo secure storage key";

// A GLib object released with its own function.
template <auto Release> struct Releaser {
    template <typename T> void operator()(T* object) const { Release(object); }
};
template <typename T, auto Release> using Owned = std::unique_ptr<T, Releaser<Release>>;
using OwnedBus = Owned<GDBusConnection, g_object_unref>;
using OwnedService = Owned<SecretService, g_object_unref>;
using OwnedAttributes = Owned<GHashTable, g_hash_table_unref>;
using OwnedValue = Owned<SecretValue, secret_value_unref>;
using OwnedVariant = Owned<GVariant, g_variant_unref>;
using OwnedCollection = Owned<SecretCollection, g_object_unref>;
using OwnedItem = Owned<SecretItem, g_object_unref>;

void freeItems(GList* items) {
    g_list_free_full(items, g_object_unref);
}
using OwnedItems = Owned<GList, freeItems>;

// Owns the error of one call and logs the call in the form "<call> returned <outcome>": at
// verbose 1, a failure as an error unless it is an expected answer.
class CallError {
public:
    ~CallError() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    GError** out() { return &error_; }
    bool failed() const { return error_ != nullptr; }
    void log(const char* call, bool failureIsError = true) const {
        if (error_ == nullptr) {
            VLOG(1, "%s returned SUCCESS", call);
        } else if (failureIsError) {
            VLOG_ERROR("%s returned %s", call, error_->message);
        } else {
            VLOG(1, "%s returned %s", call, error_->message);
        }
    }

private:
    GError* error_ = nullptr;
};

const SecretSchema* schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = kSchemaName;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {kNameAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

OwnedAttributes keyAttributes() {
    return OwnedAttributes(secret_attributes_build(schema(), kNameAttribute, kPersistedKeyName, nullptr));
}

OwnedService service() {
    CallError error;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out());
    error.log("secret_service_get_sync");
    return OwnedService(service);
}

// A method of the bus itself, answering with the given type; null when it fails.
OwnedVariant askBus(GDBusConnection* bus, const char* method, GVariant* arguments, const char* replyType) {
    CallError error;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, arguments,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out());
    error.log(method);
    return OwnedVariant(reply);
}

bool isRunning(GDBusConnection* bus) {
    const auto reply = askBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)");
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply.get(), "(b)", &owned);
    }
    return owned != FALSE;
}

bool canBeStarted(GDBusConnection* bus) {
    const auto reply = askBus(bus, "ListActivatableNames", nullptr, "(as)");
    if (!reply) {
        return false;
    }
    OwnedVariant names(g_variant_get_child_value(reply.get(), 0));
    const gsize count = g_variant_n_children(names.get());
    for (gsize i = 0; i < count; ++i) {
        const char* name = nullptr;
        g_variant_get_child(names.get(), i, "&s", &name);
        if (g_strcmp0(name, kSecretServiceName) == 0) {
            return true;
        }
    }
    return false;
}

// The item made first (by object path when two were made in the same second); null for none.
SecretItem* oldest(GList* items) {
    SecretItem* found = nullptr;
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        if (found == nullptr || secret_item_get_created(item) < secret_item_get_created(found) ||
            (secret_item_get_created(item) == secret_item_get_created(found) &&
             g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)),
                       g_dbus_proxy_get_object_path(G_DBUS_PROXY(found))) < 0)) {
            found = item;
        }
    }
    return found;
}

// The collection of the "default" alias; null when there is none.
OwnedCollection defaultCollection(SecretService* secretService) {
    CallError error;
    OwnedCollection collection(secret_collection_for_alias_sync(secretService, SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_NONE, nullptr, error.out()));
    error.log("secret_collection_for_alias_sync");
    return collection;
}

} // namespace

bool SecretServiceKeyStore::offered() {
    CallError error;
    OwnedBus bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    error.log("g_bus_get_sync", false); // no session bus: the key file serves
    if (!bus) {
        return false;
    }
    // GLib ends the process when the session bus goes away; the program decides that itself.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return isRunning(bus.get()) || canBeStarted(bus.get());
}

bool SecretServiceKeyStore::canAddWithoutPrompt() const {
    const auto secretService = service();
    if (!secretService) {
        return false;
    }
    const OwnedCollection collection = defaultCollection(secretService.get());
    return collection && !secret_collection_get_locked(collection.get());
}

bool SecretServiceKeyStore::open() {
    return service() != nullptr;
}

std::optional<SecureString> SecretServiceKeyStore::load() {
    const auto secretService = service();
    if (!secretService) {
        return std::nullopt;
    }
    // Every collection, locked ones too: a key that cannot be read now is not an absent one.
    // Locked items are unlocked where the desktop can ask the user.
    CallError error;
    OwnedItems items(secret_service_search_sync(
        secretService.get(), schema(), keyAttributes().get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, error.out()));
    error.log("secret_service_search_sync");
    if (error.failed()) {
        return std::nullopt;
    }
    SecretItem* const item = oldest(items.get());
    if (item == nullptr) {
        return SecureString();
    }
    const OwnedValue value(secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item));
    if (!value) {
        VLOG_ERROR("The key in the Secret Service is locked (%s)",
                   g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* text = secret_value_get(value.get(), &length);
    return SecureString(text, length);
}

std::optional<SecureString> SecretServiceKeyStore::add(const SecureString& key) {
    const std::optional<SecureString> stored = load();
    if (!stored || !stored->empty()) {
        return stored;
    }
    const auto secretService = service();
    if (!secretService) {
        return std::nullopt;
    }
    const OwnedCollection collection = defaultCollection(secretService.get());
    if (!collection) {
        VLOG_ERROR("The Secret Service has no default collection");
        return std::nullopt;
    }
    // Creating never replaces an item: of two keys added at once, both stay, and every
    // reader takes the older one.
    const OwnedValue value(secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain"));
    CallError error;
    const OwnedItem item(secret_item_create_sync(collection.get(), schema(), keyAttributes().get(), kLabel,
                                                 value.get(), SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
    error.log("secret_item_create_sync");
    if (!item) {
        return std::nullopt;
    }
    return load();
}

std::string SecretServiceKeyStore::describe() const {
    return "the Secret Service";
}

} // namespace vantorel
