/*
 * Scores source rows against the query, ranks those with a score and edits the shown results into
 * that ranking. Each entry keeps the outcome for one source row and, while the row is shown, its
 * proxy position; results holds the way back from proxy row to source row. The usual path is
 * UpdateSourceData, then UpdateResults, which hands the ranking to ApplyResults to remove, insert
 * and move runs. With notify set, each edit is wrapped in the owner's begin and end calls; without
 * it the caller must already be inside a model reset.
 */
#include "tavimo/models/search/FuzzySearchProxyModelPrivate.h"

#include "tavimo/models/search/FuzzySearchProxyModel.h"

#include <QDebug>
#include <algorithm>

FuzzySearchProxyModelPrivate::FuzzySearchProxyModelPrivate(FuzzySearchProxyModel* owner)
    : q(owner), fuzzyQuery(FuzzyText::query(QString())), store(std::make_shared<FuzzyText::Store>()) {}

// Both ends are included, and entries must already have a place for each of these rows.
void FuzzySearchProxyModelPrivate::UpdateSourceData(int first, int last, bool force) {
    for (int row = first; row <= last; ++row) {
        scoreRow(row, force);
    }
}

void FuzzySearchProxyModelPrivate::scoreRow(int row, bool force) {
    const QModelIndex source = q->sourceModel()->index(row, 0);
    const QVariant value = source.data(filterRole);
    const QString text = value.toString();
    SourceEntry& entry = entries[row];
    entry.description = QString();
    entry.text = QString();
    entry.match = {};
    // Without a score a row is not ranked. It stays so when the text is null, the query is too
    // short or nothing matches.
    entry.score.reset();
    if (text.isNull()) {
        qDebug() << "Unsearchable data in underlying model at " << source << "(" << value << ")";
        return;
    }
    const qsizetype length = queryLength();
    if (length < minQueryLength) {
        return;
    }
    // With no query all rows get the same score, so the stable sort shows them in source order.
    if (length == 0) {
        entry.text = text;
        entry.score = 0;
        return;
    }
    // The FuzzyText outlives a single query: it is built when first needed and replaced only on
    // force.
    if (!entry.fuzzyData || force) {
        entry.fuzzyData = std::make_shared<const FuzzyText>(text, store);
    }
    if (auto match = entry.fuzzyData->match(fuzzyQuery)) {
        entry.score = match->score;
        entry.match = std::move(*match);
    }
}

// Built on the first read after scoring and then kept, so rows that no view asks about cost no
// mark-up. The reference points into the entry and must not be held across a change of entries.
const QString& FuzzySearchProxyModelPrivate::descriptionOf(int sourceRow) {
    SourceEntry& entry = entries[sourceRow];
    if (entry.description.isNull() && entry.score) {
        // The text as scored: the source may already have moved or lost the row.
        entry.description = entry.match.matched.empty() ? entry.text.toHtmlEscaped()
                                                        : entry.fuzzyData->highlight(entry.match);
    }
    return entry.description;
}

