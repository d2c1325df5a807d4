// Throughput of the attachment cipher over a stream of 16 chunks of 1,024,000 bytes
// (16,384,000 bytes; TAVIMO_BENCH_CHUNKS=4,16,64 for other lengths), with a fresh cipher per
// pass, in its forms: in place over the buffer in pieces of a chunk, as the attachment's file
// passes run it; chunk by chunk into one buffer the pass keeps (target: at least 0.9 of
// OpenSSL); and, for comparison, chunk by chunk into a new buffer each, which is filled and
// wiped once a chunk. Each iteration also runs OpenSSL's own AES-256-GCM in one call over the
// same buffer. Reports the median MB/s of each, the slowest tenth's MB/s of the in-place
// form, the ratios to OpenSSL (target: at least 0.9 for the attachment's form) and the set-up
// of a pass (key derivation and cipher start) in microseconds.

#include "BenchSupport.h"
#include "crypto/AttachmentCryptoQX640.h"
#include "crypto/GcmCipherKey.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <openssl/evp.h>
#include <vector>

namespace {

using vantorel::AttachmentCryptoQX640;
using vantorel::SecureBytes;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = AttachmentCryptoQX640::kChunkSize;

// The buffer in chunks, as the attachment reads them from its file.
std::vector<SecureBytes> chunksOf(const SecureBytes& buffer) {
    std::vector<SecureBytes> chunks;
    for (std::size_t offset = 0; offset < buffer.size(); offset += kChunkSize) {
        const auto start = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
        chunks.emplace_back(start, start + static_cast<std::ptrdiff_t>(kChunkSize));
    }
    return chunks;
}

// One pass of the attachment cipher over the chunks into one buffer the pass keeps, each
// output read before the next chunk overwrites it.
void attachmentPass(const std::shared_ptr<vantorel::_AttachmentCryptoParams>& params,
                    const std::vector<SecureBytes>& chunks, bool encrypt) {
    AttachmentCryptoQX640 cipher(params);
    SecureBytes output;
    for (const SecureBytes& chunk : chunks) {
        const bool passed = encrypt ? cipher.encryptChunk(chunk, output) : cipher.decryptChunk(chunk, output);
        benchmark::DoNotOptimize(passed);
        benchmark::DoNotOptimize(output.data());
    }
    const bool finished = encrypt ? cipher.finishEncryption() : cipher.finishDecryption();
    benchmark::DoNotOptimize(finished);
}

// The same pass with a new buffer for each chunk, dropped (and so wiped) before the next.
void newBufferPass(const std::shared_ptr<vantorel::_AttachmentCryptoParams>& params,
                   const std::vector<SecureBytes>& chunks, bool encrypt) {
    AttachmentCryptoQX640 cipher(params);
    for (const SecureBytes& chunk : chunks) {
        SecureBytes output = encrypt ? cipher.encryptChunk(chunk) : cipher.decryptChunk(chunk);
        benchmark::DoNotOptimize(output.data());
    }
    const bool finished = encrypt ? cipher.finishEncryption() : cipher.finishDecryption();
    benchmark::DoNotOptimize(finished);
}

// One pass of the attachment cipher in place over the buffer, a chunk at a time.
void inPlacePass(const std::shared_ptr<vantorel::_AttachmentCryptoParams>& params, SecureBytes& buffer,
                 bool encrypt) {
    AttachmentCryptoQX640 cipher(params);
    for (std::size_t offset = 0; offset < buffer.size(); offset += kChunkSize) {
        const bool passed = encrypt ? cipher.encryptInPlace(buffer.data() + offset, kChunkSize)
                                    : cipher.decryptInPlace(buffer.data() + offset, kChunkSize);
        benchmark::DoNotOptimize(passed);
    }
    const bool finished = encrypt ? cipher.finishEncryption() : cipher.finishDecryption();
    benchmark::DoNotOptimize(finished);
}

// The set-up of a pass: the cipher, its key derived and its stream started, without a byte.
void setUp(const std::shared_ptr<vantorel::_AttachmentCryptoParams>& params, bool encrypt) {
    AttachmentCryptoQX640 cipher(params);
    unsigned char none = 0;
    const bool started = encrypt ? cipher.encryptInPlace(&none, 0) : cipher.decryptInPlace(&none, 0);
    benchmark::DoNotOptimize(started);
}

// OpenSSL's AES-256-GCM in one call over the buffer.
void opensslPass(const SecureBytes& key, const SecureBytes& iv, const SecureBytes& input, SecureBytes& output,
                 SecureBytes& tag, bool encrypt) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_CipherInit_ex(context, nullptr, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CipherUpdate(context, output.data(), &written, input.data(), static_cast<int>(input.size()));
    if (!encrypt) {
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data());
    }
    unsigned char unused[16];
    EVP_CipherFinal_ex(context, unused, &written);
    if (encrypt) {
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data());
    }
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(output.data());
}

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double megabytesPerSecond(std::size_t bytes, double secondsTaken) {
    return static_cast<double>(bytes) / 1e6 / secondsTaken;
}

