#include "crypto/LocalKeyHandler.h"

#include "Bytes.h"
#include "LogLines.h"
#include "SecretServiceSession.h"
#include "SecureText.h"
#include "StorageFiles.h"
#include "TempDir.h"
#include "crypto/CryptKey.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "platform/KeyFileStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace vantorel {
namespace {

const std::string kService = kKeyServiceIdentifier;

// Records the key texts of every call and answers with a set result.
class RecordingStorage : public SecureStorageHandler {
public:
    struct Call {
        std::string operation, key1, key2, key3;
        bool operator==(const Call&) const = default;
    };

    using SecureStorageHandler::readItem;
    using SecureStorageHandler::writeItem;
    SecureStorageResult writeItem(const SecureBytes&, const std::string& key1, const std::string& key2,
                                  const std::string& key3) override {
        calls.push_back({"write", key1, key2, key3});
        return result;
    }
    SecureStorageResult readItem(SecureBytes& value, const std::string& key1, const std::string& key2,
                                 const std::string& key3) override {
        calls.push_back({"read", key1, key2, key3});
        value = test::bytesOf("stored");
        return result;
    }
    SecureStorageResult deleteItem(const std::string& key1, const std::string& key2,
                                   const std::string& key3) override {
        calls.push_back({"delete", key1, key2, key3});
        return result;
    }

    std::vector<Call> calls;
    SecureStorageResult result = SecureStorageResultOK;
};

std::ostream& operator<<(std::ostream& out, const RecordingStorage::Call& call) {
    return out << call.operation << "(" << call.key1 << ", " << call.key2 << ", " << call.key3 << ")";
}

class LocalKeyHandlerTest : public test::LoggedTest {
protected:
    // A key store over the real storage of the folder, its RSA key in a key file.
    std::shared_ptr<LocalKeyHandler> realStore() const {
        auto storage = std::make_shared<SecureStorageHandlerLinux>(
            folder_.path(), std::make_shared<KeyFileStore>(folder_.path()));
        auto store = std::make_shared<LocalKeyHandler>(folder_.path(), storage, "");
        store->setAccount("D");
        return store;
    }

    std::shared_ptr<LocalKeyHandler> recordingStore(const std::string& suffix = "") {
        auto store = std::make_shared<LocalKeyHandler>(folder_.path(), recorder_, suffix);
        store->setAccount("D");
        return store;
    }

