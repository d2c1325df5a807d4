// The sort and filter proxy in front of a contact model: code-unit order, the expression
// on the filter role and the exact department.

#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/ContactModel.h"
#include "tavimo/models/contacts/ContactSortFilterProxyModel.h"
#include "tavimo/models/contacts/DepartmentList.h"
#include "tavimo/models/contacts/TeamList.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Reads the names from top to bottom as a view would, so both the order and the filter of the
// given model show in the result.
QStringList shown(const QAbstractItemModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.append(model.index(row, 0).data(ContactModel::ScreenNameRole).toString());
    }
    return names;
}

// No test here calls sort(), which a plain QSortFilterProxyModel needs before it orders rows. The
// ordering must therefore come from the proxy class itself.
struct Sorted {
    explicit Sorted(BaseList* list) {
        model.setList(list);
        proxy.setSourceModel(&model);
        proxy.setSortRole(ContactModel::ScreenNameRole);
        proxy.setFilterRole(ContactModel::ScreenNameRole);
    }

    ContactModel model;
    ContactSortFilterProxyModel proxy;
    // The initialiser runs before the constructor body, so the tester already watches while the
    // source model and the roles are set. Being last, it is destroyed before the proxy, and the
    // proxy before the model.
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class ContactSortFilterProxyModelTest : public QObject {
    Q_OBJECT
private slots:
    void sortsByCodeUnitsAndAcceptsEverythingByDefault() {
        DepartmentList names;
        names.setDepartments({"anna", "Zoe", "bob"});
        Sorted s(&names);
        // Z (0x5A) is a smaller code unit than a (0x61), so Zoe leads; a locale-aware order would
        // put anna first.
        QCOMPARE(shown(s.proxy), QStringList({"Zoe", "anna", "bob"}));
        s.proxy.setFilterRegularExpression("o");
        // The expression matches anywhere in the name: Zoe and bob contain an o, anna does not.
        QCOMPARE(shown(s.proxy), QStringList({"Zoe", "bob"}));
    }

    void theDepartmentFilterIsExact() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        ContactList people(&cache);
        // Three people, two in Sales and one in sales. Bea must stay out because the department is
        // compared with its case.
        people.setParticipants({sdk.stored({.id = "1", .firstName = "Ida", .lastName = "Lee", .department = "Sales"}),
                                sdk.stored({.id = "2", .firstName = "Bea", .lastName = "Lee", .department = "sales"}),
                                sdk.stored({.id = "3", .firstName = "Ivo", .lastName = "Lee", .department = "Sales"})});
        TeamList teams(&cache);
        teams.setTeams({sdk.team("t1", "Sales", {"1"})});
        ContactModel model;
        model.setList(&people);
        ContactSortFilterProxyModel proxy;
        // The department filter is set before there is a source model and must still hold
        // afterwards.
        proxy.setDepartmentFilter("Sales");
        proxy.setSourceModel(&model);
        proxy.setSortRole(ContactModel::ScreenNameRole);
        proxy.setFilterRole(ContactModel::ScreenNameRole);
        proxy.setFilterRegularExpression("Id");
        // Both conditions must be met: Ivo is in Sales too, but his name does not contain Id.
        QCOMPARE(shown(proxy), QStringList({"Ida Lee"}));
        proxy.setFilterRegularExpression("");
        QCOMPARE(shown(proxy), QStringList({"Ida Lee", "Ivo Lee"}));
        // The source changes its list underneath the proxy. The team is called Sales but has no
        // department, so a matching screen name does not let it through.
        model.setList(&teams);
        QCOMPARE(shown(proxy), QStringList());
    }

    void randomSnapshotsStaySortedAndFiltered() {
        DepartmentList names;
        Sorted s(&names);
        // The class holds small vowels only. The names below are a small letter followed by a
        // capital, so the first letter decides: aZ passes, bA does not.
        s.proxy.setFilterRegularExpression("[aeiou]");
        QRandomGenerator random(73);
        for (int step = 0; step < 150; ++step) {
            std::vector<std::string> snapshot;
            // Drawn once per snapshot: 0 to 9 names, so the proxy also has to go from filled to
            // empty and back.
            for (int i = random.bounded(10); i > 0; --i) {
                snapshot.push_back(std::string(1, char('a' + random.bounded(26))) + char('A' + random.bounded(26)));
            }
            names.setDepartments(snapshot);
            const QStringList rows = shown(s.proxy);
            // QString's less-than compares code units, the same order that the proxy promises.
            QVERIFY(std::is_sorted(rows.begin(), rows.end()));
            for (const QString& row : rows) {
                QVERIFY(row.contains(QRegularExpression("[aeiou]")));
            }
        }
    }
};

TAVIMO_TEST_CLASS(ContactSortFilterProxyModelTest);

#include "ContactSortFilterProxyModelTest.moc"
