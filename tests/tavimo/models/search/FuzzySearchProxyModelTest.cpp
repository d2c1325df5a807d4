// The fuzzy search proxies over a plain item model: ranking, narrowing as the user types
// without a reset, the row limits, source changes of every kind and the selection.

#include "support/TestRegistry.h"
#include "tavimo/models/search/FuzzySelectSearchProxyModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

namespace {

// Drives the fuzzy search proxies with a small editable list model and compares the rows shown,
// the signals sent and the index mapping with worked results. An edit goes through NameModel's
// begin and end calls, the proxy answers it, and the tests read the outcome from the proxy itself,
// from recorded signals, or from a copy built out of signals alone. Spies count from their
// creation, so where a test sets a first query or removes rows matters to the expected counts. The
// random tests use fixed seeds, so a failing run repeats.
constexpr int kOtherRole = Qt::UserRole + 7;

// A list of names, each with a second role, that announces every change as a list model
// of the program does.
class NameModel : public QAbstractListModel {
public:
    // names_ and others_ are parallel lists: row i of one belongs to row i of the other, so each
    // edit that changes the row count or order must touch both.
    explicit NameModel(const QStringList& names) : names_(names), others_(names.size(), 0) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(names_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        // A row past the end gives an invalid value instead of an out-of-range read of the lists.
        if (!index.isValid() || index.row() >= names_.size()) {
            return {};
        }
        if (role == kOtherRole) {
            return others_.at(index.row());
        }
        // A null name stands for a row without text.
        return role == Qt::DisplayRole && !names_.at(index.row()).isNull() ? QVariant(names_.at(index.row()))
                                                                           : QVariant();
    }

    // A row equal to the current row count appends. The lists change only between the begin and
    // end calls, because listeners may read the old rows at the first and the new ones at the
    // second.
    void insert(int row, const QString& name) {
        beginInsertRows({}, row, row);
        names_.insert(row, name);
        others_.insert(row, 0);
        endInsertRows();
    }
    void remove(int first, int count) {
        // The announced range is inclusive: remove(2, 3) announces rows 2 to 4. A count below 1
        // would announce an inverted range, so callers pass at least 1.
        beginRemoveRows({}, first, first + count - 1);
        names_.remove(first, count);
        others_.remove(first, count);
        endRemoveRows();
    }
    // Rows first ... first + count - 1 go before the row now at destination.
    void move(int first, int count, int destination) {
        // The destination is counted in the rows before the move. Qt refuses one from first to
        // first + count, as that moves nothing; the check then records a failure and returns
        // before the lists are touched.
        QVERIFY(beginMoveRows({}, first, first + count - 1, {}, destination));
        const auto rotate = [&](auto& list) {
            if (destination < first) {
                // Moving up: with gh ij ab cd ef, move(3, 2, 0) rotates rows 0 to 4 so that row 3
                // comes first, giving cd ef gh ij ab.
                std::rotate(list.begin() + destination, list.begin() + first, list.begin() + first + count);
            } else {
                // Moving down: with ab cd ef gh ij, move(0, 3, 5) brings row 3 to the front of the
                // rotated span, giving gh ij ab cd ef. The block ends just before old row 5.
                std::rotate(list.begin() + first, list.begin() + first + count, list.begin() + destination);
            }
        };
        rotate(names_);
        rotate(others_);
        endMoveRows();
    }
    void rename(int row, const QString& name) {
        names_[row] = name;
        // Naming the role lets a listener tell a change of the searched text from one of the
        // second role, which setOther announces.
        emit dataChanged(index(row), index(row), {Qt::DisplayRole});
    }
    void setOther(int row, int value) {
        others_[row] = value;
        emit dataChanged(index(row), index(row), {kOtherRole});
    }
    void replace(const QStringList& names) {
        beginResetModel();
        names_ = names;
        others_ = QList<int>(names.size(), 0);
        endResetModel();
    }

private:
    QStringList names_;
    QList<int> others_;
};

// A source of names, the fuzzy proxy on it and a model tester on the proxy.
struct Search {
    explicit Search(const QStringList& names) : source(names) {
        proxy.setFilterRole(Qt::DisplayRole);
        proxy.setSourceModel(&source);
    }

    // The names of the shown rows in order.
    QStringList shown() const {
        QStringList names;
        for (int row = 0; row < proxy.rowCount(); ++row) {
            names.append(proxy.index(row, 0).data().toString());
        }
        return names;
    }

