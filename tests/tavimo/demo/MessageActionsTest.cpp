// Alice, Bob and Carol share a room that Alice makes; Carol's program runs but she never opens
// the room. Resting the pointer on a message brings up its actions, and each side sees what
// the other did: Bob reacts with 👍 from the picker, and Alice sees the chip "1" whose tool tip
// names him, joins it ("2") and finds 👍 among her favourites; Alice edits her message, which
// Bob's bubble shows with "Edited"; Bob replies quoting it, and a click on the quote in Alice's
// window makes the original blink; her message reads "Read by: Bob Demo", and its panel lists
// Bob as having read it and Carol as not; she deletes a message, which Bob's window shows as
// deleted; her favourites and skin tone are still there when her program starts again.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QtTest>

using namespace driversteps;

namespace {
const QString kTitle = QStringLiteral("Lunch");
const QString kFirst = QStringLiteral("Lunch at noon?");
const QString kEdited = QStringLiteral("Lunch at one?");
const QString kReply = QStringLiteral("One works for me");
const QString kGone = QStringLiteral("Wrong room, sorry");
const QString kThumbsUp = QStringLiteral("👍");
// The fourth of the skin-tone forms that the picker offers (the first is the plain emoji).
const int kTone = 3;
const QString kWavingHand = QStringLiteral("👋");
const QString kWavingHandToned = QStringLiteral("👋🏽");
const QString kClappingToned = QStringLiteral("👏🏽");
// The rows' colour while a message blinks.
const QString kAttentionColour = QStringLiteral("#acb0b9");

// The list shows the newest message as row 0.
QString row(int index, const QString& inner) {
    return QStringLiteral("chatMessageItem_%1/%2").arg(index).arg(inner);
}

// The pointer rests on the row's message, which holds the text, and brings up its actions.
QList<QJsonObject> restOn(int index, const QString& text) {
    return {waitFor(row(index, QStringLiteral("messageText")), QStringLiteral("text"), text,
                    kOverSipMilliseconds, QStringLiteral("waitContains")),
            hover(row(index, QStringLiteral("messageText"))),
            waitShown(row(index, QStringLiteral("actionRow")), QStringLiteral("visible"),
                      QStringLiteral("true"))};
}

// The reaction picker opened from the row's action row.
QList<QJsonObject> openPicker(int index, const QString& text) {
    QList<QJsonObject> steps = restOn(index, text);
    steps << click(row(index, QStringLiteral("addEmojiButton")))
          << waitShown(QStringLiteral("emojiSearchText"), QStringLiteral("activeFocus"),
                       QStringLiteral("true"));
    return steps;
}

QJsonObject waitEmoji(const QString& name) {
    return waitShown(name, QStringLiteral("visible"), QStringLiteral("true"));
}

QJsonObject waitReactionCount(const QString& emoji, const QString& count) {
    return waitOverSip(QStringLiteral("reaction_%1/reactionCount").arg(emoji), QStringLiteral("text"), count);
}

QJsonObject waitHolding(const QString& objectName, const QString& text, int timeout) {
    return waitFor(objectName, QStringLiteral("text"), text, timeout, QStringLiteral("waitContains"));
}

// A picture of the window in the test's folder, for a person to look at.
QString takePicture(UserWindow& user, const QString& name) {
    return savePicture(user, QStringLiteral("message-actions-%1.png").arg(name));
}
} // namespace

