// The engine before its main database opens: the guarded operations refuse with the guard's
// text, which names the operation, the file and the line; the others post and answer; the
// account is read from the login database.

#include "EngineRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/VideoDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

namespace vantorel::test {
namespace {

// Brings the engine to the point where its main database is still closed and checks what each
// operation then does. The first test only creates the engine and matches each refusal against the
// operation's signature. The other two enrol a device, restart it through restartWaitingForTheKey
// and then question the engine, which has only its login database open. The last test also lets
// the key through and checks that the same getters now read from the main database.
class EngineGuard : public EngineFixture {
protected:
    // An enrolled device restarted while the server keeps back its database key: the login
    // database is open, the main one is not.
    void restartWaitingForTheKey() {
        offerAccount(true);
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        stopMessenger();
        // Set between stop and start: any later, the restarted engine could fetch its key and open
        // the main database before the check below.
        keyService->setMaintenance(true);
        // Replaced before the restart, so nothing recorded during the enrolment run carries over
        // in `transport`.
        transport = std::make_shared<FakeTransport>();
        startMessenger();
        ASSERT_FALSE(engine().isDatabaseOpen());
    }
};

TEST_F(EngineGuard, GuardedOperationsRefuseWithTheirSignatureFileAndLine) {
    makeMessenger();
    // Differs from the table below: it returns false instead of refusing by signature, and its log
    // text names Messenger::start.
    EXPECT_FALSE(engine().isFeatureEnabled(FeatureEnableMigration));
    EXPECT_TRUE(log.has("Interface Messenger::isFeatureEnabled called, before calling Messenger::start"));
    // Each entry pairs the expected text with a call that provokes it. The text is the whole
    // signature with return and parameter types, so a changed declaration in MessengerImpl has to
    // be changed here too. Null and empty arguments are enough, as the refusal is expected before
    // they matter.
    const std::vector<GuardedOperation> guarded = {
        {"std::string MessengerImpl::setTunnelSettings(TunnelModeOverride, TunnelSipOverride, ResultCallback)",
         [](MessengerImpl& e) { e.setTunnelSettings({}, {}, nullptr); }},
        {"std::string MessengerImpl::getEmergencyLists(ResultCallback)",
         [](MessengerImpl& e) { e.getEmergencyLists(nullptr); }},
        {"std::string MessengerImpl::getNumberOfCalls(ResultCallback)",
         [](MessengerImpl& e) { e.getNumberOfCalls(nullptr); }},
        {"void MessengerImpl::setMicrophone(MicrophoneState)",
         [](MessengerImpl& e) { e.setMicrophone(static_cast<MicrophoneState>(0)); }},
        {"std::string MessengerImpl::getLogoPathAsync(std::shared_ptr<Participant>, ResultCallback)",
         [](MessengerImpl& e) { e.getLogoPathAsync(nullptr, nullptr); }},
        {"void MessengerImpl::doHangup(std::shared_ptr<Call>, std::shared_ptr<Participant>)",
         [](MessengerImpl& e) { e.doHangup(nullptr, nullptr); }},
        {"void MessengerImpl::clearCallHistory(const std::string&)",
         [](MessengerImpl& e) { e.clearCallHistory(""); }},
        {"std::string MessengerImpl::doProvisioning(const std::string&, ResultCallback)",
         [](MessengerImpl& e) { e.doProvisioning("https://127.0.0.1/", nullptr); }},
    };
    expectGuarded(engine(), guarded);
}

TEST_F(EngineGuard, UnguardedOperationsPostAndTheDirectoryAnswersEmptyBeforeTheDatabaseOpens) {
    restartWaitingForTheKey();
    AnswerCatcher answers;
    // Both requests are posted before either answer is awaited; the returned ids tell the answers
    // apart.
    const std::string phonebook = engine().getUsersInPhonebook("", "", false, false, PhonebookSortOrder::LastName,
                                                              answers.callback());
    const std::string companies = engine().getCompanyAndDepartment(true, answers.callback());
    const auto people = answers.waitFor<GetUsersInPhonebookResp>(phonebook);
    ASSERT_NE(people, nullptr);
    EXPECT_TRUE(people->getParticipants().empty());
    const auto entries = answers.waitFor<GetCompanyAndDepartmentResp>(companies);
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->getEntries().empty());

    std::set<std::string> ids{phonebook, companies};
    // A set drops duplicates, so two equal ids among the four would leave a size of 3. A null
    // callback must still yield an id.
    ids.insert(engine().setActiveVideoDevice(std::make_shared<VideoDevice>(), nullptr));
    ids.insert(engine().getVideoCamera(nullptr));
    EXPECT_EQ(ids.size(), 4u) << "each request has an id of its own";
    // One empty id would pass the size check as a distinct value, hence a check of its own.
    EXPECT_FALSE(ids.count(""));
    EXPECT_EQ(engine().callStateToString(0), callStateToString(0));
    EXPECT_TRUE(engine().getDatabaseFilePath().ends_with("/vantorel_login.sqlite"));
}

TEST_F(EngineGuard, SystemInfoComesFromTheLoginDatabaseUntilTheMainOneOpens) {
    restartWaitingForTheKey();
    // A snapshot: it stays as it is when the main database opens, so the values are fetched anew
    // further down.
    const SystemInfo early = engine().getSystemInfo();
    EXPECT_EQ(early.getUserId(), "alice@example.org");
    EXPECT_EQ(early.getRealm(), "example.org");
    EXPECT_EQ(early.getSipId(), "alice@example.org");
    EXPECT_EQ(early.getName(), "");
    EXPECT_EQ(early.getUserName(), "");
    ASSERT_NE(early.getOwnParticipant(), nullptr);
    EXPECT_EQ(early.getOwnParticipant()->getSipId(), "alice@example.org");
    EXPECT_EQ(early.getOwnParticipant()->getType(), TavimoUser);
    EXPECT_TRUE(engine().getDatabaseFilePath().ends_with("/vantorel_login.sqlite"));

    keyService->setMaintenance(false);
    // The test only ends the maintenance; the engine has to get the key and open the database by
    // itself, so the state is polled.
    ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
    const SystemInfo open = engine().getSystemInfo();
    EXPECT_EQ(open.getUserId(), "alice@example.org");
    // Compared with the row in the main database rather than with a literal, to show where the
    // value is now read from.
    EXPECT_EQ(open.getRealm(), getFirstRowText(engine().getMainDatabase()->getSystems(), "realm"));
    EXPECT_TRUE(engine().getDatabaseFilePath().ends_with("/vantorel_main.sqlite"));
}

} // namespace
} // namespace vantorel::test