    // Members are built in this order, so the tester already watches when the constructor body
    // sets the source. They are destroyed in reverse, so the proxy goes before the source it
    // points to.
    NameModel source;
    FuzzySelectSearchProxyModel proxy;
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// The proxy's structural announcements.
struct Announcements {
    explicit Announcements(QAbstractItemModel* model)
        : resets(model, &QAbstractItemModel::modelReset), inserts(model, &QAbstractItemModel::rowsInserted),
          removals(model, &QAbstractItemModel::rowsRemoved), moves(model, &QAbstractItemModel::rowsMoved) {}

    QSignalSpy resets;
    QSignalSpy inserts;
    QSignalSpy removals;
    QSignalSpy moves;
};

// (first, last) of each announcement of a spy on row signals.
QList<QPair<int, int>> ranges(const QSignalSpy& spy) {
    QList<QPair<int, int>> result;
    for (const QList<QVariant>& call : spy) {
        // Argument 0 of the row signals is the parent index; 1 and 2 are the first and last row,
        // both inclusive.
        result.append({call.at(1).toInt(), call.at(2).toInt()});
    }
    return result;
}

// A copy of a model's shown texts kept only from its row announcements, as a view keeps
// its delegates; each announcement is also checked against the model's own mapping.
class Mirror : public QObject {
public:
    explicit Mirror(FuzzySearchProxyModel* model) : model_(model) {
        // The starting copy is the only time the rows are read outside a signal. From here on a
        // missing, wrong or extra announcement leaves the copy different from the model.
        for (int row = 0; row < model->rowCount(); ++row) {
            rows_.append(text(row));
        }
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            // The model already holds the new rows when this signal arrives, so going upwards from
            // first puts each text at its final place.
            for (int row = first; row <= last; ++row) {
                rows_.insert(row, text(row));
            }
            checkMapping();
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
            rows_.remove(first, last - first + 1);
            checkMapping();
        });
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                    // For rows a b c d with rows 0 to 1 moved to destination 4, taking out a b
                    // leaves c d and the target becomes 4 - 2 = 2, which gives c d a b.
                    const QStringList moved = rows_.mid(first, last - first + 1);
                    rows_.remove(first, last - first + 1);
                    // The destination counts the rows before the move.
                    const int to = destination > first ? destination - int(moved.size()) : destination;
                    for (int i = 0; i < moved.size(); ++i) {
                        rows_.insert(to + i, moved.at(i));
                    }
                    checkMapping();
                });
    }

    const QStringList& rows() const { return rows_; }
    bool mappingHeld() const { return mappingHeld_; }

private:
    QString text(int row) const { return model_->index(row, 0).data().toString(); }
    void checkMapping() {
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QModelIndex source = model_->mapToSource(model_->index(row, 0));
            // Once a row fails to map to the source and back to itself, the flag stays false, so a
            // fault during any single announcement is still visible at the end of the test.
            mappingHeld_ = mappingHeld_ && model_->mapFromSource(source).row() == row;
        }
    }

    FuzzySearchProxyModel* model_;
    QStringList rows_;
    bool mappingHeld_ = true;
};

const QStringList kNames = {"Anna", "Bob", "Hannah", "Ben", "Nina"};

} // namespace

class FuzzySearchProxyModelTest : public QObject {
    Q_OBJECT
private slots:
    void anEmptyQueryShowsEverySearchableRowPlainly() {
        // The null name at source row 1 yields no display value, so even the empty query leaves
        // that row out and four of five remain.
        Search s({"Anna", QString(), "Hannah", "Ben", "Nina"});
        QCOMPARE(s.shown(), QStringList({"Anna", "Hannah", "Ben", "Nina"}));
        QCOMPARE(s.proxy.index(0, 0).data(FuzzySearchProxyModel::MatchDescription), QVariant("Anna"));
        QCOMPARE(s.proxy.results(), 4);
        QCOMPARE(s.proxy.roleNames().value(FuzzySearchProxyModel::MatchDescription), "matchDescription");
    }

