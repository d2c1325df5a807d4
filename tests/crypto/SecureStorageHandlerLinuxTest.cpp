/*
 * Checks the storage of items in files against both places its RSA key can live, a key file and a
 * Secret Service. A test writes through one handler and usually reads through a fresh one, so that
 * the result comes from the files and the persisted key and not from what an object remembers.
 * Interrupted writes are produced by hooks at the file steps, by killing forked children and by
 * rearranging the files by hand. Writers in other processes are this same program started again,
 * with their task in an environment variable; they report back through their exit status.
 */
#include "crypto/SecureStorageHandlerLinux.h"

#include "../db/ExceptionText.h"
#include "Bytes.h"
#include "LogLines.h"
#include "SecretServiceSession.h"
#include "SecureText.h"
#include "StorageFiles.h"
#include "TempDir.h"
#include "crypto/AesGcm.h"
#include "crypto/SecureStorageLock.h"
#include "platform/KeyFileStore.h"
#include "platform/SecretServiceKeyStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantorel {
namespace {

using test::entriesOf;
using test::fileBytes;
using test::slice;
using File = SecureStorageItem::File;

// The numeric values travel to the writer process: startWriter casts the kind to int and the
// writer casts it back.
enum class KeyStoreKind { KeyFile, SecretService };

// GoogleTest appends this to each test's name, so the texts must differ from each other and hold
// no spaces or punctuation.
std::string kindName(const ::testing::TestParamInfo<KeyStoreKind>& info) {
    return info.param == KeyStoreKind::KeyFile ? "KeyFile" : "SecretService";
}

// The RSA key's store for a storage folder: a key file in it, or the session's Secret Service.
std::shared_ptr<PersistedKeyStore> keyStoreOf(KeyStoreKind kind, const std::string& folder) {
    // Each call makes a new store object, so two handlers share a key only through what was
    // persisted, as two runs of the program do.
    if (kind == KeyStoreKind::KeyFile) {
        return std::make_shared<KeyFileStore>(folder);
    }
    return std::make_shared<SecretServiceKeyStore>();
}

// What a writer process does, handed to it in its environment: "<kind> <writer> <rounds>
// <item> <folder>" (kind 0 for the key file, 1 for the Secret Service). It writes
// "writer <writer> round <r>" into the item for r = 1 to rounds, in turn through two storage
// objects over the folder, as a process with a storage of its own and a short-lived one has.
constexpr char kWriterTask[] = "TAVIMO_TEST_STORAGE_WRITER";

// The order of the fields matters: the tests fill this as an aggregate, in the form {kind, writer,
// rounds, item, folder}.
struct WriterTask {
    KeyStoreKind kind = KeyStoreKind::KeyFile;
    int writer = 0;
    int rounds = 0;
    std::string item;
    std::string folder;
};

// Used by the writer process and by the tests that check its work, so both sides agree on the
// text. Writer 2 in round 15 gives "writer 2 round 15".
std::string writtenText(int writer, int round) {
    return "writer " + std::to_string(writer) + " round " + std::to_string(round);
}

// Starts this test program again as a writer process. A process forked from this one could
// not reach the session bus: GLib's bus connections run on a thread that a fork leaves behind.
pid_t startWriter(const WriterTask& task) {
    // The environment below keeps a pointer into this string, so it has to live until posix_spawn
    // has returned. The folder goes last because it may contain spaces; the item may not.
    const std::string assignment = std::string(kWriterTask) + "=" +
                                   std::to_string(static_cast<int>(task.kind)) + " " + std::to_string(task.writer) +
                                   " " + std::to_string(task.rounds) + " " + task.item + " " + task.folder;
    std::vector<char*> environment;
    // The child inherits everything else as it is. That includes DBUS_SESSION_BUS_ADDRESS, which a
    // running SecretServiceSession has set, and so the writer reaches the same Secret Service as
    // the test.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.push_back(*variable);
    }
    environment.push_back(const_cast<char*>(assignment.c_str()));
    environment.push_back(nullptr);
    // The link is resolved in the child before its image is replaced, when it still leads to this
    // test program, wherever that is installed.
    std::string program = "/proc/self/exe";
    // Must name the suite and case at the end of this file exactly. With another name the child
    // would run no writer case, and the item would never be written.
    std::string filter = "--gtest_filter=SecureStorageWriterProcess.WritesItsRounds";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    // On failure the test is marked as failed and -1 returned. Callers assert a positive id before
    // they wait, since waitpid(-1) would wait for just any child.
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0) {
        ADD_FAILURE() << "the writer process cannot be started";
        return -1;
    }
    return child;
}

