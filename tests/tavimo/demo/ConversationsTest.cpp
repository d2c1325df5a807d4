// Alice starts and manages conversations from the side menu's "Create a chat" while Bob's
// window shows each result: she picks Bob and makes their direct room, where her message
// reaches him; the page offers that room again ("Open"); she picks Bob and Carol and makes a
// group room with a title, which Bob's list shows with her message; in the room's information
// panel an empty name is refused with its error line, a new name reaches Bob's header and his
// room's information row, a member she adds and then removes is announced in his room, and
// "Delete room" takes Alice back to the overview. Carol runs a program of her own too: a room
// with a member who has no device gets no message through.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QtTest>

using namespace driversteps;

namespace {
const QString kBob = QStringLiteral("Bob Demo");
const QString kDirectText = QStringLiteral("Hello from a new chat");
const QString kTitle = QStringLiteral("Launch plans");
const QString kNewTitle = QStringLiteral("Launch day");
const QString kGroupText = QStringLiteral("The launch is on Monday");

// The side menu lists this many rooms; the newest, named so, opened, holds the text.
QList<QJsonObject> readInRoom(int rooms, const QString& roomName, const QString& text) {
    QList<QJsonObject> steps{
        waitOverSip(QStringLiteral("roomListModel"), QStringLiteral("count"), QString::number(rooms))};
    return steps << readInNewestRoom(roomName, text);
}

// A sentence of the room's information rows (a new title, a member who joined or left).
QJsonObject waitInformation(const QString& sentence) {
    return waitOverSip(QStringLiteral("mainText"), QStringLiteral("text"), sentence);
}

// The open room's name in the information panel, typed anew over the old one and saved.
QList<QJsonObject> renameTo(const QString& name) {
    QList<QJsonObject> steps{
        waitShown(QStringLiteral("roomSubjectEdit"), QStringLiteral("activeFocus"), QStringLiteral("true")),
        key(QStringLiteral("Ctrl+A")), key(QStringLiteral("Backspace"))};
    if (!name.isEmpty()) {
        steps << type(name);
    }
    steps << waitShown(QStringLiteral("changeSubjectButton"), QStringLiteral("text"), QStringLiteral("SAVE"))
          << click(QStringLiteral("changeSubjectButton"));
    return steps;
}
} // namespace

