#pragma once

#include "tavimo/models/search/FuzzyText.h"

#include <QModelIndex>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class FuzzySearchProxyModel;

// The state of a fuzzy search proxy: per source row its text's index, score and shown
// position, and the shown source rows in rank order.
class FuzzySearchProxyModelPrivate {
public:
    struct SourceEntry {
        // The row's text with the matched graphemes marked: built when a view first reads it,
        // since a keystroke may match thousands of rows of which a view shows a few; null
        // until then and whenever the row does not match.
        QString description;
        // The text scored (shared with the source, not copied) and the current query's match
        // of it, which marks nothing for the empty query.
        QString text;
        vantorel::FuzzyMatch match;
        // Present exactly when the row matches the current query; lower is better.
        std::optional<int> score;
        // Present exactly while the row is shown: its position among the results. While the
        // results change, it may be behind (positionOf checks it); their change ends by
        // setting every position once.
        std::optional<int> proxyRow;
        std::shared_ptr<const FuzzyText> fuzzyData;
    };

    explicit FuzzySearchProxyModelPrivate(FuzzySearchProxyModel* owner);

    // Reads and scores the source rows first to last; force builds their indexes afresh.
    void UpdateSourceData(int first, int last, bool force);
    // Ranks every scored row again and applies the new order.
    void UpdateResults(bool notify);
    // Turns the results into the given rows step by step: run removals, then run insertions
    // and moves, each step's cost bound by the rows it touches.
    void ApplyResults(const std::vector<int>& target, bool notify);
    void RemoveResultRows(int first, int last, bool notify);
    // The marked text of a matching source row, built on its first read.
    const QString& descriptionOf(int sourceRow);
    // The shown position of a source row, -1 when it is not shown.
    int positionOf(int sourceRow) const;
    // Follows the source's row count; called inside a reset of the proxy.
    void ResetSourceData();
    void Refresh(bool notify, bool force);

    qsizetype queryLength() const { return FuzzyText::length(fuzzyQuery); }
    int resultCount() const { return static_cast<int>(results.size()); }
    // Every shown row's stored position is its position in the results, from `from` on.
    void renumberFrom(int from);

    FuzzySearchProxyModel* q;
    std::vector<SourceEntry> entries;
    std::vector<int> results;
    QString query;
    FuzzyText::Query fuzzyQuery;
    int maxResults = -1;
    int minQueryLength = 0;
    int filterRole = -1;
    // The texts of the rows' indexes, each distinct text once; a reset starts a new one so
    // that texts no row holds any more are let go.
    std::shared_ptr<FuzzyText::Store> store;

private:
    void scoreRow(int row, bool force);
    void RemoveUnwanted(const std::vector<bool>& wanted, bool notify);
    void PlaceInOrder(const std::vector<int>& target, bool notify);
    // The structural steps; they set the touched rows' positions and leave the others'.
    void insertRun(int position, const std::vector<int>& rows, bool notify);
    void removeRun(int first, int last, bool notify);
};
