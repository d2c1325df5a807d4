#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The people of one past group call, one row per person, with the call's display name.
class GroupCallHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit GroupCallHistoryModel(QStringList names, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The first maxEntries names joined by ", ", followed by " and N other people" when
    // some are left out.
    Q_INVOKABLE QString boundedName(int maxEntries) const;

private:
    QStringList names_;
};
