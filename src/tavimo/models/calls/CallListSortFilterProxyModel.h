#pragma once

#include "tavimo/models/proxies/LiteralSearchProxyModel.h"

#include <QtQml/qqmlregistration.h>

// The recent calls for the recents page: the newest call first, narrowed by the search text
// that the user types, taken literally, in the calls' names.
class CallListSortFilterProxyModel : public LiteralSearchProxyModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CallListSortFilterProxyModel(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
