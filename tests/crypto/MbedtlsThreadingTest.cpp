#include "crypto/MbedtlsThreading.h"

#include "LogLines.h"

#include <gtest/gtest.h>
#include <psa/crypto.h>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

class MbedtlsThreadingTest : public test::LoggedTest {};

TEST_F(MbedtlsThreadingTest, TheSetUpIsMadeOnceForAllThreads) {
    std::vector<MbedtlsThreading*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &MbedtlsThreading::getInstance(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (MbedtlsThreading* instance : seen) {
        EXPECT_EQ(instance, &MbedtlsThreading::getInstance());
    }
    EXPECT_FALSE(log.has("MbedTLS PSA init fail"));
    unsigned char bytes[16] = {};
    EXPECT_EQ(psa_generate_random(bytes, sizeof(bytes)), PSA_SUCCESS);
}

} // namespace
} // namespace vantorel
