// The small proxies QML puts in front of list models: a role's value kept or left out, a
// role's text searched literally (anywhere or at its start), and rows ordered by a role's text ignoring case; each
// under Qt's model checker, alone and chained as the room pages chain them.

#include "support/TestRegistry.h"
#include "tavimo/models/proxies/LiteralSearchProxyModel.h"
#include "tavimo/models/proxies/RoleSortProxyModel.h"
#include "tavimo/models/proxies/RoleValueFilterProxyModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Both numbers lie above Qt::UserRole, where applications define their own roles. The tests read
// values by number, while the proxies are given the QML name and look the number up in their
// source.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kAdminRole = Qt::UserRole + 2;

// The admin flag defaults to false, so {"Bob"} in a test is an ordinary member.
struct Member {
    QString name;
    bool admin = false;
};

// Members as a room's member model gives them: "fullname" and "isAdmin".
class Members : public QStandardItemModel {
public:
    // The role names are set before any row exists, so a proxy can resolve "fullname" and
    // "isAdmin" even over an empty list.
    explicit Members(const QList<Member>& members) {
        setItemRoleNames({{kNameRole, "fullname"}, {kAdminRole, "isAdmin"}});
        for (const Member& member : members) {
            append(member);
        }
    }

    // Both values are set while the item is still outside the model, so the insertion announces a
    // complete row and no dataChanged has to follow. appendRow hands the item to the model, which
    // deletes it.
    void append(const Member& member) {
        auto* item = new QStandardItem;
        item->setData(member.name, kNameRole);
        item->setData(member.admin, kAdminRole);
        appendRow(item);
    }
};

// Collects the names in the order the model shows them, so one comparison checks both which rows a
// proxy keeps and how it orders them.
QStringList names(const QAbstractItemModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown.append(model.index(row, 0).data(kNameRole).toString());
    }
    return shown;
}

// A proxy under Qt's model tester. The tester is attached before the constructor body sets the
// role and the source, so it also watches the source arrive. The tests declare the source first,
// so it outlives the proxy above it.
template <typename Proxy>
struct Checked {
    explicit Checked(QAbstractItemModel* source, const QString& role = QStringLiteral("fullname")) {
        proxy.setRoleName(role);
        proxy.setSourceModel(source);
    }

    Proxy proxy;
    // Has to stay below proxy: members are built in declaration order, and the tester connects to
    // the proxy at once. The QtTest mode turns a broken model rule into a failure of the running
    // test.
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. Every test builds its own source, so no state passes between
// them.
class RoleProxyModelsTest : public QObject {
    Q_OBJECT
private slots:
    void theValueFilterKeepsOrLeavesOutTheValue() {
        Members members({{"Ann", true}, {"Bob"}, {"Cy", true}});
        Checked<RoleValueFilterProxyModel> admins(&members, "isAdmin");
        admins.proxy.setValue(true);
        QCOMPARE(names(admins.proxy), QStringList({"Ann", "Cy"}));
        // The value stays true and only the sense is turned round, so the rows whose role is not
        // true remain, here Bob alone.
        admins.proxy.setInverted(true);
        QCOMPARE(names(admins.proxy), QStringList({"Bob"}));
        // A member made administrator leaves the list of the others at once.
        members.item(1)->setData(true, kAdminRole);
        // No setter was called on the proxy, so the source's dataChanged alone must make it test
        // Bob's row again.
        QCOMPARE(admins.proxy.count(), 0);
    }

    void aValueFilterWithoutARoleKeepsEveryRowAndAnUnknownRoleNone() {
        Members members({{"Ann", true}, {"Bob"}});
        // An empty role name switches the filter off, so both rows stay although a value is set.
        Checked<RoleValueFilterProxyModel> filter(&members, QString());
        filter.proxy.setValue(true);
        QCOMPARE(filter.proxy.count(), 2);
        // A name the source does not have is different from no name: no row can match it, which
        // gives 0, and inverting that gives both rows.
        filter.proxy.setRoleName("noSuchRole");
        QCOMPARE(filter.proxy.count(), 0);
        filter.proxy.setInverted(true);
        QCOMPARE(filter.proxy.count(), 2);
    }