// A lower score is better, and equal scores keep source order. Scores of 5, none, 2 and 5 for rows
// 0 to 3 rank as 2, 0, 3; a limit of 2 leaves 2, 0.
void FuzzySearchProxyModelPrivate::UpdateResults(bool notify) {
    std::vector<int> ranked;
    for (int row = 0; row < int(entries.size()); ++row) {
        if (entries[row].score) {
            ranked.push_back(row);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [this](int a, int b) { return *entries[a].score < *entries[b].score; });
    if (maxResults >= 0 && int(ranked.size()) > maxResults) {
        ranked.resize(maxResults);
    }
    ApplyResults(ranked, notify);
}

void FuzzySearchProxyModelPrivate::ApplyResults(const std::vector<int>& target, bool notify) {
    std::vector<bool> wanted(entries.size(), false);
    for (const int row : target) {
        wanted[row] = true;
    }
    // Removal comes first because PlaceInOrder relies on every shown row being wanted.
    RemoveUnwanted(wanted, notify);
    PlaceInOrder(target, notify);
    // The steps above leave the shown rows' stored positions as hints; one pass sets them.
    renumberFrom(0);
}

void FuzzySearchProxyModelPrivate::RemoveUnwanted(const std::vector<bool>& wanted, bool notify) {
    // From the bottom up, so that the runs still to come keep their positions.
    for (int last = resultCount() - 1; last >= 0; --last) {
        if (wanted[results[last]]) {
            continue;
        }
        int first = last;
        while (first > 0 && !wanted[results[first - 1]]) {
            --first;
        }
        removeRun(first, last, notify);
        last = first;
    }
}

void FuzzySearchProxyModelPrivate::PlaceInOrder(const std::vector<int>& target, bool notify) {
    // Every row still shown is wanted; from the top down, each position gets its target row:
    // a run of rows not shown yet is inserted, a shown one (further down, as everything above
    // is placed) moves up together with the rows that follow it in both orders.
    for (int p = 0; p < int(target.size());) {
        if (p < resultCount() && results[p] == target[p]) {
            ++p;
            continue;
        }
        // Only whether a position is stored matters here; its number may be out of date during the
        // edits.
        if (!entries[target[p]].proxyRow) {
            // The run ends at the next target row that is already shown.
            auto end = std::find_if(target.begin() + p, target.end(),
                                    [&](int row) { return entries[row].proxyRow.has_value(); });
            const std::vector<int> rows(target.begin() + p, end);
            insertRun(p, rows, notify);
            p += int(rows.size());
            continue;
        }
        // With results 4, 2, 9 and target 2, 9, 4, row 2 is found at k = 1 and row 9 follows it in
        // both orders, so w is 2. One move of rows 1 to 2 up to 0 finishes the list.
        const int k = int(std::find(results.begin() + p, results.end(), target[p]) - results.begin());
        int w = 1;
        while (k + w < resultCount() && p + w < int(target.size()) && results[k + w] == target[p + w]) {
            ++w;
        }
        if (notify) {
            q->beginMoveRows({}, k, k + w - 1, {}, p);
        }
        std::rotate(results.begin() + p, results.begin() + k, results.begin() + k + w);
        if (notify) {
            q->endMoveRows();
        }
        p += w;
    }
}

// Views may map indexes while edits are still being announced, so the stored position is checked
// against results and, if it is out of date, the row is searched for. A row that is not shown
// gives -1.
int FuzzySearchProxyModelPrivate::positionOf(int sourceRow) const {
    const std::optional<int>& hint = entries[sourceRow].proxyRow;
    if (!hint) {
        return -1;
    }
    if (*hint < resultCount() && results[*hint] == sourceRow) {
        return *hint;
    }
    return int(std::find(results.begin(), results.end(), sourceRow) - results.begin());
}

void FuzzySearchProxyModelPrivate::renumberFrom(int from) {
    for (int i = from; i < resultCount(); ++i) {
        entries[results[i]].proxyRow = i;
    }
}

void FuzzySearchProxyModelPrivate::RemoveResultRows(int first, int last, bool notify) {
    removeRun(first, last, notify);
    // Positions above the removed run have not changed.
    renumberFrom(first);
}

void FuzzySearchProxyModelPrivate::insertRun(int position, const std::vector<int>& rows, bool notify) {
    if (notify) {
        q->beginInsertRows({}, position, position + int(rows.size()) - 1);
    }
    results.insert(results.begin() + position, rows.begin(), rows.end());
    // Storing the position also marks the rows as shown. Rows below the run keep old numbers until
    // renumberFrom.
    for (int i = 0; i < int(rows.size()); ++i) {
        entries[rows[i]].proxyRow = position + i;
    }
    if (notify) {
        q->endInsertRows();
    }
}

void FuzzySearchProxyModelPrivate::removeRun(int first, int last, bool notify) {
    if (notify) {
        q->beginRemoveRows({}, first, last);
    }
    // Has to come before the erase, as results still tells which entries to clear.
    for (int i = first; i <= last; ++i) {
        entries[results[i]].proxyRow.reset();
    }
    results.erase(results.begin() + first, results.begin() + last + 1);
    if (notify) {
        q->endRemoveRows();
    }
}

// Resized entries may keep state of former rows, so their positions are cleared and each row is
// scored with force. Ranking sends no signals, since both callers hold the model in a reset.
void FuzzySearchProxyModelPrivate::ResetSourceData() {
    const int count = q->sourceModel() ? q->sourceModel()->rowCount() : 0;
    entries.resize(count);
    results.clear();
    for (SourceEntry& entry : entries) {
        entry.proxyRow.reset();
    }
    store = std::make_shared<FuzzyText::Store>();
    if (count > 0) {
        UpdateSourceData(0, count - 1, true);
        UpdateResults(false);
    }
}

void FuzzySearchProxyModelPrivate::Refresh(bool notify, bool force) {
    // Without source rows there is nothing to score or to show.
    if (!entries.empty()) {
        UpdateSourceData(0, int(entries.size()) - 1, force);
        UpdateResults(notify);
    }
}
