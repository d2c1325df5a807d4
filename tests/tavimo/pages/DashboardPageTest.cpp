// The dashboard page over a stand-in of the manager and its services: the notice and the
// "Mark all as read" button, the date headings of the unread list, new messages at the top,
// the two actions and the layout. The rows are the SDK's own messages of a test database.

#include "DashboardManager.h"
#include "MessageRows.h"
#include "PageScene.h"
#include "support/Screenshot.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>

namespace {

using messagestest::at;

constexpr QSize kWindow(800, 650);
// The navigation bar's row above the page.
constexpr int kBarHeight = 50;

QPointF topLeftIn(const QQuickItem* item, const QQuickItem* other) {
    return item->mapToItem(other, QPointF(0, 0));
}


} // namespace

class DashboardPageTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        rows = std::make_unique<messagestest::MessageRows>();
        manager = std::make_unique<DashboardManager>();
        scene = std::make_unique<PageScene>();
    }
    void cleanup() {
        scene.reset();
        manager.reset();
        rows.reset();
    }

    void theNoticeShowsExactlyWhileNothingIsUnread() {
        manager->setRoomService(nullptr);
        QVERIFY(show());
        QCOMPARE(count(), 0);
        QVERIFY(notice()->isVisible());
        QVERIFY(!markAll()->isVisible());

        unread("one", at(14, 9));
        manager->setRoomService(manager.get());
        QTRY_COMPARE(count(), 1);
        QVERIFY(!notice()->isVisible());
        QVERIFY(markAll()->isVisible());
        // "Mark all as read" at the heading's right.
        QCOMPARE(markAll()->y(), heading()->y());
        QCOMPARE(topLeftIn(markAll(), scene->page()).x() + markAll()->width(), kWindow.width() - 20);
    }

    void markAllAsReadLogsTheClickAndTheNoticeShowsOnceTheListIsEmpty() {
        unread("one", at(13, 9));
        unread("two", at(14, 9));
        QVERIFY(show());
        QTRY_COMPARE(count(), 2);
        QTest::ignoreMessage(QtDebugMsg, "User clicked: Mark all as read");
        scene->click(markAll());
        QCOMPARE(manager->markAllRequests, 1);
        QTRY_COMPARE(count(), 0);
        QVERIFY(notice()->isVisible());
        QVERIFY(!markAll()->isVisible());
    }

    void messagesOfTwoDaysShowTwoHeadings() {
        unread("one", at(13, 9));
        unread("two", at(14, 9));
        unread("three", at(14, 10));
        QVERIFY(show());
        QTRY_COMPARE(count(), 3);
        QTRY_COMPARE(headingTexts(), (QStringList{"Tuesday, November 14, 23", "Monday, November 13, 23"}));
        // A heading is 30 pixels higher than its text, which stands 10 below its top.
        for (const QQuickItem* divider : headings()) {
            const auto* text = divider->findChild<QQuickItem*>(QStringLiteral("dividerTextField"));
            QCOMPARE(divider->height(), text->height() + 30);
            QCOMPARE(text->y(), 10.0);
            QCOMPARE(divider->width(), list()->width());
        }
    }

    void theHeadingOfTheDayAtTheTopStaysPinnedWhileScrolling() {
        // Each day's rows are more than the list shows at once.
        for (int day : {13, 14}) {
            for (int minute = 0; minute < 20; ++minute) {
                unread(std::to_string(day) + "-" + std::to_string(minute), at(day, 9, minute));
            }
        }
        QVERIFY(show());
        QTRY_COMPARE(count(), 40);
        QQuickItem* view = list();
        const qreal contentHeight = view->property("contentHeight").toReal();
        QVERIFY(contentHeight > 2 * view->height());

        const struct {
            qreal contentY;
            const char* pinned;
        } cases[] = {{contentHeight * 0.3, "Tuesday, November 14, 23"},
                     {contentHeight - view->height(), "Monday, November 13, 23"}};
        for (const auto& scrolled : cases) {
            view->setProperty("contentY", scrolled.contentY);
            QTRY_VERIFY2(headingAtTop() == QString::fromLatin1(scrolled.pinned), qPrintable(headingAtTop()));
        }
    }

    void aNewMessageEntersAtTheTopAndTheListStartsAgainFromThere() {
        for (int minute = 0; minute < 30; ++minute) {
            unread("m" + std::to_string(minute), at(14, 9, minute));
        }
        QVERIFY(show());
        QTRY_COMPARE(count(), 30);
        list()->setProperty("contentY", 300);
        QTRY_VERIFY(list()->property("contentY").toReal() > 0);

        unread("newest", at(14, 11));
        manager->unreadChanged();
        QTRY_COMPARE(count(), 31);
        QTRY_COMPARE(list()->property("contentY").toReal(), list()->property("originY").toReal());
        QCOMPARE(firstRowText(), QStringLiteral("text newest"));
    }

    void newCallIsDisabledDuringACall() {
        QVERIFY(show());
        QQuickItem* newCall = scene->item("newCallButton");
        QVERIFY(newCall->isEnabled());
        manager->setInCall(true);
        QVERIFY(!newCall->isEnabled());
        scene->click(newCall);
        QCOMPARE(manager->newCallPushes, 0);
        manager->setInCall(false);
        QVERIFY(newCall->isEnabled());
        scene->click(newCall);
        QCOMPARE(manager->newCallPushes, 1);
        scene->click(scene->item("newMessageButton"));
        QCOMPARE(manager->newMessagePushes, 1);
    }

    void theHiddenFilterRowAndSearchFieldTakeNoSpace() {
        QVERIFY(show());
        QCOMPARE(topLeftIn(heading(), scene->page()), QPointF(20, 72));
        // The actions stand in the navigation bar's row, at its right end.
        QQuickItem* actions = scene->item("dashboardActions");
        QCOMPARE(topLeftIn(actions, scene->page()).y(), -40.0);
        QCOMPARE(topLeftIn(actions, scene->page()).x() + actions->width(), kWindow.width() - 20);
    }

    // The notice stands in the list's place, as far from the page's right edge as from its left.
    void theNoticeKeepsTheListsMarginsAndIsDrawnSo() {
        manager->setRoomService(nullptr);
        QVERIFY(show());
        const QRectF page(QPointF(0, 0), scene->page()->size());
        const QRectF box(topLeftIn(notice(), scene->page()), notice()->size());
        QCOMPARE(box.left(), 20.0);
        QCOMPARE(page.right() - box.right(), 20.0);
        QCOMPARE(box.left(), topLeftIn(list(), scene->page()).x());
        QCOMPARE(box.width(), list()->width());
        const QString difference =
            screenshot::compareWithReference(scene->grab(), QStringLiteral("dashboard-caught-up"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void picture() {
        unread("one", at(13, 9));
        unread("two", at(14, 9));
        unread("three", at(14, 10));
        QVERIFY(show());
        QTRY_COMPARE(count(), 3);
        // Ages are told against a fixed time, so that the picture is the same on any day.
        for (QQuickItem* card : scene->drawnItems("unreadActivityItem")) {
            card->setProperty("now", QDateTime::fromMSecsSinceEpoch(at(16, 12)));
        }
        const QString difference = screenshot::compareWithReference(scene->grab(), QStringLiteral("dashboard"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private:
    // A message of Ann's, unread, at the top of the list (as the room service puts it).
    bool show() { return scene->show(*manager, QStringLiteral("DashboardPage"), kWindow, kBarHeight); }
    void unread(const std::string& id, qint64 sent) {
        manager->unreadMessagesList()->prependMessage(rows->message(id, sent));
    }
    QQuickItem* list() const { return scene->item("unreadList"); }
    QQuickItem* notice() const { return scene->item("allCaughtUpNotice"); }
    QQuickItem* markAll() const { return scene->item("markAllAsReadButton"); }
    QQuickItem* heading() const { return scene->item("unreadHeading"); }
    int count() const { return list()->property("count").toInt(); }

    QList<QQuickItem*> headings() const {
        QList<QQuickItem*> shown;
        for (QQuickItem* item : list()->findChildren<QQuickItem*>(QStringLiteral("dateHeading"))) {
            if (item->isVisible()) {
                shown << item;
            }
        }
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return shown;
    }
    QStringList headingTexts() const {
        QStringList texts;
        for (QQuickItem* item : headings()) {
            texts << item->property("dividerText").toString();
        }
        return texts;
    }
    // The text of the heading that lies at the list's top edge, if any.
    QString headingAtTop() const {
        for (QQuickItem* item : headings()) {
            if (qAbs(topLeftIn(item, list()).y()) < 0.5) {
                return item->property("dividerText").toString();
            }
        }
        return QString();
    }
    // The message of the list's first row, as its model gives it to the delegate.
    QString firstRowText() const {
        const auto* model = qvariant_cast<QAbstractItemModel*>(list()->property("model"));
        return model->data(model->index(0, 0), Qt::DisplayRole).toString();
    }

    std::unique_ptr<messagestest::MessageRows> rows;
    std::unique_ptr<DashboardManager> manager;
    std::unique_ptr<PageScene> scene;
};

TAVIMO_TEST_CLASS(DashboardPageTest);

#include "DashboardPageTest.moc"