    test::TempDir folder_;
    std::shared_ptr<RecordingStorage> recorder_ = std::make_shared<RecordingStorage>();
};

TEST_F(LocalKeyHandlerTest, EachKeyTypeHasItsKeyTextsAndTheSuffixExtendsKey1) {
    const struct {
        KeyType type;
        std::string key1, key2, key3;
    } types[] = {
        {KeyTypeTempLocalDbKey, "temp", kService, "localDbKey"},
        {KeyTypeLocalDbKey, "D", kService, "localDbKey"},
        {KeyTypeServerDbKey, "D", kService, "serverDbKey"},
        {KeyTypeTlsPrivateKey, "privateKey", kService, "privateDbKey"},
        {KeyTypePushMessageKey, "SIPID", "PushMessageKey", kService},
        {KeyTypeQpvTlsPrivateKey, "privateKey", kService, "MdmPushedQpvTlsClient"},
        {KeyTypePreviousTlsPrivateKey, "privateKey", kService, "previousTlsClient"},
        {KeyTypeTempServerDbKey, "temp", kService, "serverDbKey"},
        {static_cast<KeyType>(8), "", "", ""},
    };
    for (const std::string suffix : {"", "X"}) {
        const auto store = recordingStore(suffix);
        for (const auto& t : types) {
            SCOPED_TRACE(suffix + " " + std::to_string(t.type));
            recorder_->calls.clear();
            EXPECT_TRUE(store->storeValueForKeyType(test::bytesOf("v"), t.type));
            EXPECT_EQ(store->fetchValueForKeyType(t.type), test::bytesOf("stored"));
            EXPECT_TRUE(store->deleteValueForKeyType(t.type));
            const std::string key1 = suffix.empty() ? t.key1 : t.key1 + "-" + suffix;
            EXPECT_EQ(recorder_->calls,
                      (std::vector<RecordingStorage::Call>{{"write", key1, t.key2, t.key3},
                                                           {"read", key1, t.key2, t.key3},
                                                           {"delete", key1, t.key2, t.key3}}));
        }
    }
}

TEST_F(LocalKeyHandlerTest, EachOperationReachesItsKeyType) {
    using Call = RecordingStorage::Call;
    const SecureBytes v = test::bytesOf("v");
    const struct {
        const char* name;
        std::function<void(LocalKeyHandler&)> run;
        std::vector<Call> calls;
    } operations[] = {
        {"storeTempLocalDbKey",
         [&](LocalKeyHandler& s) { EXPECT_TRUE(s.storeTempLocalDbKey(v)); },
         {{"write", "temp", kService, "localDbKey"}}},
        {"deleteTempLocalDbKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.deleteTempLocalDbKey()); },
         {{"delete", "temp", kService, "localDbKey"}}},
        {"promoteTempLocalDbKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.promoteTempLocalDbKey()); },
         {{"read", "temp", kService, "localDbKey"}, {"write", "D", kService, "localDbKey"}}},
        {"hasLocalDbKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.hasLocalDbKey()); },
         {{"read", "D", kService, "localDbKey"}}},
        {"deleteLocalDbKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.deleteLocalDbKey()); },
         {{"delete", "D", kService, "localDbKey"}}},
        {"storeServerDbKey",
         [&](LocalKeyHandler& s) { EXPECT_TRUE(s.storeServerDbKey(v)); },
         {{"write", "D", kService, "serverDbKey"}}},
        {"fetchServerDbKey",
         [](LocalKeyHandler& s) { s.fetchServerDbKey(); },
         {{"read", "D", kService, "serverDbKey"}}},
        {"deleteServerDbKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.deleteServerDbKey()); },
         {{"delete", "D", kService, "serverDbKey"}}},
        {"fetchDbKey",
         [](LocalKeyHandler& s) { s.fetchDbKey(); },
         {{"read", "D", kService, "serverDbKey"}, {"read", "D", kService, "localDbKey"}}},
        {"getDbKeyFromServerShare",
         [&](LocalKeyHandler& s) { s.getDbKeyFromServerShare(v); },
         {{"read", "D", kService, "localDbKey"}}},
        {"storeTlsPrivateKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.storeTlsPrivateKey(SecureString("pem"))); },
         {{"write", "privateKey", kService, "privateDbKey"}}},
        {"fetchTlsPrivateKey",
         [](LocalKeyHandler& s) { s.fetchTlsPrivateKey(); },
         {{"read", "privateKey", kService, "privateDbKey"}}},
        {"deleteTlsPrivateKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.deleteTlsPrivateKey()); },
         {{"delete", "privateKey", kService, "privateDbKey"}}},
        {"storePushMessageKey",
         [&](LocalKeyHandler& s) { EXPECT_TRUE(s.storePushMessageKey(v)); },
         {{"write", "SIPID", "PushMessageKey", kService}}},
        {"fetchPushMessageKey",
         [](LocalKeyHandler& s) { s.fetchPushMessageKey(); },
         {{"read", "SIPID", "PushMessageKey", kService}}},
        {"deletePushMessageKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.deletePushMessageKey()); },
         {{"delete", "SIPID", "PushMessageKey", kService}}},
        {"storeQpvTlsPrivateKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.storeQpvTlsPrivateKey(SecureString("pem"))); },
         {{"write", "privateKey", kService, "MdmPushedQpvTlsClient"}}},
        {"fetchQpvTlsPrivateKey",
         [](LocalKeyHandler& s) { s.fetchQpvTlsPrivateKey(); },
         {{"read", "privateKey", kService, "MdmPushedQpvTlsClient"}}},
        {"deleteQpvTlsPrivateKey",
         [](LocalKeyHandler& s) { EXPECT_TRUE(s.deleteQpvTlsPrivateKey()); },
         {{"delete", "privateKey", kService, "MdmPushedQpvTlsClient"}}},
        {"setKeychainGroupId", [](LocalKeyHandler& s) { s.setKeychainGroupId("group"); }, {}},
    };
    const auto store = recordingStore();
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        recorder_->calls.clear();
        operation.run(*store);
        EXPECT_EQ(recorder_->calls, operation.calls);
    }
}

