#include "crypto/X509Certificates.h"

#include "Command.h"
#include "FileSizeLimit.h"
#include "LogLines.h"
#include "SecureText.h"
#include "TempDir.h"
#include "TestPki.h"
#include "crypto/KeyHandling.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/PEM.h"
#include "crypto/SecureStorageHandler.h"
#include "misc/FileUtils.h"

#include <belle-sip/belle-sip.h>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace vantorel {
namespace {

using test::plain;

const orgserver::TestPki& testPki() {
    return orgserver::TestPki::instance();
}

SecureString pkiKey(const std::string& name) {
    return SecureString(testPki().read(name));
}

// Items in memory; writes can be made to fail.
class MemoryStorage : public SecureStorageHandler {
public:
    using SecureStorageHandler::readItem;
    using SecureStorageHandler::writeItem;
    SecureStorageResult writeItem(const SecureBytes& value, const std::string& key1, const std::string& key2,
                                  const std::string& key3) override {
        if (failWrites) {
            return SecureStorageResultAddFailed;
        }
        items[key1 + "|" + key2 + "|" + key3] = value;
        return SecureStorageResultOK;
    }
    SecureStorageResult readItem(SecureBytes& value, const std::string& key1, const std::string& key2,
                                 const std::string& key3) override {
        const auto item = items.find(key1 + "|" + key2 + "|" + key3);
        value = item == items.end() ? SecureBytes() : item->second;
        return item == items.end() ? SecureStorageResultItemNotFound : SecureStorageResultOK;
    }
    SecureStorageResult deleteItem(const std::string& key1, const std::string& key2,
                                   const std::string& key3) override {
        items.erase(key1 + "|" + key2 + "|" + key3);
        return SecureStorageResultOK;
    }

    std::map<std::string, SecureBytes> items;
    bool failWrites = false;
};

std::size_t filesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// A certificate that OpenSSL makes for the subject with the test client key.
std::string opensslCertificate(const std::string& subject, const test::TempDir& folder) {
    const test::CommandResult made =
        test::runCommand("openssl req -x509 -new -sha256 -days 30 -key " + testPki().file("client.key") +
                         " -subj '" + subject + "' -out " + folder.file("subject.pem"));
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return FileUtils::readFile(folder.file("subject.pem"));
}

class X509CertificatesTest : public test::LoggedTest {
protected:
    // The root CA file of the test PKI by that name, copied into the folder.
    std::string rootCaFile(const std::string& name) const {
        const std::string path = folder_.file("rootca.pem");
        EXPECT_TRUE(FileUtils::writeFile(path, testPki().read(name)));
        return path;
    }

    std::shared_ptr<LocalKeyHandler> keyStore() {
        return std::make_shared<LocalKeyHandler>(folder_.path(), storage_, "");
    }

    std::string storedCertificate() const {
        return FileUtils::readFile(folder_.file(kQpvClientCertificateFileName));
    }

