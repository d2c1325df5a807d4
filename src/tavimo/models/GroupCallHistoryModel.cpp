/*
 * Serves a list of names as flat rows and joins the first of them into a title. The names are set
 * once, so no row changes are ever announced.
 */
#include "tavimo/models/GroupCallHistoryModel.h"

#include <algorithm>
#include <utility>

GroupCallHistoryModel::GroupCallHistoryModel(QStringList names, QObject* parent)
    : QAbstractListModel(parent), names_(std::move(names)) {}

int GroupCallHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant GroupCallHistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole) {
        return {};
    }
    return names_.at(index.row());
}

QString GroupCallHistoryModel::boundedName(int maxEntries) const {
    // Keeps both the slice and the remainder in range: of five names, boundedName(2) gives "A, B
    // and 3 other people", and boundedName(9) joins all five without a suffix.
    const qsizetype shown = std::clamp<qsizetype>(maxEntries, 0, names_.size());
    QString name = names_.mid(0, shown).join(QStringLiteral(", "));
    const qsizetype left = names_.size() - shown;
    if (left > 0) {
        name += tr(" and %1 other people").arg(left);
    }
    return name;
}
