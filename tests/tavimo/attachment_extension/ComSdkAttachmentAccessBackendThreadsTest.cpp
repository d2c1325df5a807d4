#include "AttachmentSamples.h"
#include "Await.h"
#include "EnrolledMessenger.h"
#include "StoredAttachments.h"
#include "TaskProgress.h"
#include "ThreadSanitizerHandOver.h"
#include "attachment_extension/ComSdkBackendFactory.h"
#include "communication-sdk/Attachment.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>
#include <chrono>
#include <memory>

namespace {

constexpr int kTimeoutSeconds = 60;
// Replies ended per way and moment: the task's hand-over meets the reply's end at ever
// other points.
constexpr int kRounds = 6;

// The pictures and their thumbnails stay below 65,536 pixels: Qt spreads the conversion and
// scaling of larger images over its global thread pool, whose hand-over (under futexes, in Qt's
// own build) ThreadSanitizer cannot see, in functions that have no symbol to name. What is
// under test here is the library's own hand-over, which pictures of any size share.
QByteArray picture(int width, int height) {
    return samples::encoded(samples::filled(width, height, Qt::green), "PNG");
}

// The ways a reply goes away while its task runs.
enum class Ending { Aborted, AbortedAndKept, Closed, Destroyed, DestroyedLater };

QString fullUrl(const QString& id) {
    return QStringLiteral("com-sdk-attachment:") + id;
}

QString thumbnailUrl(const QString& id) {
    return fullUrl(id) + QStringLiteral("/thumbnail");
}

int pngContentType() {
    return vantorel::Attachment::getContentTypeFromMimeType("image/png");
}

} // namespace

// Attachment URLs served from a real engine's stored attachments while the replies that asked
// for them go away on the reply's thread and the tasks run on theirs: the program that runs
// this class under ThreadSanitizer reports any access of both threads to the same memory
// that nothing orders. A task's answer reaches the reply's thread as a posted call; what
// ThreadSanitizer sees of that hand-over is the event loop's wake-up, which the task's thread
// writes and the reply's thread reads before it takes the call.
class ComSdkAttachmentAccessBackendThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Before any thread of the engine or the library logs.
        progress_ = std::make_unique<TaskProgress>();
        QVERIFY(device_.start(QStringLiteral("BlobAccessThreadsTest"),
                              {.beforeStart = [this](DesktopMessenger& messenger) {
                                  handOver_ = std::make_unique<ThreadSanitizerHandOver>(&messenger);
                              }}));
        factory_ = std::make_unique<ComSdkBackendFactory>(device_.messenger());
    }
    void cleanupTestCase() {
        factory_.reset();
        device_.stop();
        handOver_.reset();
        progress_.reset();
    }

    void repliesEndedMidTaskLeaveTheTaskToFinish_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("onceClassified");
        const std::pair<const char*, Ending> endings[] = {
            {"aborted", Ending::Aborted},     {"aborted and kept", Ending::AbortedAndKept},
            {"closed", Ending::Closed},       {"destroyed", Ending::Destroyed},
            {"destroyed later", Ending::DestroyedLater},
        };
        for (const auto& [name, ending] : endings) {
            QTest::addRow("%s as the task starts", name) << ending << false;
            QTest::addRow("%s once the record is classified", name) << ending << true;
        }
    }
    // Each task makes a thumbnail, stores it and hands its answer over while (or after) the
    // reply goes; the reply never sees a byte of it.
    void repliesEndedMidTaskLeaveTheTaskToFinish() {
        QFETCH(Ending, ending);
        QFETCH(bool, onceClassified);
        const QByteArray content = picture(600, 100);
        QNetworkAccessManager manager;
        for (int round = 0; round < kRounds; ++round) {
            const QString id = stored::attachment(*device_.messenger(), content, pngContentType());
            TaskProgress& progress = *progress_;
            progress.reset();
            QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(thumbnailUrl(id))));
            // The reply's start alone, which starts the task.
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
            // The event loop does not turn meanwhile: the task's answer, if it comes, waits.
            if (onceClassified) {
                const QDeadlineTimer deadline{std::chrono::seconds(kTimeoutSeconds)};
                while (!progress.classified() && !deadline.hasExpired()) {
                    QThread::msleep(1);
                }
                QVERIFY(progress.classified());
            }
            QCOMPARE(reply->bytesAvailable(), 0);
            std::unique_ptr<QNetworkReply> kept = end(reply, ending);
            TAVIMO_AWAIT(hasRecord(id), kTimeoutSeconds, "the attachment's record");
            if (kept) {
                TAVIMO_AWAIT(progress.loaded(), kTimeoutSeconds, "the attachment's loaded progress");
                QCoreApplication::processEvents();
                QCOMPARE(kept->bytesAvailable(), 0);
                QCOMPARE(kept->error(), QNetworkReply::OperationCanceledError);
            }
        }
    }

    // After all those, a reply that waits for its answer reads it whole.
    void aCompletedReplyReadsTheWholeAnswer_data() {
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("content") << false;
        QTest::newRow("thumbnail") << true;
    }
    void aCompletedReplyReadsTheWholeAnswer() {
        QFETCH(bool, thumbnail);
        const QByteArray content = picture(160, 40);
        const QString id = stored::attachment(*device_.messenger(), content, pngContentType());
        QNetworkAccessManager manager;
        const std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(thumbnail ? thumbnailUrl(id) : fullUrl(id)))));
        TAVIMO_AWAIT(reply->isFinished(), kTimeoutSeconds, "the reply to end");
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QByteArray body = reply->readAll();
        if (thumbnail) {
            QCOMPARE(QImage::fromData(body, "PNG").size(), QSize(400, 100));
        } else {
            QCOMPARE(body, content);
        }
    }

private:
    // The reply that is still to be looked at, for an ending that keeps it.
    static std::unique_ptr<QNetworkReply> end(QNetworkReply* reply, Ending ending) {
        switch (ending) {
        case Ending::Aborted:
            reply->abort();
            break;
        case Ending::AbortedAndKept:
            reply->abort();
            return std::unique_ptr<QNetworkReply>(reply);
        case Ending::Closed:
            reply->close();
            break;
        case Ending::Destroyed:
            break;
        case Ending::DestroyedLater:
            reply->deleteLater();
            return nullptr;
        }
        delete reply;
        return nullptr;
    }

    bool hasRecord(const QString& id) const {
        const auto found = device_.messenger()->getAttachment(id.toStdString());
        return found && found->hasThumbnail();
    }

    EnrolledMessenger device_;
    std::unique_ptr<ThreadSanitizerHandOver> handOver_;
    std::unique_ptr<ComSdkBackendFactory> factory_;
    std::unique_ptr<TaskProgress> progress_;
};

TAVIMO_TEST_CLASS(ComSdkAttachmentAccessBackendThreadsTest);
#include "ComSdkAttachmentAccessBackendThreadsTest.moc"
