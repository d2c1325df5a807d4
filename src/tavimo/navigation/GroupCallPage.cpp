#include "tavimo/navigation/GroupCallPage.h"

#include "tavimo/models/calls/GroupCallHistoryModel.h"

namespace {
// The breadcrumb names at most this many people of the call.
constexpr int kNamesInCaption = 3;
} // namespace

GroupCallPage::GroupCallPage(GroupCallHistoryModel* groupCallModel, QObject* parent)
    : GuiPage(PageType::GroupCall, PageTag::GroupCall, parent), model_(groupCallModel) {}

GroupCallHistoryModel* GroupCallPage::groupCallModel() const {
    return model_.data();
}

QString GroupCallPage::friendlyName() const {
    return model_ ? model_->boundedName(kNamesInCaption) : QString();
}
