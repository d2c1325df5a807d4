// Companies with their departments: the entries, their updates and the company list.

#include "tavimo/models/contacts/CompanyList.h"

#include "ListProbeModel.h"
#include "ListSignals.h"
#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Company.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/contacts/Department.h"
#include "tavimo/models/contacts/DepartmentList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <vector>

using contactstest::orderedIds;
using contactstest::SdkDirectory;

namespace {

using Companies = std::vector<std::shared_ptr<vantorel::CompanyAndDepartment>>;

// Members are built from top to bottom: the list first, then the probe model that reads it, the
// tester that checks the model, and the signal recorder. They are destroyed in reverse, so the
// observers go before the list they point to. Keep the list first.
struct WatchedCompanies {
    CompanyList list;
    contactstest::ListProbeModel model{&list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    contactstest::ListSignals seen{&list};
};

} // namespace

// Qt Test runs the private slots as test cases through the meta-object, so a new test must be a
// private slot. As the class with Q_OBJECT lives in a .cpp file, the .moc include at the end is
// needed for it to link.
class CompanyListTest : public QObject {
    Q_OBJECT
private slots:
    void aCompanyShowsItsNameAndSortedDepartments() {
        // The departments are given as Sales, Dev and must be read back as Dev, Sales, so the
        // sorting happens inside the entry and not in the caller.
        Company acme(SdkDirectory::company("Acme", {"Sales", "Dev"}));
        QCOMPARE(acme.type(), int(enums::COMPANY_TYPE));
        QCOMPARE(acme.id(), QStringLiteral("Acme"));
        QCOMPARE(acme.screenName(), QStringLiteral("Acme"));
        QCOMPARE(acme.name(), QStringLiteral("Acme"));
        QCOMPARE(acme.initials(), QStringLiteral("A"));
        QCOMPARE(acme.property("departmentCount").toInt(), 2);
        QCOMPARE(orderedIds(*acme.departments()), (QStringList{"Dev", "Sales"}));
        // The department list is a QObject child of the company and is therefore deleted with it.
        // Pointers taken from departments() must not outlive the company.
        QCOMPARE(acme.departments()->parent(), &acme);
        // Row 0 after sorting is Dev, hence the initial D below. The cast gives null if the row is
        // not a Department.
        const auto* dev = qobject_cast<Department*>(acme.departments()->items().at(0));
        QCOMPARE(dev->type(), int(enums::DEPARTMENT_TYPE));
        QCOMPARE(dev->initials(), QStringLiteral("D"));
    }

    void anEqualRecordChangesNothingButIsHeld() {
        Company acme(SdkDirectory::company("Acme", {"Sales", "Dev"}));
        QSignalSpy renamed(&acme, &Company::nameChanged);
        QSignalSpy departments(&acme, &Company::departmentsChanged);
        // The same two names in another order count as equal, since order in the record carries no
        // meaning. The result false means no value changed, and no signal may come with it.
        QVERIFY(!acme.update(SdkDirectory::company("Acme", {"Dev", "Sales"})));
        QCOMPARE(renamed.count(), 0);
        QCOMPARE(departments.count(), 0);
    }

    void aDepartmentNameIsSetOnlyWhenItDiffers() {
        Department sales("Sales");
        QSignalSpy renamed(&sales, &Department::nameChanged);
        QVERIFY(!sales.setName("Sales"));
        QCOMPARE(renamed.count(), 0);
        // A rename moves name() and announces it once, while id() and screenName() keep the name
        // given at construction.
        QVERIFY(sales.setName("Sales EU"));
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(sales.id(), QStringLiteral("Sales"));
        QCOMPARE(sales.screenName(), QStringLiteral("Sales"));
    }

    void companiesAreOrderedByNameAsTheyAreGivenInAnyOrder() {
        WatchedCompanies w;
        Companies companies{SdkDirectory::company("beta", {}), SdkDirectory::company("Zeta", {}),
                            SdkDirectory::company("Acme", {})};
        // A copy of the shared pointers. Comparing it later checks both the order and the identity
        // of the records, so sorting the caller's vector in place would be noticed.
        const Companies given = companies;

        w.list.setCompanies(companies);

        // Capital letters come before small ones because code units are compared: Z is 0x5A and b
        // is 0x62, so Zeta precedes beta.
        QCOMPARE(orderedIds(w.list), (QStringList{"Acme", "Zeta", "beta"}));
        // The caller's vector keeps its order.
        QVERIFY(companies == given);
        QVERIFY(w.list.getCompany("Acme") != nullptr);
        // The look-up is exact about case, in line with the ordering: acme is not Acme.
        QCOMPARE(w.list.getCompany("acme"), nullptr);
        // Drops the signals of the first fill, so that the next take() shows just what the second
        // snapshot causes. That snapshot has new records in another order but equal values, and
        // must stay silent.
        w.seen.take();
        w.list.setCompanies({SdkDirectory::company("Zeta", {}), SdkDirectory::company("Acme", {}),
                             SdkDirectory::company("beta", {})});
        QCOMPARE(w.seen.take(), QStringList());
    }

