// Names, subjects and texts that other people chose, in every component that shows them:
// mark-up in them shows as typed, and nothing they name is fetched, neither from a web
// server on loopback nor from the program's image providers.

#include "support/Screenshot.h"
#include "support/TestRegistry.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/search/FuzzySearchProxyModel.h"
#include "tavimo/text/QMLHelpers.h"

#include "communication-sdk/MessageNormal.h"

#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

namespace {

// Every component that shows a text of another person, fed the same text: as the side
// menu's room list gets it (its search's description), as cards, labels and dividers get it,
// and as the message list's rows get it (a message's text, its sender's name, the name of a
// member who left and a new room title), and as the rows of the new conversation and room
// information pages get it (a person's name and information line, a team's name, a member's
// name and a picked recipient's chip).
constexpr char kScene[] = R"(import QtQuick
import MessageTypes
import ContactType
import "qrc:/qml/components"
Column {
    required property string peerText
    required property string description
    required property QtObject peerMessage
    width: 700
    CopyableText { objectName: "shown"; width: 600; text: peerText }
    ElidingLabel { width: 600; text: peerText }
    ChatGenericDivider { width: 600; dividerText: peerText }
    MessageItem {
        room: QtObject {
            property var contacts: []
            property string subject: peerText
            property bool isUnread: false
            property bool isNotCreated: false
            property int unreadMessageCount: 0
            property bool hasDraft: false
            property bool isFavorite: false
        }
        displayText: description
        peek: null
    }
    UnreadActivityItem {
        width: 700
        messageModel: ({messageType: MessageTypes.NORMAL, senderName: peerText, text: peerText, senderId: ""})
    }
    ChatMessageItem {
        width: 700
        messageModel: ({messageType: MessageTypes.NORMAL, id: "m1", senderName: peerText, text: peerText,
                        senderId: "", data: peerMessage})
    }
    ChatMessageItem {
        width: 700
        messageModel: ({messageType: MessageTypes.PARTICIPANT_LEFT, leavingParticipantName: peerText,
                        timestamp: new Date()})
    }
    ChatMessageItem {
        width: 700
        messageModel: ({messageType: MessageTypes.SUBJECT_CHANGE, newSubject: peerText, timestamp: new Date()})
    }
    ContactItem {
        width: 700
        contactModel: ({id: "x", screenName: peerText, company: peerText, department: peerText, title: peerText,
                        type: ContactType.CONTACT_TYPE})
    }
    TeamItem {
        width: 700
        contactModel: ({screenName: peerText, teamMemberCount: 2})
    }
    ChatInfoItem {
        width: 700
        contact: ({id: "x", screenName: peerText, type: ContactType.CONTACT_TYPE})
    }
    ContactSearchInput {
        width: 700
        selectedRecipients: [{id: "x", screenName: peerText, type: ContactType.CONTACT_TYPE}]
    }
})";

// The text items that show the whole text: the card's header cuts names after 50 characters.
constexpr int kShowingComponents = 13;

// Records the requests of an image provider's name (on Qt's image threads).
class RecordingImages : public QQuickImageProvider {
public:
    RecordingImages() : QQuickImageProvider(Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override {
        const QMutexLocker lock(&mutex_);
        requests_ << id;
        *size = QSize(1, 1);
        return QImage(1, 1, QImage::Format_ARGB32);
    }
    QStringList requests() const {
        const QMutexLocker lock(&mutex_);
        return requests_;
    }

private:
    mutable QMutex mutex_;
    QStringList requests_;
};

std::shared_ptr<vantorel::MessageNormal> receivedMessage(const QString& text) {
    return std::make_shared<vantorel::MessageNormal>(text.toStdString(), std::weak_ptr<vantorel::MessengerImpl>());
}

QList<QQuickItem*> itemsBelow(QQuickItem* root) {
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        found << next;
        pending << next->childItems();
    }
    return found;
}

