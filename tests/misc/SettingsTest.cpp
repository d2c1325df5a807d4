/*
 * Checks how settings are kept in a local database and read back, and how access codes are
 * verified. The settings tests share a fixture with a temporary directory and an open main
 * database. They write through Settings::setValue, or put text straight into the table, then read
 * through Settings::getValue or look at the stored row. The argument's type picks text or unsigned
 * 64-bit handling, which is why literals are wrapped in std::string or std::uint64_t. The access
 * code tests use no database: they compare verifyAccessCode with fixed codes and with codes
 * computed here from a SHA-512 digest.
 */
#include "misc/Settings.h"

#include "LogLines.h"
#include "TempDir.h"
#include "TestDatabases.h"

#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <mbedtls/sha512.h>
#include <set>
#include <stdexcept>

namespace vantorel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The member order matters: dir must exist before database opens a file in it, and it must outlive
// database, since members are destroyed in reverse order. GoogleTest builds a new fixture for each
// test, so no stored setting carries over to the next one.
class SettingsTest : public test::LoggedTest {
protected:
    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("vantorel_main.sqlite"));

    // Goes past Settings::setValue, so that the reading side can be tested alone on text of any
    // shape.
    void storeRaw(const std::string& key, const std::string& text) {
        database->setLocalSetting(key, text, 1);
    }
};

TEST_F(SettingsTest, MissingKeysGiveTheDefault) {
    // The type of the default decides whether a setting is read as text or as a number.
    EXPECT_EQ(Settings::getValue(database, "app/colour", std::string("blue")), "blue");
    EXPECT_EQ(Settings::getValue(database, "app/count", std::uint64_t{42}), 42u);
    EXPECT_EQ(Settings::getValue(database, UserSettingTunnelModeOverride, std::uint64_t{3}), 3u);
    EXPECT_EQ(Settings::getValue(database, UserSettingVideoSize, std::string()), "");
}

TEST_F(SettingsTest, LastWriteWins) {
    Settings::setValue(database, "app/colour", std::string("red"));
    Settings::setValue(database, "app/colour", std::string("green"));
    EXPECT_EQ(Settings::getValue(database, "app/colour", std::string()), "green");
    const auto rows = database->getLocalSetting("app/colour");
    // The second write must replace the first row, not add another. This is an assertion because
    // front() below needs a row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().getInt("local_setting_version"), 1);
}

TEST_F(SettingsTest, SdkSettingsAreStoredUnderTheirNames) {
    Settings::setValue(database, UserSettingTunnelSipOverride, std::uint64_t{1});
    Settings::setValue(database, UserSettingVideoSize, std::string("vga"));
    Settings::setValue(database, UserSettingFeatureOverrides, std::string("[]"));
    Settings::setValue(database, UserSettingMissedCallResetTimestamp, std::uint64_t{1700000000123});

    // Reads the rows by their literal names, past Settings::getValue. A changed key would go
    // unnoticed if setValue and getValue changed together, but settings already stored under the
    // old name would be lost.
    EXPECT_EQ(
        getFirstRowText(database->getLocalSetting("UserSettingTunnelSipOverride"), "local_setting_value"),
        "1");
    EXPECT_EQ(getFirstRowText(database->getLocalSetting("UserSettingVideoSize"), "local_setting_value"),
              "vga");
    EXPECT_EQ(
        getFirstRowText(database->getLocalSetting("UserSettingFeatureOverrides"), "local_setting_value"),
        "[]");
    // This value needs more than 32 bits, so a narrowing on the way in or out would show.
    EXPECT_EQ(Settings::getValue(database, UserSettingMissedCallResetTimestamp, std::uint64_t{0}),
              1700000000123u);
}

TEST_F(SettingsTest, KeysIgnoreLetterCase) {
    Settings::setValue(database, UserSettingVideoSize, std::string("720p"));
    EXPECT_EQ(Settings::getValue(database, "usersettingvideosize", std::string()), "720p");
}

TEST_F(SettingsTest, StoredTextReadAsNumber) {
    // No case expects 99 as a parsed number, so a result of 99 can only be the default.
    constexpr std::uint64_t fallback = 99;
    struct Case {
        const char* stored;
        std::uint64_t expected;
        bool logsError;
    };
    // Leading blanks, a sign and trailing text are tolerated: "12abc" reads as 12. Text without
    // leading digits, or a number too large for 64 bits, gives the default and logs an error. "-1"
    // counts as readable and wraps to the largest value.
    const std::vector<Case> cases{
        {"12abc", 12, false},
        {"4294967296", 4294967296u, false},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), false},
        {"  7", 7, false},
        {"+7", 7, false},
        {"-1", std::numeric_limits<std::uint64_t>::max(), false}, // negation modulo 2^64
        {"abc", fallback, true},
        {"", fallback, true},
        {"18446744073709551616", fallback, true}, // one more than 64 bits hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The captured lines pile up over the loop. Without this, the error of "abc" would still
        // be there when a later case is checked.
        log.clear();
        storeRaw("app/number", c.stored);
        EXPECT_EQ(Settings::getValue(database, "app/number", fallback), c.expected);
        // The error names the key and quotes the stored text, so the empty text shows up as ''.
        const std::string error =
            std::string("| Converting string to int failed for app/number: '") + c.stored + "'";
        if (c.logsError) {
            EXPECT_THAT(log.all(), Contains(error));
        } else {
            // Only the conversion error counts: a slow-statement line may show on a busy machine.
            EXPECT_THAT(log.all(), Not(Contains(HasSubstr("Converting string to int failed"))));
        }
    }
}

