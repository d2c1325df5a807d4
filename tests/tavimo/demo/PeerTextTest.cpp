// Mark-up that another person chose, seen in the receiver's whole program: Bob names a group
// room with Alice after a picture on a web server of the test's own (on loopback) and sends
// her messages that hold a picture, a link, an ampersand and an entity. Alice's overview, side
// menu, room header, message bubbles, empty message editor and room information panel show
// each text as he typed it, the web server is never reached, and her program's log names none
// of its addresses.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/TestRegistry.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace driversteps;

namespace {
// A picture may be fetched while the page that shows it is drawn, or soon after: what the
// server takes within this time after the last page counts too.
constexpr int kLateFetchMilliseconds = 5'000;

// A wait for the item of the name to show the text exactly as typed.
QJsonObject waitShownText(const QString& objectName, const QString& text) {
    return waitOverSip(objectName, QStringLiteral("shownText"), text);
}
} // namespace

class PeerTextTest : public DemoFlow {
    Q_OBJECT
public:
    PeerTextTest() : DemoFlow(QStringLiteral("The peer text's flow"), {&alice_, &bob_}) {}

protected:
    // The web server, on a port of its own, and the texts that name it.
    QString prepare() override {
        if (!server_.listen(QHostAddress::LocalHost)) {
            return QStringLiteral("the web server did not listen: ") + server_.errorString();
        }
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                requests_.append(socket);
            }
        });
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
        title_ = QStringLiteral(R"(<img src="%1t.png">)").arg(address);
        texts_ = {QStringLiteral(R"(<img src="%1m.png"> & <a href="%1">x</a>)").arg(address),
                  QStringLiteral("&lt;b&gt;")};
        return {};
    }

private slots:
    // Once Bob shares a direct room with her, "Create new" makes a room that asks for a title.
    void bobNamesAGroupRoomWithAliceAndWritesInIt() {
        QList<QJsonObject> steps = openNewConversation();
        steps << pickPerson(QStringLiteral("Alice"), 0) << click(QStringLiteral("createButton"));
        steps << sendInOpenedRoom(QStringLiteral("Alice Demo"), QStringLiteral("Hello"));
        steps << openNewConversation() << pickPerson(QStringLiteral("Alice"), 0)
              << waitShown(QStringLiteral("createButton"), QStringLiteral("text"),
                           QStringLiteral("Create new"))
              << click(QStringLiteral("createButton"))
              << waitShown(QStringLiteral("createMessageSubjectNameText"), QStringLiteral("activeFocus"),
                           QStringLiteral("true"))
              << type(title_) << key(QStringLiteral("Return"));
        for (const QString& text : std::as_const(texts_)) {
            steps << sendInOpenedRoom(title_, text);
        }
        const QString failed = walk(bob_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The overview's cards and the side menu (the Welcome room, the direct room and the group
    // room, on top), before she opens the room.
    void aliceSeesTheTextsAsTypedOnTheOverview() {
        QList<QJsonObject> steps{
            waitOverSip(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("3"))};
        for (const QString& text : std::as_const(texts_)) {
            steps << waitShownText(QStringLiteral("unreadActivityItem/messageText"), text);
        }
        steps << waitShownText(QStringLiteral("room_0/name"), title_);
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void aliceSeesTheTextsAsTypedInTheRoomAndItsInformation() {
        QList<QJsonObject> steps{click(QStringLiteral("room_0")),
                                 waitShownText(QStringLiteral("roomNameItem"), title_)};
        for (const QString& text : std::as_const(texts_)) {
            steps << waitShownText(QStringLiteral("messageText"), text);
        }
        steps << waitShownText(QStringLiteral("messageTextEdit/hint"),
                               QStringLiteral("Type a message to ") + title_);
        steps << click(QStringLiteral("infoButton"))
              << waitShownText(QStringLiteral("roomSubjectText"), title_);
        const QString failed = walk(alice_, steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(savePicture(alice_, QStringLiteral("peer-text-information.png")).isEmpty(), "no picture");
    }

    void noPageReachedTheAddressesTheTextsName() {
        // Returns at once when a late fetch comes.
        server_.waitForNewConnection(kLateFetchMilliseconds);
        QCoreApplication::processEvents();
        QStringList asked;
        for (QTcpSocket* request : std::as_const(requests_)) {
            asked << QString::fromUtf8(request->readAll());
        }
        QVERIFY2(requests_.isEmpty(), qPrintable("the web server was asked:\n" + asked.join(u'\n')));
        const QString log = alice_.log();
        QVERIFY2(!log.contains(QStringLiteral("127.0.0.1:%1").arg(server_.serverPort())),
                 qPrintable("Alice's program logged the server's address:\n" + log));
    }

private:
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
    QTcpServer server_;
    // The connections it took, kept open to read what they asked for.
    QList<QTcpSocket*> requests_;
    QString title_;
    QStringList texts_;
};

TAVIMO_TEST_CLASS(PeerTextTest);

#include "PeerTextTest.moc"