// The search's description of the text, as the side menu's list shows it without a query.
QString descriptionOf(const QString& text) {
    QStringListModel names({text});
    FuzzySearchProxyModel search;
    search.setFilterRole(Qt::DisplayRole);
    search.setSourceModel(&names);
    return search.index(0, 0).data(FuzzySearchProxyModel::MatchDescription).toString();
}

} // namespace

class PeerMarkupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++requests_;
                socket->close();
                socket->deleteLater();
            }
        });
        registerStartupQmlTypes();
    }

    void othersTextShowsAsTypedAndLoadsNothing_data() {
        QTest::addColumn<QString>("text");
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
        QTest::newRow("picture") << QStringLiteral("<img src=\"%1/picture.png\">").arg(server);
        QTest::newRow("picture after text")
            << QStringLiteral("Lunch <img src=\"%1/later.png\"> at 12").arg(server);
        QTest::newRow("link") << QStringLiteral("<a href=\"%1/link\">press</a>").arg(server);
        QTest::newRow("style")
            << QStringLiteral("<div style=\"background-image: url(%1/style.png)\">x</div>").arg(server);
        QTest::newRow("entities") << QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &#60;i&#62;");
        QTest::newRow("logo") << QStringLiteral(
            "<img src=\"image://logo/ab12/ann@example.org\" width=4000 height=4000>");
        QTest::newRow("mention") << QStringLiteral(
            "<img src=\"image://mention/2000/@<ann@example.org(Ann)>\">");
    }
    void othersTextShowsAsTypedAndLoadsNothing() {
        QFETCH(QString, text);
        requests_ = 0;
        QQmlEngine engine;
        auto* logos = new RecordingImages;
        auto* mentions = new RecordingImages;
        engine.addImageProvider(QStringLiteral("logo"), logos);
        engine.addImageProvider(QStringLiteral("mention"), mentions);
        QObject manager;
        engine.rootContext()->setContextProperty(QStringLiteral("Manager"), &manager);
        QMLHelpers helpers(nullptr, [] { return false; });
        engine.rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers);
        MessageNormal message(receivedMessage(text), nullptr);
        QQuickWindow window;
        window.resize(800, 900);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl());
        std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"peerText", text}, {"description", descriptionOf(text)}, {"peerMessage", QVariant::fromValue(&message)}})));
        QVERIFY2(scene, qPrintable(component.errorString()));
        scene->setParentItem(window.contentItem());
        QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, screenshot::kWindowShownMilliseconds));
        QTRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, screenshot::kWindowShownMilliseconds);

        int showing = 0;
        for (QQuickItem* item : itemsBelow(scene.get())) {
            // The text items (Text, TextEdit), not the components that pass a text on.
            if (item->metaObject()->indexOfProperty("textFormat") < 0) {
                continue;
            }
            const QString shown = item->property("text").toString();
            const int format = item->property("textFormat").toInt();
            if (shown.contains(text) || (!text.isEmpty() && shown.contains(text.toHtmlEscaped()))) {
                ++showing;
                // Plain, or escaped for mark-up of the program's own.
                QVERIFY2(
                    format == Qt::PlainText || !shown.contains(text),
                    qPrintable(
                        QStringLiteral("%1 shows the text as mark-up").arg(item->metaObject()->className())));
            }
        }
        QVERIFY2(showing >= kShowingComponents, qPrintable(QString::number(showing)));
        // What a picture in the text would load had a second to arrive.
        QTest::qWait(1000);
        QCOMPARE(requests_, 0);
        QCOMPARE(logos->requests(), QStringList());
        // A mention in a message is drawn as the program's own pill, at the text's size: what
        // the text asks for never reaches the provider.
        for (const QString& request : mentions->requests()) {
            QVERIFY2(request.startsWith(QStringLiteral("16/")) && !request.contains(QStringLiteral("2000")),
                     qPrintable(request));
        }
    }

private:
    QTcpServer server_;
    int requests_ = 0;
};

TAVIMO_TEST_CLASS(PeerMarkupTest);
#include "PeerMarkupTest.moc"