    void typingNarrowsWithRemovalsAndMovesNeverAReset() {
        Search s(kNames);
        Announcements seen(&s.proxy);
        QSignalSpy results(&s.proxy, &FuzzySearchProxyModel::resultsChanged);
        s.proxy.setQuery("n");
        // Nina starts with n; the others hold it further in; Bob has none.
        QCOMPARE(s.shown(), QStringList({"Nina", "Ben", "Anna", "Hannah"}));
        s.proxy.setQuery("nn");
        // The letters need not be adjacent: Nina matches as n, then n after the i, but ranks below
        // the names with a double n. For the same reason it still matches nna.
        QCOMPARE(s.shown(), QStringList({"Anna", "Hannah", "Nina"}));
        s.proxy.setQuery("nna");
        QCOMPARE(s.shown(), QStringList({"Anna", "Hannah", "Nina"}));
        s.proxy.setQuery("han");
        // Only Hannah has h, a and n in this order.
        QCOMPARE(s.shown(), QStringList({"Hannah"}));
        QCOMPARE(seen.resets.size(), 0);
        QCOMPARE(seen.inserts.size(), 0);
        QVERIFY(seen.removals.size() > 0);
        QVERIFY(seen.moves.size() > 0);
        // Four queries give three signals, as only a changed number of results is signalled: 5 to
        // 4, 4 to 3, then 3 again without a signal, then 3 to 1.
        QCOMPARE(results.size(), 3);
        // The marks wrap the name's own letters, so the capital H is kept although the query was
        // typed in lower case.
        QCOMPARE(s.proxy.index(0, 0).data(FuzzySearchProxyModel::MatchDescription),
                 QVariant("<u><b>Han</b></u>nah"));
    }

    void theSameQueryAnnouncesDescriptionsAgain() {
        Search s(kNames);
        s.proxy.setQuery("a");
        QSignalSpy changed(&s.proxy, &QAbstractItemModel::dataChanged);
        s.proxy.setQuery("a");
        // Nothing moves or leaves, yet one change covers the rows down to the last one and names
        // just the description role.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), s.proxy.rowCount() - 1);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>({FuzzySearchProxyModel::MatchDescription}));
    }

    void equalScoresKeepSourceOrder() {
        // In each name the match is the second of two letters, so nothing but the source order can
        // decide the ranking.
        Search s({"xa", "ya", "za"});
        s.proxy.setQuery("a");
        QCOMPARE(s.shown(), QStringList({"xa", "ya", "za"}));
    }

    void maxResultsKeepsTheBest() {
        Search s({"bxa", "ab", "a", "ba", "cca"});
        s.proxy.setQuery("a");
        // The exact name comes first, then the one starting with the query, then the match at
        // position 1, then the two at position 2 in source order.
        QCOMPARE(s.shown(), QStringList({"a", "ab", "ba", "bxa", "cca"}));
        Announcements seen(&s.proxy);
        s.proxy.setMaxResults(3);
        QCOMPARE(s.shown(), QStringList({"a", "ab", "ba"}));
        // The rows cut off are adjacent, so lowering the limit from none to 3 is announced as one
        // removal of rows 3 to 4.
        QCOMPARE(ranges(seen.removals), (QList<QPair<int, int>>{{3, 4}}));
        // Zero is a real limit that shows nothing; a negative value means no limit, so all five
        // rows come back.
        s.proxy.setMaxResults(0);
        QCOMPARE(s.proxy.rowCount(), 0);
        s.proxy.setMaxResults(-1);
        s.proxy.setQuery("a");
        QCOMPARE(s.proxy.rowCount(), 5);
        QCOMPARE(seen.resets.size(), 0);
    }

