/*
 * Checks on a real file system that private files get mode 0600, that links, pipes and directories
 * are refused, and how the two moves treat a taken target. Each test gets its own temporary
 * directory from the fixture. Contents are compared as SecureBytes; since read returns an
 * optional, a failed read also fails such a comparison.
 */
#include "platform/PrivateFile.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {
namespace {

SecureBytes bytesOf(const std::string& text) {
    return SecureBytes(text.begin(), text.end());
}

unsigned modeOf(const std::string& path) {
    // Zeroing the struct makes a failed lstat give mode 0, which no test here expects. lstat looks
    // at a link itself, and the mask drops the file type: 0100600 becomes 0600.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class PrivateFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(PrivateFileTest, FilesAreForTheUserAloneAlsoWhenTheyExistedWithAWiderMode) {
    const std::string path = dir.file("secret");
    ASSERT_TRUE(PrivateFile::write(path, bytesOf("first")));
    EXPECT_EQ(modeOf(path), 0600u);
    // Widening the mode by hand shows that write also narrows a file that already exists, not just
    // one it creates.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(PrivateFile::write(path, bytesOf("second")));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(PrivateFile::read(path), bytesOf("second"));

    std::set<std::string> made;
    for (int i = 0; i < 3; ++i) {
        const std::string written = PrivateFile::writeNew(dir.file("item~"), bytesOf("x"));
        // rfind at position 0 is a starts-with test. The path begins with the given prefix, but
        // each call must pick a fresh name, so the set ends up with three.
        ASSERT_EQ(written.rfind(dir.file("item~"), 0), 0u);
        EXPECT_EQ(modeOf(written), 0600u);
        made.insert(written);
    }
    EXPECT_EQ(made.size(), 3u);
}

TEST_F(PrivateFileTest, ASymbolicLinkIsNeitherWrittenThroughNorRead) {
    const std::string target = dir.file("target");
    const std::string link = dir.file("link");
    ASSERT_TRUE(PrivateFile::write(target, bytesOf("target")));
    std::filesystem::create_symlink(target, link);

    EXPECT_FALSE(PrivateFile::write(link, bytesOf("through the link")));
    EXPECT_FALSE(PrivateFile::read(link).has_value());
    EXPECT_FALSE(PrivateFile::isRegular(link));
    EXPECT_TRUE(PrivateFile::isRegular(target));
    // The refused write must leave the target as it was, not emptied by an early truncation.
    EXPECT_EQ(PrivateFile::read(target), bytesOf("target"));

    // A link to a place that does not exist yet is not followed to create it either.
    std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("dangling"));
    EXPECT_FALSE(PrivateFile::write(dir.file("dangling"), bytesOf("x")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
}

TEST_F(PrivateFileTest, OnlyRegularFilesAreReadAndAPipeDoesNotBlock) {
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(PrivateFile::read(pipe).has_value()); // returns at once: no writer needed
    EXPECT_FALSE(PrivateFile::isRegular(pipe));
    EXPECT_FALSE(PrivateFile::read(dir.path()).has_value());
    EXPECT_FALSE(PrivateFile::isRegular(dir.path()));
    EXPECT_FALSE(PrivateFile::read(dir.file("missing")).has_value());
}

TEST_F(PrivateFileTest, ReplaceMovesOverAndMoveIfAbsentNeverDoes) {
    const std::string from = dir.file("from");
    const std::string to = dir.file("to");
    ASSERT_TRUE(PrivateFile::write(from, bytesOf("new")));
    ASSERT_TRUE(PrivateFile::write(to, bytesOf("old")));
    // The result is an errno value, not a bool. A refused move leaves the source in place, which
    // the replace below relies on.
    EXPECT_EQ(PrivateFile::moveIfAbsent(from, to), EEXIST);
    EXPECT_EQ(PrivateFile::read(to), bytesOf("old"));
    EXPECT_TRUE(PrivateFile::replace(from, to));
    EXPECT_EQ(PrivateFile::read(to), bytesOf("new"));
    EXPECT_FALSE(std::filesystem::exists(from));
}

} // namespace
} // namespace vantorel
