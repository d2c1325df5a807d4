/*
 * Checks that the startup state is kept as text under a key in the main database, survives
 * reopening, and reads as 0 when there is no usable number.
 */
#include "handlers/state/StartupStateHandler.h"

#include "LogLines.h"
#include "TempDir.h"
#include "TestDatabases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

class StartupStateHandlerTest : public test::LoggedTest {
protected:
    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("vantorel_main.sqlite"));
};

TEST_F(StartupStateHandlerTest, IsZeroUntilOneIsStored) {
    EXPECT_EQ(StartupStateHandler::getStartupState(database), 0);
    EXPECT_TRUE(log.has("Startup state = 0"));
    // A state that was never stored is a normal case and gives no warning, unlike the unreadable
    // text in the last test.
    EXPECT_FALSE(log.mentionsAtLevel(1, "startup state"));
}

TEST_F(StartupStateHandlerTest, StoredStateIsReadBackAfterReopening) {
    StartupStateHandler::setStartupState(database, 4);
    StartupStateHandler::setStartupState(database, 6);
    // Gives up the fixture's hold on the database before the same file is opened again.
    database.reset();

    const auto reopened = test::openMainDatabase(dir.file("vantorel_main.sqlite"));
    EXPECT_EQ(StartupStateHandler::getStartupState(reopened), 6);
    // The second call replaced the 4, and the number is kept as plain text.
    EXPECT_EQ(getFirstRowText(reopened->getKeyValue("startup_state"), "value"), "6");
    EXPECT_TRUE(log.has("setStartupState(4)"));
    EXPECT_TRUE(log.has("Startup state = 6"));
}

// The engine reads the state while it starts: a damaged value must not stop it.
TEST_F(StartupStateHandlerTest, StoredTextThatHoldsNoIntReadsAsZeroWithAWarning) {
    struct Case {
        const char* stored;
        int expected;
        bool warns;
    };
    // A leading number is enough and the text after it is ignored, so "5 (after export)" reads as
    // 5. The value 99999999999 is above the int limit of 2147483647 and reads as 0 with a warning,
    // not as a cut-off number.
    const std::vector<Case> cases{
        {"3", 3, false}, {"-2", -2, false}, {"5 (after export)", 5, false},
        {"", 0, true},   {"done", 0, true}, {"99999999999", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        log.clear();
        database->setKeyValue("startup_state", c.stored);
        EXPECT_EQ(StartupStateHandler::getStartupState(database), c.expected);
        EXPECT_EQ(log.mentionsAtLevel(1, "is not a number"), c.warns);
    }
}

} // namespace
} // namespace vantorel