TEST_F(SettingsTest, NumbersRoundTripUnchanged) {
    // Zero must not be taken for a missing setting, and the other two values do not fit into 32
    // bits.
    for (const std::uint64_t value :
         {std::uint64_t{0}, std::uint64_t{1700000000123}, std::numeric_limits<std::uint64_t>::max()}) {
        Settings::setValue(database, "app/number", value);
        // The default 5 is none of the written values, so a lost write cannot pass.
        EXPECT_EQ(Settings::getValue(database, "app/number", std::uint64_t{5}), value);
    }
}

TEST_F(SettingsTest, DatabaseWithoutAccountTableGivesDefaults) {
    auto bare =
        std::make_shared<Database>(dir.file("bare.sqlite"), schemaCreationScript, test::testKey(), false);
    // A failing read must end in the default for text and for numbers alike; an exception would
    // fail the test.
    EXPECT_EQ(Settings::getValue(bare, UserSettingVideoSize, std::string("none")), "none");
    EXPECT_EQ(Settings::getValue(bare, "app/count", std::uint64_t{8}), 8u);

    // A login database never has the account table: nothing is read from it.
    auto login = test::openLoginDatabase(dir.file("vantorel_login.sqlite"));
    EXPECT_EQ(Settings::getValue(login, UserSettingTunnelModeOverride, std::uint64_t{3}), 3u);
}

TEST_F(SettingsTest, ApplicationNamesCannotReplaceSdkSettings) {
    // Both settings get known values first, so that the reads at the end can tell a refused write
    // from one that went through.
    Settings::setValue(database, UserSettingFeatureOverrides,
                       std::string("[{\"enabled\":true,\"feature\":20}]"));
    Settings::setValue(database, UserSettingTunnelModeOverride, std::uint64_t{1});

    // Keys ignore letter case, so a name in other capitals would reach the same row and has to be
    // refused too.
    for (const char* name :
         {"UserSettingFeatureOverrides", "usersettingfeatureoverrides", "USERSETTINGTUNNELMODEOVERRIDE",
          "UserSettingEnableIce", "UserSettingOpusEnable"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Settings::isSdkSettingName(name));
        // The text and the number overload are separate ways in, so both are tried for each name.
        EXPECT_THROW(Settings::setValue(database, name, std::string("[]")), std::runtime_error);
        EXPECT_THROW(Settings::setValue(database, name, std::uint64_t{0}), std::runtime_error);
    }
    EXPECT_EQ(Settings::getValue(database, UserSettingFeatureOverrides, std::string()),
              "[{\"enabled\":true,\"feature\":20}]");
    // The stored 1 must come back: 0 would mean that a refused write got through, 3 that the row
    // was lost.
    EXPECT_EQ(Settings::getValue(database, UserSettingTunnelModeOverride, std::uint64_t{3}), 1u);
}

// A NUL would end the name for whatever reads it as a C string: an application name that is
// an SDK setting's name up to a NUL must not reach the SDK's setting.
TEST_F(SettingsTest, NamesWithNulCharactersAreRefused) {
    Settings::setValue(database, UserSettingVideoSize, std::string("vga"));
    // The explicit lengths keep the NULs, where a plain literal would end at the first one. The
    // first name has 20 characters, the NUL and "app", which makes 24.
    for (const std::string& name :
         {std::string("UserSettingVideoSize\0app", 24), std::string("app\0", 4), std::string(1, '\0')}) {
        SCOPED_TRACE(name.size());
        EXPECT_THROW(Settings::setValue(database, name, std::string("hd")), std::runtime_error);
        EXPECT_THROW(Settings::setValue(database, name, std::uint64_t{1}), std::runtime_error);
    }
    EXPECT_EQ(Settings::getValue(database, UserSettingVideoSize, std::string()), "vga");
    // "app\0" must not have been stored under its shortened name either.
    EXPECT_EQ(Settings::getValue(database, "app", std::string("unset")), "unset");
    EXPECT_TRUE(log.mentionsAtLevel(0, "Refused a setting name with a NUL character"));
}