// Whether the process is still running; it stays to be reaped.
bool running(pid_t process) {
    // With WNOHANG, waitid also returns 0 when the child has not ended, and then leaves si_pid at
    // 0. Hence the zeroed structure and the check of both values. WNOWAIT leaves the exit status
    // for expectWriterSucceeded to collect.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// Waits for the writer and expects it to have ended well.
void expectWriterSucceeded(pid_t writer) {
    // Reaps the process, so it may be called once for each writer. A failed expectation in the
    // writer makes GoogleTest's main return nonzero, which is how it becomes visible here.
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer process failed: " << status;
}

// The first two key texts of the items the tests write.
constexpr char kAccount[] = "account";
constexpr char kStorageService[] = "com.example.storage";

// Length fields as the files begin with them: four bytes, lowest first. 0x2C + 0x01 * 256 = 44 +
// 256 = 300.
const SecureBytes kLength300 = {0x2C, 0x01, 0x00, 0x00};
const SecureBytes kLength80 = {0x50, 0x00, 0x00, 0x00};

// A storage whose writes a test can stop, fail or damage at each file step.
class HookedStorage : public SecureStorageHandlerLinux {
public:
    using SecureStorageHandlerLinux::SecureStorageHandlerLinux;

    // Given the temporary file's prefix and content; may change the content, or return false
    // to fail the step.
    std::function<bool(const std::string& prefix, SecureBytes& content)> onWrite;
    // Given the number of the move in this write (from 0); false fails it.
    std::function<bool(int move)> onMove;

protected:
    // Returning an empty name is how this step reports failure to the base class. A hook sees the
    // prefix before anything is on disk, so a hook that kills the process leaves no trace of this
    // file.
    std::string writeTemporary(const std::string& prefix, const SecureBytes& content) override {
        // The count restarts with each temporary file. A write makes both of its files before it
        // moves them, so the "secret_" move is 0 and the "secure_" move is 1. A move that finishes
        // an earlier write comes before the first temporary file and carries on the former count.
        moves_ = 0;
        // The hook changes a copy. The caller keeps the content it meant to write, so damage done
        // here can be noticed only by reading the file back.
        SecureBytes written = content;
        if (onWrite && !onWrite(prefix, written)) {
            return "";
        }
        return SecureStorageHandlerLinux::writeTemporary(prefix, written);
    }
    bool moveIntoPlace(const std::string& from, const std::string& to) override {
        // The counter advances only while a hook is set, because the right side is not evaluated
        // otherwise.
        if (onMove && !onMove(moves_++)) {
            return false;
        }
        return SecureStorageHandlerLinux::moveIntoPlace(from, to);
    }

private:
    int moves_ = 0;
};

// Looks at the file name alone, as the folder's path could contain either word. Meant for Secret
// and Secure: any value other than Secret is compared with "secure_".
bool isPrefixOf(File file, const std::string& prefix) {
    const std::string name = std::filesystem::path(prefix).filename().string();
    return name.rfind(file == File::Secret ? "secret_" : "secure_", 0) == 0;
}

// Every test runs once with the RSA key in a key file and once in a Secret Service of its own.
class SecureStorageTest : public test::LoggedTest, public ::testing::WithParamInterface<KeyStoreKind> {
protected:
    // The session has to be up before a test makes its first key store, because it points the
    // process at its own bus. In the key file runs session_ stays null.
    void SetUp() override {
        std::filesystem::create_directory(store_);
        if (GetParam() == KeyStoreKind::SecretService) {
            session_ = std::make_unique<test::SecretServiceSession>();
        }
        LoggedTest::SetUp();
    }

    std::shared_ptr<PersistedKeyStore> keyStore() const { return keyStoreOf(GetParam(), store_); }

    // A handler as a new run of the program makes it.
    std::unique_ptr<SecureStorageHandlerLinux> storage() const {
        return std::make_unique<SecureStorageHandlerLinux>(store_, keyStore());
    }
    // With no hook set it behaves like the plain handler; tests set the hooks after making it.
    std::unique_ptr<HookedStorage> hookedStorage() const {
        return std::make_unique<HookedStorage>(store_, keyStore());
    }

    // The key's store loses the key, as after a reset of the store or on another machine.
    void forgetPersistedKey() {
        if (GetParam() == KeyStoreKind::KeyFile) {
            std::filesystem::remove(KeyFileStore(store_).path());
        } else {
            // The old session must be gone before the new one starts. A plain assignment would
            // build the new one first and destroy the old one afterwards, and the old one's
            // ScopedEnvironment would then put back the bus address from before both, leaving the
            // new session running but unreachable for this process.
            session_.reset();
            session_ = std::make_unique<test::SecretServiceSession>();
        }
    }

    // Loads from the store anew, so it shows what was persisted and not what a handler holds. A
    // store without a key gives an empty PersistedRsaKey, which callers can test with empty().
    PersistedRsaKey persistedKey() const {
        return PersistedRsaKey(keyStore()->load().value_or(SecureString()));
    }

    // The entries of the folder besides the key file and the lock file.
    std::set<std::string> itemFiles() const {
        // Temporary files stay in the set. Comparing it with the two item names therefore also
        // proves that a write left nothing behind.
        std::set<std::string> names = entriesOf(store_);
        names.erase(std::filesystem::path(KeyFileStore(store_).path()).filename().string());
        names.erase(SecureStorageLock::kFileName);
        return names;
    }

    SecureStorageResult write(SecureStorageHandler& handler, const SecureBytes& value) const {
        return handler.writeItem(value, key1, key2, key3);
    }

    // The item as a new run reads it.
    std::pair<SecureStorageResult, SecureBytes> read() const {
        // Filled beforehand, so that a failed read which left the caller's value alone would show
        // up: the tests expect an empty value on error.
        SecureBytes value = test::bytesOf("not replaced");
        const SecureStorageResult result = storage()->readItem(value, key1, key2, key3);
        return {result, value};
    }

    std::string path(File file) const { return SecureStorageItem(store_, key1, key2, key3).path(file); }
    // A temporary file of the item as a write names it.
    std::string temporaryPath(File file) const {
        return SecureStorageItem(store_, key1, key2, key3).temporaryPrefix(file) + "Ab12Cd";
    }

    // File names carry the key texts in reverse, key3 first and key1 last. The two expected names
    // are spelled out instead of being computed, so that a change of the naming, which would
    // orphan stored items, fails here.
    const std::string key1 = kAccount;
    const std::string key2 = kStorageService;
    const std::string key3 = "item";
    const std::string secretName = "secret_item_com.example.storage_account";
    const std::string secureName = "secure_item_com.example.storage_account";

    // Must stay declared before store_, whose initialiser calls it.
    test::TempDir folder_;
    const std::string store_ = folder_.file("store");
    std::unique_ptr<test::SecretServiceSession> session_;
};

// Runs each case twice, with the names from kindName at the end, such as "/KeyFile".
INSTANTIATE_TEST_SUITE_P(BothKeyStores, SecureStorageTest,
                         ::testing::Values(KeyStoreKind::KeyFile, KeyStoreKind::SecretService), kindName);

TEST_P(SecureStorageTest, AnItemIsItsWrappedDataKeyAndItsSealedValue) {
    const SecureBytes value = test::sequence(300, 7);
    ASSERT_EQ(write(*storage(), value), SecureStorageResultOK);
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));

    const SecureBytes secret = fileBytes(path(File::Secret));
    // The length field counts the 80 bytes of the data key before wrapping, not the RSA block that
    // follows, whose size is fixed by the key.
    ASSERT_EQ(secret.size(), 4u + PersistedRsaKey::kBits / 8);
    EXPECT_EQ(slice(secret, 0, 4), kLength80);
    const SecureBytes dataKey = persistedKey().decrypt(slice(secret, 4));
    ASSERT_EQ(dataKey.size(), 80u);

    const SecureBytes secure = fileBytes(path(File::Secure));
    // Four bytes of length, 300 of ciphertext and 16 of tag make 320; the ciphertext is bytes 4 to
    // 303 and the tag starts at 304.
    ASSERT_EQ(secure.size(), 4u + 300u + 16u);
    EXPECT_EQ(slice(secure, 0, 4), kLength300);
    SecureBytes tag;
    // The IV is a constant of the storage and is not kept in the file. That is sound only as long
    // as no data key seals two values, which EveryWriteDrawsANewDataKey checks.
    const SecureBytes iv(kSecureStorageIv.begin(), kSecureStorageIv.end());
    EXPECT_EQ(slice(secure, 4, 304), AesGcm().encrypt(value, iv, dataKey, tag));
    EXPECT_EQ(slice(secure, 304), tag);

    EXPECT_EQ(test::modeOf(path(File::Secret)), 0600u);
    EXPECT_EQ(test::modeOf(path(File::Secure)), 0600u);
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, value));
}

