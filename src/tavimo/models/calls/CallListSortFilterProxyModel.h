#pragma once

#include "tavimo/models/search/LiteralSearchProxyModel.h"

#include <QtQml/qqmlregistration.h>

// The recent calls for the recents page: sorted in descending order (with the start as sort
// role, the newest call first), filtered by the search text that the user types, taken
// literally.
class CallListSortFilterProxyModel : public LiteralSearchProxyModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CallListSortFilterProxyModel(QObject* parent = nullptr);
};
