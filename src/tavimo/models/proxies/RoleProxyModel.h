#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The common part of the small proxies that QML puts in front of a list model: the role they
// read, named as QML names it ("screenName", "isAdmin"), and the number of rows they show.
// The name is looked up again whenever the source model changes, and while it is not found
// whenever the source gains rows (a QML list model has roles only once it has rows), so QML
// may set the two in either order. A name the source does not have reads as an empty value and
// is never asked of the source, which some models do not survive. GUI thread only.
class RoleProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString roleName READ roleName WRITE setRoleName NOTIFY roleNameChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit RoleProxyModel(QObject* parent = nullptr);

    QString roleName() const { return roleName_; }
    void setRoleName(const QString& name);
    int count() const { return rowCount(); }

signals:
    void roleNameChanged();
    void countChanged();

protected:
    bool hasRole() const { return filterRole() >= 0; }
    // The row's value of the role; empty while the role is not found.
    QVariant roleValue(int sourceRow, const QModelIndex& sourceParent) const;

private:
    void resolveRole();
    void followSource();

    QString roleName_;
};