class MessageActionsTest : public DemoFlow {
    Q_OBJECT
public:
    MessageActionsTest() : DemoFlow(QStringLiteral("The message actions' flow"), {&alice_, &bob_, &carol_}) {}

private slots:
    // Her first message has the organisation make the room, which then reaches Bob.
    void aliceMakesARoomWithBobAndCarol() {
        QList<QJsonObject> steps = openNewConversation();
        steps << pickPerson(QStringLiteral("Bob"), 0) << pickPerson(QStringLiteral("Carol"), 1);
        steps << click(QStringLiteral("createButton"))
              << waitShown(QStringLiteral("createMessageSubjectNameText"), QStringLiteral("activeFocus"),
                           QStringLiteral("true"))
              << type(kTitle) << key(QStringLiteral("Return"));
        steps << sendInOpenedRoom(kTitle, kFirst);
        const QString failed = play({{&alice_, steps}, {&bob_, readInNewestRoom(kTitle, kFirst)}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The search finds 👍 in the picker. Joining his reaction counts a use of 👍 for Alice,
    // which puts it among her favourites.
    void bobReactsFromThePickerAndAliceJoins() {
        QList<QJsonObject> react = openPicker(0, kFirst);
        react << click(QStringLiteral("emojiSearchText")) << type(QStringLiteral("thumbs up"))
              << click(QStringLiteral("emoji_") + kThumbsUp)
              << waitReactionCount(kThumbsUp, QStringLiteral("1"));
        QList<QJsonObject> join{
            waitReactionCount(kThumbsUp, QStringLiteral("1")), hover(QStringLiteral("reaction_") + kThumbsUp),
            waitHolding(QStringLiteral("toolTipText"), QStringLiteral("Bob Demo"), kShownMilliseconds),
            click(QStringLiteral("reaction_") + kThumbsUp),
            waitReactionCount(kThumbsUp, QStringLiteral("2"))};
        join << openPicker(0, kFirst)
             << waitEmoji(QStringLiteral("emojiCategory_Favourites/emoji_") + kThumbsUp)
             << key(QStringLiteral("Escape"))
             << waitGone(QStringLiteral("emojiPickerPanel"), kShownMilliseconds);
        QString failed = play({{&bob_, react}, {&alice_, join}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = takePicture(alice_, QStringLiteral("reactions"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // In place, from her message's action row; the editor saves on Return.
    void aliceEditsHerMessage() {
        QList<QJsonObject> edit = restOn(0, kFirst);
        edit << click(row(0, QStringLiteral("editButton")))
             << waitShown(QStringLiteral("editMessageText"), QStringLiteral("activeFocus"),
                          QStringLiteral("true"))
             << key(QStringLiteral("Ctrl+A")) << type(kEdited) << key(QStringLiteral("Return"))
             << waitGone(QStringLiteral("editMessageText"), kShownMilliseconds)
             << waitHolding(row(0, QStringLiteral("messageText")), kEdited, kShownMilliseconds);
        const QString failed = play({{&alice_, edit},
                                     {&bob_,
                                      {waitForTextHeld(row(0, QStringLiteral("messageText")), kEdited),
                                       waitHolding(row(0, QStringLiteral("sendTime")),
                                                   QStringLiteral("Edited"), kShownMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The reply quotes the edited text; Alice's click on the quote brings the original into
    // view, which blinks.
    void bobRepliesQuotingItAndTheQuoteLeadsToIt() {
        QList<QJsonObject> reply = restOn(0, kEdited);
        reply << click(row(0, QStringLiteral("replyButton")))
              << waitShown(QStringLiteral("replyPreview"), QStringLiteral("visible"), QStringLiteral("true"))
              << click(QStringLiteral("messageTextEdit")) << type(kReply) << key(QStringLiteral("Return"))
              << waitForTextHeld(row(0, QStringLiteral("messageText")), kReply);
        QString failed =
            play({{&bob_, reply},
                  {&alice_,
                   {waitForTextHeld(row(0, QStringLiteral("messageText")), kReply),
                    waitHolding(row(0, QStringLiteral("replyText")), kEdited, kShownMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = takePicture(alice_, QStringLiteral("quote"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // No other row of hers blinks meanwhile: the edit that blinks a row came before.
        failed = walk(alice_, {mark(QStringLiteral("background"), QStringLiteral("color")),
                               click(row(0, QStringLiteral("replyClickArea"))),
                               waitPassed(QStringLiteral("background"), QStringLiteral("color"),
                                          kAttentionColour, kShownMilliseconds)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Bob read her message in the open room; Carol never opened it.
    void aliceSeesWhoReadHerMessage() {
        const QString panel = QStringLiteral("readByInfoPage/");
        const QList<QJsonObject> steps{waitOverSip(row(1, QStringLiteral("readByText")),
                                                   QStringLiteral("text"),
                                                   QStringLiteral("Read by: Bob Demo")),
                                       click(row(1, QStringLiteral("readByArea"))),
                                       waitShown(panel + QStringLiteral("notReadByHeader"),
                                                 QStringLiteral("text"), QStringLiteral("READ BY(1)")),
                                       waitShown(panel + QStringLiteral("notReadByHeader"),
                                                 QStringLiteral("text"), QStringLiteral("NOT READ BY(1)")),
                                       waitShown(panel + QStringLiteral("readBy_0/nameTxt"),
                                                 QStringLiteral("text"), QStringLiteral("Bob Demo")),
                                       waitShown(panel + QStringLiteral("readBy_1/nameTxt"),
                                                 QStringLiteral("text"), QStringLiteral("Carol Demo"))};
        QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = takePicture(alice_, QStringLiteral("read-by"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = walk(alice_, {click(panel + QStringLiteral("closeButton")),
                               waitGone(QStringLiteral("readByInfoPage"), kShownMilliseconds)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void aliceDeletesAMessageThatBobSeesDeleted() {
        const QString deleted = QStringLiteral("This message has been deleted");
        QList<QJsonObject> remove = restOn(0, kGone);
        remove << click(row(0, QStringLiteral("deleteButton")))
               << waitHolding(row(0, QStringLiteral("messageText")), deleted, kShownMilliseconds);
        const QString failed = play(
            {{&alice_,
              {click(QStringLiteral("messageTextEdit")), type(kGone), key(QStringLiteral("Return"))}},
             {&bob_, {waitForTextHeld(row(0, QStringLiteral("messageText")), kGone)}},
             {&alice_, remove},
             {&bob_, {waitHolding(row(0, QStringLiteral("messageText")), deleted, kOverSipMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // A skin tone chosen on a group's emoji (the favourites keep the forms used) sets it for
    // every group and reacts with that form; her program is quit right away and started again
    // over the same data.
    void favouritesAndSkinToneSurviveARestart() {
        QList<QJsonObject> tone = openPicker(1, kReply);
        tone << click(QStringLiteral("emojiSearchText")) << type(QStringLiteral("waving hand"))
             << hover(QStringLiteral("emoji_") + kWavingHand)
             << waitShown(QStringLiteral("variant_%1").arg(kTone), QStringLiteral("visible"),
                          QStringLiteral("true"))
             << click(QStringLiteral("variant_%1").arg(kTone))
             << waitReactionCount(kWavingHandToned, QStringLiteral("1"));
        QString failed = walk(alice_, tone);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = alice_.restart(organisation());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QList<QJsonObject> again{command(QStringLiteral("enrolled"), kEnrolmentMilliseconds),
                                 command(QStringLiteral("activate"), kShownMilliseconds)};
        again << readInNewestRoom(kTitle, kReply) << openPicker(1, kReply)
              << waitEmoji(QStringLiteral("emojiCategory_Favourites/emoji_") + kThumbsUp)
              << waitEmoji(QStringLiteral("emojiCategory_Favourites/emoji_") + kWavingHandToned);
        failed = walk(alice_, again);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = takePicture(alice_, QStringLiteral("picker-after-restart"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Another group's emoji in the tone.
        failed = walk(alice_, {click(QStringLiteral("emojiSearchText")), type(QStringLiteral("clapping")),
                               waitEmoji(QStringLiteral("emoji_") + kClappingToned)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
    UserWindow carol_{QStringLiteral("carol")};
};

TAVIMO_TEST_CLASS(MessageActionsTest);

#include "MessageActionsTest.moc"