// An item whose "secure_" file was computed apart from this code, from a known data key, the
// storage's IV and a known value: it reads as that value.
TEST_P(SecureStorageTest, AKnownItemReadsAsItsValue) {
    // Needed for its side effect: without a first write there would be no persisted key to wrap
    // the known data key with. Both files of this item are overwritten below.
    ASSERT_EQ(write(*storage(), test::bytesOf("makes the persisted key")), SecureStorageResultOK);
    const SecureBytes dataKey = test::sequence(80, 0x80);
    SecureBytes secret = kLength80;
    // The RSA key is new in each run, so the wrapped key has to be made here; only the "secure_"
    // file, which depends on the data key alone, can be pinned as bytes.
    const SecureBytes wrapped = persistedKey().encrypt(dataKey);
    secret.insert(secret.end(), wrapped.begin(), wrapped.end());
    test::writeBytes(path(File::Secret), secret);
    test::writeBytes(path(File::Secure),
                     test::fromHex("24000000fe83a3cc2b00e1e3818144b40bfcdad7f07aa64faf3a72c6b6baff0bf97f82ef59f4"
                                   "2abafec984b0cce16b45b32ee1858f594aab"));

    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("A value pinned in the secure storage")));
}

TEST_P(SecureStorageTest, EveryWriteDrawsANewDataKey) {
    const auto handler = storage();
    const SecureBytes value = test::bytesOf("the same value");
    ASSERT_EQ(write(*handler, value), SecureStorageResultOK);
    const SecureBytes firstSecret = fileBytes(path(File::Secret));
    const SecureBytes firstSecure = fileBytes(path(File::Secure));
    ASSERT_EQ(write(*handler, value), SecureStorageResultOK);
    // A changed "secure_" file follows from the new key: value and IV are the same in both writes,
    // so the same key would have given identical bytes.
    EXPECT_NE(fileBytes(path(File::Secret)), firstSecret);
    EXPECT_NE(fileBytes(path(File::Secure)), firstSecure);
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, value));
}

TEST_P(SecureStorageTest, AnEmptyItemIsALengthWithoutTag) {
    ASSERT_EQ(write(*storage(), SecureBytes()), SecureStorageResultOK);
    // Four zero bytes and nothing after them. A reader that looked for a tag here would find none,
    // so the log is checked for the absence of the cipher's complaint. The "secret_" file is
    // written all the same.
    EXPECT_EQ(fileBytes(path(File::Secure)), SecureBytes(4, 0));
    EXPECT_EQ(fileBytes(path(File::Secret)).size(), 4u + PersistedRsaKey::kBits / 8);
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, SecureBytes()));
    EXPECT_FALSE(log.mentions("Authentication tag was not correct"));
}