    void aCompanyWhoseDepartmentsChangeStaysAndAnnouncesThemFirst() {
        WatchedCompanies w;
        w.list.setCompanies(
            {SdkDirectory::company("Acme", {"Sales", "Dev"}), SdkDirectory::company("Beta", {})});
        Company* acme = w.list.getCompany("Acme");
        // One shared log for signals of three different objects. It shows their order relative to
        // each other, which separate spies could not.
        QStringList order;
        contactstest::ListSignals departmentSignals(acme->departments());
        connect(acme->departments(), &BaseList::listUpdated, this,
                [&order] { order.append("departments listUpdated"); });
        connect(acme, &Company::departmentsChanged, this, [&order] { order.append("departmentsChanged"); });
        connect(&w.list, &BaseList::itemChanged, this,
                [&order](int index) { order.append(QStringLiteral("itemChanged %1").arg(index)); });
        connect(&w.list, &BaseList::listUpdated, this, [&order] { order.append("companies listUpdated"); });
        w.seen.take();

        w.list.setCompanies(
            {SdkDirectory::company("Acme", {"Dev", "Ops"}), SdkDirectory::company("Beta", {})});

        // The entry is updated in place. Pointers that callers hold to the company stay valid
        // across a department change.
        QCOMPARE(w.list.getCompany("Acme"), acme);
        // The sorted departments go from Dev, Sales to Dev, Ops: Sales leaves row 1 first, then
        // Ops enters at row 1. Dev is not touched.
        QCOMPARE(departmentSignals.take(),
                 (QStringList{"preItemRemoved 1", "postItemRemoved", "preItemInserted 1", "postItemInserted",
                              "listUpdated"}));
        // The departments are complete before the company announces them, and the company list
        // reports row 0 (Acme) after that. A slot on itemChanged can therefore read the new
        // departments already.
        QCOMPARE(order, (QStringList{"departments listUpdated", "departmentsChanged", "itemChanged 0",
                                     "companies listUpdated"}));
        QCOMPARE(acme->departmentCount(), 2);
    }

    void aCompanyThatGoesStaysAliveAndComesBackAsANewObject() {
        WatchedCompanies w;
        w.list.setCompanies({SdkDirectory::company("Acme", {"Dev"})});
        // A QPointer turns null when its object is deleted, which is how the test tells a company
        // that was merely taken out of the list from a destroyed one.
        QPointer<Company> old = w.list.getCompany("Acme");
        w.list.setCompanies({});
        QVERIFY(!old.isNull());
        QCOMPARE(old->parent(), &w.list);
        w.list.setCompanies({SdkDirectory::company("Acme", {"Dev"})});
        // The old object is still alive here, so its address cannot have been reused and different
        // pointers do prove a new object.
        QVERIFY(w.list.getCompany("Acme") != old.data());
    }

    void aCompanyNamedTwiceInOneSnapshotIsOneEntry() {
        WatchedCompanies w;
        w.list.setCompanies({SdkDirectory::company("Acme", {"Dev"}), SdkDirectory::company("Beta", {}),
                             SdkDirectory::company("Acme", {"Ops"})});
        QCOMPARE(orderedIds(w.list), (QStringList{"Acme", "Beta"}));
        // The first record given for the name is the one shown.
        QCOMPARE(orderedIds(*w.list.getCompany("Acme")->departments()), QStringList{"Dev"});
        // Leaving Acme out once must remove it completely; no second entry from the earlier
        // duplicate may remain.
        w.list.setCompanies({SdkDirectory::company("Beta", {})});
        QCOMPARE(orderedIds(w.list), QStringList{"Beta"});
    }
};

TAVIMO_TEST_CLASS(CompanyListTest);

#include "CompanyListTest.moc"