TEST_F(LocalKeyHandlerTest, TheDatabaseKeyIsTheXorOfTheTwoShares) {
    const auto store = realStore();
    const SecureBytes local = test::sequence(80, 3);
    const SecureBytes server = test::sequence(80, 200);
    SecureBytes expected(80);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = local[i] ^ server[i];
    }
    EXPECT_TRUE(store->fetchDbKey().empty());

    ASSERT_TRUE(store->storeTempLocalDbKey(local));
    ASSERT_TRUE(store->promoteTempLocalDbKey());
    EXPECT_TRUE(store->hasLocalDbKey());
    EXPECT_TRUE(store->fetchDbKey().empty());
    EXPECT_EQ(store->getDbKeyFromServerShare(server), expected);

    ASSERT_TRUE(store->storeServerDbKey(server));
    EXPECT_EQ(store->fetchServerDbKey(), server);
    EXPECT_EQ(store->fetchDbKey(), expected);
    EXPECT_EQ(realStore()->fetchDbKey(), expected);

    ASSERT_TRUE(store->storeServerDbKey(test::sequence(64)));
    EXPECT_TRUE(store->fetchDbKey().empty());

    ASSERT_TRUE(store->deleteServerDbKey());
    log.clear();
    EXPECT_TRUE(store->fetchDbKey().empty());
    EXPECT_TRUE(log.has("fetchValueForKeyType(KeyTypeServerDbKey, D, " + kService +
                        ", serverDbKey)=SecureStorageResultItemNotFound"));

    ASSERT_TRUE(store->deleteLocalDbKey());
    EXPECT_FALSE(store->hasLocalDbKey());
    EXPECT_TRUE(store->getDbKeyFromServerShare(server).empty());
}

TEST_F(LocalKeyHandlerTest, SharesAreKeptPerAccount) {
    const auto store = realStore();
    ASSERT_TRUE(store->storeServerDbKey(test::sequence(80)));
    store->setAccount("another device key");
    EXPECT_TRUE(store->fetchServerDbKey().empty());
    store->setAccount("D");
    EXPECT_EQ(store->fetchServerDbKey(), test::sequence(80));
}

TEST_F(LocalKeyHandlerTest, PromotingNothingKeepsTheLocalShare) {
    const auto store = realStore();
    ASSERT_TRUE(store->storeTempLocalDbKey(test::sequence(80, 1)));
    ASSERT_TRUE(store->promoteTempLocalDbKey());
    // The temporary share stays after promotion.
    EXPECT_EQ(store->fetchValueForKeyType(KeyTypeTempLocalDbKey), test::sequence(80, 1));

    ASSERT_TRUE(store->deleteTempLocalDbKey());
    EXPECT_FALSE(store->promoteTempLocalDbKey());
    EXPECT_TRUE(log.has("promoteTempLocalDbKey: there is no temporary local share; the local share stays"));
    EXPECT_TRUE(store->hasLocalDbKey());
    EXPECT_EQ(store->fetchValueForKeyType(KeyTypeLocalDbKey), test::sequence(80, 1));
}