    test::TempDir folder_;
    std::shared_ptr<MemoryStorage> storage_ = std::make_shared<MemoryStorage>();
};

TEST_F(X509CertificatesTest, RootCaVersionIsTheTextBeforeTheFirstCertificate) {
    const struct {
        const char* name;
        std::string content;
        std::string version;
        std::string line;
    } cases[] = {
        {"no tag", testPki().read("rootca-plain.pem"), "", "getRootCertsVersion: Deploy root CA from app bundle"},
        {"tag line", testPki().read("rootca-versioned.pem"), "tavimo-test-roots 1",
         "<Current Root certificates version>: <tavimo-test-roots 1>"},
        {"two comment lines", "# roots\nv7\n\n" + testPki().read("ca.pem"), "# roots\nv7\n", ""},
        {"CR LF tag", "v8\r\n" + testPki().read("ca.pem"), "v8\r", ""},
        {"empty", "", "",
         "getRootCertsVersion: No PEM certificate or version found in root certificate file: " +
             folder_.file("rootca.pem")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ASSERT_TRUE(FileUtils::writeFile(folder_.file("rootca.pem"), c.content));
        EXPECT_EQ(getRootCertsVersion(folder_.file("rootca.pem")), c.version);
        if (!c.line.empty()) {
            EXPECT_TRUE(log.has(c.line));
        }
    }
    EXPECT_EQ(getRootCertsVersion(""), "");
    EXPECT_EQ(getRootCertsVersion(folder_.file("missing.pem")), "");
}

TEST_F(X509CertificatesTest, PatchingPutsGluedMarkersOnTheirOwnLinesOnce) {
    const struct {
        const char* name;
        bool rewritten;
    } cases[] = {
        {"rootca-back-to-back.pem", true},
        {"rootca-crlf.pem", true},
        {"rootca-plain.pem", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string path = rootCaFile(c.name);
        const std::string before = FileUtils::readFile(path);
        EXPECT_EQ(patchRootCertificates(path), c.rewritten);
        const std::string after = FileUtils::readFile(path);
        EXPECT_EQ(after != before, c.rewritten);
        EXPECT_EQ(countRootCertificates(after), 2);
        EXPECT_TRUE(certificate_has_valid_pem_format(after));
        EXPECT_FALSE(patchRootCertificates(path));
        EXPECT_TRUE(log.has("RootCa file " + path + " is already patched, no need to overwrite"));
        EXPECT_EQ(filesIn(folder_.path()), 1u);
    }
}

TEST_F(X509CertificatesTest, PatchingAnEmptyFileFailsAndLeavesIt) {
    const std::string path = rootCaFile("rootca-empty.pem");
    EXPECT_FALSE(patchRootCertificates(path));
    EXPECT_TRUE(log.has("Current root certificate file is empty - this cannot be right!"));
    EXPECT_EQ(FileUtils::getFileSize(path), 0);
}

TEST_F(X509CertificatesTest, AFailedPatchWriteLeavesTheOldFileWholeAndNoOtherFile) {
    const std::string path = rootCaFile("rootca-back-to-back.pem");
    const std::string before = FileUtils::readFile(path);
    {
        const test::FileSizeLimit limit(before.size() / 2);
        EXPECT_FALSE(patchRootCertificates(path));
    }
    EXPECT_TRUE(log.has("Overwriting of root certificates file failed! Use backup file"));
    EXPECT_EQ(FileUtils::readFile(path), before);
    EXPECT_EQ(filesIn(folder_.path()), 1u);
}

TEST_F(X509CertificatesTest, SettingTheVersionKeepsTheCertificates) {
    const std::string path = rootCaFile("rootca-versioned.pem");
    EXPECT_TRUE(setRootCertsVersion(path, "tavimo-test-roots 2"));
    EXPECT_EQ(getRootCertsVersion(path), "tavimo-test-roots 2");
    EXPECT_EQ(FileUtils::readFile(path), "tavimo-test-roots 2\n" + testPki().read("rootca-plain.pem"));

    const std::string empty = rootCaFile("rootca-empty.pem");
    EXPECT_FALSE(setRootCertsVersion(empty, "v"));
    EXPECT_TRUE(log.has("Setter: No PEM certificate found in root certificate file!"));
    EXPECT_EQ(FileUtils::getFileSize(empty), 0);
}

TEST_F(X509CertificatesTest, RootCertificatesAreReplacedOnlyByANewVersionOfValidCertificates) {
    const std::string path = rootCaFile("rootca-versioned.pem");
    const std::string before = FileUtils::readFile(path);
    const std::string ca = testPki().read("ca.pem");
    const std::string otherCa = testPki().read("other-ca.pem");

    EXPECT_FALSE(setRootCertificates(path, "tavimo-test-roots 1", {ca}));
    EXPECT_TRUE(log.has("Current root Certs file is the same version: tavimo-test-roots 1"));
    EXPECT_FALSE(setRootCertificates(path, "v2",
                                     {ca, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----"}));
    EXPECT_TRUE(log.has("Invalid PEM format found. RootCerts are not replaced!"));
    EXPECT_FALSE(setRootCertificates(path, "v2", {""}));
    EXPECT_FALSE(setRootCertificates(path, "", {ca}));
    EXPECT_EQ(FileUtils::readFile(path), before);

    // Text around a block and long lines are cleaned away.
    EXPECT_TRUE(setRootCertificates(path, "v2", {"issued by the test\n" + ca + "trailer", otherCa}));
    EXPECT_EQ(FileUtils::readFile(path), "v2\n" + ca + otherCa);
    EXPECT_EQ(countRootCertificates(FileUtils::readFile(path)), 2);

    const char* const list[] = {ca.c_str()};
    EXPECT_FALSE(setRootCertificates(nullptr, "v3", list, 1));
    EXPECT_FALSE(setRootCertificates(path.c_str(), "v3", list, 0));
    const char* const nullFirst[] = {nullptr};
    EXPECT_FALSE(setRootCertificates(path.c_str(), "v3", nullFirst, 1));
    EXPECT_TRUE(setRootCertificates(path.c_str(), "v3", list, 1));
    EXPECT_EQ(FileUtils::readFile(path), "v3\n" + ca);
}

TEST_F(X509CertificatesTest, RootCertificatesAreCountedOnlyWhenAllThreeCountsAgree) {
    const std::string ca = testPki().read("ca.pem");
    const std::string broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(countRootCertificates(testPki().read("rootca-plain.pem")), 2);
    EXPECT_EQ(countRootCertificates(testPki().read("rootca-versioned.pem")), 2);
    EXPECT_TRUE(log.all().empty());

    // The libraries read glued markers differently: the reason root CA files are patched.
    EXPECT_EQ(countRootCertificates(testPki().read("rootca-back-to-back.pem")), 0);

    EXPECT_EQ(countRootCertificates(ca.substr(0, ca.find("-----END"))), 0);
    EXPECT_EQ(countRootCertificates(ca + broken), 0);
    EXPECT_TRUE(log.has(
        "Certificate count with Begin/End flag differs from Openssl and mbedtls certificates count."));
}

TEST_F(X509CertificatesTest, ValidPemFormatNeedsBothLibraries) {
    const std::string ca = testPki().read("ca.pem");
    EXPECT_TRUE(certificate_has_valid_pem_format(ca));
    EXPECT_TRUE(certificate_has_valid_pem_format(testPki().read("rootca-versioned.pem")));
    // OpenSSL reads the first certificate, mbedTLS refuses the second.
    EXPECT_TRUE(certificate_has_valid_pem_format_openssl(
        ca + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    EXPECT_FALSE(certificate_has_valid_pem_format(
        ca + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    EXPECT_FALSE(certificate_has_valid_pem_format(""));
    EXPECT_TRUE(log.mentions("Certificate is not in valid PEM format."));
}

TEST_F(X509CertificatesTest, CommonNameIsExactlyTheCommonNameAttribute) {
    const SecureString key = pkiKey("client.key");
    const struct {
        const char* name;
        std::string certificate;
        std::string commonName;
    } cases[] = {
        {"test client", testPki().read("client.pem"), "tavimo-test-client"},
        {"common name last", opensslCertificate("/O=Org/CN=last", folder_), "last"},
        {"attributes after the common name", createSelfSignedCertificate("first, O=Org, OU=Unit", key),
         "first"},
        {"CN= inside another attribute", opensslCertificate("/O=ACN=Corp/CN=real", folder_), "real"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getCertificateCommonName(c.certificate), c.commonName);
    }

    EXPECT_EQ(getCertificateCommonName(opensslCertificate("/O=No Name", folder_)), "");
    EXPECT_TRUE(log.has("No CN= found in certificate subject."));
    EXPECT_EQ(getCertificateCommonName("garbage"), "");
    EXPECT_TRUE(log.mentions("mbedtls_x509_crt_parse: "));
    EXPECT_EQ(getCertificateCommonName(""), "");
}

TEST_F(X509CertificatesTest, SelfSignedCertificateHasTheDtlsProfile) {
    const std::time_t created = std::time(nullptr);
    const std::string pem = createSelfSignedCertificate(kDtlsCertificateName, pkiKey("client.key"));
    const std::unique_ptr<X509CrtContext> certificate = parsePemCertificate(pem);
    ASSERT_TRUE(certificate) << pem;
    const mbedtls_x509_crt& parsed = *certificate->get();
    EXPECT_EQ(parsed.version, 3);
    ASSERT_EQ(parsed.serial.len, 1u);
    EXPECT_EQ(parsed.serial.p[0], 1);
    EXPECT_EQ(parsed.sig_md, MBEDTLS_MD_SHA512);
    EXPECT_EQ(parsed.ext_types, 0);
    EXPECT_EQ(getCertificateCommonName(pem), kDtlsCertificateName);
    EXPECT_EQ(parsed.issuer_raw.len, parsed.subject_raw.len);

    const auto seconds = [](const mbedtls_x509_time& time) {
        std::tm calendar{};
        calendar.tm_year = time.year - 1900;
        calendar.tm_mon = time.mon - 1;
        calendar.tm_mday = time.day;
        calendar.tm_hour = time.hour;
        calendar.tm_min = time.min;
        calendar.tm_sec = time.sec;
        return timegm(&calendar);
    };
    EXPECT_NEAR(static_cast<double>(seconds(parsed.valid_from)), static_cast<double>(created - 3600), 60);
    EXPECT_EQ(seconds(parsed.valid_to) - seconds(parsed.valid_from), 315360000);
    EXPECT_TRUE(isMatchingKeyPair(pem, pkiKey("client.key")));

    ASSERT_TRUE(FileUtils::writeFile(folder_.file("dtls.pem"), pem));
    const test::CommandResult openssl =
        test::runCommand("openssl x509 -noout -text -in " + folder_.file("dtls.pem"));
    ASSERT_EQ(openssl.exitCode, 0) << openssl.output;
    for (const char* expected :
         {"Version: 3 (0x2)", "Serial Number: 1 (0x1)", "sha512WithRSAEncryption",
          "Issuer: CN = vantorel-dtls-srtp-cert", "Subject: CN = vantorel-dtls-srtp-cert"}) {
        EXPECT_NE(openssl.output.find(expected), std::string::npos) << expected << " missing in\n"
                                                                    << openssl.output;
    }
}

TEST_F(X509CertificatesTest, SelfSignedCertificateNeedsAKeyAndAShortName) {
    const SecureString key = pkiKey("client.key");
    EXPECT_EQ(createSelfSignedCertificate("name", SecureString()), "");
    EXPECT_TRUE(log.has("Empty key not supported for selfsigned certificate creation."));
    EXPECT_EQ(createSelfSignedCertificate("name", SecureString("not a key")), "");
    EXPECT_TRUE(log.has("Bad key. Could not create self signed certificate."));
    EXPECT_EQ(createSelfSignedCertificate(std::string(509, 'n'), key), "");
    EXPECT_TRUE(log.has("snprintf: ret=512, sizeof(formatted_subject)=512"));
}

TEST_F(X509CertificatesTest, DtlsCertificateFileHoldsTheSelfSignedCertificate) {
    writeSelfSignedCertificate(pkiKey("client.key"), folder_.path());
    const std::string pem = FileUtils::readFile(folder_.file("vantorel-dtls-srtp-cert.pem"));
    EXPECT_EQ(getCertificateCommonName(pem), "vantorel-dtls-srtp-cert");
    EXPECT_TRUE(isMatchingKeyPair(pem, pkiKey("client.key")));

    writeSelfSignedCertificate(pkiKey("client.key"), folder_.file("missing"));
    EXPECT_TRUE(log.has("Could not open: " + folder_.file("missing") + "/vantorel-dtls-srtp-cert.pem"));
}

TEST_F(X509CertificatesTest, TheEcIdentityIsAKeyAndItsCertificateThatTheSipStackReads) {
    const SecureString identity = createSelfSignedEcIdentity(kSipStackDtlsIdentityName);
    const std::string text(identity.data(), identity.size());
    ASSERT_TRUE(text.starts_with("-----BEGIN EC PRIVATE KEY-----")) << text.substr(0, 40);
    const std::string certificate = text.substr(text.find("-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(getCertificateCommonName(certificate), kSipStackDtlsIdentityName);
    EXPECT_TRUE(isMatchingKeyPair(certificate, identity));
    const SecureString another = createSelfSignedEcIdentity(kSipStackDtlsIdentityName);
    EXPECT_NE(std::string(another.data(), another.size()), text) << "a new key each time";

    // The SIP stack finds it among the folder's PEM files by its common name, key included.
    ASSERT_TRUE(FileUtils::writeFile(folder_.file("identity.pem"), text));
    belle_sip_certificates_chain_t* chain = nullptr;
    belle_sip_signing_key_t* key = nullptr;
    ASSERT_EQ(belle_sip_get_certificate_and_pkey_in_dir(folder_.path().c_str(), kSipStackDtlsIdentityName,
                                                        &chain, &key, BELLE_SIP_CERTIFICATE_RAW_FORMAT_PEM),
              0);
    belle_sip_object_unref(chain);
    belle_sip_object_unref(key);
}

TEST_F(X509CertificatesTest, FingerprintIsTheDigestOfTheSignatureAlgorithm) {
    const test::CommandResult openssl =
        test::runCommand("openssl x509 -noout -fingerprint -sha256 -in " + testPki().file("client.pem"));
    ASSERT_EQ(openssl.exitCode, 0) << openssl.output;
    const std::string hex = openssl.output.substr(openssl.output.find('=') + 1, 95);
    EXPECT_EQ(getCertificateFingerprint(testPki().read("client.pem")), "SHA-256 " + hex);
    EXPECT_EQ(getCertificateFingerprint("garbage"), "");
    EXPECT_EQ(getCertificateFingerprint(""), "");
}

TEST_F(X509CertificatesTest, ValidityAndInformationOfACertificate) {
    const std::string pem = testPki().read("client.pem");
    const std::unique_ptr<X509CrtContext> certificate = parsePemCertificate(pem);
    ASSERT_TRUE(certificate);
    const mbedtls_x509_time& end = certificate->get()->valid_to;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d", end.year, end.mon, end.day, end.hour,
                  end.min);
    EXPECT_EQ(getCertificateValidity(pem), expected);
    EXPECT_NE(getCertificateInfo(pem).find("subject name      : CN=tavimo-test-client"), std::string::npos)
        << getCertificateInfo(pem);
    EXPECT_TRUE(log.all().empty());

    EXPECT_EQ(getCertificateValidity("garbage"), "");
    EXPECT_TRUE(log.mentions("mbedtls_x509_crt_parse_file() failed"));
    EXPECT_TRUE(log.has("bctbx_mbedtls_vantorel_get_validity_from_pem_buffer() failed"));
    EXPECT_EQ(getCertificateValidity(""), "");
    EXPECT_TRUE(log.mentions("no valid certificate buffer given"));
    EXPECT_EQ(getCertificateInfo("garbage"), "");
}

TEST_F(X509CertificatesTest, MonthArithmeticKeepsDayAndTimeAndRefusesImpossibleDates) {
    const struct {
        int year, month, day, months;
        int result, newYear, newMonth;
    } cases[] = {
        {2030, 3, 15, -3, 0, 2029, 12},  {2030, 1, 31, -1, 0, 2029, 12}, {2029, 12, 15, 1, 0, 2030, 1},
        {2030, 12, 1, -12, 0, 2029, 12}, {2030, 6, 1, 0, 0, 2030, 6},    {2030, 6, 1, -30, 0, 2027, 12},
        {1, 1, 1, -12, 0, 0, 1},         {1, 1, 1, -13, -2, 1, 1},       {0, 5, 1, 1, -1, 0, 5},
        {2030, 0, 1, 1, -1, 2030, 0},    {2030, 5, 0, 1, -1, 2030, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " " + std::to_string(c.months));
        mbedtls_x509_time time{c.year, c.month, c.day, 13, 14, 15};
        EXPECT_EQ(bctbx_mbedtls_vantorel_add_time_interval(time, c.months), c.result);
        EXPECT_EQ(time.year, c.newYear);
        EXPECT_EQ(time.mon, c.newMonth);
        EXPECT_EQ(time.day, c.day);
        EXPECT_EQ(time.hour * 3600 + time.min * 60 + time.sec, 13 * 3600 + 14 * 60 + 15);
    }
    EXPECT_TRUE(log.mentions("Bad result: in_months=0"));
    EXPECT_TRUE(log.mentions("Bad given point of time: 0 5 1"));
}

TEST_F(X509CertificatesTest, CertificateExpiresWithinTheMonthsBeforeItsEnd) {
    const std::unique_ptr<X509CrtContext> certificate = parsePemCertificate(testPki().read("client.pem"));
    ASSERT_TRUE(certificate);
    mbedtls_x509_crt& parsed = *certificate->get();
    // Ends two months and a day from now.
    const std::time_t soon = std::time(nullptr) + 86400;
    std::tm calendar{};
    gmtime_r(&soon, &calendar);
    parsed.valid_to = {
        calendar.tm_year + 1900, calendar.tm_mon + 1, std::min(calendar.tm_mday, 28), 12, 0, 0};
    ASSERT_EQ(bctbx_mbedtls_vantorel_add_time_interval(parsed.valid_to, 2), 0);

    EXPECT_FALSE(_bctbx_mbedtls_vantorel_is_cert_expired_in_x_months(parsed, 1));
    EXPECT_TRUE(log.all().empty());
    EXPECT_TRUE(_bctbx_mbedtls_vantorel_is_cert_expired_in_x_months(parsed, 3));
    EXPECT_TRUE(log.mentions("Client Certificate expires soon"));
    parsed.valid_to.year = 0;
    EXPECT_TRUE(_bctbx_mbedtls_vantorel_is_cert_expired_in_x_months(parsed, 1));
    EXPECT_TRUE(log.mentions("Point of time cannot be calculated. Assume expiration!"));
}

TEST_F(X509CertificatesTest, ExpiryOfACertificateText) {
    const std::string pem = testPki().read("client.pem"); // ten years
    EXPECT_TRUE(isCertificateExpiringWithinMonths(pem, 0));
    EXPECT_TRUE(isCertificateExpiringWithinMonths("garbage", -1));
    EXPECT_FALSE(isCertificateExpiringWithinMonths(pem, 12));
    EXPECT_TRUE(isCertificateExpiringWithinMonths(pem, 200));
    EXPECT_FALSE(isCertificateExpiringWithinMonths("garbage", 12));
    EXPECT_TRUE(log.mentions("mbedtls_x509_crt_parse_file() failed"));
    EXPECT_FALSE(bctbx_mbedtls_vantorel_is_cert_expired_in_x_months_file_buffer(nullptr, 0, 12));
    EXPECT_TRUE(log.mentions("no valid certificate buffer given"));
}

TEST_F(X509CertificatesTest, PushedCertificateAndKeyAreStoredTogether) {
    const auto store = keyStore();
    const std::string certificate = testPki().read("client.pem");
    // Keys arrive with other text around them.
    const SecureString key("pushed key:\n" + testPki().read("client.key") + "\n");
    ASSERT_TRUE(storePushedQpvClientCertAndKey(key, "pushed:\n" + certificate, folder_.path(), store.get()));
    EXPECT_EQ(storedCertificate(), certificate);
    EXPECT_EQ(plain(store->fetchQpvTlsPrivateKey()), plain(PEM::getFirstPrivateKey(key)));
    EXPECT_EQ(getQpvClientCertificateFingerprint(folder_.path(), false),
              getCertificateFingerprint(certificate));
    EXPECT_EQ(getQpvClientCertificateCommonName(folder_.path()), "tavimo-test-client");
    EXPECT_TRUE(log.mentions("Stored new QPV TLS client key and certificate with fingerprint: SHA-256 "));

    // The same certificate again changes nothing, whatever key comes with it.
    EXPECT_TRUE(
        storePushedQpvClientCertAndKey(pkiKey("mismatch.key"), certificate, folder_.path(), store.get()));
    EXPECT_TRUE(log.has("Pushed QPV certificate is the same as the stored one - nothing to do."));
    EXPECT_EQ(plain(store->fetchQpvTlsPrivateKey()), plain(PEM::getFirstPrivateKey(key)));
}

TEST_F(X509CertificatesTest, APushedCertificateCountsAsStoredOnlyWithAFingerprintAndItsStoredKey) {
    // bctoolbox gives no fingerprint for a certificate signed with MD5.
    const test::CommandResult made =
        test::runCommand("openssl req -x509 -new -md5 -days 30 -key " + testPki().file("client.key") +
                         " -subj /CN=md5-signed -out " + folder_.file("md5.pem"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string unfingerprintable = FileUtils::readFile(folder_.file("md5.pem"));
    ASSERT_EQ(getCertificateFingerprint(unfingerprintable), "");

    const auto store = keyStore();
    EXPECT_TRUE(
        storePushedQpvClientCertAndKey(pkiKey("client.key"), unfingerprintable, folder_.path(), store.get()));
    EXPECT_FALSE(log.has("Pushed QPV certificate is the same as the stored one - nothing to do."));
    EXPECT_EQ(storedCertificate(), unfingerprintable);
    EXPECT_EQ(plain(store->fetchQpvTlsPrivateKey()), plain(pkiKey("client.key")));

    // The certificate is stored but its key has gone: the pair is stored again.
    const std::string certificate = testPki().read("client.pem");
    ASSERT_TRUE(
        storePushedQpvClientCertAndKey(pkiKey("client.key"), certificate, folder_.path(), store.get()));
    ASSERT_TRUE(store->deleteQpvTlsPrivateKey());
    log.clear();
    EXPECT_TRUE(
        storePushedQpvClientCertAndKey(pkiKey("client.key"), certificate, folder_.path(), store.get()));
    EXPECT_FALSE(log.has("Pushed QPV certificate is the same as the stored one - nothing to do."));
    EXPECT_EQ(plain(store->fetchQpvTlsPrivateKey()), plain(pkiKey("client.key")));
}

TEST_F(X509CertificatesTest, PushedPairsThatDoNotFitAreRefused) {
    const auto store = keyStore();
    const std::string certificate = testPki().read("client.pem");
    const struct {
        const char* name;
        SecureString key;
        std::string certificate;
        std::string line;
    } cases[] = {
        {"empty key", SecureString(), certificate, ""},
        {"empty certificate", pkiKey("client.key"), "", ""},
        {"no certificate", pkiKey("client.key"), "just text",
         "Invalid PEM format of pushed QPV certificate. Skip replacement!"},
        {"no key", SecureString("just text"), certificate,
         "Invalid PEM format of pushed QPV private key. Skip replacement!"},
        {"key of another certificate", pkiKey("mismatch.key"), certificate,
         "Public key of QPV client certificate does not match pushed private key!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_FALSE(storePushedQpvClientCertAndKey(c.key, c.certificate, folder_.path(), store.get()));
        if (!c.line.empty()) {
            EXPECT_TRUE(log.has(c.line));
        }
    }
    EXPECT_FALSE(FileUtils::fileExists(folder_.file(kQpvClientCertificateFileName)));
    EXPECT_TRUE(storage_->items.empty());
    EXPECT_FALSE(storePushedQpvClientCertAndKey(nullptr, certificate.c_str(), folder_.path().c_str()));
    EXPECT_FALSE(storePushedQpvClientCertAndKey("key", certificate.c_str(), nullptr));
}

TEST_F(X509CertificatesTest, AFailedKeyStoreKeepsTheOldPairAndReportsFailure) {
    const auto store = keyStore();
    ASSERT_TRUE(storePushedQpvClientCertAndKey(pkiKey("client.key"), testPki().read("client.pem"), folder_.path(),
                                               store.get()));
    storage_->failWrites = true;
    EXPECT_FALSE(storePushedQpvClientCertAndKey(pkiKey("revoked.key"), testPki().read("revoked.pem"),
                                                folder_.path(), store.get()));
    EXPECT_EQ(storedCertificate(), testPki().read("client.pem"));
    EXPECT_EQ(plain(store->fetchQpvTlsPrivateKey()), testPki().read("client.key"));
}

TEST_F(X509CertificatesTest, AFailedCertificateWriteTakesTheNewKeyBack) {
    const auto store = keyStore();
    ASSERT_TRUE(storePushedQpvClientCertAndKey(pkiKey("client.key"), testPki().read("client.pem"), folder_.path(),
                                               store.get()));
    {
        const test::FileSizeLimit limit(100);
        EXPECT_FALSE(storePushedQpvClientCertAndKey(pkiKey("revoked.key"), testPki().read("revoked.pem"),
                                                    folder_.path(), store.get()));
    }
    EXPECT_TRUE(log.has("Saving QPV Client certificate failed at path: " + folder_.path()));
    EXPECT_EQ(storedCertificate(), testPki().read("client.pem"));
    EXPECT_EQ(plain(store->fetchQpvTlsPrivateKey()), testPki().read("client.key"));
    EXPECT_EQ(filesIn(folder_.path()), 1u);

    // Without an earlier pair no key is left behind.
    ASSERT_TRUE(deletePushedQpvClientCertAndKey(folder_.path(), *store));
    std::filesystem::create_directory(folder_.file(kQpvClientCertificateFileName));
    EXPECT_FALSE(storePushedQpvClientCertAndKey(pkiKey("client.key"), testPki().read("client.pem"),
                                                folder_.path(), store.get()));
    EXPECT_TRUE(storage_->items.empty());
}

TEST_F(X509CertificatesTest, DeletingThePushedPairRemovesBoth) {
    const auto store = keyStore();
    ASSERT_TRUE(storePushedQpvClientCertAndKey(pkiKey("client.key"), testPki().read("client.pem"), folder_.path(),
                                               store.get()));
    EXPECT_TRUE(deletePushedQpvClientCertAndKey(folder_.path(), *store));
    EXPECT_FALSE(FileUtils::fileExists(folder_.file(kQpvClientCertificateFileName)));
    EXPECT_TRUE(storage_->items.empty());
    EXPECT_EQ(getQpvClientCertificateFingerprint(folder_.path(), true), "");
    EXPECT_TRUE(log.has("Empty fingerprint because no QPV TLS client certificate at: " +
                        folder_.file(kQpvClientCertificateFileName)));
    EXPECT_EQ(getQpvClientCertificateCommonName(folder_.path()), "");
    EXPECT_TRUE(deletePushedQpvClientCertAndKey(folder_.path(), *store));
    EXPECT_TRUE(log.has("deletePushedQpvClientCertAndKey deleted key and certificate."));
}

} // namespace
} // namespace vantorel
