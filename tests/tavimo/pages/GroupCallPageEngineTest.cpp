// The call window's group view over real engines: three users, each enrolled at a stand-in of
// their own and registered at the local registrar. Alice calls Bob and, from her call window,
// invites Carol; her window over her own call and contact services is driven with the mouse
// and the keyboard, as she would; Bob and Carol answer through their call services.

#include "Await.h"
#include "CallManager.h"
#include "CallingUsers.h"
#include "PageScene.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/services/ContactService.h"

#include <QDir>
#include <QQuickItem>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kCallTimeoutSeconds = CallingUsers::kCallTimeoutSeconds;

const std::vector<sipregistrar::SipUser> kUsers{
    {"alice", "alice-group-password"}, {"bob", "bob-group-password"}, {"carol", "carol-group-password"}};

QString text(const QQuickItem* item) {
    return item != nullptr ? item->property("text").toString() : QString();
}

// The group view's row of that index, null when there is none.
QQuickItem* participantRow(const PageScene& scene, int index) {
    const QList<QQuickItem*> found =
        scene.drawnItems(QStringLiteral("contactInCall_%1").arg(index).toLatin1().constData());
    return found.isEmpty() ? nullptr : found.front();
}

// The group view's rows as "name: state", "running" for a participant whose call runs (shown
// with its time, and a hang-up disc for the host), in their order.
QStringList rows(const PageScene& scene) {
    QStringList shown;
    for (int index = 0;; ++index) {
        const QQuickItem* row = participantRow(scene, index);
        if (row == nullptr) {
            return shown;
        }
        const auto* name = row->findChild<QQuickItem*>(QStringLiteral("participantName"));
        const auto* state = row->findChild<QQuickItem*>(QStringLiteral("stateText"));
        shown << text(name) + QStringLiteral(": ") +
                     (state->isVisible() ? text(state) : QStringLiteral("running"));
    }
}

// The section headers over the rows, top to bottom.
QStringList sections(const PageScene& scene) {
    QList<QQuickItem*> found;
    for (const char* name : {"section_In call", "section_In lobby"}) {
        found << scene.drawnItems(name);
    }
    std::sort(found.begin(), found.end(), [](const QQuickItem* first, const QQuickItem* second) {
        return first->mapToScene(QPointF()).y() < second->mapToScene(QPointF()).y();
    });
    QStringList shown;
    for (const QQuickItem* header : found) {
        shown << text(header);
    }
    return shown;
}

// The group view's invite popup (a popup is no item).
QObject* popup(const PageScene& scene) {
    return scene.page()->findChild<QObject*>(QStringLiteral("addParticipantPopUp"));
}

// A picture of the window for a person to look at, in the test's working folder.
void savePicture(PageScene& scene, const QString& name) {
    const QString file = QDir::current().filePath(name);
    QVERIFY2(scene.window().grabWindow().save(file), qPrintable(file));
}

} // namespace

class GroupCallPageEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!users_.start(kUsers)) {
            return;
        }
        DesktopMessenger* messenger = users_[0].device->messenger.get();
        cache_ = std::make_unique<ContactCache>(messenger);
        contacts_ = std::make_unique<ContactService>(cache_.get(), messenger, nullptr);
        manager_ = std::make_unique<CallManager>(users_[0].calls.get(), contacts_.get());
        QVERIFY(scene_->show(*manager_, QStringLiteral("CallPage"), QSize(640, 560)));
        TAVIMO_AWAIT(contacts_->getContact(users_.id("carol")) != nullptr, kCallTimeoutSeconds,
                     "Carol in Alice's phone book");
    }
    void cleanupTestCase() {
        // The window first: it follows the services until it goes.
        scene_.reset();
        manager_.reset();
        contacts_.reset();
        cache_.reset();
        users_.stop();
    }

    void aliceInvitesCarolFromHerCallWithBob() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        CallService& carol = *users_[2].calls;
        PageScene& window = *scene_;
        alice.startCall(users_.id("bob"));
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's call ringing at Bob");
        bob.answerCall();

        // The call Alice placed takes more people once it runs; the group view opens with its
        // invitation and stays while she picks, though the running call keeps being updated.
        QQuickItem* add = window.item("showContactsButton");
        TAVIMO_AWAIT(add->isVisible() && add->isEnabled(), kCallTimeoutSeconds,
                     "the add-participant button of the running call");
        window.click(add);
        TAVIMO_AWAIT(window.item("callGroup")->isVisible() && popup(window)->property("opened").toBool(),
                     kCallTimeoutSeconds, "the group view with its invite popup");
        window.click(window.item("searchInput"));
        window.type(QStringLiteral("Carol"));
        TAVIMO_AWAIT(window.item("contactList")->property("count").toInt() == 1, kCallTimeoutSeconds,
                     "Carol alone in the panel's list");
        TAVIMO_AWAIT(!window.drawnItems("contact_0").isEmpty(), kCallTimeoutSeconds, "Carol's row drawn");
        window.click(window.drawnItems("contact_0").front());
        window.click(window.item("inviteButton"));
        TAVIMO_AWAIT(carol.isInCall(), kCallTimeoutSeconds, "Alice's invitation ringing at Carol");
        QVERIFY(!popup(window)->property("visible").toBool());
        carol.answerCall();

        // Before the merge Alice talks with Carol in the lobby while Bob, on hold, keeps the call;
        // the own row says "You".
        const QStringList withBobWaiting{QStringLiteral("Alice Tester: You"),
                                         QStringLiteral("Carol Tester: running"),
                                         QStringLiteral("Bob Tester: Paused")};
        TAVIMO_AWAIT_COMPARE(rows(window), withBobWaiting, kCallTimeoutSeconds,
                             "Carol talking with Alice, Bob held");
        QVERIFY(window.item("callGroup")->isVisible());
        QCOMPARE(text(window.item("participantsHeader")), QStringLiteral("3 participants"));
        QCOMPARE(sections(window), (QStringList{QStringLiteral("In lobby"), QStringLiteral("In call")}));
        // Carol's row shows her time once her call connects; the merge waits until it runs.
        TAVIMO_AWAIT(window.item("groupMergeCallsButton")->isVisible(), kCallTimeoutSeconds,
                     "the merge button once Carol's call runs");
        QCOMPARE(rows(window), withBobWaiting);
        savePicture(window, QStringLiteral("group-call-with-lobby.png"));

        // Merged, the three talk in one conference that Alice hosts.
        window.click(window.item("groupMergeCallsButton"));
        const QStringList merged{QStringLiteral("Alice Tester: You"), QStringLiteral("Bob Tester: running"),
                                 QStringLiteral("Carol Tester: running")};
        TAVIMO_AWAIT_COMPARE(rows(window), merged, kCallTimeoutSeconds, "Bob and Carol in one call");
        QCOMPARE(sections(window), QStringList{QStringLiteral("In call")});
        QVERIFY(alice.isConferenceHostedByMe());
        QVERIFY(!window.item("groupMergeCallsButton")->isVisible());
        savePicture(window, QStringLiteral("group-call-merged.png"));

        // The host hangs Carol up from her row; Bob stays.
        QQuickItem* carolsRow = participantRow(window, 2);
        auto* hangUp = carolsRow->findChild<QQuickItem*>(QStringLiteral("removeContactButton"));
        QVERIFY(hangUp->isVisible());
        QVERIFY(!participantRow(window, 0)
                     ->findChild<QQuickItem*>(QStringLiteral("removeContactButton"))
                     ->isVisible());
        window.click(hangUp);
        TAVIMO_AWAIT(!carol.isInCall(), kCallTimeoutSeconds, "the end of Carol's call");
        QVERIFY(bob.isInCall());

        alice.endCall();
        TAVIMO_AWAIT(!alice.isInCall() && !bob.isInCall(), kCallTimeoutSeconds, "the end of the call");
    }

private:
    CallingUsers users_;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<ContactService> contacts_;
    std::unique_ptr<CallManager> manager_;
    std::unique_ptr<PageScene> scene_ = std::make_unique<PageScene>();
};

TAVIMO_TEST_CLASS(GroupCallPageEngineTest);

#include "GroupCallPageEngineTest.moc"
