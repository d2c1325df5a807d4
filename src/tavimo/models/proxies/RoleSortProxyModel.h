#pragma once

#include "tavimo/models/proxies/RoleProxyModel.h"

// Orders the rows by the text of their role, ignoring case and without the locale's collation
// (code units after case folding), so that "anna" comes before "Bob" on every machine. Rows of
// equal text keep the source's order. Ascending unless `ascending` is false.
class RoleSortProxyModel : public RoleProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ascending READ ascending WRITE setAscending NOTIFY ascendingChanged)
public:
    explicit RoleSortProxyModel(QObject* parent = nullptr);

    bool ascending() const { return sortOrder() == Qt::AscendingOrder; }
    void setAscending(bool ascending);

signals:
    void ascendingChanged();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
