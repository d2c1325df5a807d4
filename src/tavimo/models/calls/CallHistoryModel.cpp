/*
 * Presents a RecentList as model rows, reading values from the list on demand instead of copying
 * them. setList swaps the source inside a model reset and relay ties the list's paired signals to
 * Qt's begin and end row calls, so views learn of a change before and after it happens. data then
 * turns one entry into role values. For a group call, the duration, status and contact id come
 * from its first record, while start, end and direction come from the entry itself.
 */
#include "tavimo/models/calls/CallHistoryModel.h"

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallHistoryCall.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "tavimo/models/calls/GroupCallHistoryModel.h"

#include <limits>

namespace {

// A group call's name lists every participant.
constexpr int kAllNames = std::numeric_limits<int>::max();

// Gives the times one QVariant type, qulonglong, which the recents sort reads back with
// toULongLong.
QVariant timeValue(std::int64_t milliseconds) {
    return QVariant::fromValue(static_cast<qulonglong>(milliseconds));
}

// The duration of a one-to-one call: an int 0 while it has no end.
QVariant durationOf(const vantorel::CallHistoryEntry& entry) {
    if (entry.isConferenceCall()) {
        return timeValue(entry.getCalls().front()->getDuration());
    }
    return entry.getEndTime() == 0 ? QVariant(0) : timeValue(entry.getDuration());
}

// A group call's status is that of its first record.
bool isNormalCall(const vantorel::CallHistoryEntry& entry) {
    const std::int32_t status =
        entry.isConferenceCall() ? entry.getCalls().front()->getStatus() : entry.getStatus();
    return status == vantorel::CallEndedReasonNormal;
}

} // namespace

CallHistoryModel::CallHistoryModel(QObject* parent) : BaseCallHistoryModel(parent) {}

void CallHistoryModel::setList(RecentList* list) {
    beginResetModel();
    // Needed even when the same list is set again: otherwise relay would connect twice and one
    // append would begin two insertions.
    if (list_ != nullptr) {
        list_->disconnect(this);
    }
    list_ = list;
    if (list != nullptr) {
        relay(list);
    }
    endResetModel();
}

void CallHistoryModel::relay(RecentList* list) {
    connect(list, &RecentList::preItemAppended, this, [this] {
        // Runs before the entry is stored, so the present size is the new row: with three entries,
        // row 3 is announced.
        const int row = static_cast<int>(list_->items().size());
        beginInsertRows({}, row, row);
    });
    connect(list, &RecentList::postItemAppended, this, &CallHistoryModel::endInsertRows);
    connect(list, &RecentList::preItemPrepend, this, [this] { beginInsertRows({}, 0, 0); });
    connect(list, &RecentList::postItemPrepend, this, &CallHistoryModel::endInsertRows);
    // Without a role list, dataChanged tells views to read all roles of the row again.
    connect(list, &RecentList::itemReplaced, this,
            [this](int row) { emit dataChanged(index(row), index(row)); });
    connect(list, &QObject::destroyed, this, &CallHistoryModel::onListDestroyed);
}

// By the time destroyed is emitted the RecentList part is already gone, so nothing here may read
// its entries.
void CallHistoryModel::onListDestroyed() {
    beginResetModel();
    list_ = nullptr;
    endResetModel();
}

int CallHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || list_ == nullptr ? 0 : static_cast<int>(list_->items().size());
}

QVariant CallHistoryModel::data(const QModelIndex& index, int role) const {
    // checkIndex also refuses a row beyond the list, which keeps the at() below in range.
    if (!index.isValid() || list_ == nullptr || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // items() returns a temporary list, so the shared pointer is copied to keep the entry alive
    // for the reads below.
    const RecentList::Entry entry = list_->items().at(index.row());
    // An entry of a call whose participants could not be made has no record: it shows an
    // empty name and id, and no duration, direction or normal end.
    const bool group = entry->isConferenceCall();
    const auto& records = entry->getCalls();
    switch (role) {
    case NameRole:
        return group ? groupCallName(records, kAllNames) : fullName(entry->getParticipant());
    case StartRole:
        return timeValue(entry->getStartTime());
    case EndRole:
        return timeValue(entry->getEndTime());
    case DurationRole:
        return durationOf(*entry);
    case DateRole:
        return timeValue(localDayStart(entry->getStartTime()));
    case NormalCallRole:
        return !records.empty() && isNormalCall(*entry);
    case CallDirectionRole:
        return !records.empty() && entry->getDirection() == 0;
    case ContactIdRole:
        return participantId(group ? records.front()->getParticipant() : entry->getParticipant());
    case GroupCallRole:
        return group;
    case GroupCallDataRole:
        return QVariant::fromValue(groupModelOf(*entry));
    default:
        return {};
    }
}

GroupCallHistoryModel* CallHistoryModel::groupModelOf(const vantorel::CallHistoryEntry& entry) const {
    const QString callId = QString::fromStdString(entry.getCallId());
    // An unknown call id inserts a null slot, and the reference lets the new model fill that slot.
    // Later requests for the id get the same model.
    GroupCallHistoryModel*& model = groupModels_[callId];
    if (model == nullptr) {
        // The cache is this model's own state; handing a model out changes no row.
        model = new GroupCallHistoryModel(entry.getCalls(), const_cast<CallHistoryModel*>(this));
    }
    return model;
}
