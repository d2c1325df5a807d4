// The PDF/A export of one room as the room service runs it: the room's JSON, then the PDF
// with the JSON embedded and its side file, for rooms of 1,000 and 10,000 messages (the sizes
// TAVIMO_BENCH_PDF_MESSAGES gives, comma-separated, ascending; a tenth of each in the brief run).
// A third of the messages are the user's own, every tenth holds a skin-toned emoji, every
// twentieth is a reply. Counters: milliseconds per 1,000 messages for the JSON and the PDF,
// "growth", the PDF's time per message divided by that at the smallest size (near 1 while the
// export's time grows in proportion to the messages), "export_s", the seconds of one whole
// export (JSON and PDF), and "peak_MB" and "peak_rise_MB", the process's peak resident memory
// during the exports and how far it rose above what the loaded room held before them.

#include "BenchSupport.h"
#include "SdkChat.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/export/UserSnapshot.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using messagestest::kAnn;
using messagestest::kMe;
using messagestest::SdkChat;

// Fonts and the PDF writer need a GUI application. Each case makes its own and ends it before
// the program's statics go, as the font caches that it frees are such statics.
class Application {
public:
    Application() {
        // Two debug lines per message would cost more than some of what is measured.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    }

private:
    // Set before the application starts, which reads it.
    bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[20] = "bench_RoomPdfExport";
    char* argv[2] = {name, nullptr};
    QGuiApplication application{argc, argv};
};

std::string textOf(int index) {
    std::string text = "Message number " + std::to_string(index) + " of the long room, with a few more words";
    if (index % 10 == 0) {
        text += " \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    }
    return text;
}

// The room of the given number of messages, read back as the SDK hands them out.
struct LongRoom {
    explicit LongRoom(int messages) {
        chat.sql("BEGIN;", {});
        for (int index = 0; index < messages; ++index) {
            chat.storeMessage({.id = "m" + std::to_string(index),
                               .userId = index % 3 == 0 ? kMe : kAnn,
                               .content = textOf(index),
                               .sent = 1'700'000'000'000 + std::int64_t(index) * 1000});
            if (index % 20 == 19) {
                chat.setColumn("m" + std::to_string(index), "replyid", "m" + std::to_string(index - 1));
            }
        }
        chat.sql("COMMIT;", {});
        for (int index = 0; index < messages; ++index) {
            entries.emplace_back(chat.load("m" + std::to_string(index)));
        }
        room.roomId = QStringLiteral("r1");
        room.subject = QStringLiteral("Plans");
        room.sdkRoom = chat.room();
    }

    SdkChat chat;
    std::vector<FilteredEntry> entries;
    RoomSnapshot room;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The PDF's seconds per message at the smallest size measured so far.
double& smallestSecondsPerMessage() {
    static double seconds = 0;
    return seconds;
}

void BM_RoomPdfExport(benchmark::State& state) {
    vantorel::bench::quietLog();
    const Application application;
    // Without the program's emoji pictures the export would draw less than it does.
    if (!QFile::exists(QStringLiteral(":/images/emoji/1f44d-1f3fd.svg"))) {
        state.SkipWithError("the emoji pictures are missing");
        return;
    }
    const int messages = int(state.range(0));
    const LongRoom source(messages);
    vantorel::bench::TempFolder folder;
    const QUrl target = QUrl::fromLocalFile(QString::fromStdString(folder.file("room.pdf")));
    const QDateTime exportTime = QDateTime::currentDateTime();
    double jsonSeconds = 0;
    double pdfSeconds = 0;
    const double before = vantorel::bench::residentMegabytes("VmRSS");
    const bool peakReset = vantorel::bench::resetResidentPeak();
    for (auto _ : state) {
        std::vector<FilteredEntry> entries = source.entries;
        auto start = std::chrono::steady_clock::now();
        const QByteArray json = RoomJsonExporter(target, false, exportTime).exportToJson(entries, source.room);
        const double jsonPart = secondsSince(start);
        start = std::chrono::steady_clock::now();
        const bool written = RoomPdfExporter::Export(std::move(entries), source.room, target, UserSnapshot(),
                                                     FilteringAmount::NothingFiltered, json, exportTime,
                                                     LayoutConfiguration());
        const double pdfPart = secondsSince(start);
        if (!written) {
            state.SkipWithError("the export failed");
            return;
        }
        jsonSeconds += jsonPart;
        pdfSeconds += pdfPart;
        state.SetIterationTime(jsonPart + pdfPart);
    }
    // The element pool's threads end while the application still stands, which frees their
    // font caches too.
    RoomPdfExporter::elementPool().waitForDone();
    const double runs = double(state.iterations()) * messages;
    state.counters["json_ms_per_1000"] = jsonSeconds / runs * 1e6;
    state.counters["pdf_ms_per_1000"] = pdfSeconds / runs * 1e6;
    double& smallest = smallestSecondsPerMessage();
    if (smallest == 0) {
        smallest = pdfSeconds / runs;
    }
    state.counters["growth"] = pdfSeconds / runs / smallest;
    state.counters["pdf_MB"] = double(QFile(target.toLocalFile()).size()) / 1e6;
    state.counters["export_s"] = (jsonSeconds + pdfSeconds) / double(state.iterations());
    if (peakReset) {
        const double peak = vantorel::bench::residentMegabytes("VmHWM");
        state.counters["peak_MB"] = peak;
        state.counters["peak_rise_MB"] = peak - before;
    }
    state.SetItemsProcessed(state.iterations() * messages);
}

void messageCounts(benchmark::internal::Benchmark* benchmark) {
    for (const int count : vantorel::bench::sizesFrom("TAVIMO_BENCH_PDF_MESSAGES", {1000, 10000})) {
        benchmark->Arg(count);
    }
}

BENCHMARK(BM_RoomPdfExport)
    ->Apply(messageCounts)
    ->ArgName("messages")
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(3))
    ->Unit(benchmark::kMillisecond);

} // namespace
