/*
 * Connects Qt's model interface to the private object, which holds one entry per source row and
 * results, the source row behind each proxy row. Setters and source signals first bring the
 * entries in line with the source or the query, then have the results ranked again or cut, and the
 * private object sends the row signals through this class. Each such path notes the row count at
 * its start and hands it to announceCount at the end. Handlers of source signals must fix the
 * source row numbers in both containers before anything is ranked.
 */
#include "tavimo/models/search/FuzzySearchProxyModel.h"

#include "tavimo/models/search/FuzzySearchProxyModelPrivate.h"

#include <algorithm>

FuzzySearchProxyModel::FuzzySearchProxyModel(QObject* parent)
    : QAbstractProxyModel(parent), d(std::make_shared<FuzzySearchProxyModelPrivate>(this)) {}

FuzzySearchProxyModel::~FuzzySearchProxyModel() = default;

// Only the row is checked against an upper bound; any column from 0 up gets an index.
QModelIndex FuzzySearchProxyModel::index(int row, int column, const QModelIndex&) const {
    return row >= 0 && row < rowCount() && column >= 0 ? createIndex(row, column) : QModelIndex();
}

QModelIndex FuzzySearchProxyModel::parent(const QModelIndex&) const {
    return {};
}

int FuzzySearchProxyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : d->resultCount();
}

int FuzzySearchProxyModel::columnCount(const QModelIndex& parent) const {
    return sourceModel() && !parent.isValid() ? sourceModel()->columnCount() : 0;
}

bool FuzzySearchProxyModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant FuzzySearchProxyModel::data(const QModelIndex& index, int role) const {
    if (role != MatchDescription) {
        // The base class finds the source index through mapToSource and reads the value there.
        return QAbstractProxyModel::data(index, role);
    }
    // Only a shown row has a description; any other index has none.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount()) {
        return {};
    }
    return d->descriptionOf(d->results[index.row()]);
}

QHash<int, QByteArray> FuzzySearchProxyModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractProxyModel::roleNames();
    names.insert(MatchDescription, "matchDescription");
    return names;
}

// The base call has to come before ResetSourceData, which reads the rows of sourceModel(). All of
// it lies inside one reset, so views never see rows of the old source with data of the new one.
void FuzzySearchProxyModel::setSourceModel(QAbstractItemModel* model) {
    if (model == sourceModel()) {
        return;
    }
    const int before = rowCount();
    beginResetModel();
    if (QAbstractItemModel* previous = sourceModel()) {
        connectSource(previous, false);
    }
    QAbstractProxyModel::setSourceModel(model);
    if (model != nullptr) {
        connectSource(model, true);
    }
    d->ResetSourceData();
    endResetModel();
    announceCount(before);
}

void FuzzySearchProxyModel::connectSource(QAbstractItemModel* model, bool connecting) {
    // One list of links serves both directions, so that whatever is connected here is also what
    // gets disconnected when the source is replaced.
    const auto link = [&](auto signal, auto handler) {
        if (connecting) {
            connect(model, signal, this, handler);
        } else {
            disconnect(model, signal, this, handler);
        }
    };
    link(&QAbstractItemModel::modelReset, &FuzzySearchProxyModel::OnModelReset);
    link(&QAbstractItemModel::rowsInserted, &FuzzySearchProxyModel::OnUnderlyingInserted);
    link(&QAbstractItemModel::rowsMoved, &FuzzySearchProxyModel::OnUnderlyingMoved);
    link(&QAbstractItemModel::rowsRemoved, &FuzzySearchProxyModel::OnUnderlyingRemoved);
    link(&QAbstractItemModel::dataChanged, &FuzzySearchProxyModel::OnUnderlyingChanged);
    // A source that goes first leaves the proxy empty instead of holding rows of nothing.
    link(&QObject::destroyed, &FuzzySearchProxyModel::OnModelReset);
}

QModelIndex FuzzySearchProxyModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!sourceModel() || !proxyIndex.isValid() || proxyIndex.row() >= rowCount()) {
        return {};
    }
    return sourceModel()->index(d->results[proxyIndex.row()], proxyIndex.column());
}

// A source row that does not match, or that was cut by maxResults, has no proxy row and gives an
// invalid index; so does a row beyond the known entries.
QModelIndex FuzzySearchProxyModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.row() >= int(d->entries.size())) {
        return {};
    }
    const int proxyRow = d->positionOf(sourceIndex.row());
    return proxyRow >= 0 ? index(proxyRow, sourceIndex.column()) : QModelIndex();
}

QString FuzzySearchProxyModel::query() const {
    return d->query;
}

void FuzzySearchProxyModel::setQuery(const QString& text) {
    const int before = rowCount();
    d->query = text;
    d->fuzzyQuery = FuzzyText::query(text);
    // The second argument lets rows reuse the FuzzyText they already have, so that typing only
    // repeats the matching.
    d->Refresh(true, false);
    // The marked characters depend on the query, so rows that stay in place need their description
    // read again too.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {MatchDescription});
    }
    announceCount(before);
    emit queryChanged();
}

int FuzzySearchProxyModel::results() const {
    return rowCount();
}

int FuzzySearchProxyModel::maxResults() const {
    return d->maxResults;
}

void FuzzySearchProxyModel::setMaxResults(int value) {
    const int before = rowCount();
    // Rows are ranked best first, so a lower limit only takes off the tail: with 10 rows shown and
    // a value of 4, rows 4 to 9 go. A negative limit means no limit.
    if (value >= 0 && (d->maxResults < 0 || value < d->maxResults) && rowCount() > value) {
        d->RemoveResultRows(value, rowCount() - 1, true);
    }
    d->maxResults = value;
    announceCount(before);
    emit maxResultsChanged();
}

