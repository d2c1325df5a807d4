// The mention pills over a real engine enrolled at the stand-in: the ids the rich text uses,
// names and logos of the engine's people, the "Error" pill, and one announcement per pill.

#include "Await.h"
#include "LogoEngine.h"
#include "ThreadSanitizerHandOver.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/images/AsyncLogoImageProvider.h"
#include "tavimo/images/AsyncMentionImageProvider.h"
#include "tavimo/images/MentionImageResponse.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeoutSeconds = LogoEngine::kTimeoutSeconds;

struct Measure {
    double textWidth;
    double height;
};

Measure measure(const QString& text, int textSize) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(textSize);
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), 0.9 * metrics.height()};
}

QSize pillWithLogo(const QString& text, int textSize) {
    const Measure m = measure(text, textSize);
    return {static_cast<int>(std::floor(m.textWidth + m.height + 5)) + 1,
            static_cast<int>(std::floor(m.height))};
}

QSize pillWithoutLogo(const QString& text, int textSize) {
    const Measure m = measure(text, textSize);
    return {static_cast<int>(std::floor(m.textWidth + 10)) + 1, static_cast<int>(std::floor(m.height))};
}

} // namespace

class AsyncMentionImageProviderEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(engine_.start(QStringLiteral("AsyncMentionImageProviderEngineTest")));
        logos_ = std::make_unique<AsyncLogoImageProvider>(engine_.messenger(), 1024);
        mentions_ = std::make_unique<AsyncMentionImageProvider>(engine_.messenger(), logos_.get(), 32);
    }
    void cleanupTestCase() {
        mentions_.reset();
        logos_.reset();
        engine_.stop();
    }

    void plainAndEncodedBracketsGiveTheSamePill() {
        const QImage plain = pill("16/@<bob@example.org(Bob)>");
        const QImage encoded = pill("16/@%3Cbob@example.org(Bob)%3E");
        QCOMPARE(plain.size(), pillWithLogo(QStringLiteral("bob Tester"), 16));
        QCOMPARE(encoded, plain);
        // The pill's own ratio, whatever the screen's.
        QCOMPARE(plain.devicePixelRatio(), 8.0);
    }

    void pillWidthsFollowTheLogo() {
        // Bob's logo sits at the left: its blue right half shows there.
        const QImage withLogo = pill("16/@<bob@example.org(Bob)>");
        const Measure bob = measure(QStringLiteral("bob Tester"), 16);
        QCOMPARE(withLogo.pixelColor(static_cast<int>(bob.height * 0.75), static_cast<int>(bob.height / 2)),
                 QColor(Qt::blue));
        // Erin's logo is missing on the server: no logo, the text starts at 5.
        QCOMPARE(pill("16/@<erin@example.org(Erin)>").size(),
                 pillWithoutLogo(QStringLiteral("erin Tester"), 16));
    }

    void anUnknownPersonIsDrawnWithTheMarkupsNameInRed() {
        const QImage zoe = pill("16/@<zoe@example.org(Zoe%20Y)>");
        QCOMPARE(zoe.size(), pillWithoutLogo(QStringLiteral("Zoe Y"), 16));
        QCOMPARE(zoe.pixelColor(2, zoe.height() / 2), QColor(Qt::red));
    }

    void unreadableIdsGiveTheErrorPill_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no mention") << "16/?"
                                    << R"(^Failed to parse id from: "16/\?"$)";
        QTest::newRow("size out of range") << "99999999999/@<bob@example.org(Bob)>"
                                           << R"(^Failed to parse textSize: "99999999999"$)";
        // Memory grows with the square of the size: sizes no text has are refused.
        QTest::newRow("size above the limit")
            << QStringLiteral("%1/@<bob@example.org(Bob)>").arg(AsyncMentionImageProvider::kMaxTextSize + 1)
            << QStringLiteral("^Mention text size refused: %1$")
                   .arg(AsyncMentionImageProvider::kMaxTextSize + 1);
        QTest::newRow("size zero") << "0/@<bob@example.org(Bob)>"
                                   << "^Mention text size refused: 0$";
    }
    void unreadableIdsGiveTheErrorPill() {
        QFETCH(QString, id);
        QFETCH(QString, warning);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        const QImage error = pill(id);
        QCOMPARE(error.size(), pillWithoutLogo(QStringLiteral("Error"), 64));
        QCOMPARE(error.pixelColor(2, error.height() / 2), QColor(Qt::red));
    }

    void aLongNameInTheMarkupIsElided() {
        const int size = AsyncMentionImageProvider::kMaxTextSize;
        const QImage largest =
            pill(QStringLiteral("%1/@<zoe@example.org(%2)>").arg(size).arg(QString(5000, 'W')));
        const Measure m = measure(QString(), size);
        QVERIFY2(largest.width() <= 1024 + 11, qPrintable(QString::number(largest.width())));
        QCOMPARE(largest.height(), static_cast<int>(std::floor(m.height)));
    }

    // Bob's logo is loaded already, Carl's comes from the stand-in, Zoe has none: each pill
    // may be drawn before the request returns, or only later.
    void eachFinishedPillIsAnnouncedOnce() {
        QSignalSpy generated(mentions_.get(), &AsyncMentionImageProvider::mentionGenerated);
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        for (const char* id :
             {"16/@<bob@example.org(Bob)>", "16/@<carl@example.org(Carl)>", "16/@<zoe@example.org(Zoe)>"}) {
            responses.emplace_back(mentions_->requestImageResponse(QString::fromLatin1(id), {}));
            TAVIMO_AWAIT_COMPARE(generated.count(), static_cast<int>(responses.size()), kTimeoutSeconds,
                                 "the announcement of every pill requested so far");
        }
        QCoreApplication::processEvents();
        QCOMPARE(generated.count(), 3);
    }

    // Nothing is drawn before the response starts, so that whoever waits for the pill can
    // connect first: a pill without logo is drawn as soon as it starts, before the request
    // that starts it has returned when the drawing thread runs first.
    void aPillIsDrawnOnlyOnceStarted() {
        MentionImageResponse response(QStringLiteral("Zoe Y"), 16, nullptr, nullptr);
        // Every drawing task that could have started has ended.
        MentionImageResponse::drawingPool().waitForDone();
        QVERIFY(response.result().isNull());
        // Counted on the drawing thread that emits it (a signal spy's list is not shared safely).
        std::atomic<int> finished = 0;
        connect(
            &response, &QQuickImageResponse::finished, this, [&finished] { ++finished; },
            Qt::DirectConnection);
        response.start();
        TAVIMO_AWAIT_COMPARE(finished.load(), 1, kTimeoutSeconds, "the started pill");
        QVERIFY(!response.result().isNull());
    }

private:
    QImage pill(const QString& id) {
        std::unique_ptr<MentionImageResponse> response(mentions_->requestImageResponseInner(id, {}));
        if (!QTest::qWaitFor([&] { return !response->result().isNull(); }, kTimeoutSeconds * 1000)) {
            return {};
        }
        return response->result();
    }

    LogoEngine engine_;
    std::unique_ptr<AsyncLogoImageProvider> logos_;
    std::unique_ptr<AsyncMentionImageProvider> mentions_;
    // The responses are announced from the drawing threads to this one (ThreadSanitizer).
    ThreadSanitizerHandOver handOver_;
};

TAVIMO_TEST_CLASS(AsyncMentionImageProviderEngineTest);
#include "AsyncMentionImageProviderEngineTest.moc"