class ConversationsTest : public DemoFlow {
    Q_OBJECT
public:
    ConversationsTest() : DemoFlow(QStringLiteral("The conversations' flow"), {&alice_, &bob_, &carol_}) {}

private slots:
    // No room holds exactly the two of them yet: "Create" makes their direct room.
    // Each has the organisation's "Welcome" room before the flow makes more.
    void aliceMakesTheDirectRoomWithBob() {
        for (UserWindow* user : {&alice_, &bob_}) {
            const QString noRoom = walk(*user, {waitOverSip(QStringLiteral("roomListModel"),
                                                            QStringLiteral("count"), QStringLiteral("1"))});
            QVERIFY2(noRoom.isEmpty(), qPrintable(noRoom));
        }
        QList<QJsonObject> steps = openNewConversation();
        steps << pickPerson(QStringLiteral("Bob"), 0);
        steps << waitShown(QStringLiteral("createButton"), QStringLiteral("text"), QStringLiteral("Create"))
              << click(QStringLiteral("createButton"));
        steps << sendInOpenedRoom(kBob, kDirectText);
        // Bob's list names the direct room after her.
        const QString failed =
            play({{&alice_, steps}, {&bob_, readInRoom(2, QStringLiteral("Alice Demo"), kDirectText)}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Bob picked again: the page lists their room, "Open" opens it and no room is made.
    void theNewConversationPageOpensTheRoomTheyShare() {
        QList<QJsonObject> steps = openNewConversation();
        steps << pickPerson(QStringLiteral("Bob"), 0);
        steps << waitShown(QStringLiteral("existingChat_0/subjectLine"), QStringLiteral("text"), kBob)
              << waitShown(QStringLiteral("createButton"), QStringLiteral("text"),
                           QStringLiteral("Create new"))
              << click(QStringLiteral("openExistingButton"))
              << waitShown(QStringLiteral("roomNameItem"), QStringLiteral("text"), kBob)
              << waitForTextHeld(QStringLiteral("messageText"), kDirectText)
              << waitShown(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("2"));
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Two people need a title, asked for by the title dialog. Her first message has the
    // organisation make the room, which then reaches Bob.
    void aliceMakesAGroupRoomWithATitle() {
        QList<QJsonObject> steps = openNewConversation();
        steps << pickPerson(QStringLiteral("Bob"), 0) << pickPerson(QStringLiteral("Carol"), 1);
        steps << click(QStringLiteral("createButton"))
              << waitShown(QStringLiteral("createMessageSubjectNameText"), QStringLiteral("activeFocus"),
                           QStringLiteral("true"))
              << type(kTitle) << key(QStringLiteral("Return"));
        steps << sendInOpenedRoom(kTitle, kGroupText);
        const QString failed = play({{&alice_, steps}, {&bob_, readInRoom(3, kTitle, kGroupText)}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The room refuses an empty name: the editor comes back with the error line, and the
    // next name is taken; Bob, in the room, reads it in the header and in an information row.
    void aliceRenamesTheRoomAfterARefusal() {
        QList<QJsonObject> steps{click(QStringLiteral("infoButton")),
                                 waitShown(QStringLiteral("roomSubjectText"), QStringLiteral("text"), kTitle),
                                 click(QStringLiteral("changeSubjectButton"))};
        steps << renameTo(QString());
        steps << waitShown(QStringLiteral("subjectError"), QStringLiteral("text"),
                           QStringLiteral("The room name could not be changed."));
        steps << renameTo(kNewTitle);
        steps << waitOverSip(QStringLiteral("roomSubjectText"), QStringLiteral("text"), kNewTitle)
              << waitGone(QStringLiteral("subjectError"), kShownMilliseconds)
              << waitShown(QStringLiteral("roomNameItem"), QStringLiteral("text"), kNewTitle);
        const QString failed =
            play({{&alice_, steps},
                  {&bob_,
                   {waitOverSip(QStringLiteral("roomNameItem"), QStringLiteral("text"), kNewTitle),
                    waitInformation(QStringLiteral("Conversation title was changed to ") + kNewTitle)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // From the information panel she adds the organisation's colleague Nora, whom Bob's open
    // room announces as joined, then removes her, which it announces as left. The room's own
    // view names no title in these rows (the overview's list does).
    void aliceAddsAMemberAndRemovesHer() {
        const QString nora = QStringLiteral("Nora Demo");
        const QString noraRow = QStringLiteral("membersItem/contact_2");
        const QString picker = QStringLiteral("addContactItem/");
        const QList<QJsonObject> add{
            click(QStringLiteral("addContactsToRoomButton")),
            click(picker + QStringLiteral("recipients")),
            type(QStringLiteral("Nora")),
            waitShown(picker + QStringLiteral("contactList"), QStringLiteral("count"), QStringLiteral("1")),
            click(picker + QStringLiteral("contactList/contact_0")),
            waitShown(picker + QStringLiteral("inviteButton"), QStringLiteral("enabled"),
                      QStringLiteral("true")),
            click(picker + QStringLiteral("inviteButton")),
            waitOverSip(noraRow + QStringLiteral("/nameTxt"), QStringLiteral("text"), nora)};
        QString failed = play(
            {{&alice_, add}, {&bob_, {waitInformation(nora + QStringLiteral(" joined the conversation"))}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QList<QJsonObject> remove{
            click(noraRow + QStringLiteral("/removeFromRoom")),
            waitOverSip(QStringLiteral("membersItem"), QStringLiteral("count"), QStringLiteral("2"))};
        failed = play(
            {{&alice_, remove}, {&bob_, {waitInformation(nora + QStringLiteral(" left the conversation"))}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // From the open room's information panel; the room leaves her side menu.
    void deletingTheRoomReturnsAliceToTheOverview() {
        const QString failed = walk(
            alice_,
            {click(QStringLiteral("deleteButton")),
             waitGone(QStringLiteral("chatInfoPage"), kShownMilliseconds),
             waitShown(QStringLiteral("newMessageButton"), QStringLiteral("visible"), QStringLiteral("true")),
             // The rooms she had before the group room.
             waitShown(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("2"))});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
    UserWindow carol_{QStringLiteral("carol")};
};

TAVIMO_TEST_CLASS(ConversationsTest);

#include "ConversationsTest.moc"