int FuzzySearchProxyModel::minQueryLength() const {
    return d->minQueryLength;
}

void FuzzySearchProxyModel::setMinQueryLength(int value) {
    const int before = rowCount();
    const qsizetype length = d->queryLength();
    const bool reachedOld = length >= d->minQueryLength;
    d->minQueryLength = value;
    // Scores change only when the query crosses the limit. With a query of length 3, going from 2
    // to 3 changes nothing, while going from 2 to 4 empties the results.
    if (reachedOld != (length >= value)) {
        d->Refresh(true, false);
    }
    announceCount(before);
    emit minQueryLengthChanged();
}

int FuzzySearchProxyModel::filterRole() const {
    return d->filterRole;
}

void FuzzySearchProxyModel::setFilterRole(int role) {
    const int before = rowCount();
    d->filterRole = role;
    // Every row is scored again, as its text now comes from another role.
    d->Refresh(true, true);
    announceCount(before);
    emit filterRoleChanged();
}

void FuzzySearchProxyModel::announceCount(int before) {
    if (rowCount() != before) {
        emit resultsChanged();
    }
}

void FuzzySearchProxyModel::OnModelReset() {
    const int before = rowCount();
    beginResetModel();
    d->ResetSourceData();
    endResetModel();
    announceCount(before);
}

// Blank entries make room for the new rows, and results that point at or behind them are shifted
// before any ranking. With rows 2 and 3 inserted, results 4, 1 become 6, 1. The stored proxy
// positions stay right, as no proxy row has moved yet.
void FuzzySearchProxyModel::OnUnderlyingInserted(const QModelIndex&, int first, int last) {
    const int before = rowCount();
    const int count = last - first + 1;
    d->entries.insert(d->entries.begin() + first, count, FuzzySearchProxyModelPrivate::SourceEntry{});
    for (int& row : d->results) {
        row += row >= first ? count : 0;
    }
    d->UpdateSourceData(first, last, true);
    d->UpdateResults(true);
    announceCount(before);
}

void FuzzySearchProxyModel::OnUnderlyingRemoved(const QModelIndex&, int first, int last) {
    const int before = rowCount();
    const int count = last - first + 1;
    // Marked by proxy position, since neighbours in the source may be far apart in the ranking.
    std::vector<bool> removed(d->results.size(), false);
    for (int row = first; row <= last; ++row) {
        if (const auto proxyRow = d->entries[row].proxyRow) {
            removed[*proxyRow] = true;
        }
    }
    // From the bottom up, so that the runs still to come keep their rows.
    for (int end = int(removed.size()) - 1; end >= 0; --end) {
        if (!removed[end]) {
            continue;
        }
        int start = end;
        while (start > 0 && removed[start - 1]) {
            --start;
        }
        d->RemoveResultRows(start, end, true);
        // The loop's own step then goes on to the row above the run.
        end = start;
    }
    // The entries go only now, because RemoveResultRows still looks them up by their old source
    // rows.
    d->entries.erase(d->entries.begin() + first, d->entries.begin() + last + 1);
    for (int& row : d->results) {
        // No result points into the removed block any more, so a row above first lies behind the
        // block: with 2 and 3 removed, 5 becomes 3.
        row -= row > first ? count : 0;
    }
    announceCount(before);
}

// Qt gives the destination as the row before which the block goes, counted before the move. Moving
// rows 1 to 2 to destination 5 puts them at 3 to 4 and touches rows 1 to 4; moving 4 to 5 to
// destination 1 touches 1 to 5.
void FuzzySearchProxyModel::OnUnderlyingMoved(const QModelIndex&, int first, int last, const QModelIndex&,
                                              int destination) {
    auto& entries = d->entries;
    int low = first;
    int high = last;
    if (destination < first) {
        std::rotate(entries.begin() + destination, entries.begin() + first, entries.begin() + last + 1);
        low = destination;
    } else {
        std::rotate(entries.begin() + first, entries.begin() + last + 1, entries.begin() + destination);
        high = destination - 1;
    }
    // Each entry carried its proxy position along, so the result there can be pointed at the
    // entry's new source row.
    for (int row = low; row <= high; ++row) {
        if (const auto proxyRow = entries[row].proxyRow) {
            d->results[*proxyRow] = row;
        }
    }
    const int before = rowCount();
    d->UpdateSourceData(low, high, true);
    // Equal scores are ranked by source row, so a move alone can change the order.
    d->UpdateResults(true);
    announceCount(before);
}

void FuzzySearchProxyModel::OnUnderlyingChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                const QList<int>& roles) {
    const int before = rowCount();
    const int top = topLeft.row();
    const int bottom = bottomRight.row();
    QList<int> passed = roles;
    // An empty list of roles means that any role may have changed. It is passed on empty, as it
    // already covers the description.
    if (roles.isEmpty() || roles.contains(d->filterRole)) {
        d->UpdateSourceData(top, bottom, true);
        d->UpdateResults(true);
        if (!roles.isEmpty()) {
            passed.append(MatchDescription);
        }
    }
    // Collected after the ranking, so the signals name the positions where the rows are now.
    // Changed rows at 4, 0 and 1 are announced as 0 to 1 and 4 to 4.
    std::vector<int> shown;
    for (int row = top; row <= bottom; ++row) {
        if (const auto proxyRow = d->entries[row].proxyRow) {
            shown.push_back(*proxyRow);
        }
    }
    std::sort(shown.begin(), shown.end());
    for (std::size_t start = 0; start < shown.size();) {
        std::size_t end = start;
        while (end + 1 < shown.size() && shown[end + 1] == shown[end] + 1) {
            ++end;
        }
        emit dataChanged(index(shown[start], 0), index(shown[end], 0), passed);
        start = end + 1;
    }
    announceCount(before);
}