    void theRoleIsFoundWhicheverIsSetFirst() {
        Members members({{"Ann", true}, {"Bob"}});
        // These proxies are made without Checked, whose constructor fixes the order as role first,
        // then source. Here the role has to be resolved both when the name comes after the source
        // and when it comes before.
        RoleValueFilterProxyModel sourceFirst;
        sourceFirst.setSourceModel(&members);
        sourceFirst.setValue(true);
        sourceFirst.setRoleName("isAdmin");
        QCOMPARE(names(sourceFirst), QStringList({"Ann"}));
        RoleValueFilterProxyModel roleFirst;
        roleFirst.setRoleName("isAdmin");
        roleFirst.setValue(true);
        roleFirst.setSourceModel(&members);
        QCOMPARE(names(roleFirst), QStringList({"Ann"}));
    }

    void theTextFilterMatchesLiterallyIgnoringCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QStringList>("kept");
        // Must list the same names in the same order as the source in the test below, since the
        // lists are compared in order. In C++ source "\\\\share" is a name that starts with two
        // backslashes.
        const QStringList all{"Ann (Sales)", "bob+1", "Anna.Lee", "Zoë", "+49 desk", "\\\\share", "[lab]", ".dot"};
        QTest::newRow("empty keeps all") << "" << false << all;
        QTest::newRow("case ignored") << "AN" << false << QStringList({"Ann (Sales)", "Anna.Lee"});
        QTest::newRow("opening parenthesis") << "(" << false << QStringList({"Ann (Sales)"});
        // A lone closing parenthesis is not a valid regular expression, yet as plain text it is
        // found at the end of "(Sales)".
        QTest::newRow("closing parenthesis alone") << "s)" << false << QStringList({"Ann (Sales)"});
        QTest::newRow("plus") << "+" << false << QStringList({"bob+1", "+49 desk"});
        QTest::newRow("full stop is no wildcard") << "a.l" << false << QStringList({"Anna.Lee"});
        // Read as an alternative this would keep "bob+1" and "Zoë"; read literally it keeps
        // nothing, as no name contains a bar.
        QTest::newRow("bar is no alternative") << "bob|zoë" << false << QStringList();
        QTest::newRow("letters beyond ASCII") << "ZOË" << false << QStringList({"Zoë"});
        QTest::newRow("asterisk first") << "*" << false << QStringList();
        QTest::newRow("backslashes") << "\\\\" << false << QStringList({"\\\\share"});
        // A letter of the alphabet row: only the names it begins.
        QTest::newRow("no letter keeps all") << "" << true << all;
        QTest::newRow("letter in either case") << "a" << true << QStringList({"Ann (Sales)", "Anna.Lee"});
        // The letter occurs in "Ann (Sales)", "Anna.Lee" and "[lab]", but none of them begins with
        // it.
        QTest::newRow("letter inside is no start") << "L" << true << QStringList();
        // The same text searched anywhere also keeps "bob+1"; at the start that row drops out
        // because its plus comes later.
        QTest::newRow("plus as a letter") << "+" << true << QStringList({"+49 desk"});
        QTest::newRow("backslash as a letter") << "\\" << true << QStringList({"\\\\share"});
        QTest::newRow("bracket as a letter") << "[" << true << QStringList({"[lab]"});
        QTest::newRow("full stop as a letter") << "." << true << QStringList({".dot"});
    }

    void theTextFilterMatchesLiterallyIgnoringCase() {
        QFETCH(QString, text);
        QFETCH(bool, atStart);
        QFETCH(QStringList, kept);
        Members members(
            {{"Ann (Sales)"}, {"bob+1"}, {"Anna.Lee"}, {"Zoë"}, {"+49 desk"}, {"\\\\share"}, {"[lab]"}, {".dot"}});
        Checked<LiteralSearchProxyModel> search(&members);
        search.proxy.setAtStart(atStart);
        search.proxy.setSearchText(text);
        QCOMPARE(names(search.proxy), kept);
    }