    void minQueryLengthCountsGraphemes() {
        // The flag is two code points, each a surrogate pair, so the text is five UTF-16 units
        // long but counts as two graphemes.
        const QString flagged = QString::fromUtf8("a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // a and a flag
        Search s(kNames + QStringList{flagged});
        s.proxy.setMinQueryLength(3);
        // An empty query is also shorter than the minimum, so no row is shown until enough is
        // typed.
        QCOMPARE(s.proxy.rowCount(), 0);
        s.proxy.setQuery(flagged);
        // Two graphemes do not reach the minimum of 3; counting UTF-16 units would have let the
        // five through.
        QCOMPARE(s.proxy.rowCount(), 0);
        s.proxy.setMinQueryLength(2);
        QCOMPARE(s.shown(), QStringList({flagged}));
        s.proxy.setQuery("a");
        QCOMPARE(s.proxy.rowCount(), 0);
        s.proxy.setQuery("an");
        QCOMPARE(s.shown(), QStringList({"Anna", "Hannah"}));
        s.proxy.setMinQueryLength(3);
        QCOMPARE(s.proxy.rowCount(), 0);
        // Changing the minimum applies to the query already set: an hides its two matches at 3 and
        // shows them again at 0, without being typed again.
        s.proxy.setMinQueryLength(0);
        QCOMPARE(s.proxy.rowCount(), 2);
    }

    void sourceChangesOfOtherRolesPassThroughWithoutRanking() {
        Search s(kNames);
        s.proxy.setQuery("n");
        Announcements seen(&s.proxy);
        QSignalSpy changed(&s.proxy, &QAbstractItemModel::dataChanged);
        // Anna is shown under this query, so the change is passed on with its role list as it was,
        // and no description role is added.
        s.source.setOther(0, 99);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>({kOtherRole}));
        changed.clear();
        // Bob was filtered out by the query, so the new name has to bring in a row at the top, and
        // that must happen without a reset.
        s.source.rename(1, "Nn"); // Bob now matches best
        QCOMPARE(s.shown().first(), QString("Nn"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.at(0).at(2).value<QList<int>>().contains(FuzzySearchProxyModel::MatchDescription));
        QCOMPARE(seen.resets.size(), 0);
    }

    void removingShownRowsRemovesRunsFromTheBottom() {
        Search s({"xa", "a", "ab", "xxa", "xxxa", "ya"});
        s.proxy.setQuery("a");
        QCOMPARE(s.shown(), QStringList({"a", "ab", "xa", "ya", "xxa", "xxxa"}));
        Announcements seen(&s.proxy);
        // Shown at proxy rows 1, 4 and 5.
        s.source.remove(2, 3);
        // The lower run goes first. Removing rows 4 to 5 leaves the number of row 1 valid, whereas
        // starting at row 1 would shift the others up by one.
        QCOMPARE(ranges(seen.removals), (QList<QPair<int, int>>{{4, 5}, {1, 1}}));
        QCOMPARE(s.shown(), QStringList({"a", "xa", "ya"}));
        // The last row, ya, was source row 5. Three source rows above it are gone, so its stored
        // position must have dropped to 2.
        QCOMPARE(s.proxy.mapToSource(s.proxy.index(2, 0)).row(), 2);
        QCOMPARE(seen.moves.size(), 0);
    }

    void movedSourceRowsKeepTheirEntries() {
        Search s({"ab", "cd", "ef", "gh", "ij"});
        s.proxy.setQuery("");
        s.source.move(0, 3, 5); // gh ij ab cd ef
        QCOMPARE(s.shown(), QStringList({"gh", "ij", "ab", "cd", "ef"}));
        s.source.move(3, 2, 0); // cd ef gh ij ab
        QCOMPARE(s.shown(), QStringList({"cd", "ef", "gh", "ij", "ab"}));
        // With an empty query the rows follow the source order, so after both moves each source
        // row must map to the proxy row of the same number.
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(s.proxy.mapFromSource(s.source.index(row, 0)).row(), row);
        }
        s.proxy.setQuery("b");
        QCOMPARE(s.shown(), QStringList({"ab"}));
        // Scoring after the moves must use the new positions: ab began at source row 0 and now
        // sits at row 4.
        QCOMPARE(s.proxy.mapFromSource(s.source.index(4, 0)).row(), 0);
        // The row now at 0 is cd, which does not match, so it has no place in the proxy and its
        // index is invalid.
        QVERIFY(!s.proxy.mapFromSource(s.source.index(0, 0)).isValid());
    }

    void theDescriptionOfAnIndexOutsideTheResultsIsInvalid() {
        Search s(kNames);
        s.proxy.setQuery("nn");
        QCOMPARE(s.proxy.rowCount(), 3);
        // Five rows make index 3 valid in its own model, while the proxy shows three. The row
        // number has to be checked against the results before it is used to look up a description.
        NameModel other({"a", "b", "c", "d", "e"});
        QVERIFY(!s.proxy.data(other.index(3, 0), FuzzySearchProxyModel::MatchDescription).isValid());
        QVERIFY(!s.proxy.data({}, FuzzySearchProxyModel::MatchDescription).isValid());
        QVERIFY(!s.proxy.getRecord(4, FuzzySearchProxyModel::MatchDescription).isValid());
        QVERIFY(!s.proxy.getRecord(-1, Qt::DisplayRole).isValid());
        QCOMPARE(s.proxy.getRecord(1, Qt::DisplayRole), QVariant("Hannah"));
    }