TEST_P(SecureStorageTest, TextsAreStoredWithoutTheirTerminator) {
    ASSERT_EQ(storage()->writeItem(SecureString("-----BEGIN KEY-----"), key1, key2, key3),
              SecureStorageResultOK);
    SecureString text;
    EXPECT_EQ(storage()->readItem(text, key1, key2, key3), SecureStorageResultOK);
    EXPECT_EQ(test::plain(text), "-----BEGIN KEY-----");
    // Read as bytes, the text has exactly its 19 characters; a stored terminator would make it 20.
    EXPECT_EQ(read().second, test::bytesOf("-----BEGIN KEY-----"));
}

TEST_P(SecureStorageTest, ADamagedOrIncompleteItemIsAnErrorAndNoValue) {
    const struct {
        const char* damage;
        std::function<void(SecureBytes& secret, SecureBytes& secure)> apply;
        SecureStorageResult result;
    } cases[] = {
        {"altered tag", [](SecureBytes&, SecureBytes& secure) { secure.back() ^= 0x01; },
         SecureStorageResultOSError},
        {"altered ciphertext", [](SecureBytes&, SecureBytes& secure) { secure[10] ^= 0x80; },
         SecureStorageResultOSError},
        {"tag cut off", [](SecureBytes&, SecureBytes& secure) { secure.resize(secure.size() - 16); },
         SecureStorageResultOSError},
        {"length larger than the file", [](SecureBytes&, SecureBytes& secure) { secure[0] += 1; },
         SecureStorageResultOSError},
        {"secure file shorter than its length field",
         [](SecureBytes&, SecureBytes& secure) { secure.resize(3); }, SecureStorageResultOSError},
        {"secret file without wrapped key", [](SecureBytes& secret, SecureBytes&) { secret.resize(4); },
         SecureStorageResultOSError},
        {"wrapped key of another length", [](SecureBytes& secret, SecureBytes&) { secret[0] = 16; },
         SecureStorageResultOSError},
        {"flipped byte in the wrapped key", [](SecureBytes& secret, SecureBytes&) { secret[100] ^= 0x01; },
         SecureStorageResultOSError},
        {"wrapped key cut short", [](SecureBytes& secret, SecureBytes&) { secret.resize(secret.size() - 1); },
         SecureStorageResultOSError},
        {"wrapped key extended", [](SecureBytes& secret, SecureBytes&) { secret.push_back(0x00); },
         SecureStorageResultOSError},
    };
    // 35 bytes long, so the "secure_" file has 4 + 35 + 16 = 55. Index 10 falls in the ciphertext
    // (4 to 38), the last byte in the tag, and adding 1 to the first byte claims 36. In the
    // "secret_" file index 100 lies inside the wrapped key.
    const SecureBytes value = test::bytesOf("a database key share of some length");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Each case starts from a whole item, written over the damaged one of the case before.
        ASSERT_EQ(write(*storage(), value), SecureStorageResultOK);
        SecureBytes secret = fileBytes(path(File::Secret));
        SecureBytes secure = fileBytes(path(File::Secure));
        c.apply(secret, secure);
        test::writeBytes(path(File::Secret), secret);
        test::writeBytes(path(File::Secure), secure);
        // Cleared after the write, so the count below covers this case's read alone. The 5 in the
        // message is SecureStorageResultOSError.
        log.clear();
        EXPECT_EQ(read(), std::make_pair(c.result, SecureBytes()));
        EXPECT_EQ(log.countMentions("Could not read data for keys:account, com.example.storage, item ret=5"),
                  1u);
    }

    ASSERT_EQ(write(*storage(), value), SecureStorageResultOK);
    // A missing "secure_" file counts as no item, unlike one that is present but unreadable.
    std::filesystem::remove(path(File::Secure));
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultItemNotFound, SecureBytes()));
}

// One object remembers the data keys it has unwrapped; what it reads still follows the files,
// which another object or process may have rewritten or damaged meanwhile.
TEST_P(SecureStorageTest, AnObjectReadingAnItemAgainReadsItsFilesAsTheyAreNow) {
    // The same object does all the reads here, unlike read(), which makes a new one each time and
    // could not show a stale data key.
    const auto handler = storage();
    const auto readWithHandler = [&] {
        SecureBytes value = test::bytesOf("not replaced");
        const SecureStorageResult result = handler->readItem(value, key1, key2, key3);
        return std::make_pair(result, value);
    };
    ASSERT_EQ(write(*storage(), test::bytesOf("first")), SecureStorageResultOK);
    EXPECT_EQ(readWithHandler(), std::make_pair(SecureStorageResultOK, test::bytesOf("first")));
    EXPECT_EQ(readWithHandler(), std::make_pair(SecureStorageResultOK, test::bytesOf("first")));

    ASSERT_EQ(write(*storage(), test::bytesOf("second")), SecureStorageResultOK);
    EXPECT_EQ(readWithHandler(), std::make_pair(SecureStorageResultOK, test::bytesOf("second")));

    // The data key for this item has been unwrapped before, yet the damage must be seen: a
    // remembered key may be used only for the very wrapped bytes it came from.
    SecureBytes secret = fileBytes(path(File::Secret));
    secret[100] ^= 0x01;
    test::writeBytes(path(File::Secret), secret);
    EXPECT_EQ(readWithHandler(), std::make_pair(SecureStorageResultOSError, SecureBytes()));

    ASSERT_EQ(handler->deleteItem(key1, key2, key3), SecureStorageResultOK);
    EXPECT_EQ(readWithHandler().first, SecureStorageResultItemNotFound);
}