// rates sorted ascending; the value below which the given share of them lies.
double at(const std::vector<double>& rates, double share) {
    return rates[static_cast<std::size_t>(share * static_cast<double>(rates.size() - 1))];
}

void run(benchmark::State& state, bool encrypt) {
    vantorel::bench::quietLog();
    const std::size_t streamSize = static_cast<std::size_t>(state.range(0)) * kChunkSize;
    auto params = AttachmentCryptoQX640().getParams();
    SecureBytes plaintext(streamSize);
    for (std::size_t i = 0; i < plaintext.size(); ++i) {
        plaintext[i] = static_cast<unsigned char>(i * 31);
    }
    // Ciphertext and tags to decrypt, made once.
    SecureBytes ciphertext(streamSize);
    SecureBytes opensslTag(16);
    const SecureBytes key = vantorel::deriveGcmCipherKey(params->thekey);
    opensslPass(key, params->iv, plaintext, ciphertext, opensslTag, true);
    attachmentPass(params, chunksOf(plaintext), true);
    const SecureBytes& input = encrypt ? plaintext : ciphertext;
    const std::vector<SecureBytes> chunks = chunksOf(input);

    SecureBytes output(streamSize);
    SecureBytes inPlace(streamSize);
    std::vector<double> cipherRates;
    std::vector<double> newBufferRates;
    std::vector<double> inPlaceRates;
    std::vector<double> opensslRates;
    std::vector<double> setUpMicroseconds;
    const auto rate = [&](const std::function<void()>& work) {
        return megabytesPerSecond(streamSize, seconds(work));
    };
    for (auto _ : state) {
        cipherRates.push_back(rate([&] { attachmentPass(params, chunks, encrypt); }));
        newBufferRates.push_back(rate([&] { newBufferPass(params, chunks, encrypt); }));
        state.PauseTiming();
        std::copy(input.begin(), input.end(), inPlace.begin());
        state.ResumeTiming();
        inPlaceRates.push_back(rate([&] { inPlacePass(params, inPlace, encrypt); }));
        opensslRates.push_back(
            rate([&] { opensslPass(key, params->iv, input, output, opensslTag, encrypt); }));
        setUpMicroseconds.push_back(seconds([&] { setUp(params, encrypt); }) * 1e6);
    }
    for (auto* values : {&cipherRates, &newBufferRates, &inPlaceRates, &opensslRates, &setUpMicroseconds}) {
        std::sort(values->begin(), values->end());
    }
    state.counters["chunks_MBps"] = at(cipherRates, 0.5);
    state.counters["inplace_MBps"] = at(inPlaceRates, 0.5);
    state.counters["inplace_p10_MBps"] = at(inPlaceRates, 0.1);
    state.counters["openssl_MBps"] = at(opensslRates, 0.5);
    state.counters["chunks_ratio"] = at(cipherRates, 0.5) / at(opensslRates, 0.5);
    state.counters["new_buffers_ratio"] = at(newBufferRates, 0.5) / at(opensslRates, 0.5);
    state.counters["inplace_ratio"] = at(inPlaceRates, 0.5) / at(opensslRates, 0.5);
    state.counters["setup_us"] = at(setUpMicroseconds, 0.5);
}

// The stream lengths, in chunks.
void streamLengths(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("chunks");
    for (const int chunks : vantorel::bench::sizesFrom("TAVIMO_BENCH_CHUNKS", {16})) {
        benchmark->Arg(std::max(chunks, 1));
    }
}

void BM_AttachmentEncrypt(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_AttachmentEncrypt)
    ->Apply(streamLengths)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(vantorel::bench::minTimeOrBrief(2.0));

void BM_AttachmentDecrypt(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_AttachmentDecrypt)
    ->Apply(streamLengths)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(vantorel::bench::minTimeOrBrief(2.0));

} // namespace
