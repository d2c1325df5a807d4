// The public facade called out of order or with what it cannot use: every method before start
// and after stop, empty objects, a negative interval, a messenger destroyed without stop and
// an application that never takes its events.

#include "FacadeCases.h"
#include "LogLines.h"
#include "TestMessenger.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"
#include "handlers/state/ServiceLocator.h"
#include "threads/OutputThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

// Real objects where the facade's rows take one that the application makes itself, empty
// pointers for the components and queries an application may leave out.
struct MisuseSamples {
    // Both helpers take any type and drop the value, since this test cares only whether a call
    // throws and not what it returns.
    template <class T> static std::string answered(const T&) { return {}; }
    template <class T> static std::string describe(const T&) { return {}; }

    ResultCallback callback = [](EventPtr) {};
    // The empty weak pointer means the object belongs to no engine, as when an application builds
    // one itself. The same holds for the room, the calls and the message below.
    std::shared_ptr<Participant> anna = std::make_shared<Participant>(
        "sip:anna@example.org", "Anna", "Alder", ParticipantType(1), std::weak_ptr<MessengerImpl>());
    std::shared_ptr<Participant> ben = std::make_shared<Participant>(
        "sip:ben@example.org", "Ben", "Brook", ParticipantType(1), std::weak_ptr<MessengerImpl>());
    std::shared_ptr<Room> room = std::make_shared<Room>(false, std::weak_ptr<MessengerImpl>());
    // Members are initialised in the order they are declared, so anna and ben must stay above the
    // calls and the list of people that use them.
    std::shared_ptr<Call> call = std::make_shared<Call>(anna, std::weak_ptr<MessengerImpl>());
    std::shared_ptr<Call> call2 = std::make_shared<Call>(ben, std::weak_ptr<MessengerImpl>());
    std::shared_ptr<MessageNormal> message =
        std::make_shared<MessageNormal>("Hello Ben", std::weak_ptr<MessengerImpl>());
    // This pointer and the others without an initialiser stay null, so the facade methods are also
    // called with nothing where an object could be given.
    std::shared_ptr<Team> team;
    std::vector<std::shared_ptr<Participant>> people{anna, ben};
    std::shared_ptr<PhonebookQuery> phonebookQuery;
    std::shared_ptr<MessageQuery> messageQuery;
    std::shared_ptr<RoomQuery> roomQuery;
    std::shared_ptr<LongRunningTaskProvider> tasks;
    std::shared_ptr<AddOn> addOn;
    std::shared_ptr<FeatureHandler> features;
    std::shared_ptr<Time> time;
    std::shared_ptr<Attachment> attachment;
    std::shared_ptr<StandardMessage> quickReply;
    std::shared_ptr<StandardMessage> quickReply2;
    SecureBytes thumbnail{9, 8};
    std::vector<unsigned char> bytes{1, 2, 3};
    // Points into the vector declared just above, which therefore has to come first. Growing the
    // vector, or copying the whole struct and dropping the first one, would leave this pointer
    // dangling.
    const unsigned char* bytesData = bytes.data();
    std::shared_ptr<ServerEndpointLoader> loader;
    std::shared_ptr<PushToken> pushToken;
    std::shared_ptr<VideoDevice> camera;
    std::shared_ptr<VideoSize> size;
    std::shared_ptr<AudioDevice> speaker;
    std::shared_ptr<AudioDevice> microphone;
    std::shared_ptr<AudioResources> tones;
    std::shared_ptr<NetworkSimulatorParams> network;
    void* receivedView = nullptr;
    void* previewView = nullptr;

    static constexpr const char* kUrl = "https://enrol.example.org/?token=s3cret";
    static constexpr const char* kText = "the code is 4711";
};

// An application that overrides nothing: it never takes an event off the queue.
class QuietApplication : public Messenger {
public:
    // Folders, transport and key handler come from the same setup a TestMessenger takes, while the
    // remaining arguments are left empty or null.
    explicit QuietApplication(const MessengerSetup& setup)
        : Messenger(setup.coreType, setup.storageDirectory, setup.tempDirectory, "", "", setup.rootCaFilePath,
                    setup.threadNameSuffix, setup.transport, nullptr, "", setup.localKeyHandler) {}
};

class MessengerMisuse : public LoggedTest {
protected:
    // Runs every facade method; each answers, throws the interface guard's error or refuses
    // its arguments as it would at any time (a file that is not there, an empty add-on).
    void expectEveryMethodAnswersOrRefusesWithTheGuard(Messenger& app, const char* when) {
        // These texts must match in full, whereas the guard's message is compared only by its
        // beginning, because the text after its first line differs from method to method.
        const std::set<std::string> argumentRefusals = {"File does not exist for attachment",
                                                        "addAddOn: the add-on is empty"};
        MisuseSamples samples;
        for (const auto& row : facadeCases<MisuseSamples>()) {
            // The trace adds the phase and the engine method to a failure, as the same rows run
            // both before start and after stop.
            SCOPED_TRACE(std::string(when) + ": " + row.engine);
            try {
                row.call(app, samples);
            } catch (const std::exception& error) {
                const std::string text = error.what();
                // EXPECT is used and not ASSERT, so one wrong method does not hide the results of
                // the rows after it.
                EXPECT_TRUE(text.starts_with("Calling interface while DB is not open.\n") ||
                            argumentRefusals.count(text) > 0)
                    << row.method << " threw " << text;
            }
        }
    }

    // The fixture outlives the local variables of a test body, so the folders still exist while a
    // messenger declared there is being destroyed.
    DeviceFolders folders;
};

