#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vantorel {
class CallHistoryEntry;
} // namespace vantorel

// The user's latest calls, one entry per call, as the contact service loads them and adds
// them when calls end. It only stores and announces; it never asks the SDK itself.
class RecentList : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using Entry = std::shared_ptr<vantorel::CallHistoryEntry>;

    explicit RecentList(QObject* parent = nullptr);

    QList<Entry> items() const { return entries_; }

    void appendItem(const Entry& entry);
    // A call whose entry the list has already (each ended response of a call brings it again)
    // keeps its row, which takes the newer entry; any other call goes in front.
    void prependItem(const Entry& entry);

signals:
    void preItemPrepend();
    void postItemPrepend();
    void preItemAppended();
    void postItemAppended();
    void itemReplaced(int index);

private:
    qsizetype indexOfCall(const Entry& entry) const;

    QList<Entry> entries_;
};
