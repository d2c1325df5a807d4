#pragma once

#include "tavimo/models/calls/BaseCallHistoryModel.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The call records of one past group call, one row per participant, in record order. Its
// rows never change.
class GroupCallHistoryModel : public BaseCallHistoryModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    explicit GroupCallHistoryModel(Records records, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The call's display name with at most maxEntries names (groupCallName).
    Q_INVOKABLE QString boundedName(int maxEntries) const;
    // The participant id of every record, in record order, duplicates included.
    Q_INVOKABLE QStringList allContactIds() const;

private:
    Records records_;
};
