// The call window over real call services: two users, each enrolled at a stand-in of their own
// and registered at the local registrar, call each other; each user's window over their own
// call service is driven with the mouse, as the users would.

#include "Await.h"
#include "CallManager.h"
#include "CallingUsers.h"
#include "PageScene.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/Call.h"

#include <QQuickItem>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

// Taken from the fixture, so that the waits here and those of the fixture share one limit.
constexpr int kCallTimeoutSeconds = CallingUsers::kCallTimeoutSeconds;

// The order matters: users, managers and scenes are all indexed by it, 0 for Alice and 1 for Bob.
const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-window-password"},
                                                {"bob", "bob-window-password"}};

// Finds the button's label by object name. Without one the result is empty, so a comparison fails
// with a readable message instead of a crash.
QString caption(QQuickItem* button) {
    const auto* label = button->findChild<QObject*>(QStringLiteral("caption"));
    return label != nullptr ? label->property("text").toString() : QString();
}

QString text(QQuickItem* item) {
    return item->property("text").toString();
}

} // namespace

// Both tests share the users and windows built once in initTestCase. Each waits until its call has
// ended for Alice, who places the next one.
class CallPageEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!users_.start(kUsers)) {
            return;
        }
        for (std::size_t i = 0; i < kUsers.size(); ++i) {
            // The manager gets a raw pointer to this user's call service and the window is shown
            // over the manager, so each layer must outlive the one above it.
            managers_.push_back(std::make_unique<CallManager>(users_[i].calls.get()));
            scenes_.push_back(std::make_unique<PageScene>());
            QVERIFY(scenes_.back()->show(*managers_.back(), QStringLiteral("CallPage"), QSize(640, 560)));
        }
    }
    void cleanupTestCase() {
        // The windows first: they follow the services until they go.
        scenes_.clear();
        // Next the managers, which were given pointers to the call services, and only then the
        // users who hold those services.
        managers_.clear();
        users_.stop();
    }

    void bobAnswersInHisWindowAndAliceEndsInHers() {
        PageScene& alice = *scenes_[0];
        PageScene& bob = *scenes_[1];
        users_[0].calls->startCall(id("bob"));

        // The call travels between two engines, so its arrival has to be awaited. Once Bob's
        // window rings, the remaining ringing states of both windows are read at once.
        TAVIMO_AWAIT(bob.item("answerCall")->isVisible(), kCallTimeoutSeconds, "Alice's call ringing in Bob's window");
        QVERIFY(bob.item("rejectCall")->isVisible());
        QCOMPARE(text(bob.item("maxUserNameView")), QStringLiteral("Alice Tester"));
        // A ringing call offers answer and reject; the end button appears only after answering.
        QVERIFY(!bob.item("maxEndCallItem")->isVisible());
        QCOMPARE(text(alice.item("maxCallState")), QStringLiteral("Dialing"));
        QVERIFY(alice.item("dismissCall")->isVisible());

        bob.click(bob.item("answerCall"));
        // Each side learns of the answer separately, so each window is awaited on its own.
        for (PageScene* scene : {&alice, &bob}) {
            TAVIMO_AWAIT(scene->item("maxEndCallItem")->isVisible(), kCallTimeoutSeconds,
                         "the running call's end button");
            // Only the ending is compared, because the figure before it moves on while the call
            // runs.
            TAVIMO_AWAIT(text(scene->item("maxCallDuration")).endsWith(QStringLiteral(" minutes")),
                         kCallTimeoutSeconds, "the running call's time");
            QVERIFY(scene->item("maxCallDurationItem")->isVisible());
        }
        QCOMPARE(caption(alice.item("maxEndCallItem")), QStringLiteral("End call"));
        // Only the one who placed the call invites more people into it.
        TAVIMO_AWAIT(alice.item("showContactsButton")->isEnabled(), kCallTimeoutSeconds,
                     "Alice's add-participant button once the call runs");
        // Bob's button stays visible but disabled, so both properties are checked.
        QVERIFY(bob.item("showContactsButton")->isVisible());
        QVERIFY(!bob.item("showContactsButton")->isEnabled());
        // These engines' peers bring no certificate: the call is never shown as authenticated.
        QVERIFY2(text(alice.item("maxCallState")) != QStringLiteral("Authenticated"),
                 qPrintable(text(alice.item("maxCallState"))));

        // The caption names what a click will do, so it reads "Mute" while the microphone is on
        // and "Unmute" once it is off.
        QCOMPARE(caption(alice.item("maxToggleMicButton")), QStringLiteral("Mute"));
        alice.click(alice.item("maxToggleMicButton"));
        TAVIMO_AWAIT_COMPARE(caption(alice.item("maxToggleMicButton")), QStringLiteral("Unmute"), kCallTimeoutSeconds,
                             "the microphone switch after the service reported it");
        // Asks the service as well, so a window that merely flipped its own caption would not
        // pass.
        QVERIFY(!users_[0].calls->activeCall()->micEnabled());
        QCOMPARE(alice.item("maxToggleMicButton")->property("iconUrl").toString(),
                 QStringLiteral("../../images/mic-off.svg"));

        alice.click(alice.item("maxEndCallItem"));
        // Bob's service hears of the hang-up through the engines, so its end is awaited separately
        // from Alice's.
        TAVIMO_AWAIT(!users_[0].calls->isInCall(), kCallTimeoutSeconds, "the end of Alice's call");
        TAVIMO_AWAIT(!users_[1].calls->isInCall(), kCallTimeoutSeconds, "the end of Bob's call");
        // Both pages must let go of the ended call, or they would go on showing it.
        QCOMPARE(alice.page()->property("call").value<QObject*>(), nullptr);
        QCOMPARE(bob.page()->property("call").value<QObject*>(), nullptr);
        QVERIFY(!alice.page()->property("connectedCall").toBool());
    }

    void aCallBobRejectsGivesAliceOneDialog() {
        PageScene& alice = *scenes_[0];
        PageScene& bob = *scenes_[1];
        users_[0].calls->startCall(id("bob"));
        // Waits for the service as well as the button, so that the click meets a call the service
        // already holds.
        TAVIMO_AWAIT(bob.item("rejectCall")->isVisible() && users_[1].calls->isInCall(), kCallTimeoutSeconds,
                     "Alice's call ringing in Bob's window");
        bob.click(bob.item("rejectCall"));

        // The dialog does not exist until the rejection arrives, so the window's children are
        // searched by name until one turns up.
        TAVIMO_AWAIT(!alice.window().findChildren<QObject*>(QStringLiteral("notEstablishedDialog")).isEmpty(),
                     kCallTimeoutSeconds, "the dialog of the rejected call in Alice's window");
        TAVIMO_AWAIT(!users_[0].calls->isInCall(), kCallTimeoutSeconds, "the end of Alice's call");
        // Searched again after the call has ended, so a second dialog raised by the ending would
        // be counted too.
        const QList<QObject*> dialogs = alice.window().findChildren<QObject*>(QStringLiteral("notEstablishedDialog"));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.front()->property("title").toString(), QStringLiteral("Bob Tester"));
        const auto* reason = dialogs.front()->findChild<QObject*>(QStringLiteral("reason"));
        QVERIFY(reason != nullptr);
        QCOMPARE(reason->property("text").toString(), QStringLiteral("Rejected your call"));
        // The user who rejected gets no dialog; it is meant for the caller.
        QVERIFY(bob.window().findChildren<QObject*>(QStringLiteral("notEstablishedDialog")).isEmpty());
    }

private:
    QString id(const std::string& user) const { return users_.id(user); }

    // Declared before the managers and scenes, so it is destroyed after them, in the same order as
    // cleanupTestCase.
    CallingUsers users_;
    std::vector<std::unique_ptr<CallManager>> managers_;
    std::vector<std::unique_ptr<PageScene>> scenes_;
};

TAVIMO_TEST_CLASS(CallPageEngineTest);

#include "CallPageEngineTest.moc"
