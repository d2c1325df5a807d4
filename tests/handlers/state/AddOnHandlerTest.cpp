#include "handlers/state/AddOnHandler.h"

#include "EndpointTable.h"
#include "LogLines.h"
#include "QueueTicker.h"
#include "StandInTest.h"
#include "TempDir.h"
#include "ThreadTestDoubles.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "http/WebRequestProvider.h"
#include "misc/FileUtils.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

// Records every call as "<name> <operation>" and answers the idle questions as told.
class TestAddOn : public AddOn {
public:
    TestAddOn(Journal& journal, std::string name, bool idle = true)
        : journal_(journal), name_(std::move(name)), idle_(idle) {}

    void start() override { record("start"); }
    void handleRequest(const AddOnReqPtr& request) override {
        record("request");
        if (onRequest) {
            onRequest(request);
        }
    }
    void onPeriodicCheck() override { record("periodic"); }
    void onCoreTick() override { record("tick"); }
    bool isSdkThreadIdle() override {
        record("sdk idle?");
        return idle_;
    }
    bool isCoreThreadIdle() override {
        record("core idle?");
        return idle_;
    }
    void onSdkThreadTaskExpired() override { record("sdk expired"); }
    void onCoreThreadTaskExpired() override { record("core expired"); }

    std::function<void(const AddOnReqPtr&)> onRequest;

private:
    void record(const std::string& operation) { journal_.add(name_ + " " + operation); }

    Journal& journal_;
    std::string name_;
    bool idle_;
};

class TestAddOnEvent : public AddOnEvent {
public:
    using AddOnEvent::AddOnEvent;
    std::string getName() const override { return "TestAddOnEvent"; }
};

class AddOnHandlerTest : public LoggedTest {
protected:
    void TearDown() override { handler->stop(); }

    Journal journal;
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<AddOnHandler> handler = std::make_shared<AddOnHandler>(locator);
};

TEST_F(AddOnHandlerTest, WithoutAddOnsBothQueriesAreTrueAndBroadcastsDoNothing) {
    EXPECT_TRUE(handler->queryAllForSdkThread());
    EXPECT_TRUE(handler->queryAllForCoreThread());
    handler->notifyPeriodicCheck();
    handler->notifyCoreTick();
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(AddOnHandlerTest, AddOnsStartWhenAddedAndHearBroadcastsInOrder) {
    auto first = std::make_shared<TestAddOn>(journal, "a");
    auto second = std::make_shared<TestAddOn>(journal, "b");
    handler->addAddOn(first);
    EXPECT_EQ(first->getAddOnHandler(), handler);
    handler->addAddOn(second);
    handler->notifyPeriodicCheck();
    handler->notifyCoreTick();
    handler->notifySdkThreadTaskExpired();
    handler->notifyCoreThreadTaskExpired();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{
                                     "a start", "b start", "a periodic", "b periodic", "a tick", "b tick",
                                     "a sdk expired", "b sdk expired", "a core expired", "b core expired"}));
}

TEST_F(AddOnHandlerTest, QueriesAskEveryAddOnAndAreTrueOnlyWhenAllAre) {
    handler->addAddOn(std::make_shared<TestAddOn>(journal, "busy", false));
    handler->addAddOn(std::make_shared<TestAddOn>(journal, "idle", true));
    EXPECT_FALSE(handler->queryAllForCoreThread());
    EXPECT_FALSE(handler->queryAllForSdkThread());
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"busy start", "idle start", "busy core idle?", "idle core idle?",
                                        "busy sdk idle?", "idle sdk idle?"}));
}

TEST_F(AddOnHandlerTest, RequestsReachTheirAddOnAndThoseOfAReleasedAddOnAreDropped) {
    auto kept = std::make_shared<TestAddOn>(journal, "kept");
    handler->addAddOn(kept);
    auto released = std::make_shared<TestAddOn>(journal, "released");
    const auto orphan = std::make_shared<AddOnReq>(1, released);
    released.reset();
    handler->handleAddOnRequest(orphan);
    handler->handleAddOnRequest(std::make_shared<AddOnReq>(2, kept));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"kept start", "kept request"}));
}

TEST_F(AddOnHandlerTest, StopReleasesTheAddOnsAndLaterServicesAnswerWithoutAComponent) {
    auto addOn = std::make_shared<TestAddOn>(journal, "a");
    handler->addAddOn(addOn);
    handler->stop();
    EXPECT_EQ(addOn->getAddOnHandler(), nullptr);
    EXPECT_EQ(handler->getServiceLocator(), nullptr);
    handler->notifyPeriodicCheck();
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"a start"});
    int code = 0;
    handler->downloadUrl(
        "https://x.example.org/", [](std::shared_ptr<HttpResponse>) {}, [&](int c) { code = c; });
    EXPECT_EQ(code, HttpHandler::kNoUploadRequest);
    EXPECT_EQ(handler->postToSdkThread(std::make_shared<AddOnReq>(1, addOn), [](EventPtr) {}), "");
}

