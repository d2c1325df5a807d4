// File names from outside become one harmless entry of a folder.

#include "misc/safeFileName.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(SafeFileName, OnlyABaseNameWithoutSeparatorsDotDotOrControlCharactersIsLeft) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.jpg", "photo.jpg"},
        {"report 2024 (final).pdf", "report 2024 (final).pdf"},
        {"Grüße.txt", "Grüße.txt"},
        {"../../etc/passwd", "passwd"},
        {"dir\\..\\..\\win.ini", "win.ini"},
        {"/absolute/path/key.pem", "key.pem"},
        {"name/", "attachment"},
        {"..", "attachment"},
        {".", "attachment"},
        {"...", "attachment"},
        {"", "attachment"},
        {".\x01.", "attachment"},
        {"..hidden", "hidden"},
        {"tab\tand\nnewline\x7f.txt", "tabandnewline.txt"},
        {"trailing dots...", "trailing dots"},
        {".bashrc", ".bashrc"},
        {"a..b.txt", "a..b.txt"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const std::string safe = safeFileName(name);
        EXPECT_EQ(safe, expected);
        // A cleaned name must pass the folder check unchanged, so that the two functions can be
        // used one after the other.
        EXPECT_EQ(pathInsideFolder("/data/files", safe), "/data/files/" + safe);
    }
    // The second argument replaces the default fallback name.
    EXPECT_EQ(safeFileName("..", "file"), "file");
}

TEST(SafeFileName, APathOutsideItsFolderIsRefused) {
    // Bad names are refused with an empty string, not repaired as safeFileName does.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "/data/files/x"},
        {"..", ""},
        {".", ""},
        {"../x", ""},
        {"sub/x", ""},
        {"/etc/x", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pathInsideFolder("/data/files", name), expected);
        // A slash at the end of the folder must not be doubled: both spellings give /data/files/x.
        EXPECT_EQ(pathInsideFolder("/data/files/", name), expected);
    }
}

} // namespace
} // namespace vantorel
