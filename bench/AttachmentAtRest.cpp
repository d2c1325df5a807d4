// An attachment's bytes at rest, without the transfer around them, for a file of 50 MB (5 in
// the brief run):
// - BM_AttachmentAtRestCopy: a sent file copied encrypted into the store (`storeEncrypted`);
//   the upload starts only once it is done. Goal: >= 500 MB/s. Reference: a plain read and
//   write of the same file in the same pieces.
// - BM_AttachmentUploadReads: the upload's reads of that copy (`readChunk`) in records of
//   16 KiB. Reference: plain reads of the same file in the same records.
// - BM_AttachmentDownloadStore: a download stored as its 16 KiB records arrive (`storeData`,
//   then `downloadEnded`). Reference: plain appends of the same records to a file.
// Each iteration runs the attachment's pass and then its reference. Counters: MB/s of wall
// time and of this thread's CPU time for both, and the ratio of the wall figures.

#include "BenchSupport.h"
#include "communication-sdk/Attachment.h"
#include "messenger/MessengerImpl.h"
#include "misc/FileUtils.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vantorel::Attachment;

// The pieces in which the attachment reads and writes its files; the records in which the
// transport asks for an upload's bytes and hands over a download's.
constexpr std::size_t kPieceSize = 1024000;
constexpr std::size_t kRecordSize = 16384;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall and CPU seconds, summed over the iterations.
struct Seconds {
    double wall = 0;
    double cpu = 0;

    void add(const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        work();
        cpu += threadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// A file of random bytes in a fresh folder, which is also the storage folder of a minimal
// engine for the attachments.
class AtRest {
public:
    AtRest()
        : size_(static_cast<std::size_t>(vantorel::bench::countOrTenth(50)) * 1000 * 1000),
          engine_(std::make_shared<vantorel::MessengerImpl>(folder_.file(""))) {
        std::string content(size_, '\0');
        std::mt19937 generator(7);
        std::generate(content.begin(), content.end(), [&] { return static_cast<char>(generator()); });
        vantorel::FileUtils::writeFile(picked(), content);
    }

    std::size_t size() const { return size_; }
    std::string picked() const { return folder_.file("picked.bin"); }
    std::string file(const std::string& name) const { return folder_.file(name); }
    const std::shared_ptr<vantorel::MessengerImpl>& engine() const { return engine_; }

    // The picked file, copied encrypted into the store.
    std::shared_ptr<Attachment> stored() const {
        auto attachment = std::make_shared<Attachment>(picked(), 0, engine_);
        attachment->storeEncrypted();
        return attachment;
    }

private:
    vantorel::bench::TempFolder folder_;
    std::size_t size_;
    std::shared_ptr<vantorel::MessengerImpl> engine_;
};

// The plain reference: the source read in pieces of the given size, each piece appended to
// the target when there is one.
void plainPass(const std::string& source, const std::string& target, std::size_t piece) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    std::FILE* out = target.empty() ? nullptr : std::fopen(target.c_str(), "wb");
    std::vector<unsigned char> buffer(piece);
    std::size_t n = 0;
    while (in != nullptr && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        if (out != nullptr) {
            std::fwrite(buffer.data(), 1, n, out);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    for (std::FILE* file : {in, out}) {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
}

void report(benchmark::State& state, const AtRest& files, const Seconds& attachment, const Seconds& plain,
            const char* label) {
    const double megabytes =
        static_cast<double>(files.size()) / 1e6 * static_cast<double>(state.iterations());
    const auto rate = [&](double seconds) { return seconds > 0 ? megabytes / seconds : 0; };
    state.counters["MB_per_s"] = rate(attachment.wall);
    state.counters["cpu_MB_per_s"] = rate(attachment.cpu);
    state.counters["plain_MB_per_s"] = rate(plain.wall);
    state.counters["plain_cpu_MB_per_s"] = rate(plain.cpu);
    state.counters["ratio_to_plain"] = plain.wall > 0 ? rate(attachment.wall) / rate(plain.wall) : 0;
    state.SetLabel(label);
}

void BM_AttachmentAtRestCopy(benchmark::State& state) {
    vantorel::bench::quietLog();
    const AtRest files;
    Seconds copy;
    Seconds plain;
    for (auto _ : state) {
        std::shared_ptr<Attachment> attachment;
        copy.add([&] { attachment = files.stored(); });
        vantorel::FileUtils::deleteFile(attachment->getFilePath());
        plain.add([&] { plainPass(files.picked(), files.file("plain.bin"), kPieceSize); });
    }
    report(state, files, copy, plain, "goal: copy >= 500 MB/s; reference: plain read+write of the file");
}
BENCHMARK(BM_AttachmentAtRestCopy)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(vantorel::bench::minTimeOrBrief(3.0));

void BM_AttachmentUploadReads(benchmark::State& state) {
    vantorel::bench::quietLog();
    const AtRest files;
    const auto attachment = files.stored();
    Seconds reads;
    Seconds plain;
    for (auto _ : state) {
        reads.add([&] {
            std::uint64_t offset = 0;
            while (offset < files.size()) {
                const auto piece = attachment->readChunk(
                    offset, std::min<std::uint64_t>(kRecordSize, files.size() - offset));
                if (piece.empty()) {
                    state.SkipWithError("a piece could not be read");
                    return;
                }
                offset += piece.size();
            }
        });
        plain.add([&] { plainPass(attachment->getFilePath(), "", kRecordSize); });
    }
    report(state, files, reads, plain, "upload's reads; reference: plain reads of the stored file");
}
BENCHMARK(BM_AttachmentUploadReads)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(vantorel::bench::minTimeOrBrief(3.0));

void BM_AttachmentDownloadStore(benchmark::State& state) {
    vantorel::bench::quietLog();
    const AtRest files;
    const std::string content = vantorel::FileUtils::readFile(files.picked());
    const vantorel::bench::BenchMainDatabase database("");
    Seconds store;
    Seconds plain;
    for (auto _ : state) {
        const auto download = std::make_shared<Attachment>("message", "attachment", files.engine());
        store.add([&] {
            download->prepareForDownload();
            for (std::size_t offset = 0; offset < content.size(); offset += kRecordSize) {
                const auto start = content.begin() + static_cast<std::ptrdiff_t>(offset);
                const std::size_t length = std::min(kRecordSize, content.size() - offset);
                download->storeData(
                    std::vector<unsigned char>(start, start + static_cast<std::ptrdiff_t>(length)));
            }
            download->downloadEnded(database.shared());
        });
        vantorel::FileUtils::deleteFile(download->getFilePath());
        plain.add([&] {
            std::FILE* out = std::fopen(files.file("plain.bin").c_str(), "wb");
            for (std::size_t offset = 0; out != nullptr && offset < content.size(); offset += kRecordSize) {
                std::fwrite(content.data() + offset, 1, std::min(kRecordSize, content.size() - offset), out);
            }
            if (out != nullptr) {
                std::fclose(out);
            }
        });
    }
    report(state, files, store, plain, "download's storage; reference: plain appends of the records");
}
BENCHMARK(BM_AttachmentDownloadStore)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(vantorel::bench::minTimeOrBrief(3.0));

} // namespace
