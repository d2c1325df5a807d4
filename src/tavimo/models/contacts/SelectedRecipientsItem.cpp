/*
 * Stores a recipient's fixed data and builds the title shown for it.
 */
#include "tavimo/models/contacts/SelectedRecipientsItem.h"

#include <utility>

SelectedRecipientsItem::SelectedRecipientsItem(QString id, QString title, QStringList members,
                                               QStringList otherMembers, bool isGroup, QObject* parent)
    : QObject(parent), id_(std::move(id)), title_(std::move(title)), members_(std::move(members)),
      otherMembers_(std::move(otherMembers)), isGroup_(isGroup) {}

QString SelectedRecipientsItem::title() const {
    // Only members_ counts: a group "Sales" with two members and three other members shows "Sales
    // (2)", one with other members alone plain "Sales".
    if (isGroup_ && !members_.isEmpty()) {
        return title_ + QStringLiteral(" (") + QString::number(members_.size()) + QLatin1Char(')');
    }
    return title_;
}
