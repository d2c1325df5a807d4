/*
 * Clamps the selection to the rows the proxy shows now, and reads a row's roles through the
 * proxy's own data().
 */
#include "tavimo/models/search/FuzzySelectSearchProxyModel.h"

#include <algorithm>

FuzzySelectSearchProxyModel::FuzzySelectSearchProxyModel(QObject* parent) : FuzzySearchProxyModel(parent) {}

FuzzySelectSearchProxyModel::~FuzzySelectSearchProxyModel() = default;

void FuzzySelectSearchProxyModel::setSelectedIndex(int value) {
    // With 5 rows, 9 becomes 4 and -3 becomes 0. With no rows the upper bound is -1, so the max
    // with 0 has to come last.
    selectedIndex_ = std::max(std::min(value, rowCount() - 1), 0);
    emit selectedIndexChanged();
}

QVariant FuzzySelectSearchProxyModel::getRecord(int row, int role) const {
    return data(index(row, 0), role);
}
