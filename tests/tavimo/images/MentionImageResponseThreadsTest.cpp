// Mention pills drawn on the pool's threads while the threads that asked for them read, announce
// and destroy them, as Qt's image loading threads do: each pill is drawn whole and announced
// once, and a response that goes while its pill is drawn waits for the drawing (the sanitizers
// report a use after free otherwise). The pills here have no logo and ask nothing of the SDK.

#include "Await.h"
#include "ThreadSanitizerHandOver.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/images/AsyncMentionImageProvider.h"
#include "tavimo/images/MentionImageResponse.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kTimeoutSeconds = 60;
constexpr int kThreads = 4;
constexpr int kPillsPerThread = 8;

// Ids the provider answers without asking the SDK: each gives the red "Error" pill.
QString unreadableId(int index) {
    return QStringLiteral("%1/?").arg(index);
}

} // namespace

class MentionImageResponseThreadsTest : public QObject {
    Q_OBJECT
private slots:
    // In the program the window's thread has measured and drawn text long before the image
    // loading threads ask for a pill, so Qt's font database already holds the families it looks
    // up. Qt fills that database under futex locks that ThreadSanitizer cannot see; left to the
    // asking threads, the first lookups would race in its eyes only.
    void initTestCase() {
        MentionImageResponse measuredByTheWindow(QStringLiteral("Error"), 16, nullptr, nullptr);
        QVERIFY(measuredByTheWindow.result().isNull());
    }

    // Every pill asked for at once from several threads is drawn whole and announced once.
    void pillsAskedForFromSeveralThreadsAreEachDrawnAndAnnouncedOnce() {
        AsyncMentionImageProvider provider(nullptr, nullptr, 0);
        QSignalSpy announced(&provider, &AsyncMentionImageProvider::mentionGenerated);
        for (int pill = 0; pill < kThreads * kPillsPerThread; ++pill) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Failed to parse id from")));
        }
        std::vector<std::unique_ptr<QQuickImageResponse>> responses(kThreads * kPillsPerThread);
        {
            std::vector<std::jthread> askers;
            for (int thread = 0; thread < kThreads; ++thread) {
                askers.emplace_back([&provider, &responses, thread] {
                    for (int pill = 0; pill < kPillsPerThread; ++pill) {
                        const int index = thread * kPillsPerThread + pill;
                        responses[index].reset(provider.requestImageResponse(unreadableId(index), {}));
                    }
                });
            }
        }
        // The announcements are posted to this thread through Qt's event queue, whose lock
        // ThreadSanitizer cannot see; once the drawing thread has ended, what it posted is
        // ordered before what this thread reads.
        MentionImageResponse::drawingPool().waitForDone();
        TAVIMO_AWAIT_COMPARE(announced.count(), kThreads * kPillsPerThread, kTimeoutSeconds,
                             "the announcement of every pill");
        for (const auto& response : responses) {
            const QImage pill = static_cast<MentionImageResponse*>(response.get())->result();
            QVERIFY(!pill.isNull());
            QCOMPARE(pill.pixelColor(2, pill.height() / 2), QColor(Qt::red));
        }
        QCoreApplication::processEvents();
        QCOMPARE(announced.count(), kThreads * kPillsPerThread);
    }

    // A pill whose response goes while it is drawn: the response waits for the drawing, on
    // whichever thread it goes.
    void responsesGoWhileTheirPillsAreDrawn() {
        std::atomic<int> gone = 0;
        {
            std::vector<std::jthread> askers;
            for (int thread = 0; thread < kThreads; ++thread) {
                askers.emplace_back([&gone] {
                    for (int pill = 0; pill < kPillsPerThread; ++pill) {
                        auto response = std::make_unique<MentionImageResponse>(QStringLiteral("Zoe Y"),
                                                                               16 + pill, nullptr, nullptr);
                        response->start();
                        response.reset();
                        ++gone;
                    }
                });
            }
        }
        QCOMPARE(gone.load(), kThreads * kPillsPerThread);
        MentionImageResponse::drawingPool().waitForDone();
    }

private:
    // The responses are announced from the drawing threads to this one (ThreadSanitizer).
    ThreadSanitizerHandOver handOver_;
};

TAVIMO_TEST_CLASS(MentionImageResponseThreadsTest);
#include "MentionImageResponseThreadsTest.moc"
