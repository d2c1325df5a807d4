// Throughput of the attachment cipher over a 16-chunk stream (16,384,000 bytes) handed over
// in chunks of 1,024,000 bytes, as the attachment does, with a fresh cipher per pass; each
// iteration also runs OpenSSL's own AES-256-GCM in one call over the same buffer. Reports
// the median MB/s of both, the slowest tenth's MB/s of the cipher, and their ratio.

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

constexpr std::size_t kStreamSize = 16 * AttachmentCryptoQX640::kChunkSize;

// The buffer in chunks, as the attachment reads them from its file.
std::vector<SecureBytes> chunksOf(const SecureBytes& buffer) {
    std::vector<SecureBytes> chunks;
    for (std::size_t offset = 0; offset < buffer.size(); offset += AttachmentCryptoQX640::kChunkSize) {
        const auto start = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
        chunks.emplace_back(start, start + static_cast<std::ptrdiff_t>(AttachmentCryptoQX640::kChunkSize));
    }
    return chunks;
}

// One pass of the attachment cipher over the chunks; each output is dropped (and so wiped)
// before the next chunk, as the attachment does once it has written it.
void attachmentPass(const std::shared_ptr<vantorel::_AttachmentCryptoParams>& params,
                    const std::vector<SecureBytes>& chunks, bool encrypt) {
    AttachmentCryptoQX640 cipher(params);
    for (const SecureBytes& chunk : chunks) {
        SecureBytes output = encrypt ? cipher.encryptChunk(chunk) : cipher.decryptChunk(chunk);
        benchmark::DoNotOptimize(output.data());
    }
    const bool finished = encrypt ? cipher.finishEncryption() : cipher.finishDecryption();
    benchmark::DoNotOptimize(finished);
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

double megabytesPerSecond(double secondsTaken) {
    return static_cast<double>(kStreamSize) / 1e6 / secondsTaken;
}

// rates sorted ascending; the value below which the given share of them lies.
double at(const std::vector<double>& rates, double share) {
    return rates[static_cast<std::size_t>(share * static_cast<double>(rates.size() - 1))];
}

void run(benchmark::State& state, bool encrypt) {
    vantorel::bench::quietLog();
    auto params = AttachmentCryptoQX640().getParams();
    SecureBytes plaintext(kStreamSize);
    for (std::size_t i = 0; i < plaintext.size(); ++i) {
        plaintext[i] = static_cast<unsigned char>(i * 31);
    }
    // Ciphertext and tags to decrypt, made once.
    SecureBytes ciphertext(kStreamSize);
    SecureBytes opensslTag(16);
    const SecureBytes key = vantorel::deriveGcmCipherKey(params->thekey);
    opensslPass(key, params->iv, plaintext, ciphertext, opensslTag, true);
    attachmentPass(params, chunksOf(plaintext), true);
    const SecureBytes& input = encrypt ? plaintext : ciphertext;
    const std::vector<SecureBytes> chunks = chunksOf(input);

    SecureBytes output(kStreamSize);
    std::vector<double> cipherRates;
    std::vector<double> opensslRates;
    for (auto _ : state) {
        cipherRates.push_back(megabytesPerSecond(seconds([&] { attachmentPass(params, chunks, encrypt); })));
        opensslRates.push_back(megabytesPerSecond(
            seconds([&] { opensslPass(key, params->iv, input, output, opensslTag, encrypt); })));
    }
    std::sort(cipherRates.begin(), cipherRates.end());
    std::sort(opensslRates.begin(), opensslRates.end());
    state.counters["cipher_MBps"] = at(cipherRates, 0.5);
    state.counters["cipher_p10_MBps"] = at(cipherRates, 0.1);
    state.counters["openssl_MBps"] = at(opensslRates, 0.5);
    state.counters["ratio"] = at(cipherRates, 0.5) / at(opensslRates, 0.5);
}

void BM_AttachmentEncrypt(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_AttachmentEncrypt)->Unit(benchmark::kMillisecond)->MinTime(vantorel::bench::minTimeOrBrief(2.0));

void BM_AttachmentDecrypt(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_AttachmentDecrypt)->Unit(benchmark::kMillisecond)->MinTime(vantorel::bench::minTimeOrBrief(2.0));

} // namespace
