/*
 * Drives the router through its push, open and pop calls and checks the page stack, signals and
 * page properties that result. The tests that need a router build a fresh one whose stack model is
 * watched by Qt's model tester, so a wrong row signal fails the test alongside the explicit
 * checks. Objects local to a test supply the people, rooms and calls that pages show, and tests
 * destroy either side first to pin down who owns what. Spies are attached after the setup pushes,
 * so that their counts cover only the operation under test.
 */
#include "support/TestRegistry.h"
#include "tavimo/models/calls/GroupCallHistoryModel.h"
#include "tavimo/models/contacts/Company.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/DomainContact.h"
#include "tavimo/models/contacts/Team.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/CompanyPage.h"
#include "tavimo/navigation/ContactPage.h"
#include "tavimo/navigation/DepartmentPage.h"
#include "tavimo/navigation/GroupCallPage.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/navigation/StatelessPage.h"

#include "CallRecords.h"
#include "SdkDirectory.h"

#include "communication-sdk/CompanyAndDepartment.h"
#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The result is null when the index lies outside the stack and also when the row holds no GuiPage.
// The tests dereference it directly, so they pass indices they know to be filled.
const GuiPage* pageAt(const StackModel& stack, int index) {
    return qobject_cast<const GuiPage*>(stack.at(index));
}

// Lists the tags from the bottom page (index 0) to the top, so one comparison checks length, order
// and kind of page together. Each row must hold a page, because pageAt's result is used unchecked.
QList<PageTag::PageTags> tagsOf(const StackModel& stack) {
    QList<PageTag::PageTags> tags;
    for (int i = 0; i < stack.length(); ++i) {
        tags << pageAt(stack, i)->pageTag();
    }
    return tags;
}

// A router whose stack is watched by the model tester for the whole test.
struct WatchedRouter {
    // The members depend on this order: the reference is bound from the router and the tester
    // takes the stack's address. Destruction runs the other way, so the tester lets go before the
    // router does.
    Router router;
    StackModel& stack = *router.roomStack();
    // QtTest mode turns a broken model contract into a test failure instead of a logged message.
    QAbstractItemModelTester tester{&stack, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// A room shown over the directory's messenger and contact cache, which outlive it.
struct RoomView {
    contactstest::SdkDirectory sdk;
    ContactCache cache{&sdk.messenger};
    // Declared last, so it is built after the messenger and the cache whose addresses it receives,
    // and is destroyed before them.
    Room room;

    // The empty weak pointer means the SDK room has no messenger implementation to lock; the tests
    // here only need its subject.
    explicit RoomView(const char* subject)
        : room(std::make_shared<vantorel::Room>(subject, true, std::weak_ptr<vantorel::MessengerImpl>()),
               &sdk.messenger, &cache) {}
};

} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void theRouterStartsOnTheOverview() {
        WatchedRouter r;
        QCOMPARE(tagsOf(r.stack), QList<PageTag::PageTags>{PageTag::Overview});
        QCOMPARE(r.stack.rowCount(), 1);
        // 257 is Qt::UserRole + 1. Views reach the page object through this role's name, so number
        // and name must stay paired.
        QCOMPARE(r.stack.roleNames().value(257), QByteArray("data"));
        QCOMPARE(r.stack.data(r.stack.index(0), 257).value<QObject*>(), r.stack.peek());
        // The display role gives the page's name as text, where role 257 gives the object itself.
        QCOMPARE(r.stack.data(r.stack.index(0), Qt::DisplayRole).toString(), QStringLiteral("Overview"));
    }

