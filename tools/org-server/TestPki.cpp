/*
 * Makes the test keys and certificates by running a script in a child process, and hands out their
 * paths. The constructor works under a file lock and reruns the script unless a stamp file shows
 * that the folder is at least as new as the script. The TLS sets are only paths into that folder.
 */
#include "TestPki.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orgserver {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStamp = ".made";

// Holds an exclusive lock on the file while it lives.
class FileLock {
public:
    // O_CLOEXEC keeps the script's process from inheriting the descriptor, and with it the lock.
    explicit FileLock(const std::string& path)
        : descriptor_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (descriptor_ < 0 || flock(descriptor_, LOCK_EX) != 0) {
            throw std::runtime_error("Cannot lock " + path);
        }
    }
    // Closing the descriptor gives up the lock; the file itself stays for the next user.
    ~FileLock() { close(descriptor_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int descriptor_;
};

bool isCurrent(const std::string& folder) {
    std::error_code error;
    const fs::file_time_type made = fs::last_write_time(folder + "/" + kStamp, error);
    // A missing stamp sets error and counts as not current; equal times count as current.
    return !error && made >= fs::last_write_time(TAVIMO_TEST_PKI_SCRIPT);
}

} // namespace

const TestPki& TestPki::instance() {
    // Initialised once even when threads race here; if the constructor throws, the next call tries
    // again.
    static const TestPki pki(TAVIMO_TEST_PKI_DIR);
    return pki;
}

TestPki::TestPki(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(fs::path(folder_).parent_path());
    // The lock file lies beside the folder, since remove_all below would delete it inside. Its
    // parent must therefore exist first.
    const FileLock lock(folder_ + ".lock");
    // Checked with the lock held, so a process that waited finds the other's fresh stamp and skips
    // the work.
    if (!isCurrent(folder_)) {
        fs::remove_all(folder_);
        make(folder_);
        // Written last: if make() throws, no stamp is left and the next use starts over.
        std::ofstream(folder_ + "/" + kStamp).put('\n');
    }
}

void TestPki::make(const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/bash", "bash", TAVIMO_TEST_PKI_SCRIPT, folder.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and 127 makes the check below throw.
        _exit(127);
    }
    int status = 0;
    // The fork result is tested first, because waitpid with -1 would wait for any child.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("make-test-pki failed for " + folder);
    }
}

std::string TestPki::file(const std::string& name) const {
    return folder_ + "/" + name;
}

std::string TestPki::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("Test PKI file missing: " + name);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TlsFiles TestPki::mutualTls() const {
    // The order follows TlsFiles: certificate, key, client CA, revocation list; the version flags
    // keep their false defaults.
    return {file("server.pem"), file("server.key"), file("ca.pem"), file("crl.pem")};
}

TlsFiles TestPki::serverOnlyTls() const {
    return {file("server.pem"), file("server.key"), "", ""};
}

TlsFiles TestPki::sipStackTls() const {
    return {file("sip-server.pem"), file("sip-server.key"), "", ""};
}

TlsFiles TestPki::selfSignedTls() const {
    return {file("self-signed.pem"), file("self-signed.key"), "", ""};
}

} // namespace orgserver