TEST_F(SettingsTest, ApplicationNamesThatOnlyResembleSdkSettingsAreStored) {
    // The whole name has to match: a suffix, a prefix, the bare stem or a leading blank makes it
    // an ordinary application name.
    for (const char* name :
         {"UserSettingVideoSize2", "desktop/UserSettingVideoSize", "UserSetting", " UserSettingVideoSize"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Settings::isSdkSettingName(name));
        Settings::setValue(database, name, std::string("app"));
        EXPECT_EQ(Settings::getValue(database, name, std::string()), "app");
    }
    // None of the similar names may have written to the SDK's own setting.
    EXPECT_EQ(Settings::getValue(database, UserSettingVideoSize, std::string("unset")), "unset");
}

TEST_F(SettingsTest, FailedWriteIsLoggedNotThrown) {
    // The login database has no local_settings table, so the statement cannot be prepared.
    auto login = test::openLoginDatabase(dir.file("vantorel_login.sqlite"));
    // Drops whatever opening the database logged, so that the checks below see the lines of the
    // two writes.
    log.clear();
    // A write that the database rejects is reported in the log alone, unlike a refused name, which
    // throws.
    EXPECT_NO_THROW(Settings::setValue(login, UserSettingVideoSize, std::string("vga")));
    EXPECT_NO_THROW(Settings::setValue(login, "app/colour", std::string("red")));
    EXPECT_THAT(log.all(), Contains(HasSubstr("Storing local setting UserSettingVideoSize failed")));
    EXPECT_THAT(log.all(), Contains(HasSubstr("Storing local setting app/colour failed")));
}

// The code as an issuer computes it, written out independently of the check.
std::string issueCode(const std::string& derivationText) {
    // SHA-512 gives 64 bytes. The last argument of the call below, 0, selects SHA-512 rather than
    // SHA-384.
    std::array<unsigned char, 64> digest{};
    mbedtls_sha512_ret(reinterpret_cast<const unsigned char*>(derivationText.data()), derivationText.size(),
                       digest.data(), 0);
    std::string code;
    for (unsigned char byte : digest) {
        // Digest bytes that happen to be characters of the alphabet are kept in order until there
        // are 12; the others are skipped. With 74 usable values out of 256, 64 bytes hold about 18
        // usable ones on average, but a digest may hold fewer than 12 and then gives a shorter
        // code.
        if (accessCodeAlphabet.find(static_cast<char>(byte)) != std::string_view::npos && code.size() < 12) {
            code += static_cast<char>(byte);
        }
    }
    return code;
}

TEST(AccessCode, AlphabetAndGuidAreWellFormed) {
    // The alphabet decides which digest bytes are kept, so adding or removing a character would
    // change codes already in use.
    EXPECT_EQ(accessCodeAlphabet.size(), 74u);
    const std::set<char> distinct(accessCodeAlphabet.begin(), accessCodeAlphabet.end());
    EXPECT_EQ(distinct.size(), 74u);
    for (char c : accessCodeAlphabet) {
        // Printable ASCII without the blank, so every character can be typed and seen.
        EXPECT_TRUE(c > ' ' && c < 127) << static_cast<int>(c);
    }
    // The positions checked below need the full length, hence an assertion.
    ASSERT_EQ(accessCodeGuid.size(), 36u);
    for (std::size_t i : {8u, 13u, 18u, 23u}) {
        EXPECT_EQ(accessCodeGuid[i], '-');
    }
}

TEST(AccessCode, KnownCodesStayTheSame) {
    // Codes handed out by support must keep working across program versions.
    const std::string guid(accessCodeGuid);
    EXPECT_TRUE(verifyAccessCode("z5t!FhG2ko56", "sip:device-0001@example.org" + guid));
    EXPECT_TRUE(verifyAccessCode("DIV-REB#6&=8", "x"));
    EXPECT_TRUE(verifyAccessCode("7*^Up79M", "short-897")); // a digest with only eight usable bytes
}

TEST(AccessCode, OnlyTheExactCodeIsAccepted) {
    const std::string derivation = "client-4711" + std::string(accessCodeGuid);
    const std::string code = issueCode(derivation);
    // With a shorter code, the first 11 characters could be the whole code, and the list of wrong
    // entries would contain the right one.
    ASSERT_EQ(code.size(), 12u);
    EXPECT_TRUE(verifyAccessCode(code, derivation));

    // Swaps the case of each letter, to show that codes are compared case-sensitively.
    std::string otherCase = code;
    for (char& c : otherCase) {
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                        : static_cast<char>(std::toupper(c));
    }
    // Without a letter the swap changes nothing, and the correct code would be listed as wrong.
    ASSERT_NE(otherCase, code) << "the code has no letters";
    // Besides the swapped case: one character too many, one too few, nothing at all, a leading
    // blank, and the valid code of a different derivation text.
    const std::vector<std::string> wrong{
        otherCase, code + "x", code.substr(0, 11),
        "",        " " + code, issueCode("client-4712" + std::string(accessCodeGuid))};
    for (const std::string& entered : wrong) {
        SCOPED_TRACE(entered);
        EXPECT_FALSE(verifyAccessCode(entered, derivation));
    }
}

} // namespace
} // namespace vantorel
