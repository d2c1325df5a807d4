// Copies of the test suite run side by side on one machine, each with a temporary folder of its
// own. Two registrars that took one loopback address would each see the other's Kamailio
// listening and count it as their own: clients of one test then register at the other's,
// which knows none of them.

#include "SipRegistrar.h"
#include "TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

using sipregistrar::SipRegistrar;

// Holds an address's lock as another copy's registrar does, while the object lives.
class HeldAddress {
public:
    // The first address of the range whose lock is free now; empty when every one is held.
    static std::optional<HeldAddress> firstFree() {
        for (int host = 10; host <= 41; ++host) {
            HeldAddress held("127.0.0." + std::to_string(host));
            if (held.holds()) {
                return held;
            }
        }
        return std::nullopt;
    }
    HeldAddress(HeldAddress&& other) noexcept : address_(other.address_), descriptor_(other.descriptor_) {
        other.descriptor_ = -1;
    }
    HeldAddress(const HeldAddress&) = delete;
    HeldAddress& operator=(const HeldAddress&) = delete;
    HeldAddress& operator=(HeldAddress&&) = delete;
    ~HeldAddress() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }

    const std::string& address() const { return address_; }

private:
    explicit HeldAddress(std::string address)
        : address_(std::move(address)),
          descriptor_(open(SipRegistrar::addressLockPath(address_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (descriptor_ >= 0 && flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
    }
    bool holds() const { return descriptor_ >= 0; }

    std::string address_;
    int descriptor_;
};

// TMPDIR names another folder while the object lives.
class OtherTemporaryFolder {
public:
    OtherTemporaryFolder() : old_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
        setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    ~OtherTemporaryFolder() {
        if (old_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", old_.c_str(), 1);
        }
    }
    OtherTemporaryFolder(const OtherTemporaryFolder&) = delete;
    OtherTemporaryFolder& operator=(const OtherTemporaryFolder&) = delete;

private:
    vantorel::test::TempDir folder_;
    std::string old_;
};

TEST(SipRegistrarAddress, AnAddressThatAnotherCopyOfTheSuiteHoldsIsNotTaken) {
    const std::optional<HeldAddress> held = HeldAddress::firstFree();
    ASSERT_TRUE(held) << "every test address is held";
    const OtherTemporaryFolder otherCopy;
    SipRegistrar::Options options;
    options.preferredAddress = held->address();
    const SipRegistrar registrar({{"alice", "secret"}}, options);
    EXPECT_NE(registrar.address(), held->address());
}

} // namespace
