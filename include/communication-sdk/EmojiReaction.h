#pragma once

#include <memory>
#include <string>
#include <utility>

namespace vantorel {

class Participant;

// One person's reaction with one emoji to a message.
class EmojiReaction {
public:
    EmojiReaction(std::string emoji, std::shared_ptr<Participant> participant)
        : emoji_(std::move(emoji)), participant_(std::move(participant)) {}

    const std::string& getEmoji() const { return emoji_; }
    const std::shared_ptr<Participant>& getParticipant() const { return participant_; }

private:
    std::string emoji_;
    std::shared_ptr<Participant> participant_;
};

} // namespace vantorel