TEST_P(SecureStorageTest, AnAlteredTagIsReportedByTheCipher) {
    ASSERT_EQ(write(*storage(), test::bytesOf("value")), SecureStorageResultOK);
    SecureBytes secure = fileBytes(path(File::Secure));
    secure.back() ^= 0x01;
    test::writeBytes(path(File::Secure), secure);
    EXPECT_EQ(read().first, SecureStorageResultOSError);
    EXPECT_TRUE(log.has("Authentication tag was not correct"));
}

TEST_P(SecureStorageTest, AWriteKilledBetweenItsTwoFilesLeavesTheOldItem) {
    const auto handler = hookedStorage();
    const SecureBytes oldValue = test::bytesOf("old share");
    ASSERT_EQ(write(*handler, oldValue), SecureStorageResultOK);

    // The writer dies right after its first temporary file.
    handler->onWrite = [](const std::string& prefix, SecureBytes&) {
        // The hook for the "secure_" file runs before that file is written, so at this moment only
        // the temporary "secret_" file exists.
        if (isPrefixOf(File::Secure, prefix)) {
            ::raise(SIGKILL);
        }
        return true;
    };
    // A forked child cannot reach the session bus, so it uses the handler that has already
    // completed a write. It leaves with _exit: a normal return would run the fixture's cleanup in
    // the child and take away the folder and session the parent still uses.
    const pid_t child = ::fork();
    if (child == 0) {
        (void)write(*handler, test::bytesOf("new share"));
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the hook was reached; a child that got through the write would have exited
    // normally.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(itemFiles().size(), 3u); // the item's two files and the first temporary file

    // The waiting temporary file belongs to a write that never moved anything, so the reader must
    // pass over it. The next write clears it away.
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, oldValue));
    ASSERT_EQ(write(*storage(), test::bytesOf("newer share")), SecureStorageResultOK);
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("newer share")));
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
}

TEST_P(SecureStorageTest, AWriteStoppedBetweenItsTwoRenamesIsReadAndFinishedByTheNextWrite) {
    const auto handler = storage();
    ASSERT_EQ(write(*handler, test::bytesOf("A")), SecureStorageResultOK);
    // Keeps A's sealed file to rebuild the state between the two moves: the "secret_" file wraps
    // B's data key, the "secure_" file is still A's, and B's sealed value waits under a temporary
    // name. The data key opens only the waiting file, and that is how a reader can tell which one
    // belongs to it.
    const SecureBytes secureOfA = fileBytes(path(File::Secure));
    ASSERT_EQ(write(*handler, test::bytesOf("B")), SecureStorageResultOK);
    // B's "secret_" file is in place, its "secure_" file still under the temporary name.
    std::filesystem::rename(path(File::Secure), temporaryPath(File::Secure));
    test::writeBytes(path(File::Secure), secureOfA);

    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("B")));

    // The next write finishes B before it begins, so B stays whole although this write fails.
    const auto failing = hookedStorage();
    failing->onWrite = [](const std::string&, SecureBytes&) { return false; };
    EXPECT_EQ(write(*failing, test::bytesOf("C")), SecureStorageResultAddFailed);
    // B's waiting file has replaced A's, and the failed write of C has added nothing.
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("B")));
}

TEST_P(SecureStorageTest, WritesKilledAtAnyMomentNeverLoseTheItem) {
    const auto handler = storage();
    ASSERT_EQ(write(*handler, test::bytesOf("value 0")), SecureStorageResultOK);
    // The seed is fixed so that a failing run can be repeated with the same delays, though the
    // moment a kill hits still depends on the scheduler.
    std::mt19937 random(15);
    std::uniform_int_distribution<int> delay(0, 60);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        if (child == 0) {
            // Has no end of its own: the child writes until it is killed and so never returns into
            // the test framework.
            for (int i = 1;; ++i) {
                (void)write(*handler, test::bytesOf("value " + std::to_string(i)));
            }
        }
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);

        // Reads without a repair in between, so each round checks the state exactly as the kill
        // left it, and the next round's child has to write on top of it.
        const auto [result, value] = read();
        ASSERT_EQ(result, SecureStorageResultOK);
        // How far the child got is unknown, so only the start of the text is compared; a mixed or
        // cut item would have failed authentication already.
        EXPECT_EQ(test::plain(SecureString(value.data(), value.size())).rfind("value ", 0), 0u);
    }
}

