#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
class Participant;
} // namespace vantorel

// One emoji that people reacted with to a message, and who they are.
class EmojiReaction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reactions belong to their message")
    Q_PROPERTY(QString emoji READ emoji CONSTANT)
    Q_PROPERTY(QString authorsText READ authorsText NOTIFY reactionsUpdated)
    Q_PROPERTY(int reactionCount READ reactionCount NOTIFY reactionsUpdated)
    Q_PROPERTY(bool emojiByMe READ emojiByMe NOTIFY reactionsUpdated)
public:
    using Authors = std::vector<std::shared_ptr<vantorel::Participant>>;

    // The emoji as the SDK stores it (UTF-8).
    explicit EmojiReaction(std::string emojiText, QObject* parent = nullptr);

    QString emoji() const { return emoji_; }
    // The key for matching and toggling.
    const std::string& emojiText() const { return emojiText_; }
    // Each author's first and last name, one a line.
    QString authorsText() const;
    int reactionCount() const { return static_cast<int>(authors_.size()); }
    bool emojiByMe() const { return emojiByMe_; }

    void setAuthors(Authors authors);

signals:
    void reactionsUpdated();

private:
    Authors authors_;
    std::string emojiText_;
    QString emoji_;
    bool emojiByMe_ = false;
};
