// A message's reactions kept in step with the SDK's: one entry per emoji, most authors first,
// and what each update announces.

#include "communication-sdk/EmojiReaction.h"

#include "SdkChat.h"
#include "communication-sdk/Participant.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/MessageNormal.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

using messagestest::kAnn;
using messagestest::kBob;
using messagestest::kMe;
using messagestest::RoomView;
using messagestest::SdkChat;

namespace {

using Reactions = std::vector<std::shared_ptr<vantorel::EmojiReaction>>;

// Renders each entry as its emoji followed by its count, so a single comparison checks which
// entries exist, their order and their counts. An entry for b with three authors reads "b3".
QStringList emojiOf(const QList<EmojiReaction*>& reactions) {
    QStringList emoji;
    for (const EmojiReaction* reaction : reactions) {
        emoji.append(QStringLiteral("%1%2").arg(reaction->emoji()).arg(reaction->reactionCount()));
    }
    return emoji;
}

} // namespace

class EmojiReactionTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        chat = std::make_unique<SdkChat>();
        room = std::make_unique<RoomView>(chat->room());
        message = std::make_unique<MessageNormal>(chat->message({.id = "m1"}), room.get());
    }
    // Resets in the reverse order of init(): the message was built with a pointer to the room, and
    // the room came from the chat.
    void cleanup() {
        message.reset();
        room.reset();
        chat.reset();
    }

    void mostAuthorsComeFirst() {
        QSignalSpy updated(message.get(), &Message::ReactionsUpdated);
        // Six reactions collapse into three entries. The order of the input is a, b, c, so the
        // expected b3, c2, a1 can only come from sorting by count, and the whole batch gives one
        // signal.
        message->updateReactions(
            reactions({{"a", kAnn}, {"b", kAnn}, {"b", kBob}, {"b", kMe}, {"c", kAnn}, {"c", kBob}}));
        QCOMPARE(emojiOf(message->getReactions()), (QStringList{"b3", "c2", "a1"}));
        QCOMPARE(updated.count(), 1);
    }

    void equalCountsKeepTheirOrder() {
        message->updateReactions(reactions({{"a", kAnn}, {"b", kBob}}));
        QCOMPARE(emojiOf(message->getReactions()), (QStringList{"a1", "b1"}));
        // The same reactions in the other order change nothing: with one author each, a stays
        // ahead because it already was, not because of the order the SDK hands over.
        message->updateReactions(reactions({{"b", kBob}, {"a", kAnn}}));
        QCOMPARE(emojiOf(message->getReactions()), (QStringList{"a1", "b1"}));
        // Another author moves an entry up.
        message->updateReactions(reactions({{"b", kBob}, {"a", kAnn}, {"b", kAnn}}));
        QCOMPARE(emojiOf(message->getReactions()), (QStringList{"b2", "a1"}));
    }

    void emojiNoLongerReactedWithLeavesAndIsFreed() {
        message->updateReactions(reactions({{"a", kAnn}, {"b", kBob}}));
        // The front entry is a, since equal counts keep the order given. The QPointer turns null
        // when the entry is destroyed, which is what the last check waits for.
        QPointer<EmojiReaction> leaving = message->getReactions().front();
        QSignalSpy updated(message.get(), &Message::ReactionsUpdated);
        message->updateReactions(reactions({{"b", kBob}}));
        QCOMPARE(emojiOf(message->getReactions()), (QStringList{"b1"}));
        QCOMPARE(updated.count(), 1);
        // Retries while running the event loop, so an entry whose deletion is deferred also
        // passes. An immediate check would demand deletion inside updateReactions().
        QTRY_VERIFY(!leaving);
    }

    // When the set and order of entries stay the same, only the entry's own signal fires and the
    // message's stays silent. The entry must be updated in place, because the pointer taken before
    // the second update is still read after it.
    void newAuthorsAloneAreTheEntrysNews() {
        message->updateReactions(reactions({{"a", kAnn}}));
        EmojiReaction* entry = message->getReactions().front();
        QSignalSpy entryUpdated(entry, &EmojiReaction::reactionsUpdated);
        QSignalSpy updated(message.get(), &Message::ReactionsUpdated);
        QVERIFY(!entry->emojiByMe());
        message->updateReactions(reactions({{"a", kAnn}, {"a", kMe}}));
        QCOMPARE(entryUpdated.count(), 1);
        QCOMPARE(updated.count(), 0);
        QVERIFY(entry->emojiByMe());
        QCOMPARE(entry->reactionCount(), 2);
        // One author per line, in the order of the reactions.
        QCOMPARE(entry->authorsText(), QStringLiteral("Ann Lee\nMia Meyer"));
        QCOMPARE(entry->emojiText(), std::string("a"));
    }

    void storedReactionsShowWithTheMessage() {
        chat->storeMessage({.id = "m2", .sent = 1000});
        chat->react("m2", kAnn, "👍", 2000);
        chat->react("m2", kBob, "👍", 3000);
        chat->react("m2", kBob, "🎉", 4000);
        // The reactions are stored before this view is built and updateReactions() is not called
        // here, so construction alone has to pick them up.
        MessageNormal view(chat->load("m2"), room.get());
        QCOMPARE(emojiOf(view.getReactions()), (QStringList{"👍2", "🎉1"}));
        QCOMPARE(view.getReactions().front()->parent(), &view);
    }

private:
    // Makes one SDK reaction per pair of emoji and author, so an emoji with three authors appears
    // three times. Grouping them is left to updateReactions(), which takes the complete list and
    // not a change to it.
    Reactions reactions(std::initializer_list<std::pair<const char*, std::string>> entries) const {
        Reactions list;
        for (const auto& [emoji, userId] : entries) {
            list.push_back(std::make_shared<vantorel::EmojiReaction>(emoji, chat->storedPerson(userId)));
        }
        return list;
    }

    // Members are destroyed in reverse order of declaration, so this order matches the one in
    // cleanup().
    std::unique_ptr<SdkChat> chat;
    std::unique_ptr<RoomView> room;
    std::unique_ptr<MessageNormal> message;
};

TAVIMO_TEST_CLASS(EmojiReactionTest);

#include "EmojiReactionTest.moc"