TEST_F(LocalKeyHandlerTest, StorageFailuresAreReportedAndLogged) {
    const auto store = recordingStore();
    recorder_->result = SecureStorageResultAddFailed;
    EXPECT_FALSE(store->storeServerDbKey(test::sequence(80)));
    EXPECT_TRUE(log.has("storeValueForKeyType(KeyTypeServerDbKey, D, " + kService +
                        ", serverDbKey)=SecureStorageResultAddFailed"));

    recorder_->result = SecureStorageResultDeleteFailed;
    EXPECT_FALSE(store->deleteTlsPrivateKey());
    EXPECT_TRUE(log.has("deleteValueForKeyType(KeyTypeTlsPrivateKey, privateKey, " + kService +
                        ", privateDbKey)=SecureStorageResultDeleteFailed"));

    // A failed read gives no value, whatever the storage left in it.
    recorder_->result = SecureStorageResultOSError;
    EXPECT_TRUE(store->fetchPushMessageKey().empty());
    EXPECT_TRUE(log.has("fetchValueForKeyType(KeyTypePushMessageKey, SIPID, PushMessageKey, " + kService +
                        ")=SecureStorageResultOSError"));
}

TEST_F(LocalKeyHandlerTest, ATypeOutsideTheTableFindsNothing) {
    EXPECT_TRUE(realStore()->fetchValueForKeyType(static_cast<KeyType>(8)).empty());
    EXPECT_TRUE(log.has("fetchValueForKeyType(UNKNOWN, , , )=SecureStorageResultItemNotFound"));
}

TEST_F(LocalKeyHandlerTest, PrivateKeysAreKeptAsTheirText) {
    const auto store = realStore();
    const SecureString tls("-----BEGIN PRIVATE KEY-----\nTLS\n-----END PRIVATE KEY-----\n");
    const SecureString qpv("-----BEGIN PRIVATE KEY-----\nQPV\n-----END PRIVATE KEY-----\n");
    ASSERT_TRUE(store->storeTlsPrivateKey(tls));
    ASSERT_TRUE(store->storeQpvTlsPrivateKey(qpv));
    EXPECT_EQ(store->fetchValueForKeyType(KeyTypeTlsPrivateKey), tls.toBytes());
    EXPECT_EQ(test::plain(store->fetchTlsPrivateKey()), test::plain(tls));
    EXPECT_EQ(test::plain(store->fetchQpvTlsPrivateKey()), test::plain(qpv));
    ASSERT_TRUE(store->deleteQpvTlsPrivateKey());
    EXPECT_TRUE(store->fetchQpvTlsPrivateKey().empty());
    EXPECT_EQ(test::plain(store->fetchTlsPrivateKey()), test::plain(tls));
}

TEST_F(LocalKeyHandlerTest, TheEncryptionSwitchReachesThePlatformStorage) {
    const auto store = realStore();
    store->setSecureStorageEncryption(false);
    ASSERT_TRUE(store->storePushMessageKey(test::sequence(32)));
    EXPECT_EQ(test::entriesOf(folder_.path()),
              (std::set<std::string>{"secure_storage.lock", "unencrypted_" + kService + "_PushMessageKey_SIPID"}));

    recordingStore()->setSecureStorageEncryption(false);
    EXPECT_TRUE(log.has("setSecureStorageEncryption: the secure storage has no encryption switch"));
}

TEST_F(LocalKeyHandlerTest, WithoutAStorageItUsesThePlatformsEncryptedOne) {
    test::NoSessionBus noBus;
    LocalKeyHandler store(folder_.path(), nullptr, "");
    ASSERT_TRUE(store.storePushMessageKey(test::sequence(32)));
    EXPECT_EQ(test::entriesOf(folder_.path()),
              (std::set<std::string>{"VantorelTavimo.pem", "secret_" + kService + "_PushMessageKey_SIPID",
                                     "secure_" + kService + "_PushMessageKey_SIPID", "secure_storage.lock"}));
    EXPECT_EQ(LocalKeyHandler(folder_.path(), nullptr, "").fetchPushMessageKey(), test::sequence(32));
}

} // namespace
} // namespace vantorel
