/*
 * Exercises an exclusive lock on a storage folder: constructing a LockFile takes the lock for one
 * core type or throws, and destroying it gives the lock back. A file ending in ".running" stands
 * beside the lock while it is held, so finding one at construction means that the last holder
 * never reached its destructor. The fixture gives each test a temporary folder and judges the
 * outcome by files on disk and logged lines. Contention comes from the same process, from several
 * threads and from forked children that take turns with the test through pipes.
 */
#include "LogLines.h"

#include "TempDir.h"
#include "objects/LockFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantorel {
namespace {

// These are whole lines, with the leading "| ", because count compares for equality. If the logged
// wording changed and these did not, the checks for zero lines would pass without testing
// anything.
const std::string kNotAcquired = "| Lock file was not acquired. Some other Messenger object is already running. "
                                 "Exit to prevent database corruption.";
const std::string kCrashWarning =
    "| It seems last run ended in a crash. At least Communication SDK was not properly shut down.";

// Gives false for any failure of stat, not just for a missing file.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-way byte channel between a forked child and the test.
class Pipe {
public:
    // The pipe has to be made before the fork, so that parent and child share its two ends.
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // The negation uses the result of write; GCC can still warn about an ignored result behind a
    // plain cast to void.
    void send(char byte) const { (void)!::write(fds_[1], &byte, 1); }
    // The byte sent, or 0 when the writer has gone.
    char receive() const {
        char byte = 0;
        // The read blocks until a byte is there, and this is what makes the two processes wait for
        // each other.
        return ::read(fds_[0], &byte, 1) == 1 ? byte : 0;
    }

private:
    int fds_[2] = {-1, -1};
};

class LockFileTest : public test::LoggedTest {
protected:
    // Names the folder without creating it: LockFile does that itself, and one test puts a plain
    // file in its place first.
    std::string lockFolder() const { return storage_.path() + "/ComSDK"; }
    std::string runningFile(const std::string& typeName) const {
        return lockFolder() + "/" + typeName + ".running";
    }

    // Runs body in a forked child and returns the child's id. The child ends with
    // _exit, so the parent's test framework and sanitizers do not run there at exit.
    template <typename Body>
    static pid_t forkChild(Body body) {
        const pid_t pid = ::fork();
        // Only the child sees 0 here. Ending it with _exit also keeps it from returning into the
        // test body, which would then run on in two processes.
        if (pid == 0) {
            ::_exit(body());
        }
        EXPECT_GT(pid, 0);
        return pid;
    }

    // Returns the raw wait status, not the exit code. A value of 0 means a normal exit with code
    // 0; anything else has to be taken apart with macros such as WIFSIGNALED.
    static int waitForExit(pid_t pid) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return status;
    }

