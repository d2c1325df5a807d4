/*
 * Exercises the file helpers in FileUtils and util::removeFile on a real temporary folder,
 * checking results, what is left on disk and the exact log lines. Most tests use a fixture with a
 * fresh folder. Two need more: the flush order of atomic writes is observed by replacing fsync for
 * the whole program, with a recorder switching the noting on and off, and the permission cases run
 * in a child process that gives up root. Several tests compare the complete log, so a helper that
 * logs one line more or less makes them fail.
 */
#include "misc/FileUtils.h"
#include "misc/util.h"

#include "FileSizeLimit.h"
#include "LogLines.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Every fsync of this program goes through here; while recording, the paths it flushes are
// noted, so that a test sees what reaches the disk and in which order.
namespace {
// Guards the two variables below, since fsync may be called from several threads.
std::mutex syncedMutex;
bool recordingSyncs = false;
std::vector<std::string> syncedPaths;
} // namespace

// Defined in the program with C linkage and the library's signature, so calls bind to it instead
// of the C library's fsync.
extern "C" int fsync(int fd) {
    {
        // Held only while noting the path; the block ends before the real flush, so a slow disk
        // does not block other threads here.
        const std::lock_guard<std::mutex> lock(syncedMutex);
        if (recordingSyncs) {
            // With an error code a failed lookup gives an empty path instead of throwing through a
            // C function.
            std::error_code error;
            // The link under /proc/self/fd shows the name the open file has at this moment. A file
            // flushed before its rename is therefore noted under its temporary name.
            syncedPaths.push_back(
                std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string());
        }
    }
    // Goes straight to the kernel, as calling fsync would call this function again. The result and
    // errno reach the caller as usual.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace vantorel {
namespace {

// Records the paths flushed while it lives.
class SyncRecorder {
public:
    // Drops what an earlier recorder left behind. Flag and list are shared by the whole program,
    // so only one recorder may live at a time: the end of one would also stop another.
    SyncRecorder() {
        const std::lock_guard<std::mutex> lock(syncedMutex);
        syncedPaths.clear();
        recordingSyncs = true;
    }
    ~SyncRecorder() {
        const std::lock_guard<std::mutex> lock(syncedMutex);
        recordingSyncs = false;
    }
    std::vector<std::string> paths() const {
        const std::lock_guard<std::mutex> lock(syncedMutex);
        // Returns a copy made under the lock, which stays valid after the recorder is gone.
        return syncedPaths;
    }
};

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GoogleTest creates a new fixture object for each test, so the folder and its files are not
// shared between tests.
class FileUtilsTest : public test::LoggedTest {
protected:
    // Asks the system directly, not FileUtils, so the helpers are not checked against themselves.
    // lstat also finds a symbolic link whose target is missing.
    bool entryExists(const std::string& path) {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0;
    }

    // Counts direct entries only. The atomic write tests use it to detect a temporary file left
    // beside the target.
    std::ptrdiff_t entriesInDir() const {
        return std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator());
    }

    test::TempDir dir;
};

TEST_F(FileUtilsTest, WritesReadsAndMeasuresFilesWithNonAsciiNames) {
    const std::string path = dir.file("Überweisung ✓ 文件.bin");
    // The length is needed because the text has a zero byte inside: 6 + 1 + 4 + 1 = 12 bytes.
    // Without it the string would end after "binary".
    const std::string content("binary\0data\xFF", 12);
    EXPECT_TRUE(FileUtils::writeFile(path, content));
    EXPECT_TRUE(FileUtils::fileExists(path));
    EXPECT_FALSE(FileUtils::isDirectory(path));
    EXPECT_EQ(FileUtils::getFileSize(path), 12);
    EXPECT_EQ(FileUtils::readFile(path), content);

    // Writes 3 bytes over 12, so the read below also shows that the old tail is gone.
    EXPECT_TRUE(FileUtils::writeFile(path, SecureBytes{1, 2, 3}));
    EXPECT_EQ(FileUtils::readFile(path), std::string("\x01\x02\x03"));
    EXPECT_THAT(log.captured(), IsEmpty());
}

TEST_F(FileUtilsTest, MissingFiles) {
    // The folder is missing as well, so writeFile has to fail; it does not create folders as
    // createEmptyFile does.
    const std::string missing = dir.file("nowhere/missing.txt");
    EXPECT_FALSE(FileUtils::fileExists(missing));
    EXPECT_EQ(FileUtils::getFileSize(missing), -1);
    EXPECT_EQ(FileUtils::openFile(missing, "rb"), nullptr);
    EXPECT_FALSE(FileUtils::openInputStream(missing, std::ios::binary).is_open());
    EXPECT_FALSE(FileUtils::writeFile(missing, "x"));
    EXPECT_EQ(FileUtils::readFile(missing), "");
    // Of the calls above only readFile logs. The others report through their return value alone.
    EXPECT_THAT(log.all(), ElementsAre("| " + missing + ": does not exist"));
}

TEST_F(FileUtilsTest, FoldersAreNotFiles) {
    EXPECT_FALSE(FileUtils::fileExists(dir.path()));
    EXPECT_TRUE(FileUtils::isDirectory(dir.path()));
    EXPECT_FALSE(FileUtils::isDirectory(dir.file("missing")));
}

// Reading runs on SDK threads, where an escaping exception would end the process.
TEST_F(FileUtilsTest, ReadingAFolderOrAFailingFileGivesTheEmptyText) {
    // A folder is treated like a missing file, with the same message.
    EXPECT_EQ(FileUtils::readFile(dir.path()), "");
    EXPECT_THAT(log.all(), ElementsAre("| " + dir.path() + ": does not exist"));

    // Opens, but every read fails (nothing is mapped at address 0).
    log.clear();
    EXPECT_EQ(FileUtils::readFile("/proc/self/mem"), "");
    ASSERT_EQ(log.captured().size(), 1u);
    EXPECT_EQ(log.captured()[0].level, 0);
    EXPECT_THAT(log.all()[0], ::testing::StartsWith("| /proc/self/mem: reading failed"));
}

TEST_F(FileUtilsTest, CreateEmptyFileMakesFoldersAndTruncates) {
    const std::string path = dir.file("ä/b/c/empty.txt");
    FileUtils::createEmptyFile(path);
    EXPECT_TRUE(FileUtils::isDirectory(dir.file("ä/b/c")));
    EXPECT_EQ(FileUtils::getFileSize(path), 0);
    EXPECT_THAT(log.all(), ElementsAre("| Create empty file in '" + dir.file("ä/b/c") + "'"));

    // Gives the file 7 bytes, so that the size of 0 afterwards proves truncation and not just
    // creation.
    ASSERT_TRUE(FileUtils::writeFile(path, "content"));
    FileUtils::createEmptyFile(path);
    EXPECT_EQ(FileUtils::getFileSize(path), 0);
}

TEST_F(FileUtilsTest, CreateDirectoriesAndParents) {
    FileUtils::createDirectories(dir.file("x/y/z/"));
    EXPECT_TRUE(FileUtils::isDirectory(dir.file("x/y/z")));
    FileUtils::createDirectories(dir.file("x/y/z")); // exists already
    EXPECT_TRUE(FileUtils::isDirectory(dir.file("x/y/z")));

    FileUtils::createParentDirectories(dir.file("p/q/file.txt"));
    EXPECT_TRUE(FileUtils::isDirectory(dir.file("p/q")));
    EXPECT_FALSE(entryExists(dir.file("p/q/file.txt")));

    // A file in the way stops nothing else and stays a file.
    ASSERT_TRUE(FileUtils::writeFile(dir.file("blocker"), "x"));
    FileUtils::createDirectories(dir.file("blocker/inner"));
    EXPECT_TRUE(FileUtils::fileExists(dir.file("blocker")));
    EXPECT_FALSE(FileUtils::isDirectory(dir.file("blocker/inner")));
}

TEST_F(FileUtilsTest, StreamsOpenWithTheGivenModeAdded) {
    const std::string path = dir.file("stream.txt");
    {
        std::ofstream out = FileUtils::openOutputStream(path, std::ios::binary);
        ASSERT_TRUE(out.is_open());
        out << "first";
    }
    {
        // The first stream was closed at the end of its block, so its text is in the file before
        // this one appends to it.
        std::ofstream out = FileUtils::openOutputStream(path, std::ios::app);
        out << "+second";
    }
    std::ifstream in = FileUtils::openInputStream(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "first+second");

    FILE* file = FileUtils::openFile(path, "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

TEST_F(FileUtilsTest, DuplicateFileCopiesOrLeavesAnEmptyTarget) {
    const std::string source = dir.file("source.bin");
    std::string content(100000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, zero
        // bytes included; index 37 gives 259, stored as 3. A copy that stops at a zero byte or
        // shifts a block would differ.
        content[i] = static_cast<char>(i * 7);
    }
    ASSERT_TRUE(FileUtils::writeFile(source, content));
    // The folder "copies" does not exist yet, so duplicateFile has to create it.
    FileUtils::duplicateFile(source, dir.file("copies/copy.bin"));
    EXPECT_EQ(FileUtils::readFile(dir.file("copies/copy.bin")), content);

    ASSERT_TRUE(FileUtils::writeFile(dir.file("stale.bin"), "old"));
    log.clear();
    // With no source the target is still emptied, and the closing log line appears all the same.
    // That line does not tell whether anything was copied.
    FileUtils::duplicateFile(dir.file("missing.bin"), dir.file("stale.bin"));
    EXPECT_EQ(FileUtils::getFileSize(dir.file("stale.bin")), 0);
    EXPECT_THAT(log.all(), Contains("| File duplication DONE"));
}

TEST_F(FileUtilsTest, RenameNeverReplacesAnExistingTarget) {
    const std::string from = dir.file("från.txt");
    const std::string to = dir.file("till.txt");
    ASSERT_TRUE(FileUtils::writeFile(from, "from"));
    ASSERT_TRUE(FileUtils::writeFile(to, "to"));
    // Refuses because the target exists, and leaves both files as they were. replaceFile is the
    // variant that overwrites.
    EXPECT_NE(FileUtils::renameFile(from, to), 0);
    EXPECT_EQ(FileUtils::readFile(from), "from");
    EXPECT_EQ(FileUtils::readFile(to), "to");
    EXPECT_THAT(log.all(), ElementsAre("| ERROR: Renaming of file " + from + " to " + to));

    ASSERT_TRUE(FileUtils::deleteFile(to));
    EXPECT_EQ(FileUtils::renameFile(from, to), 0);
    EXPECT_FALSE(entryExists(from));
    EXPECT_EQ(FileUtils::readFile(to), "from");

    EXPECT_NE(FileUtils::renameFile(dir.file("missing"), dir.file("other")), 0);
}

TEST_F(FileUtilsTest, AtomicWritesReplaceTheWholeContentAndKeepTheMode) {
    const std::string path = dir.file("ganz.txt");
    ASSERT_TRUE(FileUtils::writeFileAtomically(path, "new file"));
    EXPECT_EQ(FileUtils::readFile(path), "new file");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // A new file is readable and writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The content arrives in a different file that takes over the name, so the old mode survives
    // only if it is carried over.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(FileUtils::writeFileAtomically(path, "second"));
    EXPECT_EQ(FileUtils::readFile(path), "second");
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(entriesInDir(), 1);
}

TEST_F(FileUtilsTest, AnAtomicWriteFlushesTheNewFileAndThenItsFolder) {
    // The paths read from /proc are free of symbolic links, so the expected ones must be resolved
    // too or the comparison could fail.
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    const std::string path = folder + "/key.pem";
    // Written before the recorder exists, so it cannot add to the list.
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("old")));
    std::vector<std::string> synced;
    {
        const SyncRecorder recorder;
        ASSERT_TRUE(FileUtils::writeFileAtomically(path, "new"));
        synced = recorder.paths();
    }
    ASSERT_EQ(synced.size(), 2u);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(synced[0].rfind(path + ".", 0), 0u) << synced[0]; // the new file under its temporary name
    // The order matters: if the rename reached the disk before the content, a crash in between
    // could leave the final name on an incomplete file.
    EXPECT_EQ(synced[1], folder);                                  // the rename
}

TEST_F(FileUtilsTest, AFailedAtomicWriteLeavesTheOldContentAndNoTemporaryFile) {
    const std::string path = dir.file("ganz.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, "old content"));
    {
        // 1000 bytes against a limit of 100 make the write fail after the temporary file was
        // created, which is the case where both cleanup and the old content matter.
        const test::FileSizeLimit limit(100);
        EXPECT_FALSE(FileUtils::writeFileAtomically(path, std::string(1000, 'x')));
    }
    EXPECT_EQ(FileUtils::readFile(path), "old content");
    EXPECT_EQ(entriesInDir(), 1);
    EXPECT_TRUE(log.mentions("writing failed"));

    // The temporary file is made in the target's own folder, so a missing folder fails at that
    // earlier step.
    EXPECT_FALSE(FileUtils::writeFileAtomically(dir.file("missing/ganz.txt"), "x"));
    EXPECT_TRUE(log.mentions("cannot create a file beside it"));
}

TEST_F(FileUtilsTest, ReplaceFileTakesTheTargetsPlace) {
    const std::string from = dir.file("från.txt");
    const std::string to = dir.file("till.txt");
    ASSERT_TRUE(FileUtils::writeFile(from, "from"));
    ASSERT_TRUE(FileUtils::writeFile(to, "to"));
    EXPECT_EQ(FileUtils::replaceFile(from, to), 0);
    EXPECT_FALSE(entryExists(from));
    EXPECT_EQ(FileUtils::readFile(to), "from");
    // A failed replacement must not have removed the target first.
    EXPECT_NE(FileUtils::replaceFile(dir.file("missing"), to), 0);
    EXPECT_EQ(FileUtils::readFile(to), "from");
}

TEST_F(FileUtilsTest, SizesOf2GiBAndMoreAreExact) {
    const std::string path = dir.file("large.bin");
    // The size is 5368709123. Kept in 32 bits it would come out as 1073741827, and the shift
    // itself has to be done in 64 bits.
    const std::int64_t size = (std::int64_t{5} << 30) + 3; // sparse: takes no disk space
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    EXPECT_EQ(FileUtils::getFileSize(path), size);
}

TEST_F(FileUtilsTest, DeleteFileReportsWhatHappened) {
    const std::string path = dir.file("ä.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, "x"));
    EXPECT_TRUE(FileUtils::deleteFile(path));
    EXPECT_FALSE(entryExists(path));
    // Nothing left to delete also counts as success, so only the log tells the two cases apart.
    EXPECT_TRUE(FileUtils::deleteFile(path));
    EXPECT_TRUE(FileUtils::deleteFile(dir.path())); // a folder is not a file
    EXPECT_TRUE(FileUtils::isDirectory(dir.path()));
    EXPECT_THAT(log.all(), ElementsAre("| File deleted: " + path, "| File not deleted as it does not exist: " + path,
                                     "| File not deleted as it does not exist: " + dir.path()));
}

TEST_F(FileUtilsTest, RemoveFileSkipsEmptyPaths) {
    // An empty path returns before the "Deleting file" line is logged.
    util::removeFile("");
    EXPECT_THAT(log.captured(), IsEmpty());

    const std::string path = dir.file("gone.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, "x"));
    util::removeFile(path);
    EXPECT_FALSE(entryExists(path));
    EXPECT_THAT(log.all(), ElementsAre("| Deleting file: '" + path + "'", "| File deleted: " + path));
}

// Root may read and delete anything, so the unreadable-file cases run in a child that
// has given up root (or as the ordinary user that runs the tests).
bool deleteAsUnprivilegedUser(const std::string& base) {
    // The group goes first, because without root the process may no longer change it. Setting the
    // real, effective and saved ids leaves no way back to root.
    if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
        std::fprintf(stderr, "cannot drop root\n");
        return false;
    }
    auto makeLocked = [](const std::string& folder) {
        mkdir(folder.c_str(), 0755);
        std::string file = folder + "/locked ✓.key";
        FILE* handle = std::fopen(file.c_str(), "wb");
        if (handle != nullptr) {
            std::fclose(handle);
        }
        // Mode 0 keeps even the owner from opening the file, though not root.
        chmod(file.c_str(), 0);
        return file;
    };
    bool ok = true;
    // Prints and carries on, so one run shows all failures. GoogleTest's own assertions would not
    // report from the child to the parent.
    auto expect = [&ok](bool condition, const char* what) {
        if (!condition) {
            std::fprintf(stderr, "failed: %s\n", what);
            ok = false;
        }
    };

    // Unreadable, but its folder allows deleting it: it is deleted.
    std::string unreadable = makeLocked(base + "/writable");
    struct stat status {};
    expect(lstat(unreadable.c_str(), &status) == 0, "unreadable file created");
    // fileExists says no although lstat has just found the file. Since deleteFile returns true for
    // missing files too, only the lstat afterwards proves that it was deleted.
    expect(!FileUtils::fileExists(unreadable), "unreadable file cannot be opened");
    expect(FileUtils::deleteFile(unreadable), "delete reports success");
    expect(lstat(unreadable.c_str(), &status) != 0, "unreadable file is gone");

    // Unreadable in a folder that forbids deleting: the failure is reported.
    std::string folder = base + "/readonly";
    std::string stuck = makeLocked(folder);
    // Deleting needs write permission on the folder, not on the file, and 0555 takes that away.
    chmod(folder.c_str(), 0555);
    expect(!FileUtils::deleteFile(stuck), "delete reports failure");
    expect(lstat(stuck.c_str(), &status) == 0, "file is still there");
    // Restored so that the folder can be emptied again when the temporary folder is cleaned up.
    chmod(folder.c_str(), 0755);
    return ok;
}

TEST(FileUtilsDeathTest, UnreadableFilesAreReallyDeletedOrReportedAsFailures) {
    test::TempDir dir;
    // The child may run as another user than the one who made this folder, and has to create its
    // own folders in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // Runs in a child process, so the test program itself keeps its rights. The exit code carries
    // the result, and the empty pattern accepts any error output.
    EXPECT_EXIT(std::_Exit(deleteAsUnprivilegedUser(dir.path()) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(FileUtilsTest, InvalidUtf8PathsThrow) {
    // The byte 0xFF occurs nowhere in valid UTF-8.
    const std::string bad = dir.file("bad\xFF.txt");
    // Functions with two paths appear twice, with the bad one in each position.
    // createParentDirectories gets an extra "/x" because it leaves out the last part, which would
    // otherwise be the bad one.
    const std::vector<std::function<void()>> calls = {
        [&] { FileUtils::openFile(bad, "rb"); },
        [&] { FileUtils::openInputStream(bad, std::ios::binary); },
        [&] { FileUtils::openOutputStream(bad, std::ios::binary); },
        [&] { FileUtils::isDirectory(bad); },
        [&] { FileUtils::fileExists(bad); },
        [&] { FileUtils::getFileSize(bad); },
        [&] { FileUtils::createDirectories(bad); },
        [&] { FileUtils::createParentDirectories(bad + "/x"); },
        [&] { FileUtils::createEmptyFile(bad); },
        [&] { FileUtils::readFile(bad); },
        [&] { FileUtils::writeFile(bad, "x"); },
        [&] { FileUtils::writeFile(bad, SecureBytes{1}); },
        [&] { FileUtils::writeFileAtomically(bad, "x"); },
        [&] { FileUtils::replaceFile(bad, dir.file("t")); },
        [&] { FileUtils::replaceFile(dir.file("s"), bad); },
        [&] { FileUtils::duplicateFile(bad, dir.file("t")); },
        [&] { FileUtils::duplicateFile(dir.file("s"), bad); },
        [&] { FileUtils::renameFile(bad, dir.file("t")); },
        [&] { FileUtils::renameFile(dir.file("s"), bad); },
        [&] { FileUtils::deleteFile(bad); },
        [&] { util::removeFile(bad); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            // Reached only if the call returned normally. An exception of another type is not
            // caught here and ends the test as a failure.
            ADD_FAILURE() << "call " << i << " did not throw";
        } catch (const std::range_error& error) {
            EXPECT_STREQ(error.what(), "bad conversion") << "call " << i;
        }
    }
    // The calls with a bad source must throw before they touch their valid target "t".
    EXPECT_FALSE(FileUtils::fileExists(dir.file("t")));
}

} // namespace
} // namespace vantorel
