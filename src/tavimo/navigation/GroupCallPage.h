#pragma once

#include "tavimo/navigation/GuiPage.h"

class GroupCallHistoryModel;

// The page of a past group call.
class GroupCallPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/calls/GroupCallHistoryModel.h")
    QML_ANONYMOUS
    Q_PROPERTY(GroupCallHistoryModel* groupCallModel READ groupCallModel CONSTANT)
public:
    explicit GroupCallPage(GroupCallHistoryModel* groupCallModel, QObject* parent = nullptr);

    QString friendlyName() const override;
    GroupCallHistoryModel* groupCallModel() const { return model_; }

private:
    GroupCallHistoryModel* model_;
};