    // The alphabet row's letter and a typed text take turns on one filter.
    void switchingBetweenStartAndAnywhereFiltersAgain() {
        // Both names contain a "b" but only Bob begins with one, so the two modes give different
        // rows for the same text.
        Members members({{"Bob"}, {"Abby"}});
        Checked<LiteralSearchProxyModel> search(&members);
        QSignalSpy turned(&search.proxy, &LiteralSearchProxyModel::atStartChanged);
        search.proxy.setSearchText("b");
        QCOMPARE(names(search.proxy), QStringList({"Bob", "Abby"}));
        search.proxy.setAtStart(true);
        QCOMPARE(names(search.proxy), QStringList({"Bob"}));
        // Setting the value it already has must not announce a change, so the spy still holds only
        // the signal from the first call.
        search.proxy.setAtStart(true);
        QCOMPARE(turned.size(), 1);
    }

    void theSortIgnoresCaseAndTheLocaleAndKeepsTies() {
        // "Émile" sorts after "Zed" by code units, where a French collation would put it
        // among the E's; "ann" and "Ann" stay in the source's order.
        Members members({{"bob"}, {"Émile"}, {"ann"}, {"Zed"}, {"Ann"}, {"eve"}});
        Checked<RoleSortProxyModel> sorted(&members);
        QCOMPARE(names(sorted.proxy), QStringList({"ann", "Ann", "bob", "eve", "Zed", "Émile"}));
        // Descending order puts "Émile" first. The tie is not reversed with the rest: "ann" still
        // comes before "Ann", as in the source, which leaves "Ann" last.
        sorted.proxy.setAscending(false);
        QCOMPARE(names(sorted.proxy).first(), "Émile");
        QCOMPARE(names(sorted.proxy).last(), "Ann");
        sorted.proxy.setAscending(true);
        // The new row goes to the end of the source but must show first, as "al" sorts before
        // "ann". The proxy has to place it without being told to sort again.
        members.append({"Al"});
        QCOMPARE(names(sorted.proxy).first(), "Al");
    }

    void theCountFollowsTheRowsShown() {
        Members members({{"Ann"}, {"Bob"}});
        Checked<LiteralSearchProxyModel> search(&members);
        // Made after the source is set, so the initial two rows are not recorded. The steps below
        // take the count from 2 to 1, to 2 and to 0, hence at least three signals.
        QSignalSpy counts(&search.proxy, &RoleProxyModel::countChanged);
        QCOMPARE(search.proxy.count(), 2);
        search.proxy.setSearchText("b");
        QCOMPARE(search.proxy.count(), 1);
        members.append({"Bea"});
        QCOMPARE(search.proxy.count(), 2);
        // clear() resets the source instead of removing its rows one by one, so the count has to
        // follow a reset too.
        members.clear();
        QCOMPARE(search.proxy.count(), 0);
        QVERIFY2(counts.size() >= 3, "count changes announced");
    }

    void chainedTheyShowTheSearchedNonAdministratorsInOrder() {
        Members members({{"carl"}, {"Ann", true}, {"Bea"}, {"abe"}});
        Checked<RoleValueFilterProxyModel> others(&members, "isAdmin");
        others.proxy.setValue(true);
        others.proxy.setInverted(true);
        // Its source is the first proxy, so it has to find "fullname" through that proxy. Ann is
        // already gone; "A" occurs in carl, Bea and abe when case is ignored.
        Checked<LiteralSearchProxyModel> search(&others.proxy);
        search.proxy.setSearchText("A");
        Checked<RoleSortProxyModel> sorted(&search.proxy);
        QCOMPARE(names(sorted.proxy), QStringList({"abe", "Bea", "carl"}));
        // Row 3 of the source is abe. The change has to travel through the filter, the search and
        // the sort before the row disappears at the top.
        members.item(3)->setData(true, kAdminRole);
        QCOMPARE(names(sorted.proxy), QStringList({"Bea", "carl"}));
    }
};

TAVIMO_TEST_CLASS(RoleProxyModelsTest);

#include "RoleProxyModelsTest.moc"