TEST_P(SecureStorageTest, WritersOnSeveralThreadsTakeTurns) {
    const auto handler = storage();
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int writer = 0; writer < 4; ++writer) {
        // The writer number is captured by value because the loop changes it while the threads
        // run; the handler and the failure count are shared by reference.
        writers.emplace_back([&, writer] {
            for (int round = 0; round < 3; ++round) {
                const std::string text =
                    "writer " + std::to_string(writer) + " round " + std::to_string(round);
                if (write(*handler, test::bytesOf(text)) != SecureStorageResultOK) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures, 0);
    const auto [result, value] = read();
    EXPECT_EQ(result, SecureStorageResultOK);
    // Each thread writes its rounds in order, so whichever write came last was some thread's round
    // 2. "writer 0" has 8 characters, hence the position.
    EXPECT_EQ(test::plain(SecureString(value.data(), value.size())).find(" round 2"), 8u);
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
}

TEST_P(SecureStorageTest, AWriteThatCannotFinishReportsItAndKeepsTheOldItem) {
    ASSERT_EQ(write(*storage(), test::bytesOf("old")), SecureStorageResultOK);
    // Blocks the first and then the second temporary file. In the second case the "secret_" file
    // has already been written under its temporary name and must be removed again.
    for (const File blocked : {File::Secret, File::Secure}) {
        const auto handler = hookedStorage();
        handler->onWrite = [blocked](const std::string& prefix, SecureBytes&) {
            return !isPrefixOf(blocked, prefix);
        };
        EXPECT_EQ(write(*handler, test::bytesOf("new")), SecureStorageResultAddFailed);
        EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
        EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("old")));
    }
    // The first move fails: nothing has changed.
    const auto unmoved = hookedStorage();
    // Move 0 is that of the "secret_" file. As long as it has not happened, the old pair is still
    // complete, so the write can be given up and reported as failed.
    unmoved->onMove = [](int move) { return move != 0; };
    EXPECT_EQ(write(*unmoved, test::bytesOf("new")), SecureStorageResultAddFailed);
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("old")));

    const auto handler = storage();
    ASSERT_EQ(write(*handler, test::bytesOf("old")), SecureStorageResultOK);
    // With the folder gone, a write has nowhere to put its files, and a read finds no item rather
    // than a broken one.
    std::filesystem::rename(store_, store_ + "-moved");
    EXPECT_EQ(write(*handler, test::bytesOf("new")), SecureStorageResultAddFailed);
    SecureBytes value;
    EXPECT_EQ(handler->readItem(value, key1, key2, key3), SecureStorageResultItemNotFound);
}

TEST_P(SecureStorageTest, AWrittenItemIsReadBackBeforeItReplacesTheOldOne) {
    ASSERT_EQ(write(*storage(), test::bytesOf("old")), SecureStorageResultOK);
    for (const File damaged : {File::Secret, File::Secure}) {
        const auto handler = hookedStorage();
        handler->onWrite = [damaged](const std::string& prefix, SecureBytes& content) {
            if (isPrefixOf(damaged, prefix)) {
                // The middle byte is past the length field in both files. For this 9-byte value
                // the "secure_" file has 4 + 9 + 16 = 29 bytes, and 29 / 2 = 14 is the second byte
                // of the tag. In the "secret_" file it is inside the wrapped key.
                content[content.size() / 2] ^= 0x01; // the disk gave back another byte
            }
            return true;
        };
        EXPECT_EQ(write(*handler, test::bytesOf("new value")), SecureStorageResultAddFailed);
        EXPECT_TRUE(log.has("The item written for " + path(File::Secret) + " does not read back"));
        EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
        EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("old")));
    }
}

TEST_P(SecureStorageTest, TheSecretFileMovesFirstAndASecondMoveThatFailsStillLeavesTheNewValue) {
    ASSERT_EQ(write(*storage(), test::bytesOf("old")), SecureStorageResultOK);
    const auto handler = hookedStorage();
    // Once the "secret_" file is in place the old value can no longer be opened, so the write
    // counts as done even though the "secure_" file could not follow. Reporting a failure would
    // claim that the old value is still there.
    handler->onMove = [](int move) { return move != 1; };
    EXPECT_EQ(write(*handler, test::bytesOf("new")), SecureStorageResultOK);
    EXPECT_TRUE(log.has(path(File::Secure) + " cannot be replaced"));
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("new")));
    // The new "secret_" file, the old "secure_" file and the new sealed value under its temporary
    // name.
    EXPECT_EQ(itemFiles().size(), 3u);

    // The next write moves the waiting file into place before it begins.
    handler->onWrite = [](const std::string&, SecureBytes&) { return false; };
    // Must be cleared, or the hook could refuse the very move that finishes the earlier write.
    handler->onMove = nullptr;
    EXPECT_EQ(write(*handler, test::bytesOf("newer")), SecureStorageResultAddFailed);
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("new")));
}

TEST_P(SecureStorageTest, ProcessesWritingAndReadingOneItemLoseNothing) {
    // Gives the reader below an item from its first read on, and makes the persisted key before
    // the writers start. Its text also begins with "writer ".
    ASSERT_EQ(write(*storage(), test::bytesOf(writtenText(0, 0))), SecureStorageResultOK);
    constexpr int kRounds = 15;
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        const pid_t child = startWriter({GetParam(), writer, kRounds, key3, store_});
        ASSERT_GT(child, 0);
        writers.push_back(child);
    }
    const auto reader = storage();
    int reads = 0;
    int badReads = 0;
    // Reads go on as long as a writer runs, without any agreement with it, so they fall between
    // its file steps. running() does not reap, which leaves both statuses for the loop after this
    // one.
    while (std::any_of(writers.begin(), writers.end(), running)) {
        SecureBytes value;
        ++reads;
        if (reader->readItem(value, key1, key2, key3) != SecureStorageResultOK ||
            test::plain(SecureString(value.data(), value.size())).rfind("writer ", 0) != 0) {
            ++badReads;
        }
    }
    for (const pid_t writer : writers) {
        expectWriterSucceeded(writer);
    }
    EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
    const auto [result, value] = read();
    ASSERT_EQ(result, SecureStorageResultOK);
    const std::string last = test::plain(SecureString(value.data(), value.size()));
    // Either process may be the last to write, but its last write is round 15.
    EXPECT_TRUE(last == writtenText(1, kRounds) || last == writtenText(2, kRounds)) << last;
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));
}