    size_t count(const std::string& line) const {
        const auto lines = log.all();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    test::TempDir storage_;
};

TEST_F(LockFileTest, HoldsTheCrashDetectionFileForItsLifeOnly) {
    {
        // The inner block ends the lock's life before the last checks, so these see what the
        // destructor left behind.
        LockFile lock(lockFolder(), CoreTypeMain);
        EXPECT_TRUE(exists(lockFolder() + "/CoreTypeMain"));
        EXPECT_TRUE(exists(runningFile("CoreTypeMain")));
        EXPECT_EQ(count(kCrashWarning), 0u);
        EXPECT_EQ(count("| LockFile(" + lockFolder() + ", CoreTypeMain)"), 1u);
        EXPECT_EQ(count("| Create crash detection file at " + runningFile("CoreTypeMain")), 1u);
        log.clear();
    }
    EXPECT_FALSE(exists(runningFile("CoreTypeMain")));
    EXPECT_EQ(count("| ~LockFile"), 1u);
}

// Anything that throws once the lock is taken must give it back, or no engine of this
// process could use the storage again.
TEST_F(LockFileTest, AFailureAfterTakingTheLockReleasesIt) {
    // A type of its own, unrelated to std::runtime_error, so that EXPECT_THROW cannot mistake a
    // refused lock for the failure raised here.
    struct LogFailure {};
    // The callback throws from inside the constructor, at the moment it logs the crash detection
    // file.
    const std::string key = addLogLineCallback([](const char* line) {
        if (std::string(line).find("Create crash detection file") != std::string::npos) {
            throw LogFailure();
        }
    });
    EXPECT_THROW((LockFile{lockFolder(), CoreTypeMain}), LogFailure);
    // Must be gone before the next LockFile is built, since that one logs the same line and would
    // throw too.
    removeLogLineCallback(key);
    EXPECT_FALSE(exists(runningFile("CoreTypeMain")));

    log.clear();
    // Taking the lock again in the same process is the real proof that the failed constructor
    // released it.
    LockFile lock(lockFolder(), CoreTypeMain);
    EXPECT_TRUE(exists(runningFile("CoreTypeMain")));
    EXPECT_EQ(count(kNotAcquired), 0u);
}

TEST_F(LockFileTest, CreatesTheMissingLockFolder) {
    const std::string folder = storage_.path() + "/not/yet/there/ComSDK";
    LockFile lock(folder, CoreTypeLegacy);
    EXPECT_TRUE(exists(folder + "/CoreTypeLegacy.running"));
}

TEST_F(LockFileTest, SecondLockInTheSameProcessFailsUntilTheFirstIsReleased) {
    auto first = std::make_unique<LockFile>(lockFolder(), CoreTypeLegacy);
    log.clear();
    // A try block instead of EXPECT_THROW, because the text of the exception is checked as well.
    try {
        LockFile second(lockFolder(), CoreTypeLegacy);
        FAIL() << "second lock was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Multiple instances running");
    }
    EXPECT_EQ(count(kNotAcquired), 1u);
    // The failed attempt leaves the holder's crash-detection file alone.
    EXPECT_TRUE(exists(runningFile("CoreTypeLegacy")));

    first.reset();
    log.clear();
    LockFile third(lockFolder(), CoreTypeLegacy);
    EXPECT_TRUE(exists(runningFile("CoreTypeLegacy")));
    EXPECT_EQ(count(kCrashWarning), 0u);
}

TEST_F(LockFileTest, CoreTypesLockIndependently) {
    LockFile legacy(lockFolder(), CoreTypeLegacy);
    LockFile main(lockFolder(), CoreTypeMain);
    LockFile extension(lockFolder(), CoreTypeExtension);
    LockFile unknown(lockFolder(), static_cast<CoreType>(7));
    for (const char* name : {"CoreTypeLegacy", "CoreTypeMain", "CoreTypeExtension", "UNKNOWN"}) {
        EXPECT_TRUE(exists(runningFile(name))) << name;
    }
    // Values without a name of their own share the name "UNKNOWN", so 9 collides with the lock
    // that 7 already holds.
    EXPECT_THROW((LockFile{lockFolder(), static_cast<CoreType>(9)}), std::runtime_error);
}

TEST_F(LockFileTest, SeparateStorageFoldersLockIndependently) {
    test::TempDir otherStorage;
    LockFile first(lockFolder(), CoreTypeMain);
    LockFile second(otherStorage.path() + "/ComSDK", CoreTypeMain);
}

TEST_F(LockFileTest, LeftoverCrashFileIsReportedOnceAndKeptUntilRelease) {
    {
        // An ofstream cannot create directories, so the folder must exist before the leftover file
        // is written. This lock also removes its own ".running" file on the way out.
        LockFile setup(lockFolder(), CoreTypeMain); // creates the folder
    }
    std::ofstream(runningFile("CoreTypeMain")) << "left over";
    log.clear();
    {
        LockFile lock(lockFolder(), CoreTypeMain);
        EXPECT_EQ(count(kCrashWarning), 1u);
        // An existing crash detection file is neither truncated nor rewritten while the new lock
        // is held.
        EXPECT_EQ(readAll(runningFile("CoreTypeMain")), "left over");
    }
    EXPECT_FALSE(exists(runningFile("CoreTypeMain")));
}

