#pragma once

#include "tavimo/navigation/GuiPage.h"

#include <QPointer>

class GroupCallHistoryModel;

// The page of a past group call. The call's model is not owned: once its owner deleted it, the
// page shows no call and no name.
class GroupCallPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/calls/GroupCallHistoryModel.h")
    QML_ANONYMOUS
    Q_PROPERTY(GroupCallHistoryModel* groupCallModel READ groupCallModel CONSTANT)
public:
    explicit GroupCallPage(GroupCallHistoryModel* groupCallModel, QObject* parent = nullptr);

    QString friendlyName() const override;
    GroupCallHistoryModel* groupCallModel() const;

private:
    QPointer<GroupCallHistoryModel> model_;
};
