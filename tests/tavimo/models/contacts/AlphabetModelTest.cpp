// The letter bar: first letters of the screen names, sorted, rows kept across rebuilds,
// the department filter and names without a first letter.

#include "SdkDirectory.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/AlphabetModel.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/DepartmentList.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The tester checks the model's signals and indexes on each change and reports a violation as a
// test failure. It points at the model, so the model has to be declared first and is destroyed
// last.
struct Watched {
    AlphabetModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    QStringList letters() const {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row) {
            result.append(model.index(row).data().toString());
        }
        return result;
    }
};

} // namespace

class AlphabetModelTest : public QObject {
    Q_OBJECT
private slots:
    void lettersAreSortedByCodeUnits() {
        DepartmentList names;
        // Five names give four letters: "anna" is raised to A, and "Bob" and "bert" share B. The
        // escaped bytes are UTF-8 for an A with umlaut, whose code unit 0xC4 sorts after the plain
        // letters.
        names.setDepartments({"anna", "Bob", "1st", "\xC3\x84rger", "bert"});
        Watched w;
        QCOMPARE(w.model.rowCount(), 0);
        QVERIFY(!w.model.index(0).data().isValid());
        w.model.setList(&names);
        QCOMPARE(w.letters(), QStringList({"1", "A", "B", QString::fromUtf8("\xC3\x84")}));
        // Role 0 is Qt::DisplayRole, which is why letters() can call data() without naming a role.
        QCOMPARE(w.model.roleNames(), (QHash<int, QByteArray>{{0, "letter"}}));
    }

    // A name without a first character gives no letter, not an empty one.
    void emptyNamesGiveNoLetter() {
        DepartmentList names;
        names.setDepartments({"", "Bob"});
        Watched w;
        w.model.setList(&names);
        QCOMPARE(w.letters(), QStringList({"B"}));
    }

    void aRebuildKeepsTheRowsOfLettersThatStay() {
        DepartmentList names;
        names.setDepartments({"Ann", "Bob", "Dan"});
        Watched w;
        w.model.setList(&names);
        QSignalSpy removed(&w.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&w.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&w.model, &QAbstractItemModel::modelReset);
        // Persistent indexes follow their rows through removals and insertions. B leaves row 1,
        // which moves D up to row 1, and C coming in at row 1 moves D back to row 2.
        const QPersistentModelIndex a = w.model.index(0);
        const QPersistentModelIndex d = w.model.index(2);
        names.setDepartments({"Ann", "Cy", "Dan"});
        QCOMPARE(w.letters(), QStringList({"A", "C", "D"}));
        QCOMPARE(removed.size(), 1);
        // The arguments of both signals are parent, first and last, so at(1) is the first row
        // concerned.
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(a.row(), 0);
        QCOMPARE(d.row(), 2);
    }

    void theDepartmentFilterTakesContactsOfThatDepartment() {
        contactstest::SdkDirectory sdk;
        ContactCache cache(&sdk.messenger);
        ContactList people(&cache);
        people.setParticipants({sdk.stored({.id = "1", .firstName = "Ida", .department = "IT"}),
                                sdk.stored({.id = "2", .firstName = "Bea", .department = "Sales"}),
                                sdk.stored({.id = "3", .firstName = "kai", .department = "IT"}),
                                sdk.stored({.id = "4", .firstName = "Max", .department = "it"})});
        Watched w;
        // The filter is set before the list because setting it doesn't rebuild the letters. The
        // comparison heeds case: Max, in "it", is left out, while kai passes and gives K.
        w.model.setDepartmentFilter("IT");
        w.model.setList(&people);
        QCOMPARE(w.letters(), QStringList({"I", "K"}));
        // Departments are not contacts and never pass the filter.
        DepartmentList departments;
        departments.setDepartments({"IT"});
        w.model.setList(&departments);
        QCOMPARE(w.letters(), QStringList());
    }

    void aNewFilterWaitsForTheNextRebuild() {
        DepartmentList names;
        names.setDepartments({"Ann", "Bob"});
        Watched w;
        w.model.setList(&names);
        w.model.setDepartmentFilter("IT");
        QCOMPARE(w.letters(), QStringList({"A", "B"}));
        // Cy makes this a real change, since an equal snapshot sends no signal and would not cause
        // a rebuild. The waiting filter now applies, and department names don't pass it.
        names.setDepartments({"Ann", "Bob", "Cy"});
        QCOMPARE(w.letters(), QStringList());
    }

    void randomSnapshotsKeepTheLettersInStep() {
        DepartmentList names;
        Watched w;
        w.model.setList(&names);
        // The fixed seed gives the same snapshots on every run, so a failure can be repeated.
        QRandomGenerator random(73);
        for (int step = 0; step < 200; ++step) {
            std::vector<std::string> snapshot;
            QStringList expected;
            // bounded(10) gives 0 to 9 names, so empty snapshots occur as well.
            for (int i = random.bounded(10); i > 0; --i) {
                const char first = char("abcdeABCDE1"[random.bounded(11)]);
                // The number keeps the names of one snapshot distinct while their letters may
                // repeat: "bx3" and "Bx1" are two names but give one B.
                snapshot.push_back(std::string(1, first) + "x" + std::to_string(i));
                expected.append(QString(QChar(first)).toUpper());
            }
            names.setDepartments(snapshot);
            // Sorting has to come first, because std::unique drops only neighbours that are equal.
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            QCOMPARE(w.letters(), expected);
        }
    }

    void aListThatGoesFirstEmptiesTheModel() {
        Watched w;
        {
            // The list lives in an inner scope so that it's destroyed while the model still
            // exists. The model must then let go of its pointer and its rows.
            DepartmentList names;
            names.setDepartments({"Ann"});
            w.model.setList(&names);
            QCOMPARE(w.model.rowCount(), 1);
        }
        QCOMPARE(w.model.list(), nullptr);
        QCOMPARE(w.model.rowCount(), 0);
    }
};

TAVIMO_TEST_CLASS(AlphabetModelTest);

#include "AlphabetModelTest.moc"
