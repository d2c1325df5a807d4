// Attachment URLs through Qt Network, as the program's QML loads them, from a real engine's
// encrypted attachments:
// - the thumbnail of a 12-megapixel JPEG (4000 x 3000), made afresh in each iteration (the
//   stored record is set back to an older version first, outside the measured time);
// - the first bytes of a 50 MB attachment (5 MB in the brief run): the content is one cipher
//   stream under one tag, so no byte is handed over before the whole content is decrypted and
//   its tag verified. Counters: "decrypt_MB_per_s" (the URL's), and in the same run, over the
//   same number of bytes already in memory, the attachment cipher in place in its chunks
//   ("cipher_MB_per_s") and OpenSSL's AES-256-GCM in one call ("openssl_MB_per_s"); the
//   ratios of the URL's figure to both. The same in CPU seconds of the process ("cpu_..."),
//   which a loaded machine distorts less than wall time; and the page faults of a pass.

#include "BenchSupport.h"
#include "EnrolledDevice.h"
#include "attachment_extension/ComSdkBackendFactory.h"
#include "communication-sdk/Attachment.h"
#include "crypto/AttachmentCryptoQX640.h"
#include "crypto/GcmCipherKey.h"
#include "db/Database.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <random>
#include <stdexcept>

namespace {

using vantorel::AttachmentCryptoQX640;
using vantorel::SecureBytes;
using vantorel::bench::EnrolledDevice;

constexpr int kTimeoutMilliseconds = 120'000;

// Qt Network needs an application object and an event loop on the measuring thread.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_BlobAccess";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The device with its engine running, and the factory over its messenger.
struct Device {
    Device()
        : device(vantorel::test::StandInAccount::Options{.inviteId = "inv-blob", .keyOnServer = false}),
          factory(&device.messenger()) {}

    // An attachment of a sent message, stored encrypted; its id.
    std::string store(const SecureBytes& content, int contentType) {
        auto& messenger = device.messenger();
        const auto attachment =
            std::make_shared<vantorel::Attachment>(content.data(), content.size(), contentType, messenger.getMessengerImpl());
        attachment->storeEncrypted();
        const std::string id = attachment->getAttachmentId();
        device.database().insertAttachment(id, 3, contentType, attachment->getStoredFilePath(), "file", "",
                                           attachment->getTransportAttachmentId());
        attachment->storeCryptoParams(device.engine().getMainDatabase());
        device.database().insertOrReplaceMessage("message-" + id, "room-1", "me@example.org", "text", 0, 0, 1000, 1);
        device.database().linkAttachmentToMessage("message-" + id, id);
        return id;
    }

    // Stores the record through the engine and waits until it has.
    void storeRecord(const std::string& id, const SecureBytes& record) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto& messenger = device.messenger();
        messenger.setAttachmentThumbnail(messenger.getAttachment(id), record,
                                         [done](vantorel::EventPtr) { *done = true; });
        const QDeadlineTimer deadline(kTimeoutMilliseconds);
        while (!*done && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
    }

    EnrolledDevice device;
    ComSdkBackendFactory factory;
};

// Wall and CPU seconds (of the whole process: the URL's work runs on a pool thread), summed;
// for URLs also the page faults.
struct Seconds {
    double wall = 0;
    double cpu = 0;
    long faults = 0;

    // The work's wall seconds.
    double add(const std::function<void()>& work) {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        wall += seconds.count();
        cpu += processCpuSeconds() - cpuStart;
        return seconds.count();
    }

    static double processCpuSeconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
};

long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Loads the URL; the time until its first bytes can be read, also added to the sums (before
// the reply and its body are released). Throws when none come.
double secondsToFirstBytes(QNetworkAccessManager& manager, const std::string& url, Seconds& sums) {
    std::unique_ptr<QNetworkReply> reply;
    const long faults = minorPageFaults();
    const double seconds = sums.add([&] {
        reply.reset(manager.get(QNetworkRequest(QUrl(QString::fromStdString(url)))));
        const QDeadlineTimer deadline(kTimeoutMilliseconds);
        while (reply->bytesAvailable() == 0 && !reply->isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    });
    sums.faults += minorPageFaults() - faults;
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() == 0) {
        throw std::runtime_error("no bytes for " + url);
    }
    return seconds;
}

SecureBytes jpegOf12Megapixels() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < image.height(); y += 100) {
        painter.fillRect(0, y, image.width(), 100, QColor::fromHsv((y / 100 * 12) % 360, 200, 220));
    }
    painter.end();
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    image.save(&device, "JPEG", 90);
    return SecureBytes(bytes.begin(), bytes.end());
}

