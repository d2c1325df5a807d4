#pragma once

#include <memory>
#include <utility>

namespace vantorel {

class Participant;

// One mention of a participant in a markdown text: where its markup lies in the text,
// from its "@" to its closing ">" inclusive. Line and column are 0-based, the column in
// bytes; a line ends at a line feed, a carriage return or both.
class Mention {
public:
    Mention(std::shared_ptr<Participant> participant, int line, int column, int position, int length)
        : participant_(std::move(participant)), line_(line), column_(column), position_(position),
          length_(length) {}

    const std::shared_ptr<Participant>& getParticipant() const { return participant_; }
    int getLine() const { return line_; }
    int getColumn() const { return column_; }
    // Byte offset of the "@" in the text.
    int getPosition() const { return position_; }
    // Byte length of the markup.
    int getLength() const { return length_; }

private:
    std::shared_ptr<Participant> participant_;
    int line_;
    int column_;
    int position_;
    int length_;
};

} // namespace vantorel