TEST_F(LockFileTest, ConcurrentConstructionLetsExactlyOneThreadWin) {
    constexpr int kThreads = 8;
    // The threads spin on this flag, so that their constructors overlap instead of running one
    // after another as the threads start.
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    // Sized beforehand so that each thread writes only its own slot and needs no mutex. The
    // winner's lock also stays alive here until the count; a lock released early would let a
    // second thread succeed.
    std::vector<std::unique_ptr<LockFile>> locks(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            try {
                locks[i] = std::make_unique<LockFile>(lockFolder(), CoreTypeMain);
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    // With 8 threads, 7 must fail and one slot must be filled.
    EXPECT_EQ(failures.load(), kThreads - 1);
    EXPECT_EQ(std::count_if(locks.begin(), locks.end(), [](const auto& lock) { return lock != nullptr; }), 1);
}

TEST_F(LockFileTest, LockHeldByAnotherProcessMakesConstructionFail) {
    Pipe locked;
    Pipe release;
    const pid_t child = forkChild([&] {
        try {
            LockFile lock(lockFolder(), CoreTypeMain);
            locked.send('L');
            // Keeps the lock held until the parent has made its own attempt and sends a byte.
            release.receive();
        } catch (...) {
            locked.send('E');
        }
        return 0;
    });
    // The parent may try only after the child reports 'L'; otherwise it could win the lock itself.
    ASSERT_EQ(locked.receive(), 'L');

    EXPECT_THROW((LockFile{lockFolder(), CoreTypeMain}), std::runtime_error);
    EXPECT_EQ(count(kNotAcquired), 1u);
    // A different core type on the same storage is free.
    LockFile other(lockFolder(), CoreTypeExtension);

    release.send('R');
    // The child's lock goes out of scope at the end of its try block, before _exit, so its
    // destructor has run by the time the status is collected.
    EXPECT_EQ(waitForExit(child), 0);
    // The child shut down cleanly: no crash report, and the lock is free again.
    log.clear();
    LockFile lock(lockFolder(), CoreTypeMain);
    EXPECT_EQ(count(kCrashWarning), 0u);
}

TEST_F(LockFileTest, LockIsFreedWhenTheHoldingProcessDiesAndTheCrashIsReported) {
    Pipe locked;
    const pid_t child = forkChild([&] {
        // Allocated and not deleted, so no destructor removes the ".running" file.
        [[maybe_unused]] auto* held = new LockFile(lockFolder(), CoreTypeMain); // dies holding it
        locked.send('L');
        ::raise(SIGKILL);
        // Not reached after SIGKILL; it gives the lambda the int result that forkChild passes to
        // _exit.
        return 1;
    });
    ASSERT_EQ(locked.receive(), 'L');
    const int status = waitForExit(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The file outlives the killed process while the lock does not, and the next holder reports
    // that combination as a crash.
    ASSERT_TRUE(exists(runningFile("CoreTypeMain")));

    log.clear();
    {
        LockFile lock(lockFolder(), CoreTypeMain);
        EXPECT_EQ(count(kCrashWarning), 1u);
        EXPECT_TRUE(exists(runningFile("CoreTypeMain")));
    }
    EXPECT_FALSE(exists(runningFile("CoreTypeMain")));
}

TEST_F(LockFileTest, LockFileThatCannotBeOpenedIsNotTaken) {
    // A plain file where the lock folder should be: nothing can be created below it.
    std::ofstream(lockFolder()) << "in the way";
    EXPECT_THROW((LockFile{lockFolder(), CoreTypeMain}), std::runtime_error);
    // A lock file that cannot be opened is reported with the same line as a lock held elsewhere,
    // so the log does not tell the two apart.
    EXPECT_EQ(count(kNotAcquired), 1u);
}

TEST_F(LockFileTest, PathWrittenWithBackslashesIsNotTaken) {
    const std::string folder = storage_.path() + "/windows\\style\\ComSDK";
    // On POSIX systems a backslash is an ordinary character in a file name, so this refusal does
    // not come from the file system.
    EXPECT_THROW((LockFile{folder, CoreTypeMain}), std::runtime_error);
    EXPECT_EQ(count(kNotAcquired), 1u);
    EXPECT_FALSE(exists(folder + "/CoreTypeMain.running"));
    // A path with "/" separators in the same storage locks as usual.
    LockFile lock(lockFolder(), CoreTypeMain);
}

} // namespace
} // namespace vantorel
