/*
 * Serves the records of one group call as rows, one record per row. The records are taken over at
 * construction and not changed afterwards, so no row signals are needed. Names, ids and day starts
 * go through the helpers shared with the other call history model, which keeps both models' roles
 * alike.
 */
#include "tavimo/models/calls/GroupCallHistoryModel.h"

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallHistoryCall.h"

#include <QDebug>
#include <utility>

namespace {

// The object name lists this many names at most.
constexpr int kNamesInObjectName = 999;

} // namespace

GroupCallHistoryModel::GroupCallHistoryModel(Records records, QObject* parent)
    : BaseCallHistoryModel(parent), records_(std::move(records)) {
    // Reads the member, since the parameter has been moved from by now.
    setObjectName(groupCallName(records_, kNamesInObjectName));
}

int GroupCallHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant GroupCallHistoryModel::data(const QModelIndex& index, int role) const {
    // A negative row reads as too large.
    const auto row = static_cast<std::size_t>(static_cast<unsigned int>(index.row()));
    // An invalid index has row -1, which becomes 4294967295 and is refused here too.
    if (row >= records_.size()) {
        qWarning() << "GroupCallHistoryModel index out of range:" << index.row() << "/" << records_.size()
                   << "for" << role;
        return {};
    }
    const vantorel::CallHistoryCall& record = *records_[row];
    switch (role) {
    case NameRole:
        return fullName(record.getParticipant());
    case StartRole:
        return QVariant::fromValue<qulonglong>(record.getStartTime());
    case EndRole:
        return QVariant::fromValue<qulonglong>(record.getEndTime());
    case DurationRole:
        // A record without an end gives an int 0 and its duration is not asked for.
        return record.getEndTime() == 0 ? QVariant(0) : QVariant::fromValue<qulonglong>(record.getDuration());
    case DateRole:
        return QVariant::fromValue<qulonglong>(localDayStart(record.getStartTime()));
    case NormalCallRole:
        return record.getStatus() == vantorel::CallEndedReasonNormal;
    case CallDirectionRole:
        return record.getDirection() == 0;
    case ContactIdRole:
        return participantId(record.getParticipant());
    case GroupCallRole:
        return true;
    case GroupCallDataRole:
        // Rows here are single records, so there is no further group model to hand out.
        qCritical() << "GroupCallHistoryModel recursive group call data, should not happen";
        return {};
    default:
        return {};
    }
}

QString GroupCallHistoryModel::boundedName(int maxEntries) const {
    return groupCallName(records_, maxEntries);
}

// Position n belongs to row n, because no id is skipped or merged.
QStringList GroupCallHistoryModel::allContactIds() const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(records_.size()));
    for (const auto& record : records_) {
        ids.append(participantId(record->getParticipant()));
    }
    return ids;
}
