#pragma once

#include <QAbstractListModel>

class BaseList;

namespace contactstest {

// The rows of a list as a model relays them (each signal pair into Qt's row announcements),
// so that QAbstractItemModelTester checks every change a list sends against its content.
// Display: the entry's id; the user role: its type.
class ListProbeModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ListProbeModel(BaseList* list);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    BaseList* list_;
};

// The list's ids in order; fails the test unless they ascend strictly by (id, kind): ordered
// and unique as the lists promise.
QStringList orderedIds(const BaseList& list);

} // namespace contactstest