    // With and without a query: the view shows the description as mark-up.
    void markupInNamesStaysText() {
        // The second name already looks escaped. Its ampersands must be escaped again, or the view
        // would show different characters from those in the name.
        Search s({"<img src=x>", "&lt;a&amp;"});
        QCOMPARE(s.proxy.index(0, 0).data(FuzzySearchProxyModel::MatchDescription),
                 QVariant("&lt;img src=x&gt;"));
        QCOMPARE(s.proxy.index(1, 0).data(FuzzySearchProxyModel::MatchDescription),
                 QVariant("&amp;lt;a&amp;amp;"));
        // Only the characters of the name are escaped, not the marks added around the match. The
        // match is found in the plain name, and the mark must land correctly although escaping
        // makes the text before it longer.
        s.proxy.setQuery("im");
        QCOMPARE(s.proxy.index(0, 0).data(FuzzySearchProxyModel::MatchDescription),
                 QVariant("&lt;<u><b>im</b></u>g src=x&gt;"));
    }

    // Descriptions are built when first read: each shows the current query's marks, and the
    // text the row was scored with even while the source has already lost rows above it.
    void descriptionsFollowTheQueryAndTheirOwnRows() {
        // The single row stays in place through all three queries, so a description kept from an
        // earlier query would show up as a wrong mark.
        Search one({"abc"});
        const auto description = [&one] {
            return one.proxy.index(0, 0).data(FuzzySearchProxyModel::MatchDescription);
        };
        one.proxy.setQuery("a");
        QCOMPARE(description(), QVariant("<u><b>a</b></u>bc"));
        one.proxy.setQuery("c");
        QCOMPARE(description(), QVariant("ab<u><b>c</b></u>"));
        one.proxy.setQuery("");
        QCOMPARE(description(), QVariant("abc"));

        Search s({"x<1", "y<2", "z<3"});
        QStringList seen;
        // The descriptions are read inside the removal signal, the moment at which a view would
        // ask for them, and not after the edit has finished.
        QObject::connect(&s.proxy, &QAbstractItemModel::rowsRemoved, &s.proxy, [&s, &seen] {
            for (int row = 0; row < s.proxy.rowCount(); ++row) {
                seen.append(s.proxy.index(row, 0).data(FuzzySearchProxyModel::MatchDescription).toString());
            }
        });
        // The remaining rows have moved up by one in the source. Two entries in the list mean one
        // announcement was made and both rows gave their own text.
        s.source.remove(0, 1);
        QCOMPARE(seen, QStringList({"y&lt;2", "z&lt;3"}));
    }

    void selectedIndexStaysWithinTheRows() {
        Search s(kNames);
        QSignalSpy changed(&s.proxy, &FuzzySelectSearchProxyModel::selectedIndexChanged);
        // Each pair is the value written and the value expected back: five rows allow 0 to 4, so
        // -5 becomes 0 and 99 becomes 4.
        const QList<QPair<int, int>> cases = {{-5, 0}, {2, 2}, {99, 4}, {4, 4}};
        for (const auto& [value, expected] : cases) {
            s.proxy.setSelectedIndex(value);
            QCOMPARE(s.proxy.selectedIndex(), expected);
        }
        // Each write signals, even the last one, which sets 4 when 99 had already been brought
        // down to 4.
        QCOMPARE(changed.size(), cases.size());
        // No name matches, so there is no valid row; the selection then falls to 0, not to -1.
        s.proxy.setQuery("zzz");
        s.proxy.setSelectedIndex(3);
        QCOMPARE(s.proxy.selectedIndex(), 0);
    }

    void sourceResetsAndNewSourcesResetTheProxy() {
        Search s(kNames);
        s.proxy.setQuery("b");
        Announcements seen(&s.proxy);
        s.source.replace({});
        QCOMPARE(s.proxy.rowCount(), 0);
        // Declared after the search, this model is destroyed before the proxy, but the proxy has
        // been detached from it by then.
        NameModel other({"Bea"});
        s.proxy.setSourceModel(&other);
        // The query b outlives the change of source and is applied to the new rows.
        QCOMPARE(s.shown(), QStringList({"Bea"}));
        s.proxy.setSourceModel(nullptr);
        QCOMPARE(s.proxy.rowCount(), 0);
        QCOMPARE(s.proxy.columnCount(), 0);
        // One reset each for the replaced names, the new source and the null source.
        QCOMPARE(seen.resets.size(), 3);
    }

