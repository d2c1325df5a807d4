#pragma once

#include "tavimo/models/calls/CallHistoryListType.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
class CallHistoryEntry;
} // namespace vantorel

// A contact's calls for the contact's details page, in the order given (newest first), with a
// header before the first call of each local day. Made once; its rows never change. The list
// owns its rows.
class CallHistoryList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QList<CallHistoryListType*> items READ items CONSTANT)
public:
    using Entries = std::vector<std::shared_ptr<vantorel::CallHistoryEntry>>;

    // contactId: the contact's participant id (UTF-8), whose own record of a group call gives
    // that call's end reason and duration.
    CallHistoryList(std::string contactId, Entries entries, QObject* parent = nullptr);
    ~CallHistoryList() override;
    CallHistoryList(const CallHistoryList&) = delete;
    CallHistoryList& operator=(const CallHistoryList&) = delete;

    QList<CallHistoryListType*> items() const { return items_; }

private:
    CallHistoryListType* itemOf(const vantorel::CallHistoryEntry& entry) const;

    std::string contactId_;
    QList<CallHistoryListType*> items_;
};
