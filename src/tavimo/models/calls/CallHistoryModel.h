#pragma once

#include "tavimo/models/calls/BaseCallHistoryModel.h"
#include "tavimo/models/calls/RecentList.h"

#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class GroupCallHistoryModel;

// The calls of a recent list as rows, in the list's order, with the roles of the call
// history models. Hands out one group-call model per call id, which lives as long as this
// model. The model does not own its list; when the list goes first, the model empties itself.
class CallHistoryModel : public BaseCallHistoryModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecentList* list READ list WRITE setList)
public:
    explicit CallHistoryModel(QObject* parent = nullptr);

    RecentList* list() const { return list_; }
    void setList(RecentList* list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void relay(RecentList* list);
    void onListDestroyed();
    GroupCallHistoryModel* groupModelOf(const vantorel::CallHistoryEntry& entry) const;

    QPointer<RecentList> list_;
    // Never cleared: a page may still show a model handed out before.
    mutable QHash<QString, GroupCallHistoryModel*> groupModels_;
};
