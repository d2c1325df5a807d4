#include "platform/PersistedKeyStore.h"

#include "../db/ExceptionText.h"
#include "Bytes.h"
#include "LogLines.h"
#include "SecretServiceSession.h"
#include "SecureText.h"
#include "StorageFiles.h"
#include "TempDir.h"
#include "crypto/PersistedRsaKey.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "platform/KeyFileStore.h"
#include "platform/SecretServiceKeyStore.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

namespace vantorel {
namespace {

// The key a store answered with, "(no answer)" when it failed.
std::string text(const std::optional<SecureString>& key) {
    return key ? test::plain(*key) : "(no answer)";
}

// The Secret Service of the test session, reached as another program would.
class SecretServiceProbe {
public:
    SecretServiceProbe() : service_(secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr)) {}
    ~SecretServiceProbe() {
        if (service_ != nullptr) {
            g_object_unref(service_);
        }
    }

    // Locks the default collection, as the desktop does when the session is locked.
    bool lockDefaultCollection() const {
        SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, nullptr);
        if (collection == nullptr) {
            return false;
        }
        GList* objects = g_list_append(nullptr, collection);
        const gint locked = secret_service_lock_sync(service_, objects, nullptr, nullptr, nullptr);
        g_list_free(objects);
        g_object_unref(collection);
        return locked == 1;
    }

    // The items that hold a key of the storage, locked or not, without unlocking any.
    int keyItems() const {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("name"), const_cast<char*>(kPersistedKeyName));
        GList* items =
            secret_service_search_sync(service_, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
        const int count = static_cast<int>(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
        return count;
    }

    // Stores another key under the storage key's name in the default collection, as a program
    // that raced this one would.
    bool addKeyBeside(const SecureString& key) const {
        SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, nullptr);
        // The storage's own schema, so that the storage finds the item.
        SecretSchema schema{};
        schema.name = "com.vantorel.communicationsdk.PersistedKey";
        schema.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        GHashTable* attributes = secret_attributes_build(&schema, "name", kPersistedKeyName, nullptr);
        SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain");
        SecretItem* item = collection == nullptr ? nullptr
                                                 : secret_item_create_sync(collection, &schema, attributes, "another",
                                                                           value, SECRET_ITEM_CREATE_NONE, nullptr,
                                                                           nullptr);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        if (collection != nullptr) {
            g_object_unref(collection);
        }
        if (item == nullptr) {
            return false;
        }
        g_object_unref(item);
        return true;
    }

private:
    SecretService* service_;
};

// Where the secure storage's RSA key lives and how it is kept there.
class PersistedKeyStoreTest : public test::LoggedTest {
protected:
    // Writes an item through the platform's storage as the SDK makes it.
    void writeThroughTheDefaultStorage() const {
        ASSERT_EQ(
            SecureStorageHandler::create(folder_.path())->writeItem(test::bytesOf("value"), "a", "b", "c"),
            SecureStorageResultOK);
    }

    SecureBytes readWith(const std::shared_ptr<PersistedKeyStore>& keyStore) const {
        SecureBytes value;
        EXPECT_EQ(SecureStorageHandlerLinux(folder_.path(), keyStore).readItem(value, "a", "b", "c"),
                  SecureStorageResultOK);
        return value;
    }

    test::TempDir folder_;
    const std::string keyFile_ = KeyFileStore(folder_.path()).path();
};

