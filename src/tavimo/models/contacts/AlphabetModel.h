#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The letter bar of a directory page: the distinct first letters of the entries' screen
// names, sorted, optionally of one department's contacts only. A rebuild announces only
// the letters that go and come, so that a letter keeps its row (and the bar its selection).
class AlphabetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BaseList* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(QString departmentFilter READ departmentFilter WRITE setDepartmentFilter NOTIFY
                   departmentFilterChanged)
public:
    enum RoleNames { LetterRole = 0 };
    Q_ENUM(RoleNames)

    explicit AlphabetModel(QObject* parent = nullptr);

    BaseList* list() const { return list_; }
    void setList(BaseList* list);
    QString departmentFilter() const { return departmentFilter_; }
    // Takes effect at the next rebuild.
    void setDepartmentFilter(const QString& filter) { departmentFilter_ = filter; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void updateLetters();

signals:
    void listChanged();
    void departmentFilterChanged();

private:
    QStringList wantedLetters() const;
    void onListDestroyed();

    QStringList letters_;
    QPointer<BaseList> list_;
    QString departmentFilter_;
};
