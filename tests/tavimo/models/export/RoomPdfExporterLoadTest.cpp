// A room of 10,000 messages exports to PDF/A while the number of threads stays bounded: every
// export builds its elements on one pool of its own size, never a thread per message.

#include "SdkChat.h"
#include "TempDir.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/export/RoomPdfExporter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <thread>

using messagestest::kMe;
using messagestest::SdkChat;

namespace {

// Stores this many messages, loads them as entries and exports them while a second thread samples
// how many threads the process has. The peak is then held against the count taken beforehand plus
// the size of the exporter's pool, and the pool's size against the machine's. The order matters:
// the first count comes before the sampler starts, and the sampler is stopped before its peak is
// read.
constexpr int kMessages = 10'000;

// Linux lists a process's threads as entries of this folder, so counting them includes the caller
// and threads that Qt started itself.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The most threads the process had while it ran.
class ThreadPeak {
public:
    ThreadPeak()
        : sampler_([this] {
              while (!done_) {
                  // Only the sampler writes peak_, so a separate load and store lose no update. A
                  // burst shorter than the 5 ms pause can go unseen.
                  peak_ = std::max(peak_.load(), threadCount());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    std::size_t stop() {
        done_ = true;
        // Joining before the read lets the last sample count. A thread can be joined once, so
        // stop() is called once.
        sampler_.join();
        return peak_;
    }

private:
    // The flags stand before the thread because members are initialised in this order: the sampler
    // reads both as soon as it starts.
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> peak_{0};
    std::thread sampler_;
};

} // namespace

class RoomPdfExporterLoadTest : public QObject {
    Q_OBJECT
private slots:
    void tenThousandMessagesExportWithABoundedNumberOfThreads() {
        SdkChat chat;
        // One transaction around the whole loop spares a commit per message.
        chat.sql("BEGIN;", {});
        for (int index = 0; index < kMessages; ++index) {
            // Indexes 0, 3, 6 and so on are the user's own, 3,334 of the 10,000; send times rise
            // by one, so they follow the index.
            chat.storeMessage({.id = "m" + std::to_string(index),
                               .userId = index % 3 == 0 ? kMe : "ann@example.org",
                               .content = "message number " + std::to_string(index) + " of the long room",
                               .sent = 1000 + index});
        }
        chat.sql("COMMIT;", {});
        std::vector<FilteredEntry> entries;
        for (int index = 0; index < kMessages; ++index) {
            entries.emplace_back(chat.load("m" + std::to_string(index)));
        }
        RoomSnapshot room;
        room.roomId = QStringLiteral("r1");
        room.subject = QStringLiteral("Plans");
        room.sdkRoom = chat.room();
        vantorel::test::TempDir folder;
        const QString path = QString::fromStdString(folder.path()) + "/long.pdf";

        // Two debug lines per message would drown the result.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        // Taken before ThreadPeak exists, so the sampler is part of the four extra threads allowed
        // below.
        const std::size_t before = threadCount();
        ThreadPeak peak;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(RoomPdfExporter::Export(std::move(entries), room, QUrl::fromLocalFile(path), UserSnapshot(),
                                        FilteringAmount::NothingFiltered, std::nullopt, QDateTime::currentDateTime(),
                                        LayoutConfiguration()));
        const qint64 elapsed = timer.elapsed();
        const std::size_t most = peak.stop();
        QLoggingCategory::setFilterRules(QString());
        qInfo() << kMessages << "messages exported in" << elapsed << "ms; threads before" << before << "at most"
                << most;
        // The element pool's threads, the sampler and a few of Qt's own at most.
        QVERIFY2(most <= before + RoomPdfExporter::elementPool().maxThreadCount() + 4,
                 qPrintable(QStringLiteral("%1 threads").arg(most)));
        // The check above is relative to the pool, so a huge pool would satisfy it; this one
        // bounds the pool itself. Two threads are allowed even on a single core.
        QVERIFY(int(RoomPdfExporter::elementPool().maxThreadCount()) <= std::max(2, QThread::idealThreadCount()));
        QVERIFY(QFile(path).size() > 0);
    }
};

TAVIMO_TEST_CLASS(RoomPdfExporterLoadTest);
#include "RoomPdfExporterLoadTest.moc"
