// The call window's keypad over a real engine: Alice, enrolled at a stand-in and registered at
// the local registrar, calls a conference bridge of her phone book (a plain SIP endpoint at the
// registrar, which answers) and types its access number on her window's keypad, with the mouse
// and the keyboard; the bridge hears each tone.

#include "Await.h"
#include "CallManager.h"
#include "CallingUsers.h"
#include "PageScene.h"
#include "SipPeer.h"
#include "TempDir.h"
#include "misc/linphoneMutex.h"
#include "support/TestRegistry.h"

#include <QQuickItem>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kCallTimeoutSeconds = CallingUsers::kCallTimeoutSeconds;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-keypad-password"}};
// The bridge's account; the test PKI holds its client certificate.
const std::vector<sipregistrar::SipUser> kBridges{{"carol", "carol-keypad-password"}};

} // namespace

class KeypadEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!users_.start(kUsers, kBridges)) {
            return;
        }
        {
            // The bridge's SIP core beside the engine's: it runs under the SIP library's lock.
            const std::lock_guard lock(vantorel::linphoneMutex);
            bridge_ = std::make_unique<vantorel::test::SipPeer>(users_.registrar(), kBridges[0].name,
                                                                kBridges[0].password, folder_.path());
        }
        connect(&bridgeTurns_, &QTimer::timeout, this, [this] {
            const std::lock_guard lock(vantorel::linphoneMutex);
            bridge_->iterate();
        });
        bridgeTurns_.start(10);
        TAVIMO_AWAIT(bridge_->isRegistered(), kCallTimeoutSeconds, "the bridge's registration");
        manager_ = std::make_unique<CallManager>(users_[0].calls.get());
        QVERIFY(scene_->show(*manager_, QStringLiteral("CallPage"), QSize(640, 560)));
    }
    void cleanupTestCase() {
        // The window first: it follows the service until it goes.
        scene_.reset();
        manager_.reset();
        users_.stop();
        bridgeTurns_.stop();
        const std::lock_guard lock(vantorel::linphoneMutex);
        bridge_.reset();
    }

    // One tone for each key pressed or typed, in their order; a letter sends nothing.
    void theKeypadSendsItsTonesToTheBridge() {
        PageScene& window = *scene_;
        users_[0].calls->startCall(users_.id("carol"));
        TAVIMO_AWAIT(bridge_->incoming() != nullptr, kCallTimeoutSeconds, "Alice's call at the bridge");
        {
            const std::lock_guard lock(vantorel::linphoneMutex);
            bridge_->accept();
        }
        QQuickItem* open = window.item("maxOpenKeyPad");
        TAVIMO_AWAIT(open->isVisible() && window.item("maxEndCallItem")->isVisible(), kCallTimeoutSeconds,
                     "the keypad button of the running call with the bridge");
        window.click(open);
        QVERIFY(window.item("keypad")->isVisible());
        window.click(window.drawnItems("key_7").value(0));
        window.type(QStringLiteral("0x#"));
        QCOMPARE(window.item("display")->property("text").toString(), QStringLiteral("70#"));
        TAVIMO_AWAIT_COMPARE(QString::fromStdString(bridge_->tones()), QStringLiteral("70#"),
                             kCallTimeoutSeconds, "the tones at the bridge");

        users_[0].calls->endCall();
        TAVIMO_AWAIT(!users_[0].calls->isInCall(), kCallTimeoutSeconds, "the end of Alice's call");
    }

private:
    CallingUsers users_;
    vantorel::test::TempDir folder_;
    std::unique_ptr<vantorel::test::SipPeer> bridge_;
    QTimer bridgeTurns_;
    std::unique_ptr<CallManager> manager_;
    std::unique_ptr<PageScene> scene_ = std::make_unique<PageScene>();
};

TAVIMO_TEST_CLASS(KeypadEngineTest);

#include "KeypadEngineTest.moc"
