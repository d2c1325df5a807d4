#include "tavimo/models/search/FuzzySearchProxyModelPrivate.h"

#include "tavimo/models/search/FuzzySearchProxyModel.h"

#include <QDebug>
#include <algorithm>
#include <unordered_set>

FuzzySearchProxyModelPrivate::FuzzySearchProxyModelPrivate(FuzzySearchProxyModel* owner)
    : q(owner), fuzzyQuery(FuzzyText::query(QString())), store(std::make_shared<FuzzyText::Store>()) {}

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
    entry.score.reset();
    if (text.isNull()) {
        qDebug() << "Unsearchable data in underlying model at " << source << "(" << value << ")";
        return;
    }
    const qsizetype length = queryLength();
    if (length < minQueryLength) {
        return;
    }
    if (length == 0) {
        entry.description = text.toHtmlEscaped();
        entry.score = 0;
        return;
    }
    if (!entry.fuzzyData || force) {
        entry.fuzzyData = std::make_shared<const FuzzyText>(text, store);
    }
    if (const auto match = entry.fuzzyData->match(fuzzyQuery)) {
        entry.description = entry.fuzzyData->highlight(*match);
        entry.score = match->score;
    }
}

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
    const std::unordered_set<int> shownBefore(results.begin(), results.end());
    const std::unordered_set<int> wanted(target.begin(), target.end());
    int p = 0;
    while (p < resultCount() && p < int(target.size())) {
        if (results[p] == target[p]) {
            ++p;
        } else if (!shownBefore.contains(target[p])) {
            auto end = std::find_if(target.begin() + p, target.end(),
                                    [&](int row) { return shownBefore.contains(row); });
            InsertResultRows(p, std::vector<int>(target.begin() + p, end), notify);
        } else if (!wanted.contains(results[p])) {
            auto end = std::find_if(results.begin() + p, results.end(), [&](int row) { return wanted.contains(row); });
            RemoveResultRows(p, int(end - results.begin()) - 1, notify);
        } else {
            const int k = int(std::find(results.begin() + p, results.end(), target[p]) - results.begin());
            int w = 1;
            while (k + w < resultCount() && p + w < int(target.size()) && results[k + w] == target[p + w]) {
                ++w;
            }
            if (notify) {
                q->beginMoveRows({}, k, k + w - 1, {}, p);
            }
            std::rotate(results.begin() + p, results.begin() + k, results.begin() + k + w);
            for (int i = p; i < k + w; ++i) {
                entries[results[i]].proxyRow = i;
            }
            if (notify) {
                q->endMoveRows();
            }
        }
    }
    if (int(target.size()) > resultCount()) {
        InsertResultRows(resultCount(), std::vector<int>(target.begin() + resultCount(), target.end()), notify);
    } else if (resultCount() > int(target.size())) {
        RemoveResultRows(int(target.size()), resultCount() - 1, notify);
    }
}

void FuzzySearchProxyModelPrivate::renumberFrom(int from) {
    for (int i = from; i < resultCount(); ++i) {
        entries[results[i]].proxyRow = i;
    }
}

void FuzzySearchProxyModelPrivate::InsertResultRows(int position, const std::vector<int>& rows, bool notify) {
    if (notify) {
        q->beginInsertRows({}, position, position + int(rows.size()) - 1);
    }
    results.insert(results.begin() + position, rows.begin(), rows.end());
    renumberFrom(position);
    if (notify) {
        q->endInsertRows();
    }
}

void FuzzySearchProxyModelPrivate::RemoveResultRows(int first, int last, bool notify) {
    if (notify) {
        q->beginRemoveRows({}, first, last);
    }
    for (int i = first; i <= last; ++i) {
        entries[results[i]].proxyRow.reset();
    }
    results.erase(results.begin() + first, results.begin() + last + 1);
    renumberFrom(first);
    if (notify) {
        q->endRemoveRows();
    }
}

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
    if (!entries.empty()) {
        UpdateSourceData(0, int(entries.size()) - 1, force);
        UpdateResults(notify);
    }
}
