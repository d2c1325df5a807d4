#pragma once

#include <QString>

#include <string>
#include <vector>

namespace emoji_generator {

// One fully-qualified entry of the emoji list, with the headings in force at its line.
struct EmojiEntry {
    std::u32string sequence;
    QString name;
    QString group;
    QString subgroup;
};

// Unicode's emoji-test.txt, read as far as the catalogue needs it: the fully-qualified
// entries outside the group "Component", in file order. The catalogue's rows, names and
// images are fixed for one edition of the list, so any other edition is refused.
class EmojiTestFile {
public:
    static constexpr const char* supportedVersion = "15.0";

    // Throws std::runtime_error when the file cannot be read, is of another version or
    // holds a line that is not of the list's form.
    static EmojiTestFile read(const QString& path);

    const std::vector<EmojiEntry>& entries() const noexcept { return entries_; }

private:
    std::vector<EmojiEntry> entries_;
};

} // namespace emoji_generator
