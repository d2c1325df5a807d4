// The small proxies QML puts in front of list models: a role's value kept or left out, a
// role's text searched literally, and rows ordered by a role's text ignoring case; each
// under Qt's model checker, alone and chained as the room pages chain them.

#include "support/TestRegistry.h"
#include "tavimo/models/proxies/RoleSortProxyModel.h"
#include "tavimo/models/proxies/RoleTextFilterProxyModel.h"
#include "tavimo/models/proxies/RoleValueFilterProxyModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

namespace {

constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kAdminRole = Qt::UserRole + 2;

struct Member {
    QString name;
    bool admin = false;
};

// Members as a room's member model gives them: "fullname" and "isAdmin".
class Members : public QStandardItemModel {
public:
    explicit Members(const QList<Member>& members) {
        setItemRoleNames({{kNameRole, "fullname"}, {kAdminRole, "isAdmin"}});
        for (const Member& member : members) {
            append(member);
        }
    }

    void append(const Member& member) {
        auto* item = new QStandardItem;
        item->setData(member.name, kNameRole);
        item->setData(member.admin, kAdminRole);
        appendRow(item);
    }
};

// Names its role only once it has rows, as a QML list model does, and fails the test when
// asked for a role it has not named.
class LateRoles : public QAbstractListModel {
public:
    void append(const QString& name) {
        beginInsertRows({}, int(rows_.size()), int(rows_.size()));
        rows_.append(name);
        endInsertRows();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != kNameRole) {
            qFatal("A role the model has not named was asked for");
        }
        return rows_.at(index.row());
    }
    QHash<int, QByteArray> roleNames() const override {
        return rows_.isEmpty() ? QHash<int, QByteArray>() : QHash<int, QByteArray>{{kNameRole, "fullname"}};
    }

private:
    QStringList rows_;
};

QStringList names(const QAbstractItemModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown.append(model.index(row, 0).data(kNameRole).toString());
    }
    return shown;
}

template <typename Proxy>
struct Checked {
    explicit Checked(QAbstractItemModel* source, const QString& role = QStringLiteral("fullname")) {
        proxy.setRoleName(role);
        proxy.setSourceModel(source);
    }

    Proxy proxy;
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class RoleProxyModelsTest : public QObject {
    Q_OBJECT
private slots:
    void theValueFilterKeepsOrLeavesOutTheValue() {
        Members members({{"Ann", true}, {"Bob"}, {"Cy", true}});
        Checked<RoleValueFilterProxyModel> admins(&members, "isAdmin");
        admins.proxy.setValue(true);
        QCOMPARE(names(admins.proxy), QStringList({"Ann", "Cy"}));
        admins.proxy.setInverted(true);
        QCOMPARE(names(admins.proxy), QStringList({"Bob"}));
        // A member made administrator leaves the list of the others at once.
        members.item(1)->setData(true, kAdminRole);
        QCOMPARE(admins.proxy.count(), 0);
    }

    void aValueFilterWithoutARoleKeepsEveryRowAndAnUnknownRoleNone() {
        Members members({{"Ann", true}, {"Bob"}});
        Checked<RoleValueFilterProxyModel> filter(&members, QString());
        filter.proxy.setValue(true);
        QCOMPARE(filter.proxy.count(), 2);
        filter.proxy.setRoleName("noSuchRole");
        QCOMPARE(filter.proxy.count(), 0);
        filter.proxy.setInverted(true);
        QCOMPARE(filter.proxy.count(), 2);
    }

    void theRoleIsFoundWhicheverIsSetFirst() {
        Members members({{"Ann", true}, {"Bob"}});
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
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"Ann (Sales)", "bob+1", "Anna.Lee", "Zoë"};
        QTest::newRow("empty keeps all") << "" << all;
        QTest::newRow("case ignored") << "AN" << QStringList({"Ann (Sales)", "Anna.Lee"});
        QTest::newRow("opening parenthesis") << "(" << QStringList({"Ann (Sales)"});
        QTest::newRow("plus") << "+" << QStringList({"bob+1"});
        QTest::newRow("full stop is no wildcard") << "a.l" << QStringList({"Anna.Lee"});
        QTest::newRow("bar is no alternative") << "bob|zoë" << QStringList();
        QTest::newRow("letters beyond ASCII") << "ZOË" << QStringList({"Zoë"});
        QTest::newRow("asterisk first") << "*" << QStringList();
    }

    void theTextFilterMatchesLiterallyIgnoringCase() {
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        Members members({{"Ann (Sales)"}, {"bob+1"}, {"Anna.Lee"}, {"Zoë"}});
        Checked<RoleTextFilterProxyModel> search(&members);
        search.proxy.setText(text);
        QCOMPARE(names(search.proxy), kept);
    }

    void theSortIgnoresCaseAndTheLocaleAndKeepsTies() {
        // "Émile" sorts after "Zed" by code units, where a French collation would put it
        // among the E's; "ann" and "Ann" stay in the source's order.
        Members members({{"bob"}, {"Émile"}, {"ann"}, {"Zed"}, {"Ann"}, {"eve"}});
        Checked<RoleSortProxyModel> sorted(&members);
        QCOMPARE(names(sorted.proxy), QStringList({"ann", "Ann", "bob", "eve", "Zed", "Émile"}));
        sorted.proxy.setAscending(false);
        QCOMPARE(names(sorted.proxy).first(), "Émile");
        QCOMPARE(names(sorted.proxy).last(), "ann");
        sorted.proxy.setAscending(true);
        members.append({"Al"});
        QCOMPARE(names(sorted.proxy).first(), "Al");
    }

    void aRoleThatAppearsWithTheFirstRowsIsFoundThen() {
        LateRoles members;
        Checked<RoleTextFilterProxyModel> search(&members);
        search.proxy.setText("b");
        Checked<RoleSortProxyModel> sorted(&search.proxy);
        members.append("Bob");
        members.append("abe");
        members.append("Ann");
        QCOMPARE(names(sorted.proxy), QStringList({"abe", "Bob"}));
    }

    void theCountFollowsTheRowsShown() {
        Members members({{"Ann"}, {"Bob"}});
        Checked<RoleTextFilterProxyModel> search(&members);
        QSignalSpy counts(&search.proxy, &RoleProxyModel::countChanged);
        QCOMPARE(search.proxy.count(), 2);
        search.proxy.setText("b");
        QCOMPARE(search.proxy.count(), 1);
        members.append({"Bea"});
        QCOMPARE(search.proxy.count(), 2);
        members.clear();
        QCOMPARE(search.proxy.count(), 0);
        QVERIFY2(counts.size() >= 3, "count changes announced");
    }

    void chainedTheyShowTheSearchedNonAdministratorsInOrder() {
        Members members({{"carl"}, {"Ann", true}, {"Bea"}, {"abe"}});
        Checked<RoleValueFilterProxyModel> others(&members, "isAdmin");
        others.proxy.setValue(true);
        others.proxy.setInverted(true);
        Checked<RoleTextFilterProxyModel> search(&others.proxy);
        search.proxy.setText("A");
        Checked<RoleSortProxyModel> sorted(&search.proxy);
        QCOMPARE(names(sorted.proxy), QStringList({"abe", "Bea", "carl"}));
        members.item(3)->setData(true, kAdminRole);
        QCOMPARE(names(sorted.proxy), QStringList({"Bea", "carl"}));
    }
};

TAVIMO_TEST_CLASS(RoleProxyModelsTest);

#include "RoleProxyModelsTest.moc"
