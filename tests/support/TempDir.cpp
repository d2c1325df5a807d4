#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ftw.h>
#include <stdexcept>
#include <vector>

namespace vantorel::test {

namespace {

// Removes what it can and goes on, as the folder is only the test's scratch space.
int removeEntry(const char* path, const struct stat* /*status*/, int /*kind*/, FTW* /*walk*/) {
    std::remove(path);
    return 0;
}

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavimo-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buffer.data();
}

// The C library's tree walk, not std::filesystem's: the latter closes its directories through
// closedir, which ThreadSanitizer checks against the last close of the same descriptor number.
// The SIP stack's threads close sockets without a hand-over to the test's thread, and opendir
// does not tell ThreadSanitizer that the number was made anew, so it saw a race there, and its
// report of a descriptor with no known maker crashed the runtime. The C library opens and closes
// the walk's directories through calls of its own, which ThreadSanitizer does not check.
TempDir::~TempDir() {
    nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

} // namespace vantorel::test
