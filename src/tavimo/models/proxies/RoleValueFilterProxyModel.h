#pragma once

#include "tavimo/models/proxies/RoleProxyModel.h"

#include <QVariant>

// Keeps the rows whose role holds `value` (or, inverted, those whose role does not): a room's
// administrators and the members who are none. Without a role name every row stays.
class RoleValueFilterProxyModel : public RoleProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY invertedChanged)
public:
    explicit RoleValueFilterProxyModel(QObject* parent = nullptr);

    QVariant value() const { return value_; }
    void setValue(const QVariant& value);
    bool inverted() const { return inverted_; }
    void setInverted(bool inverted);

signals:
    void valueChanged();
    void invertedChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QVariant value_;
    bool inverted_ = false;
};