    // The stack starts with three pages, the overview and two pushed ones, so at most two can go.
    // A count of 2 leaves 1, a count of 5 also stops there after 2 pops, and zero or a negative
    // count leaves all 3.
    void popPageStopsAtTheBottomPage_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lengthAfter");
        QTest::addColumn<int>("pops");
        QTest::newRow("one") << 1 << 2 << 1;
        QTest::newRow("two") << 2 << 1 << 2;
        QTest::newRow("more than the stack holds") << 5 << 1 << 2;
        QTest::newRow("zero") << 0 << 3 << 0;
        QTest::newRow("negative") << -1 << 3 << 0;
    }

    void popPageStopsAtTheBottomPage() {
        QFETCH(int, count);
        QFETCH(int, lengthAfter);
        QFETCH(int, pops);
        WatchedRouter r;
        r.router.PushNewMessage();
        r.router.PushNewCall();
        QCOMPARE(r.stack.length(), 3);
        QSignalSpy popped(&r.stack, &StackModel::Popped);
        QSignalSpy lengthChanged(&r.stack, &StackModel::LengthChanged);
        r.router.PopPage(count);
        QCOMPARE(r.stack.length(), lengthAfter);
        QCOMPARE(popped.count(), pops);
        // Both signals fire once per page removed, not once per call: PopPage(5) on three pages
        // gives two of each.
        QCOMPARE(lengthChanged.count(), pops);
        QCOMPARE(pageAt(r.stack, 0)->pageTag(), PageTag::Overview);
    }

    void popPageWithoutACountPopsOnePage() {
        WatchedRouter r;
        r.router.PushNewMessage();
        // A QPointer turns null when its object is destroyed, so deletion can be checked later
        // without touching freed memory.
        QPointer<QObject> top = r.stack.peek();
        QSignalSpy topChanged(&r.stack, &StackModel::TopChanged);
        // Called by name with no argument, as QML would do it. invokeMethod returns false if the
        // meta-object knows no form without a count.
        QVERIFY(QMetaObject::invokeMethod(&r.router, "PopPage"));
        QCOMPARE(r.stack.length(), 1);
        QCOMPARE(topChanged.count(), 1);
        // The signal carries the new top page, the one uncovered by the pop.
        QCOMPARE(topChanged.at(0).at(0).value<QObject*>(), r.stack.peek());
        QVERIFY(top.isNull()); // the model parented it
    }

    // Repeating a push while that kind of page is on top adds nothing. A page with another tag is
    // still pushed, although the new message and new call pages name the same QML file.
    void aNewMessagePageIsPushedOnceButANewCallPageGoesOnTop() {
        WatchedRouter r;
        QSignalSpy pushed(&r.stack, &StackModel::Pushed);
        r.router.PushNewMessage();
        r.router.PushNewMessage();
        QCOMPARE(tagsOf(r.stack), (QList<PageTag::PageTags>{PageTag::Overview, PageTag::NewMessage}));
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(qobject_cast<GuiPage*>(r.stack.peek())->friendlyName(), QStringLiteral("Create new message"));
        r.router.PushNewCall();
        r.router.PushNewCall();
        QCOMPARE(tagsOf(r.stack),
                 (QList<PageTag::PageTags>{PageTag::Overview, PageTag::NewMessage, PageTag::NewCall}));
    }

    void openingATopLevelPageReplacesTheStackAndDeletesTheOldPages() {
        WatchedRouter r;
        r.router.PushNewMessage();
        r.router.PushNewCall();
        // Weak handles to all three pages, taken before the replacement because the stack no
        // longer lists them afterwards.
        QList<QPointer<QObject>> old;
        for (int i = 0; i < r.stack.length(); ++i) {
            old << r.stack.at(i);
        }
        QSignalSpy reset(&r.stack, &StackModel::Reset);
        QSignalSpy lengthChanged(&r.stack, &StackModel::LengthChanged);
        r.router.OpenContacts();
        QCOMPARE(tagsOf(r.stack), QList<PageTag::PageTags>{PageTag::Contacts});
        QCOMPARE(reset.count(), 1);
        // Reset carries the new contents, here a single page. The drop from three pages to one is
        // announced by one LengthChanged, unlike PopPage, which announces each step.
        QCOMPARE(reset.at(0).at(0).value<QList<QObject*>>().size(), 1);
        QCOMPARE(lengthChanged.count(), 1);
        for (const auto& page : old) {
            QVERIFY(page.isNull());
        }
    }

    void replacingOnePageWithAnotherKeepsTheLength() {
        WatchedRouter r;
        r.router.OpenContacts();
        QSignalSpy reset(&r.stack, &StackModel::Reset);
        QSignalSpy topChanged(&r.stack, &StackModel::TopChanged);
        QSignalSpy lengthChanged(&r.stack, &StackModel::LengthChanged);
        r.router.OpenOverview();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(topChanged.count(), 1);
        // LengthChanged follows a real change of the count, so swapping one page for one emits
        // only Reset and TopChanged.
        QCOMPARE(lengthChanged.count(), 0);
    }

    // Covers pages with a parent elsewhere and pages without one. The stack becomes the parent of
    // the latter, and that parentage decides whether a page is deleted when it leaves.
    void theModelDeletesOnlyThePagesItParents() {
        StackModel stack;
        QAbstractItemModelTester tester(&stack, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Parent of the first page, which it frees at the end of the test; by then that page is
        // off the stack.
        QObject owner;
        QPointer<QObject> owned = new StatelessPage(PageTag::Recents, &owner);
        QPointer<QObject> adopted = new StatelessPage(PageTag::Favorites);
        QPointer<QObject> kept = new StatelessPage(PageTag::Contacts);
        stack.replace({owned, adopted, kept});
        // An existing parent is left in place; only a page without one becomes a child of the
        // stack.
        QCOMPARE(owned->parent(), &owner);
        QCOMPARE(adopted->parent(), &stack);

        // A page that stays in the new contents is not deleted, whoever parents it.
        stack.replace({kept});
        // This page left the stack together with the adopted one, but survives because its parent
        // is another object.
        QVERIFY(!owned.isNull());
        QVERIFY(adopted.isNull());
        QVERIFY(!kept.isNull());

        // The stack now holds the kept page with the owned one above it. The first pop removes the
        // owned page without deleting it; the second removes the kept page, a child of the stack,
        // and deletes it.
        stack.push(owned);
        stack.pop();
        QVERIFY(!owned.isNull());
        stack.pop();
        QVERIFY(kept.isNull());
        QCOMPARE(stack.peek(), nullptr);

        // A list from QML may hold an empty entry: it stays a row without a page.
        stack.replace({nullptr});
        QCOMPARE(stack.length(), 1);
        // A row without a page gives an invalid QVariant, so the model must test for null before
        // asking for a name.
        QCOMPARE(stack.data(stack.index(0), Qt::DisplayRole), QVariant());
        stack.pop();

        // The stack is empty again here. Popping it emits nothing, and pushing null adds no row,
        // unlike a null entry inside a replaced list.
        QSignalSpy popped(&stack, &StackModel::Popped);
        stack.pop();
        stack.push(nullptr);
        QCOMPARE(popped.count(), 0);
        QCOMPARE(stack.length(), 0);
    }

    void atIsNullOutsideTheStack() {
        WatchedRouter r;
        // Checks both edges: one below the first index and one past the last.
        QCOMPARE(r.stack.at(-1), nullptr);
        QCOMPARE(r.stack.at(r.stack.length()), nullptr);
        QVERIFY(r.stack.at(0) != nullptr);
    }

    void openRoomWithoutARoomKeepsTheStack() {
        WatchedRouter r;
        r.router.PushNewMessage();
        QSignalSpy reset(&r.stack, &StackModel::Reset);
        // Must precede the call that logs. It also makes the warning compulsory, since Qt Test
        // fails a test whose expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, "Trying to open nullptr room, ignore");
        r.router.OpenRoom(nullptr);
        // The null check comes before any change to the stack, so the pushed message page stays on
        // top.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(r.stack.length(), 2);
    }

    void openRoomShowsTheRoomWithoutOwningIt() {
        WatchedRouter r;
        auto view = std::make_unique<RoomView>("Lunch");
        Room* room = &view->room;
        r.router.OpenRoom(room);
        const auto* page = qobject_cast<const RoomPage*>(r.stack.peek());
        QVERIFY(page != nullptr);
        QCOMPARE(page->pageType(), PageType::Room);
        QCOMPARE(page->pageTag(), PageTag::Room);
        QCOMPARE(page->friendlyName(), QStringLiteral("Lunch"));
        QCOMPARE(page->activeRoom(), room);
        r.router.OpenOverview();
        // Opening the overview has deleted the room page, so this read would fail had the page
        // taken the room with it.
        QCOMPARE(room->subject(), QStringLiteral("Lunch")); // still alive
    }

    void aRoomPageAnnouncesItsRoomsNewSubject() {
        WatchedRouter r;
        RoomView view("Lunch");
        r.router.OpenRoom(&view.room);
        auto* page = qobject_cast<RoomPage*>(r.stack.peek());
        QVERIFY(page != nullptr);
        // The spy watches the page, not the room: a new SDK room is swapped into the model below,
        // and the page has to pass that on as a change of its own name.
        QSignalSpy renamed(page, &GuiPage::FrinedlyNameUpdated);
        view.room.updateRoomPtr(
            std::make_shared<vantorel::Room>("Dinner", true, std::weak_ptr<vantorel::MessengerImpl>()));
        // Asks for at least one signal, leaving open how many a swap of the SDK room causes.
        QVERIFY(!renamed.isEmpty());
        QCOMPARE(page->friendlyName(), QStringLiteral("Dinner"));
    }

    void detailPagesNameWhatTheyShow() {
        WatchedRouter r;
        Contact person(std::make_shared<vantorel::Participant>("sip:ada@example.org", "Ada", "Lovelace",
                                                               vantorel::TavimoUser, std::weak_ptr<vantorel::MessengerImpl>()));
        DomainContact domain(std::make_shared<vantorel::ConferenceDomain>("conf-1", "conf.example.org"));
        Company company(std::make_shared<vantorel::CompanyAndDepartment>("Acme"));
        // The page name lists the first two people and counts the others, so five records give
        // "and 3 other people" (5 - 2).
        GroupCallHistoryModel call(callstest::namedRecords(5));
        QAbstractItemModelTester callTester(&call, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // The push order fixes the rows compared below: the overview is row 0, the person row 1
        // and the group call row 5.
        r.router.PushContact(&person);
        r.router.PushDomainContact(&domain);
        r.router.PushCompany(&company);
        r.router.PushDepartment("Acme", "Sales");
        r.router.PushHistoricGroupCall(&call);

        struct Expected {
            PageType::PageTypes type;
            PageTag::PageTags tag;
            QString name;
        };
        const QList<Expected> expected{
            {PageType::StatelessPage, PageTag::Overview, "Overview"},
            {PageType::Contact, PageTag::PersonContact, "Ada Lovelace"},
            {PageType::Contact, PageTag::DomainContact, "conf.example.org"},
            {PageType::Company, PageTag::Company, "Acme"},
            {PageType::Department, PageTag::Department, "Sales"},
            {PageType::GroupCall, PageTag::GroupCall, "First1 Last1, First2 Last2 and 3 other people"},
        };
        QCOMPARE(r.stack.length(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const GuiPage* page = pageAt(r.stack, i);
            QCOMPARE(page->pageType(), expected[i].type);
            QCOMPARE(page->pageTag(), expected[i].tag);
            QCOMPARE(page->friendlyName(), expected[i].name);
            // Reads the name again through the meta-object, the route a QML binding takes, so the
            // property and the getter must agree.
            QCOMPARE(page->property("friendlyName").toString(), expected[i].name);
        }
        // Person and domain pages share one page type; the tag and this path tell them apart.
        QCOMPARE(pageAt(r.stack, 1)->property("qmlPath").toString(), QStringLiteral("qrc:/qml/pages/contact-details.qml"));
        QCOMPARE(pageAt(r.stack, 2)->property("qmlPath").toString(), QStringLiteral("qrc:/qml/pages/domain-contact.qml"));
        // The id is the conference's own, not the domain shown as the page name.
        QCOMPARE(pageAt(r.stack, 2)->property("contactId").toString(), QStringLiteral("conf-1"));
        QCOMPARE(pageAt(r.stack, 3)->property("companyName").toString(), QStringLiteral("Acme"));
        // A department page keeps its company's name beside its own, because the page name is only
        // "Sales".
        QCOMPARE(pageAt(r.stack, 4)->property("companyName").toString(), QStringLiteral("Acme"));

        // Popping the pages leaves the objects they showed alone.
        r.router.PopPage(10);
        // The count of 10 exceeds the five detail pages, so popping stopped at the overview. The
        // company and the call are locals of this test and must still answer.
        QCOMPARE(company.name(), QStringLiteral("Acme"));
        QCOMPARE(call.rowCount(), 5);
    }

    // The objects go before the pages that show them (a list refreshed, a model gone): the
    // pages show nothing, and read no freed memory.
    void detailPagesOutlivingWhatTheyShowShowNothing() {
        WatchedRouter r;
        auto person = std::make_unique<Contact>(std::make_shared<vantorel::Participant>(
            "sip:ada@example.org", "Ada", "Lovelace", vantorel::TavimoUser,
            std::weak_ptr<vantorel::MessengerImpl>()));
        auto company = std::make_unique<Company>(std::make_shared<vantorel::CompanyAndDepartment>("Acme"));
        auto call = std::make_unique<GroupCallHistoryModel>(callstest::namedRecords(5));
        r.router.PushContact(person.get());
        r.router.PushCompany(company.get());
        r.router.PushHistoricGroupCall(call.get());
        // Rows 1 to 3 still show these objects. Their destruction removes no row, so the length
        // stays 4.
        person.reset();
        company.reset();
        call.reset();
        QCOMPARE(r.stack.length(), 4);
        for (int i = 1; i < 4; ++i) {
            // The name becomes empty; the last known one is not kept.
            QCOMPARE(pageAt(r.stack, i)->friendlyName(), QString());
        }
        // The object properties turn null and the texts taken from those objects turn empty, so
        // bindings see both change.
        QCOMPARE(pageAt(r.stack, 1)->property("contact").value<QObject*>(), nullptr);
        QCOMPARE(pageAt(r.stack, 1)->property("contactId").toString(), QString());
        QCOMPARE(pageAt(r.stack, 2)->property("company").value<QObject*>(), nullptr);
        QCOMPARE(pageAt(r.stack, 2)->property("companyName").toString(), QString());
        QCOMPARE(pageAt(r.stack, 3)->property("groupCallModel").value<QObject*>(), nullptr);
    }

    void aTeamPageUsesTheTeamDetails() {
        WatchedRouter r;
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        // Built over the directory and the cache, so it is declared after both and destroyed
        // before them.
        Team team(sdk.team("t1", "Alpha", {}), &cache);
        r.router.PushTeam(&team);
        const GuiPage* page = pageAt(r.stack, 1);
        QCOMPARE(page->pageTag(), PageTag::TeamContact);
        QCOMPARE(page->property("qmlPath").toString(), QStringLiteral("qrc:/qml/pages/team-details.qml"));
    }

    void pushingWithoutAnObjectIsIgnored() {
        WatchedRouter r;
        // The pattern leaves the kind of page open, so it holds whatever word the router puts
        // there.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Trying to open nullptr .* page, ignore"));
        r.router.PushContact(nullptr);
        QCOMPARE(r.stack.length(), 1);
    }

    // Tags are given as raw enum values, so reordering the enum breaks these rows. 0 to 7 are
    // stateless pages; 8 is a tag of another kind and yields an empty name and path.
    void statelessPagesNameTheirFiles_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("overview") << 0 << "Overview" << "qrc:/qml/pages/dashboard.qml";
        QTest::newRow("contacts") << 1 << "Contacts" << "qrc:/qml/pages/contacts.qml";
        QTest::newRow("recents") << 2 << "Recents" << "qrc:/qml/pages/recents.qml";
        QTest::newRow("favorites") << 3 << "Favorites" << "qrc:/qml/pages/favorites.qml";
        // Conferences and favorites share one QML file and differ only in tag and name; the same
        // holds for new message and new call.
        QTest::newRow("conferences") << 4 << "Conferences" << "qrc:/qml/pages/favorites.qml";
        QTest::newRow("attachments") << 5 << "Attachment browser" << "qrc:/qml/pages/attachment-browser.qml";
        QTest::newRow("new message") << 6 << "Create new message" << "qrc:/qml/pages/create-message.qml";
        QTest::newRow("new call") << 7 << "Create new call" << "qrc:/qml/pages/create-message.qml";
        QTest::newRow("not stateless") << 8 << "" << "";
    }

    void statelessPagesNameTheirFiles() {
        QFETCH(int, tag);
        QFETCH(QString, name);
        QFETCH(QString, path);
        StatelessPage page(static_cast<PageTag::PageTags>(tag));
        QCOMPARE(page.friendlyName(), name);
        QCOMPARE(page.qmlPath(), path);
    }

    void theOpenOperationsEachLeaveOneTopLevelPage() {
        WatchedRouter r;
        // Pairs each open operation with the tag it must leave. The entries run on one router, so
        // each starts from the page left by the one before.
        const QList<std::pair<void (Router::*)(), PageTag::PageTags>> opens{
            {&Router::OpenRecents, PageTag::Recents},         {&Router::OpenFavorites, PageTag::Favorites},
            {&Router::OpenConferences, PageTag::Conferences}, {&Router::OpenAttachments, PageTag::Attachments},
            {&Router::OpenContacts, PageTag::Contacts},       {&Router::OpenOverview, PageTag::Overview},
        };
        for (const auto& [open, tag] : opens) {
            // Gives the operation something to clear: two pages before the call, one after it.
            r.router.PushNewMessage();
            (r.router.*open)();
            QCOMPARE(tagsOf(r.stack), QList<PageTag::PageTags>{tag});
        }
    }
};

TAVIMO_TEST_CLASS(NavigationTest);

#include "NavigationTest.moc"