// Two processes that start at once where no key is stored yet may both make one; both end up
// using the same, so that each one's item reads in a later run.
TEST_P(SecureStorageTest, ProcessesThatFindNoKeyAllUseOneKey) {
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        // One round each and an item of its own for each writer, so neither overwrites the
        // other's. No write comes before, which is what leaves them without a key.
        const pid_t child = startWriter({GetParam(), writer, 1, "item" + std::to_string(writer), store_});
        ASSERT_GT(child, 0);
        writers.push_back(child);
    }
    for (const pid_t writer : writers) {
        expectWriterSucceeded(writer);
    }
    // One handler loads one key. If the writers had wrapped with different keys, at least one of
    // the two items could not be opened here.
    const auto handler = storage();
    for (int writer = 1; writer <= 2; ++writer) {
        SCOPED_TRACE(writer);
        SecureBytes value;
        EXPECT_EQ(handler->readItem(value, key1, key2, "item" + std::to_string(writer)), SecureStorageResultOK);
        EXPECT_EQ(value, test::bytesOf(writtenText(writer, 1)));
    }
}

TEST_P(SecureStorageTest, ReadingAfterThePersistedKeyIsGoneIsAnError) {
    ASSERT_EQ(write(*storage(), test::bytesOf("share")), SecureStorageResultOK);
    forgetPersistedKey();

    const auto handler = storage();
    SecureBytes value = test::bytesOf("not replaced");
    // The files are whole but their data key was wrapped for the lost key, so this is an error and
    // not a missing item.
    EXPECT_EQ(handler->readItem(value, key1, key2, key3), SecureStorageResultOSError);
    EXPECT_TRUE(value.empty());
    EXPECT_TRUE(log.has("NCryptDecrypt failed"));
    // The first operation made a new key, which serves new items.
    EXPECT_FALSE(persistedKey().empty());
    ASSERT_EQ(write(*handler, test::bytesOf("new share")), SecureStorageResultOK);
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("new share")));
}

TEST_P(SecureStorageTest, DeletingRemovesEveryFileOfTheItem) {
    const auto handler = storage();
    ASSERT_EQ(write(*handler, test::bytesOf("value")), SecureStorageResultOK);
    // A file under a temporary name can hold the item's sealed value, so a deletion that left it
    // behind would not have removed the item.
    test::writeBytes(temporaryPath(File::Secure), test::bytesOf("left by a stopped write"));
    EXPECT_EQ(handler->deleteItem(key1, key2, key3), SecureStorageResultOK);
    EXPECT_TRUE(itemFiles().empty());
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultItemNotFound, SecureBytes()));
    EXPECT_EQ(log.countMentions("Could not read data for keys:account, com.example.storage, item ret=3"), 2u);

    // Deleting what is not there is a success, so a caller can repeat a deletion.
    EXPECT_EQ(handler->deleteItem(key1, key2, key3), SecureStorageResultOK);
    // A name the file system refuses: the deletion cannot be done, and says so.
    EXPECT_EQ(handler->deleteItem(std::string(300, 'x'), key2, key3), SecureStorageResultDeleteFailed);
}

TEST_P(SecureStorageTest, AnItemOfTheOlderFormIsMovedToTheEncryptedFiles) {
    // The older form joins key3, key2 and key1 without a separator and holds the bare value, with
    // no length field.
    const std::string olderFile = store_ + "/itemcom.example.storageaccount";
    test::writeBytes(olderFile, test::bytesOf("older value"));

    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("older value")));
    EXPECT_TRUE(log.has("Item not found, try old 'secure' storage..."));
    EXPECT_TRUE(log.has("Item was found - migrate to more secure storage..."));
    EXPECT_TRUE(log.has("Migration successful, delete old item..."));
    // The older file is gone too: it would be listed here, as only the key file and the lock file
    // are left out.
    EXPECT_EQ(itemFiles(), (std::set<std::string>{secretName, secureName}));

    log.clear();
    EXPECT_EQ(read(), std::make_pair(SecureStorageResultOK, test::bytesOf("older value")));
    EXPECT_FALSE(log.has("Item not found, try old 'secure' storage..."));
}

TEST_P(SecureStorageTest, WithEncryptionOffOnlyTheUnencryptedFileIsUsed) {
    ASSERT_EQ(write(*storage(), test::bytesOf("encrypted")), SecureStorageResultOK);
    // An item in the older form, which a read with encryption on would move to the encrypted
    // files. With encryption off it must be neither returned nor touched, and it is still there at
    // the end.
    test::writeBytes(store_ + "/otherserviceaccount", test::bytesOf("older form"));

    const auto handler = storage();
    handler->setEncryption(false);
    SecureBytes value;
    EXPECT_EQ(handler->readItem(value, key1, key2, key3), SecureStorageResultItemNotFound);
    EXPECT_EQ(handler->readItem(value, "account", "service", "other"), SecureStorageResultItemNotFound);

    const SecureBytes plainValue = test::sequence(300, 1);
    ASSERT_EQ(write(*handler, plainValue), SecureStorageResultOK);
    const std::string unencrypted = path(File::Unencrypted);
    EXPECT_EQ(std::filesystem::path(unencrypted).filename(), "unencrypted_item_com.example.storage_account");
    // Length and value only: with nothing sealed there is no tag, and 304 bytes are the whole
    // file.
    SecureBytes expected = kLength300;
    expected.insert(expected.end(), plainValue.begin(), plainValue.end());
    EXPECT_EQ(fileBytes(unencrypted), expected);
    EXPECT_EQ(test::modeOf(unencrypted), 0600u);
    EXPECT_EQ(handler->readItem(value, key1, key2, key3), SecureStorageResultOK);
    EXPECT_EQ(value, plainValue);
    EXPECT_EQ(handler->deleteItem(key1, key2, key3), SecureStorageResultOK);
    // The deletion has also taken the encrypted pair written at the start, although encryption is
    // off in this handler.
    EXPECT_EQ(itemFiles(), (std::set<std::string>{"otherserviceaccount"}));
}

