// The application's values in the local settings table: one row per domain and key, apart
// from the SDK's settings, with values of earlier versions (domain and key run together)
// still read.

#include "LogLines.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "misc/Settings.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace vantorel {
namespace {

class ApplicationValuesTest : public test::LoggedTest {
protected:
    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("vantorel_main.sqlite"));

    std::string text(const std::string& domain, const std::string& key) {
        return Settings::getApplicationValue(database, domain, key, std::string("none"));
    }
    std::uint64_t number(const std::string& domain, const std::string& key) {
        return Settings::getApplicationValue(database, domain, key, std::uint64_t{7});
    }
};

TEST_F(ApplicationValuesTest, PairsThatRunTogetherToTheSameTextAreTwoValues) {
    Settings::setApplicationValue(database, "app", "x", "5");
    EXPECT_EQ(number("ap", "px"), 7u);
    EXPECT_EQ(number("appx", ""), 7u);
    EXPECT_EQ(number("", "appx"), 7u);
    Settings::setApplicationValue(database, "ap", "px", "6");
    Settings::setApplicationValue(database, "a:", "px", "8");
    EXPECT_EQ(number("app", "x"), 5u);
    EXPECT_EQ(number("ap", "px"), 6u);
    EXPECT_EQ(number("a:", "px"), 8u);
    EXPECT_EQ(text("a", "p:px"), "none");
}

TEST_F(ApplicationValuesTest, NoPairReachesAnSdkSetting) {
    Settings::setValue(database, UserSettingVideoSize, std::string("vga"));
    EXPECT_EQ(text("UserSetting", "VideoSize"), "none");
    EXPECT_EQ(text("usersetting", "videosize"), "none");
    Settings::setApplicationValue(database, "UserSetting", "VideoSize", "hd");
    EXPECT_EQ(Settings::getValue(database, UserSettingVideoSize, std::string()), "vga");
    EXPECT_EQ(text("UserSetting", "VideoSize"), "hd");
}

TEST_F(ApplicationValuesTest, AValueOfAnEarlierVersionIsReadUntilItsPairIsWrittenAgain) {
    // Earlier versions stored domain and key run together, with version 1.
    database->setLocalSetting("appcolour", "blue", 1);
    database->setLocalSetting("appcount", "12", 1);
    EXPECT_EQ(text("app", "colour"), "blue");
    EXPECT_EQ(number("app", "count"), 12u);
    Settings::setApplicationValue(database, "app", "colour", "red");
    EXPECT_EQ(text("app", "colour"), "red");
}

TEST_F(ApplicationValuesTest, RowsOfOneFormAreNeverTakenForTheOther) {
    // An earlier value whose name happens to look like a pair of today's form, and a pair whose
    // run-together name is today's row of another pair.
    database->setLocalSetting("3:app:x", "old", 1);
    EXPECT_EQ(text("app", "x"), "none");
    Settings::setApplicationValue(database, "app", "x", "new");
    EXPECT_EQ(text("3:app:", "x"), "none");
    EXPECT_EQ(text("app", "x"), "new");
}

TEST_F(ApplicationValuesTest, NumbersRoundTripAndTextThatIsNoNumberGivesTheDefault) {
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    Settings::setApplicationValue(database, "app", "big", std::to_string(largest));
    EXPECT_EQ(number("app", "big"), largest);
    Settings::setApplicationValue(database, "app", "word", "blue");
    EXPECT_EQ(number("app", "word"), 7u);
    EXPECT_TRUE(log.mentions("Converting string to int failed"));
}

TEST_F(ApplicationValuesTest, ANulCharacterInDomainOrKeyIsRefused) {
    const std::string withNul("a\0b", 3);
    EXPECT_THROW(Settings::setApplicationValue(database, withNul, "k", "1"), std::runtime_error);
    EXPECT_THROW(Settings::setApplicationValue(database, "d", withNul, "1"), std::runtime_error);
    EXPECT_EQ(text("a", "k"), "none");
}

} // namespace
} // namespace vantorel
