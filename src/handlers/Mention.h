#pragma once

#include <memory>
#include <string>

namespace vantorel {

class Participant;

// One mention of a participant in a markdown text: where its markup lies in the text,
// from its "@" to its closing ">" inclusive.
class Mention {
public:
    // Line and column (0-based, the column in bytes) and length as the parser reports
    // them; line breaks are line feeds, carriage returns or both, as for the parser. The
    // parser's column and length may be off where it strips a quote marker or expands a
    // tab, so the markup is looked up on its line: the one starting nearest to the
    // reported column gives column, position (byte offset of its "@" in the text) and
    // length.
    Mention(std::shared_ptr<Participant> participant, int line, int column, int length,
            const std::string& text);

    const std::shared_ptr<Participant>& getParticipant() const { return participant_; }
    int getLine() const { return line_; }
    int getColumn() const { return column_; }
    int getPosition() const { return position_; }
    int getLength() const { return length_; }

private:
    void locate(const std::string& text);

    std::shared_ptr<Participant> participant_;
    int line_;
    int column_;
    int position_ = 0;
    int length_;
};

} // namespace vantorel