TEST_F(PersistedKeyStoreTest, WithoutASessionBusTheKeyIsAFileForTheUserAlone) {
    test::NoSessionBus noBus;
    writeThroughTheDefaultStorage();
    EXPECT_EQ(std::filesystem::path(keyFile_).filename(), "VantorelTavimo.pem");
    EXPECT_EQ(test::modeOf(keyFile_), 0600u);
    const std::string pem = text(KeyFileStore(folder_.path()).load());
    EXPECT_EQ(pem.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
    EXPECT_TRUE(PersistedRsaKey(SecureString(pem)).isUsable());
    EXPECT_TRUE(log.has("Creating a 3072-bit RSA key in the key file " + keyFile_));
    EXPECT_EQ(readWith(std::make_shared<KeyFileStore>(folder_.path())), test::bytesOf("value"));
}

TEST_F(PersistedKeyStoreTest, WithASecretServiceTheKeyIsOneOfItsSecrets) {
    test::SecretServiceSession session;
    EXPECT_TRUE(SecretServiceKeyStore::offered());
    writeThroughTheDefaultStorage();
    EXPECT_FALSE(std::filesystem::exists(keyFile_));
    EXPECT_NE(text(SecretServiceKeyStore().load()), "");
    EXPECT_TRUE(log.has("Creating a 3072-bit RSA key in the Secret Service"));
    EXPECT_EQ(readWith(std::make_shared<SecretServiceKeyStore>()), test::bytesOf("value"));
}

TEST_F(PersistedKeyStoreTest, AKeyFileStaysInUseWhileTheSecretServiceHoldsNoKey) {
    {
        test::NoSessionBus noBus;
        EXPECT_FALSE(SecretServiceKeyStore::offered());
        writeThroughTheDefaultStorage();
    }
    test::SecretServiceSession session;
    EXPECT_EQ(readWith(PersistedKeyStore::forSession(folder_.path())), test::bytesOf("value"));
    EXPECT_EQ(text(SecretServiceKeyStore().load()), "");
}

TEST_F(PersistedKeyStoreTest, ASecretServiceWithoutADefaultCollectionLeavesTheKeyInTheFile) {
    test::SecretServiceSession session(test::SecretServiceSession::Keyring::StartedByTheBus);
    ASSERT_TRUE(SecretServiceKeyStore::offered());
    EXPECT_FALSE(SecretServiceKeyStore().canAddWithoutPrompt());
    writeThroughTheDefaultStorage();
    EXPECT_EQ(test::modeOf(keyFile_), 0600u);
    EXPECT_EQ(log.count("The Secret Service has no unlocked default collection: the key is kept in the key file " +
                        keyFile_),
              1u);
    EXPECT_EQ(text(SecretServiceKeyStore().load()), "");
    // The next start finds the key in the file, without a second warning.
    log.clear();
    EXPECT_EQ(readWith(PersistedKeyStore::forSession(folder_.path())), test::bytesOf("value"));
    EXPECT_FALSE(log.mentions("no unlocked default collection"));
}

TEST_F(PersistedKeyStoreTest, ALockedKeyringWithoutAKeyLeavesTheKeyInTheFile) {
    test::SecretServiceSession session;
    ASSERT_TRUE(SecretServiceProbe().lockDefaultCollection());
    EXPECT_FALSE(SecretServiceKeyStore().canAddWithoutPrompt());
    writeThroughTheDefaultStorage();
    EXPECT_TRUE(std::filesystem::exists(keyFile_));
    EXPECT_EQ(SecretServiceProbe().keyItems(), 0);
    EXPECT_EQ(readWith(std::make_shared<KeyFileStore>(folder_.path())), test::bytesOf("value"));
}

TEST_F(PersistedKeyStoreTest, TheFirstKeyAddedIsKept) {
    const SecureString first = PersistedRsaKey::generate();
    const SecureString second = PersistedRsaKey::generate();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(test::plain(first), test::plain(second));

    KeyFileStore file(folder_.path());
    ASSERT_TRUE(file.open());
    EXPECT_EQ(text(file.load()), "");
    EXPECT_EQ(text(file.add(first)), test::plain(first));
    EXPECT_EQ(text(file.add(second)), test::plain(first));
    EXPECT_EQ(test::entriesOf(folder_.path()), (std::set<std::string>{"VantorelTavimo.pem"}));

    test::SecretServiceSession session;
    SecretServiceKeyStore secretService;
    ASSERT_TRUE(secretService.open());
    EXPECT_EQ(text(secretService.load()), "");
    EXPECT_EQ(text(secretService.add(first)), test::plain(first));
    EXPECT_EQ(text(secretService.add(second)), test::plain(first));
}

TEST_F(PersistedKeyStoreTest, ALockedKeyringIsAnErrorAndNoSecondKeyIsMade) {
    test::SecretServiceSession session;
    writeThroughTheDefaultStorage();
    const SecretServiceProbe probe;
    ASSERT_EQ(probe.keyItems(), 1);
    ASSERT_TRUE(probe.lockDefaultCollection());

    // No one can answer the unlock prompt of the test session.
    SecretServiceKeyStore keyStore;
    EXPECT_FALSE(keyStore.load().has_value());
    EXPECT_FALSE(keyStore.add(PersistedRsaKey::generate()).has_value());
    SecureStorageHandlerLinux storage(folder_.path(), std::make_shared<SecretServiceKeyStore>());
    SecureBytes value;
    EXPECT_EQ(test::exceptionText([&] { storage.readItem(value, "a", "b", "c"); }), "Key handle failed");
    EXPECT_TRUE(log.mentions("The key in the Secret Service is locked"));
    EXPECT_EQ(probe.keyItems(), 1);
}

TEST_F(PersistedKeyStoreTest, OfTwoKeysInTheSecretServiceTheFirstMadeStaysTheKey) {
    test::SecretServiceSession session;
    writeThroughTheDefaultStorage();
    const std::string first = text(SecretServiceKeyStore().load());
    const SecretServiceProbe probe;
    ASSERT_TRUE(probe.addKeyBeside(PersistedRsaKey::generate()));
    ASSERT_EQ(probe.keyItems(), 2);
    EXPECT_EQ(text(SecretServiceKeyStore().load()), first);
    EXPECT_EQ(readWith(std::make_shared<SecretServiceKeyStore>()), test::bytesOf("value"));
}

TEST_F(PersistedKeyStoreTest, AKeyFileOpenToOthersIsSetBackToTheUserAlone) {
    test::NoSessionBus noBus;
    writeThroughTheDefaultStorage();
    for (const mode_t wider : {0644u, 0660u, 0606u}) {
        SCOPED_TRACE(wider);
        ASSERT_EQ(::chmod(keyFile_.c_str(), wider), 0);
        log.clear();
        EXPECT_EQ(readWith(std::make_shared<KeyFileStore>(folder_.path())), test::bytesOf("value"));
        EXPECT_EQ(test::modeOf(keyFile_), 0600u);
        EXPECT_TRUE(log.mentions("it is set back to 0600"));
    }
}

TEST_F(PersistedKeyStoreTest, AKeyFileThatHoldsNoKeyIsNeitherUsedNorReplaced) {
    test::writeBytes(keyFile_, test::bytesOf("not a key"));
    SecureStorageHandlerLinux storage(folder_.path(), std::make_shared<KeyFileStore>(folder_.path()));
    SecureBytes value;
    EXPECT_EQ(test::exceptionText([&] { storage.readItem(value, "a", "b", "c"); }), "Key handle failed");
    EXPECT_TRUE(log.has("the key file " + keyFile_ + " holds no usable RSA key"));
    EXPECT_EQ(test::fileBytes(keyFile_), test::bytesOf("not a key"));
}

TEST_F(PersistedKeyStoreTest, AMissingFolderFailsEveryOperationUntilItExists) {
    const std::string folder = folder_.file("later");
    SecureStorageHandlerLinux storage(folder, std::make_shared<KeyFileStore>(folder));
    EXPECT_EQ(test::exceptionText([&] { storage.deleteItem("a", "b", "c"); }), "Provider handle failed");
    EXPECT_TRUE(log.has("Provider handle failed"));
    std::filesystem::create_directory(folder);
    EXPECT_EQ(storage.writeItem(test::bytesOf("value"), "a", "b", "c"), SecureStorageResultOK);
    EXPECT_TRUE(log.has("Provider and key handle OK"));
}

} // namespace
} // namespace vantorel
