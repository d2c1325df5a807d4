#include "crypto/PEM.h"

#include "LogLines.h"
#include "SecureText.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using test::plain;

const std::string kBegin = kPemBeginCertificate;
const std::string kEnd = kPemEndCertificate;

// n Base64 characters cycling through the alphabet.
std::string body(std::size_t n) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += alphabet[i % alphabet.size()];
    }
    return text;
}

std::string certificateBlock(const std::string& content) {
    return kBegin + "\n" + content + "\n" + kEnd + "\n";
}

class PemTest : public test::LoggedTest {
protected:
    std::string reformatCertificate(const std::string& text) {
        return plain(reformatPem(text, kPemBeginCertificate, kPemEndCertificate));
    }
};

TEST_F(PemTest, ReformatBuildsTheCanonicalLayoutOfTheFirstBlock) {
    const std::string b100 = body(100);
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"one long line", kBegin + b100 + kEnd,
         certificateBlock(b100.substr(0, 64) + "\n" + b100.substr(64))},
        {"CR LF line ends",
         kBegin + "\r\n" + b100.substr(0, 50) + "\r\n" + b100.substr(50) + "\r\n" + kEnd + "\r\n",
         certificateBlock(b100.substr(0, 64) + "\n" + b100.substr(64))},
        {"text around and a second block",
         "# comment\n" + certificateBlock(body(10)) + "trailer\n" + certificateBlock(body(20)),
         certificateBlock(body(10))},
        {"exactly 64 characters", kBegin + "\n" + body(64) + "\n\n" + kEnd, certificateBlock(body(64))},
        {"128 characters give no empty line", kBegin + body(128) + kEnd,
         certificateBlock(body(64) + "\n" + body(128).substr(64))},
        {"blanks, tabs and stray characters dropped", kBegin + " AB\tC*D ==" + kEnd,
         certificateBlock("ABCD==")},
        {"end marker before the begin marker", kEnd + "\n" + kBegin + "\n" + body(8) + "\n",
         kBegin + "\n" + kEnd + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reformatCertificate(c.input), c.expected);
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(PemTest, ReformatOfAnIncompleteBlockIsEmptyWithItsErrorLine) {
    const struct {
        std::string input;
        std::string line;
    } cases[] = {
        {kBegin + kEnd.substr(1), "Input string shorter than PEM begin and end string! Invalid PEM!"},
        {"MIIB" + body(80) + kEnd, "PEM header not found"},
        {kBegin + body(80) + "-----END PUBLIC KEY-----", "PEM tail not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log.clear();
        EXPECT_EQ(reformatCertificate(c.input), "");
        EXPECT_TRUE(log.has(c.line));
    }
}

TEST_F(PemTest, FirstCertificateOrPublicKeyTakesWhicheverComesFirst) {
    const std::string publicKey =
        std::string(kPemBeginPublicKey) + "\n" + body(30) + "\n" + kPemEndPublicKey + "\n";
    const std::string certificate = certificateBlock(body(40));
    EXPECT_EQ(PEM::getFirstCertificateOrPublicKey(publicKey + certificate), publicKey);
    EXPECT_EQ(PEM::getFirstCertificateOrPublicKey("x" + certificate + publicKey), certificate);
    EXPECT_TRUE(log.all().empty());

    EXPECT_EQ(
        PEM::getFirstCertificateOrPublicKey("no block here, long enough for both markers of a certificate"),
        "");
    EXPECT_TRUE(log.has("PEM header not found"));
}

TEST_F(PemTest, FirstPrivateKeyTakesTheEarliestKindAndIsSilentWithoutOne) {
    const auto keyBlock = [](const char* begin, const char* end, const std::string& content) {
        return std::string(begin) + "\n" + content + "\n" + end + "\n";
    };
    const std::string rsa = keyBlock(kPemBeginRsaPrivateKey, kPemEndRsaPrivateKey, body(70));
    const std::string pkcs8 = keyBlock(kPemBeginPrivateKey, kPemEndPrivateKey, body(20));
    const std::string ec = keyBlock(kPemBeginEcPrivateKey, kPemEndEcPrivateKey, body(30));
    const std::string rsaCanonical =
        keyBlock(kPemBeginRsaPrivateKey, kPemEndRsaPrivateKey, body(64) + "\n" + body(70).substr(64));
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"RSA", "junk " + rsa, rsaCanonical},
        {"PKCS #8 before RSA", pkcs8 + rsa, pkcs8},
        {"EC before PKCS #8", ec + pkcs8, ec},
        {"RSA before EC", rsa + ec, rsaCanonical},
        {"certificate only", certificateBlock(body(10)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(PEM::getFirstPrivateKey(c.input)), c.expected);
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(PemTest, NormalizedChainHasEveryMarkerOnItsOwnLine) {
    const std::string first = certificateBlock(body(10));
    const std::string second = certificateBlock(body(12));
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"already normal", "version 1\n" + first + second, "version 1\n" + first + second},
        {"back to back", first.substr(0, first.size() - 1) + second, first + second},
        {"glued body and missing final line feed", kBegin + body(10) + kEnd, first},
        {"blank lines before the end marker", kBegin + "\n" + body(10) + "\n\n\n" + kEnd + "\n", first},
        {"version glued to the marker", "v2" + first, "v2\n" + first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeCertificateChain(c.input), c.expected);
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(PemTest, MarkerHelpersRefuseMarkersWithLineFeedsAtTheirEnds) {
    const std::string line = "Substring shall not be empty and not begin or end with newline!";
    for (const std::string& marker : {std::string(""), kBegin + "\n", "\n" + kBegin}) {
        SCOPED_TRACE(marker);
        log.clear();
        EXPECT_EQ(separateMarkerLines("a" + kBegin + "b", marker), "");
        EXPECT_EQ(collapseNewlinesBeforeMarker("a" + kBegin + "b", marker), "");
        EXPECT_EQ(log.count(line), 2u);
    }
}

TEST_F(PemTest, SeparateAndCollapseWorkAroundEachOccurrence) {
    EXPECT_EQ(separateMarkerLines("aXXbXX", "XX"), "a\nXX\nb\nXX\n");
    EXPECT_EQ(separateMarkerLines("XX\nb\n", "XX"), "XX\nb\n");
    EXPECT_EQ(separateMarkerLines("", "XX"), "");
    EXPECT_EQ(collapseNewlinesBeforeMarker("a\n\n\nXXb\nXX\n\nc", "XX"), "a\nXXb\nXX\n\nc");
    EXPECT_EQ(collapseNewlinesBeforeMarker("XXa", "XX"), "XXa");
    EXPECT_EQ(collapseNewlinesBeforeMarker("\n\nXX", "XX"), "\nXX");
}

TEST_F(PemTest, CountsOccurrencesAndPairedCertificates) {
    EXPECT_EQ(countOccurrences("aaaa", "aa"), 2u);
    EXPECT_EQ(countOccurrences("aaa", "aa"), 1u);
    EXPECT_EQ(countOccurrences("abc", ""), 0u);
    EXPECT_EQ(countOccurrences("", "a"), 0u);

    const std::string two = certificateBlock(body(4)) + certificateBlock(body(8));
    EXPECT_EQ(countPemCertificates(two), 2);
    EXPECT_EQ(countPemCertificates(""), 0);
    EXPECT_TRUE(log.all().empty());

    EXPECT_EQ(countPemCertificates(two.substr(0, two.rfind(kEnd))), 0);
    EXPECT_TRUE(log.has("Inconsistent number of BEGIN and END certificates flags"));
}

} // namespace
} // namespace vantorel
