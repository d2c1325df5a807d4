// The logo provider over a real engine enrolled at the stand-in: logos from the local logo
// folder and downloaded from the stand-in's image endpoint, the shared cache, and requests
// that can never be answered ending when the QML engine goes or the SDK stops.

#include "Await.h"
#include "LogoEngine.h"
#include "ThreadSanitizerHandOver.h"
#include "Watchdog.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/images/AsyncLogoImageProvider.h"
#include "tavimo/images/ImageCacheEntry.h"
#include "tavimo/images/LogoImageResponse.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include <atomic>
#include <memory>
#include <string>

namespace {

constexpr int kEngineTimeoutSeconds = LogoEngine::kTimeoutSeconds;

// The ThreadSanitizer tree's program says so: a test that asks the compiler instead would be
// one the plain tree (without the desktop tests) cannot compile.
#ifdef TAVIMO_TEST_UNDER_THREAD_SANITIZER
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// Owns what Qt's image loading would own, and waits for the end.
std::unique_ptr<LogoImageResponse> finishedResponse(QQuickImageResponse* answer) {
    std::unique_ptr<LogoImageResponse> response(dynamic_cast<LogoImageResponse*>(answer));
    if (response && !QTest::qWaitFor([&] { return response->isFinished(); }, kEngineTimeoutSeconds * 1000)) {
        qWarning() << "The logo response did not finish";
    }
    return response;
}

QImage imageOf(const LogoImageResponse& response) {
    std::unique_ptr<QQuickTextureFactory> factory(response.textureFactory());
    return factory ? factory->image() : QImage();
}

// Notes when Qt's image loading has deleted a response of the provider.
class WatchedProvider : public AsyncLogoImageProvider {
public:
    explicit WatchedProvider(DesktopMessenger* messenger) : AsyncLogoImageProvider(messenger, 16) {}

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override {
        QQuickImageResponse* response = AsyncLogoImageProvider::requestImageResponse(id, requestedSize);
        connect(
            response, &QObject::destroyed, this, [this] { responseGone = true; }, Qt::DirectConnection);
        return response;
    }

    std::atomic<bool> responseGone = false;
};

} // namespace

class AsyncLogoImageProviderEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(engine_.start(QStringLiteral("AsyncLogoImageProviderEngineTest")));
        messenger_ = engine_.messenger();
        provider_ = std::make_unique<AsyncLogoImageProvider>(messenger_, 1024);
    }
    void cleanupTestCase() {
        provider_.reset();
        engine_.stop();
    }

    void aLocalLogoIsACircleCoveringTheRequestedSquare() {
        const auto response =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {48, 48}));
        QVERIFY(response);
        const QImage logo = imageOf(*response);
        QCOMPARE(logo.size(), QSize(48, 48));
        QCOMPARE(response->errorString(), QString());
        // Outside the circle transparent; the 64 × 32 picture scaled to cover 48 × 48 and
        // centred shows its red left and its blue right half.
        QCOMPARE(logo.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(logo.pixelColor(12, 24), QColor(Qt::red));
        QCOMPARE(logo.pixelColor(36, 24), QColor(Qt::blue));
    }

    void theSamePersonAtTheSameSizeSharesOneEntry() {
        const auto first =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {48, 48}));
        const auto second =
            finishedResponse(provider_->requestImageResponse("other/bob@example.org", {48, 48}));
        QCOMPARE(imageOf(*first).cacheKey(), imageOf(*second).cacheKey());
        const auto smaller =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {32, 32}));
        QCOMPARE(imageOf(*smaller).size(), QSize(32, 32));
        QCOMPARE(provider_->getOrCreateEntry("ab1248")->image.cacheKey(), imageOf(*first).cacheKey());
        QCOMPARE(provider_->getOrCreateEntry("ab1232")->image.size(), QSize(32, 32));
    }

    void aNonSquareRequestGivesASquareOfTheSmallerSide() {
        const auto response =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {40, 30}));
        QCOMPARE(imageOf(*response).size(), QSize(30, 30));
        QVERIFY(!provider_->getOrCreateEntry("ab1230")->image.isNull());
    }

    // An address may come from text that others chose: a side no avatar has is refused, not
    // decoded and kept.
    void sidesAboveTheLimitAreRefused() {
        const int limit = AsyncLogoImageProvider::kMaxSide;
        const auto largest =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {limit, limit}));
        QCOMPARE(imageOf(*largest).size(), QSize(limit, limit));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Logo size refused: %1").arg(limit + 1)));
        const auto refused =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {4000, limit + 1}));
        QVERIFY(refused->isFinished());
        QVERIFY(imageOf(*refused).isNull());
        QVERIFY(refused->errorString().startsWith(QStringLiteral("Failed to load image: ")));
    }

    void anIdWithoutSlashIsTheUserId() {
        const auto response = finishedResponse(provider_->requestImageResponse("bob@example.org", {20, 20}));
        QCOMPARE(imageOf(*response).size(), QSize(20, 20));
    }

    void anUnknownPersonGivesNoImage() {
        const auto response =
            finishedResponse(provider_->requestImageResponse("ab12/zoe@example.org", {48, 48}));
        QVERIFY(response->isFinished());
        QVERIFY(imageOf(*response).isNull());
        QVERIFY(response->errorString().startsWith(QStringLiteral("Failed to load image: ")));
    }

    void aLogoNotHereIsDownloadedByTheSdk() {
        const auto response =
            finishedResponse(provider_->requestImageResponse("cd34/carl@example.org", {48, 48}));
        QVERIFY(response->isFinished());
        const QImage logo = imageOf(*response);
        QCOMPARE(logo.size(), QSize(48, 48));
        QCOMPARE(logo.pixelColor(12, 24), QColor(Qt::red));
        QCOMPARE(engine_.logoRequests("carl@example.org"), std::size_t{1});

        // Decoded once: the next request is served from memory.
        const auto again =
            finishedResponse(provider_->requestImageResponse("cd34/carl@example.org", {48, 48}));
        QCOMPARE(imageOf(*again).cacheKey(), logo.cacheKey());
        QCOMPARE(engine_.logoRequests("carl@example.org"), std::size_t{1});
    }

    void aFailedDownloadGivesNoImageAndIsTriedAgain() {
        const auto response =
            finishedResponse(provider_->requestImageResponse("ef56/erin@example.org", {48, 48}));
        QVERIFY(response->isFinished());
        QVERIFY(imageOf(*response).isNull());
        QCOMPARE(response->errorString(), QStringLiteral("Failed to load image: ef5648"));
        const auto again =
            finishedResponse(provider_->requestImageResponse("ef56/erin@example.org", {48, 48}));
        QVERIFY(again->isFinished());
        QCOMPARE(engine_.logoRequests("erin@example.org"), std::size_t{2});
    }

    void theLeastRecentlyUsedEntryIsDropped() {
        AsyncLogoImageProvider small(messenger_, 2);
        const auto a = small.getOrCreateEntry("A");
        const auto b = small.getOrCreateEntry("B");
        QCOMPARE(small.getOrCreateEntry("A"), a);
        const auto c = small.getOrCreateEntry("C");
        QCOMPARE(small.getOrCreateEntry("A"), a);
        QCOMPARE(small.getOrCreateEntry("C"), c);
        QVERIFY(small.getOrCreateEntry("B") != b);
        QCOMPARE(b->key, QStringLiteral("B"));
    }

    // Dan's logo never comes. The image goes: Qt's loading cancels the response, which
    // finishes and is deleted; then the QML engine goes.
    void aCancelledLogoFinishesAndTheQmlEngineGoes() {
        if (kThreadSanitizer) {
            QSKIP("Qt Quick hands the request to its image loading thread under locks that "
                  "ThreadSanitizer cannot see; the AddressSanitizer tree runs this case");
        }
        const Watchdog watchdog(std::chrono::seconds(120), "Tearing down the QML engine");
        auto engine = std::make_unique<QQmlEngine>();
        auto* provider = new WatchedProvider(messenger_);
        engine->addImageProvider(QStringLiteral("logo"), provider);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nImage { sourceSize: Qt.size(48, 48); "
                          "source: \"image://logo/da78/dan@example.org\" }",
                          QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        TAVIMO_AWAIT_COMPARE(engine_.logoRequests("dan@example.org"), std::size_t{1}, kEngineTimeoutSeconds,
                             "the one logo request to the server");
        QCOMPARE(image->property("status").toInt(), 2); // Image.Loading
        image.reset();
        TAVIMO_AWAIT(provider->responseGone, kEngineTimeoutSeconds, "the logo response to go");
        engine.reset();
    }

    // The provider goes with the QML engine at exit while a request still waits on the SDK:
    // the wait ends, and nothing that waits for the loading tasks hangs.
    void theProviderGoesWhileALogoIsPending() {
        auto provider = std::make_unique<AsyncLogoImageProvider>(messenger_, 16);
        const std::unique_ptr<LogoImageResponse> pending(
            provider->requestLogo(messenger_->getParticipantFromUserId("dan@example.org"), {48, 48}));
        QVERIFY(!pending->isFinished());
        {
            const Watchdog watchdog(std::chrono::seconds(120), "Destroying the logo provider");
            provider.reset();
        }
        QVERIFY(pending->isFinished());
        QVERIFY(imageOf(*pending).isNull());
    }

    // Runs last: it stops the SDK.
    void aWaitingRequestEndsWhenTheSdkStopsAndLaterLookUpsAreRefused() {
        const auto pending = std::unique_ptr<LogoImageResponse>(
            provider_->requestLogo(messenger_->getParticipantFromUserId("dan@example.org"), {48, 48}));
        QVERIFY(!pending->isFinished());
        {
            const Watchdog watchdog(std::chrono::seconds(120), "Stopping the SDK");
            messenger_->stopWhileDelivering();
        }
        TAVIMO_AWAIT(pending->isFinished(), 10, "the pending logo response to end");
        QVERIFY(imageOf(*pending).isNull());

        // The closed database refuses the look-up on the loading thread; no image, no throw.
        const auto refused =
            finishedResponse(provider_->requestImageResponse("ab12/bob@example.org", {64, 64}));
        QVERIFY(refused->isFinished());
        QVERIFY(imageOf(*refused).isNull());
    }

private:
    LogoEngine engine_;
    DesktopMessenger* messenger_ = nullptr;
    std::unique_ptr<AsyncLogoImageProvider> provider_;
    // The responses are announced from the drawing threads to this one (ThreadSanitizer).
    ThreadSanitizerHandOver handOver_;
};

TAVIMO_TEST_CLASS(AsyncLogoImageProviderEngineTest);
#include "AsyncLogoImageProviderEngineTest.moc"