void BM_ThumbnailOf12MegapixelJpeg(benchmark::State& state) {
    application();
    Device device;
    const std::string id = device.store(jpegOf12Megapixels(), vantorel::Attachment::getContentTypeFromMimeType("image/jpeg"));
    QNetworkAccessManager manager;
    // A record of the first version: the thumbnail is made again.
    SecureBytes outdated(16, 0);
    outdated[1] = 16;
    outdated[2] = 1;
    Seconds sums;
    for (auto _ : state) {
        device.storeRecord(id, outdated);
        const std::string url = "com-sdk-attachment:" + id + "/thumbnail";
        state.SetIterationTime(secondsToFirstBytes(manager, url, sums));
    }
}
BENCHMARK(BM_ThumbnailOf12MegapixelJpeg)->UseManualTime()->Iterations(vantorel::bench::iterationsOrOne(10))
    ->Unit(benchmark::kMillisecond);

// The floors of the URL's figure: the bytes decrypted where they lie in memory, by the
// attachment cipher in its chunks and by OpenSSL in one call. The bytes are not the
// attachment's (its tag is not checked): only the time counts.
class CipherReferences {
public:
    explicit CipherReferences(std::size_t size) : input_(size, 1), output_(size, 2) {}

    void attachmentCipher(Seconds& seconds) {
        seconds.add([&] {
            AttachmentCryptoQX640 cipher(params_);
            for (std::size_t offset = 0; offset < input_.size();
                 offset += AttachmentCryptoQX640::kChunkSize) {
                const std::size_t size =
                    std::min<std::size_t>(AttachmentCryptoQX640::kChunkSize, input_.size() - offset);
                benchmark::DoNotOptimize(cipher.decryptInPlace(input_.data() + offset, size));
            }
            benchmark::DoNotOptimize(cipher.finishDecryption());
        });
    }

    void openssl(Seconds& seconds) {
        seconds.add([&] {
            EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
            int written = 0;
            EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
            const auto ivSize = static_cast<int>(params_->iv.size());
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, ivSize, nullptr);
            EVP_DecryptInit_ex(context, nullptr, nullptr, key_.data(), params_->iv.data());
            const auto size = static_cast<int>(input_.size());
            EVP_DecryptUpdate(context, output_.data(), &written, input_.data(), size);
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag_.data());
            unsigned char unused[16];
            benchmark::DoNotOptimize(EVP_DecryptFinal_ex(context, unused, &written));
            EVP_CIPHER_CTX_free(context);
            benchmark::DoNotOptimize(output_.data());
        });
    }

private:
    std::shared_ptr<vantorel::_AttachmentCryptoParams> params_ = AttachmentCryptoQX640().getParams();
    SecureBytes key_ = vantorel::deriveGcmCipherKey(params_->thekey);
    SecureBytes tag_ = SecureBytes(16, 0);
    SecureBytes input_;
    SecureBytes output_;
};

void BM_FirstBytesOfA50MbAttachment(benchmark::State& state) {
    application();
    Device device;
    const std::size_t megabytes = vantorel::bench::briefRun() ? 5 : 50;
    SecureBytes content(megabytes * 1'000'000);
    std::mt19937 random(7);
    for (auto& byte : content) {
        byte = static_cast<unsigned char>(random());
    }
    const std::string id = device.store(content, vantorel::Attachment::getContentTypeFromMimeType("application/zip"));
    QNetworkAccessManager manager;
    CipherReferences references(content.size());
    Seconds url;
    Seconds cipher;
    Seconds openssl;
    for (auto _ : state) {
        state.SetIterationTime(secondsToFirstBytes(manager, "com-sdk-attachment:" + id, url));
        references.attachmentCipher(cipher);
        references.openssl(openssl);
    }
    const double passes = double(megabytes) * double(state.iterations());
    state.counters["decrypt_MB_per_s"] = passes / url.wall;
    state.counters["cpu_MB_per_s"] = passes / url.cpu;
    state.counters["cipher_MB_per_s"] = passes / cipher.wall;
    state.counters["cipher_cpu_MB_per_s"] = passes / cipher.cpu;
    state.counters["openssl_MB_per_s"] = passes / openssl.wall;
    state.counters["ratio_to_cipher"] = cipher.wall / url.wall;
    state.counters["cpu_ratio_to_cipher"] = cipher.cpu / url.cpu;
    state.counters["ratio_to_openssl"] = openssl.wall / url.wall;
    state.counters["page_faults_per_pass"] = double(url.faults) / double(state.iterations());
}
BENCHMARK(BM_FirstBytesOfA50MbAttachment)->UseManualTime()->Iterations(vantorel::bench::iterationsOrOne(10))
    ->Unit(benchmark::kMillisecond);

} // namespace
