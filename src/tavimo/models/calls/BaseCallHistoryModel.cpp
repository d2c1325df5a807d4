/*
 * Supplies what the call history models share: the role table, the grouping of calls by local day
 * and the text for participants. groupCallName builds on fullName, which, like participantId,
 * turns a missing participant into an empty string, so callers need no null check.
 */
#include "tavimo/models/calls/BaseCallHistoryModel.h"

#include "communication-sdk/CallHistoryCall.h"
#include "communication-sdk/Participant.h"

#include <QDateTime>

BaseCallHistoryModel::BaseCallHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

QHash<int, QByteArray> BaseCallHistoryModel::roleNames() const {
    static const QHash<int, QByteArray> names{
        {NameRole, "name"},
        {StartRole, "start"},
        {EndRole, "end"},
        {DurationRole, "duration"},
        {DateRole, "date"},
        {NormalCallRole, "normalCall"},
        {CallDirectionRole, "callDirection"},
        {ContactIdRole, "contactId"},
        {GroupCallRole, "isGroupCall"},
        {GroupCallDataRole, "groupCallData"},
    };
    return names;
}

std::int64_t BaseCallHistoryModel::localDayStart(std::int64_t time) {
    // Goes through the calendar date instead of rounding milliseconds, because a local day can
    // last 23 or 25 hours when the clocks change.
    const QDate day = QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime).date();
    return day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

QString BaseCallHistoryModel::groupCallName(const Records& records, int maxEntries) {
    const auto count = static_cast<qsizetype>(records.size());
    QString name;
    for (qsizetype i = 1; i <= count; ++i) {
        // With 5 records and maxEntries 3, two names are added and the third pass returns " and 3
        // other people" (5 - 3 + 1). With exactly 3 records all names are listed. A maxEntries of
        // 0 never equals i, which starts at 1, so nothing is cut.
        if (i == maxEntries && maxEntries != count) {
            return name + tr(" and %1 other people").arg(count - maxEntries + 1);
        }
        if (!name.isEmpty()) {
            name += QStringLiteral(", ");
        }
        name += fullName(records[static_cast<std::size_t>(i - 1)]->getParticipant());
    }
    return name;
}

QString BaseCallHistoryModel::fullName(const std::shared_ptr<vantorel::Participant>& participant) {
    return participant ? QString::fromStdString(participant->getFullName(false)) : QString();
}

QString BaseCallHistoryModel::participantId(const std::shared_ptr<vantorel::Participant>& participant) {
    return participant ? QString::fromStdString(participant->getId()) : QString();
}
