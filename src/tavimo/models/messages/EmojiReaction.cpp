/*
 * Holds the people behind one emoji as a list that is replaced as a whole. Names and count are
 * derived from it on reading, while emojiByMe_ is computed in setAuthors, before the one signal
 * that makes QML read them again.
 */
#include "tavimo/models/messages/EmojiReaction.h"

#include "communication-sdk/Participant.h"

#include <algorithm>
#include <utility>

EmojiReaction::EmojiReaction(std::string emojiText, QObject* parent)
    : QObject(parent), emojiText_(std::move(emojiText)), emoji_(QString::fromStdString(emojiText_)) {}

QString EmojiReaction::authorsText() const {
    QString text;
    for (const auto& author : authors_) {
        if (!text.isEmpty()) {
            text += u'\n';
        }
        // A null author adds no name, though reactionCount still counts it.
        text += author ? QString::fromStdString(author->getName(vantorel::FirstLast)) : QString();
    }
    return text;
}

void EmojiReaction::setAuthors(Authors authors) {
    authors_ = std::move(authors);
    emojiByMe_ = std::any_of(authors_.begin(), authors_.end(),
                             [](const auto& author) { return author && author->isMe(); });
    emit reactionsUpdated();
}