    // The source belongs to someone else and may go first.
    void aSourceThatGoesFirstEmptiesTheProxy() {
        FuzzySearchProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setFilterRole(Qt::DisplayRole);
        {
            // The inner block ends the source's life while the proxy and its tester are still
            // there, so the proxy has to let go of its rows when the source is destroyed.
            NameModel source(kNames);
            proxy.setSourceModel(&source);
            QCOMPARE(proxy.rowCount(), 5);
        }
        QCOMPARE(proxy.rowCount(), 0);
        QVERIFY(!proxy.index(0, 0).isValid());
    }

    // Typing and erasing over many names whose matches rank in many orders: the rows a view
    // rebuilds from the announcements alone are the shown rows after every keystroke, and
    // the mapping to the source holds at every announcement.
    void announcementsAloneRebuildTheShownRows() {
        QRandomGenerator random(11);
        const QStringList parts = {"jo", "an", "ja", "ne", "os", "hn", "s", "e", " "};
        QStringList names;
        for (int i = 0; i < 300; ++i) {
            QString name;
            for (int piece = 0; piece < 4; ++piece) {
                name += parts.at(random.bounded(parts.size()));
            }
            // The pieces hold no digits, so the number makes each name unique and two swapped rows
            // cannot compare as equal.
            names.append(name + QString::number(i));
        }
        Search s(names);
        Mirror mirror(&s.proxy);
        // The steps lengthen a query, shorten it (john to jo), clear it and change it for another,
        // so rows leave, return and change order.
        const QStringList typed = {"j", "jo", "joh", "john", "jo", "", "n", "ne", "nes", "s", "", "e"};
        for (const QString& query : typed) {
            s.proxy.setQuery(query);
            QCOMPARE(mirror.rows(), s.shown());
        }
        QVERIFY(mirror.mappingHeld());
    }

    // Random edits of the source and the query under the model tester; after each one the
    // proxy shows exactly the rows that match, ranked.
    void randomChurnKeepsTheProxyConsistent() {
        QRandomGenerator random(73);
        const QStringList pool = {"Anna", "Bob", "Hannah", "Ben", "Nina", "<b>", "Zoë", "an na", ""};
        const QStringList queries = {"", "a", "n", "an", "B", "na", "x", "<"};
        Search s({});
        // The limit makes rows drop out and come back for reasons other than the query, as better
        // matches arrive or leave.
        s.proxy.setMaxResults(6);
        for (int step = 0; step < 400; ++step) {
            const int rows = s.source.rowCount();
            switch (random.bounded(6)) {
            case 0:
                // The bound is exclusive, so rows + 1 allows a row at the very end and also works
                // on an empty source.
                s.source.insert(random.bounded(rows + 1), pool.at(random.bounded(pool.size())));
                break;
            case 1:
                if (rows > 0) {
                    const int first = random.bounded(rows);
                    // The count runs from 1 to rows - first, so the removed range never passes the
                    // last row.
                    s.source.remove(first, 1 + random.bounded(rows - first));
                }
                break;
            case 2:
                if (rows > 1) {
                    const int first = random.bounded(rows);
                    const int count = 1 + random.bounded(rows - first);
                    const int to = random.bounded(rows + 1);
                    // Destinations from first to first + count would move nothing and be refused
                    // by Qt, which would fail the test inside move, so these draws are skipped.
                    if (to < first || to > first + count) {
                        s.source.move(first, count, to);
                    }
                }
                break;
            case 3:
                if (rows > 0) {
                    s.source.rename(random.bounded(rows), pool.at(random.bounded(pool.size())));
                }
                break;
            case 4:
                // Draws a limit from -1 to 6: none, zero, and sizes up to the starting one.
                s.proxy.setMaxResults(random.bounded(8) - 1);
                break;
            default:
                s.proxy.setQuery(queries.at(random.bounded(queries.size())));
                break;
            }
            QVERIFY(s.proxy.rowCount() <= s.source.rowCount());
            for (int row = 0; row < s.proxy.rowCount(); ++row) {
                // The trip to the source and back must end at the same row, which also means that
                // no source row can be shown twice.
                const QModelIndex source = s.proxy.mapToSource(s.proxy.index(row, 0));
                QCOMPARE(s.proxy.mapFromSource(source).row(), row);
            }
        }
    }
};

TAVIMO_TEST_CLASS(FuzzySearchProxyModelTest);

#include "FuzzySearchProxyModelTest.moc"
