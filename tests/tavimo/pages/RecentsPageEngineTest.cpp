// The recents page over real calls: two users, each enrolled at a stand-in of their own and
// registered at the local registrar, call each other through their desktop call services.
// Alice's recents page runs over her contact service, as the program makes it, and shows what
// her engine stored of the calls.

#include "Await.h"
#include "CallingUsers.h"
#include "PageScene.h"
#include "RecentsManager.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/CallHistoryModel.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/navigation/GuiPage.h"
#include "tavimo/navigation/PageTag.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/ContactService.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

constexpr int kCallTimeoutSeconds = CallingUsers::kCallTimeoutSeconds;
// How long the answered call runs, so that its length shows whole seconds.
constexpr int kTalkSeconds = 2;

const std::vector<sipregistrar::SipUser> kUsers{{"alice", "alice-recents-password"},
                                                {"bob", "bob-recents-password"}};

QVariant roleOf(const QAbstractItemModel* model, int row, int role) {
    return model->data(model->index(row, 0), role);
}

QString fileName(const QVariant& url) {
    const QString text = url.toString();
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// The items of the list that are shown.
QList<QQuickItem*> visibleOnes(QList<QQuickItem*> items) {
    items.removeIf([](const QQuickItem* item) { return !item->isVisible(); });
    return items;
}

} // namespace

class RecentsPageEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!users_.start(kUsers)) {
            return;
        }
        DesktopMessenger* messenger = users_[0].device->messenger.get();
        cache_ = std::make_unique<ContactCache>(messenger);
        contacts_ = std::make_unique<ContactService>(cache_.get(), messenger, nullptr);
        router_ = std::make_unique<Router>();
        manager_ = std::make_unique<RecentsManager>(contacts_.get(), users_[0].calls.get(), router_.get());
        QVERIFY(scene_->show(*manager_, QStringLiteral("RecentsPage"), QSize(600, 400)));
    }
    void cleanupTestCase() {
        // The window first: it follows the services until it goes.
        scene_.reset();
        manager_.reset();
        router_.reset();
        contacts_.reset();
        cache_.reset();
        users_.stop();
    }

    // Alice calls Bob, who answers; then Bob calls Alice, who does not answer. Her recents show
    // both under today's divider, newest first, and Bob's row opens his page.
    void aliceSeesTheCallsSheHadWithBobNewestFirst() {
        CallService& alice = *users_[0].calls;
        CallService& bob = *users_[1].calls;
        alice.startCall(users_.id("bob"));
        TAVIMO_AWAIT(bob.isInCall(), kCallTimeoutSeconds, "Alice's call ringing at Bob");
        bob.answerCall();
        TAVIMO_AWAIT(alice.getCallDurationInSeconds() >= kTalkSeconds, kCallTimeoutSeconds,
                     "the answered call running for a while");
        alice.endCall();
        TAVIMO_AWAIT(!alice.isInCall() && !bob.isInCall(), kCallTimeoutSeconds,
                     "the end of the answered call");

        bob.startCall(users_.id("alice"));
        TAVIMO_AWAIT(alice.isInCall(), kCallTimeoutSeconds, "Bob's call ringing at Alice");
        bob.endCall();
        TAVIMO_AWAIT(!alice.isInCall() && !bob.isInCall(), kCallTimeoutSeconds, "the end of the missed call");

        auto* list = scene_->item("recentsList");
        QVERIFY(list);
        TAVIMO_AWAIT_COMPARE(list->property("count").toInt(), 2, kCallTimeoutSeconds,
                             "both calls in the recents");
        const auto* rows = list->property("model").value<QAbstractItemModel*>();
        QVERIFY(rows);
        const QString bobsName = QStringLiteral("Bob Tester");
        QCOMPARE(roleOf(rows, 0, CallHistoryModel::NameRole).toString(), bobsName);
        QCOMPARE(roleOf(rows, 1, CallHistoryModel::NameRole).toString(), bobsName);
        QVERIFY(roleOf(rows, 0, CallHistoryModel::StartRole).toULongLong() >
                roleOf(rows, 1, CallHistoryModel::StartRole).toULongLong());
        QCOMPARE(roleOf(rows, 0, CallHistoryModel::DateRole), roleOf(rows, 1, CallHistoryModel::DateRole));
        // The stored length starts a moment after the call service's own count.
        const qulonglong length = roleOf(rows, 1, CallHistoryModel::DurationRole).toULongLong();
        QVERIFY2(length >= (kTalkSeconds - 1) * 1000ULL, qPrintable(QString::number(length)));

        // The list lays out the new row at its next polish. A section divider it no longer
        // shows may stay among its items, hidden, for reuse.
        TAVIMO_AWAIT_COMPARE(scene_->drawnItems("callIcon").size(), 2, kCallTimeoutSeconds,
                             "both rows drawn");
        TAVIMO_AWAIT_COMPARE(visibleOnes(scene_->drawnItems("dayDivider")).size(), 1, kCallTimeoutSeconds,
                             "one day divider above both calls");
        QCOMPARE(visibleOnes(scene_->drawnItems("dayDivider")).front()->property("dividerText").toString(),
                 QDate::currentDate().toString(QStringLiteral("dddd, MMMM d, yyyy")));
        const QList<QQuickItem*> icons = scene_->drawnItems("callIcon");
        QStringList iconFiles;
        for (QQuickItem* icon : icons) {
            iconFiles.append(fileName(icon->property("source")));
        }
        iconFiles.sort();
        QCOMPARE(iconFiles,
                 (QStringList{QStringLiteral("call-made.svg"), QStringLiteral("call-received-missed.svg")}));

        const QList<QQuickItem*> answered = scene_->drawnItems("call_1");
        QCOMPARE(answered.size(), 1);
        scene_->click(answered.front());
        auto* top = router_->roomStack()->peek();
        QVERIFY(top);
        QCOMPARE(top->property("pageTag").toInt(), int(PageTag::PersonContact));
        QCOMPARE(top->property("contactId").toString(), users_.id("bob"));
    }

private:
    CallingUsers users_;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<ContactService> contacts_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<RecentsManager> manager_;
    std::unique_ptr<PageScene> scene_ = std::make_unique<PageScene>();
};

TAVIMO_TEST_CLASS(RecentsPageEngineTest);

#include "RecentsPageEngineTest.moc"
