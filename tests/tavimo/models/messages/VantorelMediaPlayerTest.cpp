// The media player fetching its source through its QML engine's network access manager and
// playing the bytes from memory: here the sources are served over HTTP by the stand-in
// organisation server, through the manager every QML engine has.

#include "tavimo/models/messages/VantorelMediaPlayer.h"

#include "OrgServer.h"
#include "support/Await.h"
#include "support/TestRegistry.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Shared by the waits below, in seconds; it leaves ample room beyond the 1.5 seconds by which the
// slow file is held back.
constexpr int kTimeoutSeconds = 30;

// A mono 16-bit WAV file with a tone of the length.
std::string tone(int milliseconds) {
    constexpr int kRate = 8000;
    // One second gives 8000 samples and two seconds 16000. The product is an int, so lengths above
    // 268435 milliseconds would overflow it.
    const int samples = kRate * milliseconds / 1000;
    QByteArray file;
    const auto u32 = [&file](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        // The length is passed because the bytes often contain zeros, at which appending a plain C
        // string would stop.
        file.append(bytes, 4);
    };
    const auto u16 = [&file](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        file.append(bytes, 2);
    };
    file.append("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36, plus two bytes a sample. One second gives 16036.
    u32(36 + samples * 2);
    file.append("WAVEfmt ");
    // The format chunk's size, the sum of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    u32(16);
    // Format 1 is uncompressed PCM; the next 1 is the number of channels.
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes per second, 8000 samples of two bytes. Together with the data size this gives the
    // duration: 16000 / 16000 is the one second the tests expect.
    u32(kRate * 2);
    u16(2);
    u16(16);
    file.append("data");
    u32(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // The cast goes through qint16 because converting a negative floating-point value straight
        // to an unsigned type is undefined. The peak of 8000 stays well inside 16 bits.
        u16(static_cast<quint16>(static_cast<qint16>(8000 * std::sin(i * 0.3))));
    }
    return file.toStdString();
}

const orgserver::Answer::Headers kWav{{"Content-Type", "audio/wav"}};

} // namespace

// One server serves the whole run, while the engine and player are made anew for each test. The
// files differ in length, so the player's duration tells which one it has loaded.
class VantorelMediaPlayerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        server_.start();
        server_.scripted().script("/one.wav", orgserver::Answer(200, tone(1000), kWav));
        server_.scripted().script("/two.wav", orgserver::Answer(200, tone(2000), kWav));
        // Held back for 1.5 seconds so that another fetch can overtake it; it lasts two seconds,
        // which sets it apart from /one.wav.
        server_.scripted().script("/slow.wav",
                                  orgserver::Answer::delayed(std::chrono::milliseconds(1500),
                                                             orgserver::Answer(200, tone(2000), kWav)));
    }
    void cleanupTestCase() {
        server_.scripted().release();
        server_.stop();
    }
    void init() {
        engine_ = std::make_unique<QQmlEngine>();
        player_ = std::make_unique<VantorelMediaPlayer>();
        // The player has not been created by QML, so it must be tied to the engine by hand to find
        // the engine's network access manager.
        QQmlEngine::setContextForObject(player_.get(), engine_->rootContext());
    }
    void cleanup() {
        // The player goes before the engine whose network access it uses. Resetting it is harmless
        // where a test has already done so.
        player_.reset();
        engine_.reset();
    }

    void theSourceIsAnnouncedAtOnceAndPlaysOnceFetched() {
        QSignalSpy announced(player_.get(), &VantorelMediaPlayer::sourceChanged);
        player_->setSource(url("/one.wav"));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().first().toUrl(), url("/one.wav"));
        QCOMPARE(player_->source(), url("/one.wav"));
        // No event loop has run since setSource(), so the fetch cannot have delivered anything
        // yet.
        QVERIFY(!player_->hasAudio());
        TAVIMO_AWAIT(player_->hasAudio(), kTimeoutSeconds, "the player having the first file's audio");
        TAVIMO_AWAIT_COMPARE(player_->duration(), qint64(1000), kTimeoutSeconds,
                             "the first file's duration of one second");
        QCOMPARE(player_->error(), QMediaPlayer::NoError);
    }

    void theSameSourceAgainIsFetchedAgain() {
        player_->setSource(url("/two.wav"));
        TAVIMO_AWAIT_COMPARE(player_->duration(), qint64(2000), kTimeoutSeconds,
                             "the second file's duration of two seconds");
        // The server keeps its requests across tests, so the count is compared with the one before
        // and not with a fixed number.
        const std::size_t before = server_.requests().forPath("/two.wav").size();
        player_->setSource(url("/two.wav"));
        TAVIMO_AWAIT_COMPARE(server_.requests().forPath("/two.wav").size(), before + 1, kTimeoutSeconds,
                             "the second file fetched again from the server");
        // The duration alone would prove little, as 2000 was already reached by the first fetch;
        // the audio must be there as well.
        TAVIMO_AWAIT(player_->hasAudio() && player_->duration() == 2000, kTimeoutSeconds,
                     "the second file's audio and duration after fetching it again");
    }

    void missingContentGivesAPlayerError() {
        // No answer is scripted for this path, and the failure must surface as the player's own
        // error.
        player_->setSource(url("/missing.wav"));
        TAVIMO_AWAIT(player_->error() != QMediaPlayer::NoError, kTimeoutSeconds,
                     "the player's error for missing content");
        QVERIFY(!player_->hasAudio());
    }

    // The first fetch ends long before the second: only the second's content plays.
    void aNewSourceWhileFetchingPlaysTheNewContent() {
        player_->setSource(url("/one.wav"));
        player_->setSource(url("/slow.wav"));
        TAVIMO_AWAIT_COMPARE(player_->duration(), qint64(2000), kTimeoutSeconds,
                             "the slow file's duration, the source set last");
        // Giving up the first fetch must not show up as an error of the player.
        QCOMPARE(player_->error(), QMediaPlayer::NoError);
        QCOMPARE(player_->source(), url("/slow.wav"));
    }

    void quickChangesThenThePlayerGoes() {
        // The other order: the slow fetch is overtaken and must not replace the quick file.
        player_->setSource(url("/slow.wav"));
        player_->setSource(url("/one.wav"));
        TAVIMO_AWAIT_COMPARE(player_->duration(), qint64(1000), kTimeoutSeconds,
                             "the first file's duration, the source set last");
        player_->setSource(url("/two.wav"));
        player_->setSource(url("/one.wav"));
        // The player is destroyed right after two changes of source, before the event loop could
        // finish either fetch.
        player_.reset();
        // Runs the events still pending, so a late reply that reached for the destroyed player
        // would show here.
        QTest::qWait(0);
    }

    void withoutQmlEngineNothingIsFetched() {
        VantorelMediaPlayer alone;
        QSignalSpy announced(&alone, &VantorelMediaPlayer::sourceChanged);
        // Must be set up before the source is, and it also fails the test if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The media player has no QML engine"));
        alone.setSource(url("/one.wav"));
        // The source is announced even though it cannot be fetched.
        QCOMPARE(announced.count(), 1);
        QVERIFY(!alone.hasAudio());
    }

private:
    QUrl url(const std::string& path) const { return QUrl(QString::fromStdString(server_.url(path))); }

    orgserver::OrgServer server_{"127.0.0.1"};
    // Declared after the server and before the player, so that destruction in reverse order also
    // takes the player first.
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<VantorelMediaPlayer> player_;
};

TAVIMO_TEST_CLASS(VantorelMediaPlayerTest);
#include "VantorelMediaPlayerTest.moc"
