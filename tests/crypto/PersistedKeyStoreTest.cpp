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

namespace vantorel {
namespace {

// The key a store answered with, "(no answer)" when it failed.
std::string text(const std::optional<SecureString>& key) {
    return key ? test::plain(*key) : "(no answer)";
}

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