TEST_F(AddOnHandlerTest, PostedRequestComesBackToItsAddOnAndItsAnswerToTheCallbackOnTheOutputThread) {
    auto engine = std::make_shared<TestEngine>(journal);
    auto output = std::make_shared<OutputThread>(engine.get(), "");
    auto sdk = std::make_shared<SdkThread>(output, "");
    sdk->setServiceLocator(locator);
    sdk->setMessengerImpl(engine);
    locator->add(output);
    locator->add(sdk);
    engine->onAddOnRequest = [this](const RequestPtr& request) { handler->handleAddOnRequest(request); };
    auto addOn = std::make_shared<TestAddOn>(journal, "a");
    addOn->onRequest = [](const AddOnReqPtr& request) {
        request->getAddOn().lock()->getAddOnHandler()->postEvent(std::make_shared<TestAddOnEvent>(request));
    };
    handler->addAddOn(addOn);
    sdk->start();

    Journal answers;
    const auto request = std::make_shared<AddOnReq>(7, addOn);
    const std::string id = handler->postToSdkThread(request, [&answers](EventPtr event) {
        const auto answer = std::dynamic_pointer_cast<AddOnEvent>(event);
        answers.add(event->getRequestId() + " kind " + std::to_string(answer ? answer->getKind() : -1) +
                    " on " + getThreadName());
    });
    EXPECT_EQ(id, request->getRequestId());
    ASSERT_TRUE(answers.waitForSize(1));
    EXPECT_EQ(answers.entries().front(), id + " kind 7 on Output");
    sdk->stop();
    output->stop();
}

class AddOnHttpServicesTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        credentials->setCredentials("alice@example.org", "secret", "device-1");
        table.add("addon-data", "POST", primary.url("/addon"));
        primary.scripted().script("/addon", orgserver::Answer(200, "stored"));
        locator->add(provider);
        locator->add(std::make_shared<HttpHandler>(client, provider, nullptr));
    }

    void TearDown() override {
        handler->stop();
        StandInTest::TearDown();
    }

    Journal journal;
    EndpointTable table;
    std::shared_ptr<KeysAndCertificatesHandler> credentials =
        std::make_shared<KeysAndCertificatesHandler>(nullptr);
    std::shared_ptr<WebRequestProvider> provider =
        std::make_shared<WebRequestProvider>(table.loader(), credentials);
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(clientTls());
    QueueTicker ticker{*client};
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<AddOnHandler> handler = std::make_shared<AddOnHandler>(locator);
};

TEST_F(AddOnHttpServicesTest, PostJsonSendsTheJsonWithTheCredentials) {
    handler->postJson(
        "addon-data", R"({"n":1})",
        [this](std::shared_ptr<HttpResponse> response) { journal.add(response->getBodyAsString()); },
        [this](int code) { journal.add(std::to_string(code)); });
    ASSERT_TRUE(journal.waitForSize(1));
    EXPECT_EQ(journal.entries().front(), "stored");
    const auto sent = primary.requests().forPath("/addon");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].body, R"({"n":1})");
    EXPECT_EQ(sent[0].header("userid"), "alice");
    EXPECT_EQ(sent[0].header("password"), "secret");
    EXPECT_EQ(sent[0].header("devicekey"), "device-1");
}

TEST_F(AddOnHttpServicesTest, PostJsonForAnUnknownFunctionalityAnswersMinusTwo) {
    handler->postJson(
        "unknown", "{}", [this](std::shared_ptr<HttpResponse>) { journal.add("sent"); },
        [this](int code) { journal.add(std::to_string(code)); });
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"-2"});
    EXPECT_EQ(primary.requests().size(), 0u);
}

TEST_F(AddOnHttpServicesTest, UploadFormAndDownloadGoThroughTheHttpHandler) {
    TempDir dir;
    FileUtils::writeFile(dir.file("data.bin"), "payload");
    handler->uploadForm(
        "addon-data", {{"file", PostFormValue(PostFormValue::File, dir.file("data.bin"))}},
        [this] { journal.add("uploaded"); }, [this](int code) { journal.add(std::to_string(code)); });
    ASSERT_TRUE(journal.waitForSize(1));
    handler->downloadUrl(
        primary.url("/addon"),
        [this](std::shared_ptr<HttpResponse> response) { journal.add(response->getBodyAsString()); },
        [this](int code) { journal.add(std::to_string(code)); });
    ASSERT_TRUE(journal.waitForSize(2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"uploaded", "stored"}));
    const auto sent = primary.requests().forPath("/addon");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find("payload"), std::string::npos);
    EXPECT_EQ(sent[0].header("devicekey"), "device-1");
    EXPECT_FALSE(sent[1].hasHeader("devicekey"));
}

} // namespace
} // namespace vantorel::test