// One messenger goes through both passes. The ASSERT between them makes sure the database really
// was open; otherwise the second pass would only repeat the state of the first.
TEST_F(MessengerMisuse, EveryFacadeMethodBeforeStartAndAfterStopAnswersOrRefusesWithTheGuard) {
    TestMessenger app(folders.setup());
    expectEveryMethodAnswersOrRefusesWithTheGuard(app, "before start");
    app.start();
    ASSERT_TRUE(app.isDatabaseOpen());
    app.stop();
    expectEveryMethodAnswersOrRefusesWithTheGuard(app, "after stop");
}

TEST_F(MessengerMisuse, TheStartUpStateAndTheMigrationChoiceNeedTheOpenDatabase) {
    TestMessenger app(folders.setup());
    // True only if the call threw a runtime_error that begins with the guard's text. A call that
    // returns normally gives false, and an exception of another type leaves the lambda and fails
    // the test.
    const auto guarded = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::runtime_error& error) {
            return std::string(error.what()).starts_with("Calling interface while DB is not open.\n");
        }
        return false;
    };
    EXPECT_TRUE(guarded([&] { app.getStartupState(); }));
    EXPECT_TRUE(guarded([&] { app.skipMigration(); }));
    app.start();
    // The same call that the guard refused before start now returns a state, so the refusal
    // depends on the database and not on the device being unprovisioned.
    EXPECT_EQ(app.getStartupState(), 3) << "a device that is not provisioned yet";
    app.stop();
    EXPECT_TRUE(guarded([&] { app.getStartupState(); }));
    EXPECT_TRUE(guarded([&] { app.skipMigration(); }));
    // The migration operations throw here instead of answering through a callback, so passing none
    // makes no difference.
    EXPECT_TRUE(guarded([&] { app.getMigrationDevices(nullptr); }));
    EXPECT_TRUE(guarded([&] { app.startMigrationImport(nullptr); }));
    EXPECT_TRUE(guarded([&] { app.startMigrationExport("abc", nullptr); }));
}

TEST_F(MessengerMisuse, EmptyObjectsThatTheEngineWouldUseAreRefused) {
    TestMessenger app(folders.setup());
    EXPECT_THROW(app.addAddOn(nullptr), std::invalid_argument);
    // The spelled-out pointer type selects the overload for a single participant; the next line
    // takes the one for a list, where a single empty entry is enough to be refused.
    EXPECT_THROW(app.createCall(std::shared_ptr<Participant>()), std::invalid_argument);
    EXPECT_THROW(app.createCall(std::vector<std::shared_ptr<Participant>>{nullptr}), std::invalid_argument);
    const auto anna = app.createParticipant("sip:anna@example.org", "Anna");
    // The counterpart to the refusals: with a real participant both overloads return a call, even
    // though the messenger was never started.
    ASSERT_NE(app.createCall(anna), nullptr);
    EXPECT_NE(app.createCall(std::vector<std::shared_ptr<Participant>>{anna}), nullptr);
}

// A negative number stored as unsigned would turn into a huge interval, so it has to be refused
// before it is stored. The 30 set first must survive the failed call, and 0 is the lowest value
// accepted.
TEST_F(MessengerMisuse, ANegativeIntervalOfThePeriodicChecksIsRefused) {
    TestMessenger app(folders.setup());
    app.setPhonebookAndSettingsSeconds(30);
    EXPECT_THROW(app.setPhonebookAndSettingsSeconds(-1), std::invalid_argument);
    EXPECT_EQ(app.engine().getPhonebookAndSettingsSeconds(), 30u);
    app.setPhonebookAndSettingsSeconds(0);
    EXPECT_EQ(app.engine().getPhonebookAndSettingsSeconds(), 0u);
}

TEST_F(MessengerMisuse, AMessengerDestroyedWithoutStopIsNotifiedNoMore) {
    auto app = std::make_unique<TestMessenger>(folders.setup());
    app->start();
    // Waiting for the first event proves that notifications did reach the application while it
    // lived, which gives the silence after its destruction a meaning.
    ASSERT_TRUE(eventually([&] { return !app->events->of<DbOpenEvent>().empty(); }));
    // This shared pointer keeps the engine alive after the application is gone, which is what
    // makes the notify call at the end possible.
    const std::shared_ptr<MessengerImpl> engine = app->getMessengerImpl();
    app.reset();
    // Destroying the messenger closes the database by itself, without a call to stop.
    EXPECT_FALSE(engine->isDatabaseOpen());
    // What the output thread does for the next event: the destroyed application is not
    // called.
    engine->notify();
}

TEST_F(MessengerMisuse, EventsOfAnApplicationThatNeverTakesThemDoNotPileUp) {
    QuietApplication app(folders.setup());
    const auto output = app.getMessengerImpl()->getServiceLocator()->get<OutputThread>();
    // The events go straight to the output thread, so the messenger needs no start and the number
    // sent is exactly known.
    for (int i = 0; i < 10000; ++i) {
        output->sendEvent(std::make_shared<DbOpenEvent>());
    }
    // The output thread delivers in order: once this callback ran, so did every event before.
    std::atomic<bool> delivered = false;
    auto last = std::make_shared<DbOpenEvent>();
    // The marker is an ordinary event of the same type that differs only in its callback, so it
    // takes the same path as the 10000 before it.
    last->setCallback([&](const EventPtr&) { delivered = true; });
    output->sendEvent(last);
    ASSERT_TRUE(eventually([&] { return delivered.load(); }));
    // Checked only after the marker was delivered. Any earlier, a null result could simply mean
    // that the output thread had not got round to the events yet.
    EXPECT_EQ(app.getEvent(), nullptr);
}

} // namespace
} // namespace vantorel::test
