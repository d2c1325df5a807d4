#pragma once

#include <QObject>
#include <QStringList>

class BaseList;

namespace contactstest {

// The change signals of a list as they came, one text each: "itemChanged 1",
// "preItemRemoved 0", "postItemRemoved", "preItemInserted 2", "postItemInserted",
// "listUpdated", and the pairs that no replacement should send.
class ListSignals {
public:
    explicit ListSignals(BaseList* list);

    // The signals so far, which are then forgotten.
    QStringList take();

private:
    QObject context_;
    QStringList seen_;
};

} // namespace contactstest