TEST_P(SecureStorageTest, EncryptionSwitchedOnAfterTheFirstOperationCannotWrap) {
    const auto handler = storage();
    handler->setEncryption(false);
    SecureBytes value;
    // This operation makes the handler settle its key while encryption is off, so it goes without
    // one. Switching encryption on later does not make up for that.
    EXPECT_EQ(handler->readItem(value, key1, key2, key3), SecureStorageResultItemNotFound);
    handler->setEncryption(true);
    // The failure arrives as an exception here, not as a result code, and comes before any file is
    // made.
    EXPECT_EQ(test::exceptionText([&] { (void)write(*handler, test::bytesOf("value")); }),
              "NCryptEncrypt failed");
    EXPECT_TRUE(itemFiles().empty());
}

TEST_P(SecureStorageTest, KeyTextsNeitherLeaveTheFolderNorShareAFile) {
    const auto handler = storage();
    const struct {
        std::string key1, key2, key3, value;
    } items[] = {
        {"../../outside", "/etc", "..", "climbing"},
        {"1", "23", "x", "first"},   // run together as "x231"
        {"31", "2", "x", "second"},  // also "x231"
        {"b", "c_a", "d", "third"},  // joined with "_" as "d_c_a_b"
        {"a_b", "c", "d", "fourth"}, // also "d_c_a_b"
        {"", "", "", "empty keys"},
    };
    // All items are written before the first is read; two that shared a file would then show as a
    // wrong value.
    for (const auto& item : items) {
        ASSERT_EQ(handler->writeItem(test::bytesOf(item.value), item.key1, item.key2, item.key3),
                  SecureStorageResultOK);
    }
    for (const auto& item : items) {
        SCOPED_TRACE(item.value);
        SecureBytes value;
        EXPECT_EQ(handler->readItem(value, item.key1, item.key2, item.key3), SecureStorageResultOK);
        EXPECT_EQ(value, test::bytesOf(item.value));
    }
    EXPECT_EQ(entriesOf(folder_.path()), (std::set<std::string>{"store"}));
    // Six items with two files each: 12 different names.
    EXPECT_EQ(itemFiles().size(), 2 * std::size(items));
    // Slashes inside a key text become "%2F", so the texts cannot form a path. The ".." is
    // harmless as part of a longer name.
    EXPECT_EQ(itemFiles().count("secret_.._%2Fetc_..%2F..%2Foutside"), 1u);
}

TEST_P(SecureStorageTest, AnOlderFormNameOutsideTheFolderIsNeverRead) {
    const std::string outside = folder_.file("outside");
    test::writeBytes(outside, test::bytesOf("not an item"));
    SecureBytes value;
    // With key2 and key3 empty, the older form's name is "../outside", which from the storage
    // folder leads to the file just made. The file is left as it was, so it was not migrated and
    // deleted either.
    EXPECT_EQ(storage()->readItem(value, "../outside", "", ""), SecureStorageResultItemNotFound);
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(fileBytes(outside), test::bytesOf("not an item"));
}

// The writer process of the tests above: this program started again with this case alone.
TEST(SecureStorageWriterProcess, WritesItsRounds) {
    const char* assignment = std::getenv(kWriterTask);
    // In an ordinary run of all tests the variable is not set and the case is skipped.
    if (assignment == nullptr) {
        GTEST_SKIP() << "runs only as a writer process that a storage test starts";
    }
    std::istringstream in(assignment);
    WriterTask task;
    int kind = 0;
    in >> kind >> task.writer >> task.rounds >> task.item;
    // The rest of the line is the folder, so a path with spaces survives; std::ws drops the space
    // in front of it.
    std::getline(in >> std::ws, task.folder);
    task.kind = static_cast<KeyStoreKind>(kind);
    ASSERT_FALSE(task.folder.empty()) << assignment;
    // Two handlers with key stores of their own over one folder. Odd rounds go through the first
    // and even rounds through the second, so each has to cope with files the other has replaced
    // since its last write.
    SecureStorageHandlerLinux first(task.folder, keyStoreOf(task.kind, task.folder));
    SecureStorageHandlerLinux second(task.folder, keyStoreOf(task.kind, task.folder));
    for (int round = 1; round <= task.rounds; ++round) {
        SCOPED_TRACE(round);
        SecureStorageHandlerLinux& storage = round % 2 ? first : second;
        EXPECT_EQ(storage.writeItem(test::bytesOf(writtenText(task.writer, round)), kAccount, kStorageService, task.item),
                  SecureStorageResultOK);
    }
}

} // namespace
} // namespace vantorel
