#include "crypto/KeysAndCertificatesHandler.h"

#include "Bytes.h"
#include "LogLines.h"
#include "SecureText.h"
#include "TempDir.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "platform/KeyFileStore.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

class KeysAndCertificatesHandlerTest : public test::LoggedTest {
protected:
    test::TempDir folder_;
    std::shared_ptr<LocalKeyHandler> localKeys_ =
        std::make_shared<LocalKeyHandler>(folder_.path(),
                                          std::make_shared<SecureStorageHandlerLinux>(
                                              folder_.path(), std::make_shared<KeyFileStore>(folder_.path())),
                                          "");
    KeysAndCertificatesHandler holder_{localKeys_};
};

TEST_F(KeysAndCertificatesHandlerTest, StartsEmpty) {
    EXPECT_EQ(holder_.getUserId(), "");
    EXPECT_EQ(holder_.getPassword(), "");
    EXPECT_EQ(holder_.getDeviceKey(), "");
    EXPECT_EQ(holder_.getClientCertificate(), "");
    EXPECT_TRUE(holder_.getDbKey().empty());
}

TEST_F(KeysAndCertificatesHandlerTest, KeepsCredentialsCertificateAndDatabaseKey) {
    holder_.setCredentials("user@example.org", "secret password", "device key");
    holder_.setClientCertificate("-----BEGIN CERTIFICATE-----");
    holder_.setDbKey(test::sequence(80));
    EXPECT_EQ(holder_.getUserId(), "user@example.org");
    EXPECT_EQ(holder_.getPassword(), "secret password");
    EXPECT_EQ(holder_.getDeviceKey(), "device key");
    EXPECT_EQ(holder_.getClientCertificate(), "-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(holder_.getDbKey(), test::sequence(80));
}

TEST_F(KeysAndCertificatesHandlerTest, ThePrefixedKeyIsTheSchemePrefixAndTheKey) {
    EXPECT_EQ(holder_.getPrefixedDbKey(), test::bytesOf("vox640:"));

    holder_.setDbKey(test::sequence(80, 9));
    const SecureBytes prefixed = holder_.getPrefixedDbKey();
    ASSERT_EQ(prefixed.size(), 87u);
    EXPECT_EQ(SecureBytes(prefixed.begin(), prefixed.begin() + 7), test::bytesOf("vox640:"));
    EXPECT_EQ(SecureBytes(prefixed.begin() + 7, prefixed.end()), test::sequence(80, 9));
}

TEST_F(KeysAndCertificatesHandlerTest, TheTlsPrivateKeyLivesInTheLocalKeyStoreOnly) {
    const SecureString pem("-----BEGIN PRIVATE KEY-----\nMII\n-----END PRIVATE KEY-----\n");
    EXPECT_TRUE(holder_.getTlsPrivateKey().empty());
    ASSERT_TRUE(holder_.setTlsPrivateKey(pem));
    EXPECT_EQ(test::plain(holder_.getTlsPrivateKey()), test::plain(pem));
    EXPECT_EQ(test::plain(localKeys_->fetchTlsPrivateKey()), test::plain(pem));
    EXPECT_TRUE(holder_.getDbKey().empty());
    EXPECT_EQ(holder_.getClientCertificate(), "");

    ASSERT_TRUE(localKeys_->deleteTlsPrivateKey());
    EXPECT_TRUE(holder_.getTlsPrivateKey().empty());
}

TEST_F(KeysAndCertificatesHandlerTest, AKeyTheStoreCannotTakeIsReported) {
    test::TempDir other;
    const std::string missing = other.file("missing");
    auto storage =
        std::make_shared<SecureStorageHandlerLinux>(missing, std::make_shared<KeyFileStore>(other.path()));
    KeysAndCertificatesHandler holder(std::make_shared<LocalKeyHandler>(missing, storage, ""));
    EXPECT_FALSE(holder.setTlsPrivateKey(SecureString("pem")));
}

} // namespace
} // namespace vantorel
