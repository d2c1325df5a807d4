#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// Sorts and filters the rows of a contact model (or a letter bar) for a view: by the text
// of the filter role against the expression and, when set, by exact department.
class ContactSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString departmentFilter READ departmentFilter WRITE setDepartmentFilter)
public:
    explicit ContactSortFilterProxyModel(QObject* parent = nullptr);

    QString departmentFilter() const { return departmentFilter_; }
    // Applies to rows filtered from now on; QML sets it once, when it makes the proxy.
    void setDepartmentFilter(const QString& filter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString departmentFilter_;
};
