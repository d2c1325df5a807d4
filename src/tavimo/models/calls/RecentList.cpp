/*
 * Stores call entries and announces each change, with one signal before and one after an
 * insertion, so that a model can wrap it in its begin and end calls.
 */
#include "tavimo/models/calls/RecentList.h"

#include "communication-sdk/CallHistoryEntry.h"

#include <QDebug>
#include <algorithm>

RecentList::RecentList(QObject* parent) : QObject(parent) {}

void RecentList::appendItem(const Entry& entry) {
    if (!entry) {
        qWarning() << "RecentList: no call history entry to append";
        return;
    }
    // Must precede the append: listeners take the current size as the new row.
    emit preItemAppended();
    entries_.append(entry);
    emit postItemAppended();
}

void RecentList::prependItem(const Entry& entry) {
    if (!entry) {
        qWarning() << "RecentList: no call history entry to prepend";
        return;
    }
    const qsizetype index = indexOfCall(entry);
    // A replacement leaves the row count alone, so no insertion is announced.
    if (index >= 0) {
        entries_[index] = entry;
        emit itemReplaced(static_cast<int>(index));
        return;
    }
    emit preItemPrepend();
    entries_.prepend(entry);
    emit postItemPrepend();
}

qsizetype RecentList::indexOfCall(const Entry& entry) const {
    const auto found = std::find_if(entries_.cbegin(), entries_.cend(), [&entry](const Entry& listed) {
        return listed->getCallId() == entry->getCallId();
    });
    return found == entries_.cend() ? -1 : found - entries_.cbegin();
}
