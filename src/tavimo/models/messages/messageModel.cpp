#include "tavimo/models/messages/messageModel.h"

#include "communication-sdk/Participant.h"

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Roles that show the author: empty without one.
QVariant authorValue(const Message& message, int role) {
    const auto author = message.getAuthor();
    if (!author) {
        return QString();
    }
    switch (role) {
    case messageModel::SenderIdRole:
        return fromStd(author->getId());
    case messageModel::SenderNameRole:
        return fromStd(author->getFullName(false));
    case messageModel::SenderLogoUrlRole:
        return fromStd(author->getLogoUrl());
    default:
        return fromStd(author->getFirstName()).left(1) + fromStd(author->getLastName()).left(1);
    }
}

} // namespace

messageModel::messageModel(QObject* parent) : QAbstractListModel(parent) {}

messageModel::~messageModel() = default;

void messageModel::setList(MessageList* list) {
    beginResetModel();
    if (list_) {
        disconnect(list_, nullptr, this, nullptr);
    }
    list_ = list;
    if (list_) {
        connect(list_, &MessageList::preItemInserted, this,
                [this](int i) { beginInsertRows(QModelIndex(), i, i); });
        connect(list_, &MessageList::postItemInserted, this, [this] { endInsertRows(); });
        connect(list_, &MessageList::preItemRemoved, this,
                [this](int i) { beginRemoveRows(QModelIndex(), i, i); });
        connect(list_, &MessageList::postItemRemoved, this, [this] { endRemoveRows(); });
        connect(list_, &MessageList::preItemsCleared, this,
                [this] { beginRemoveRows(QModelIndex(), 0, list_->size() - 1); });
        connect(list_, &MessageList::postItemsCleared, this, [this] { endRemoveRows(); });
        connect(list_, &MessageList::itemUpdated, this, &messageModel::onSelectedUpdated);
    }
    endResetModel();
}

int messageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !list_ ? 0 : list_->size();
}

QVariant messageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !list_ || index.row() >= list_->size()) {
        return QVariant();
    }
    Message* message = list_->at(index.row());
    switch (role) {
    case TextRole:
        return message->getText();
    case IdRole:
        return message->getId();
    case SenderIdRole:
    case SenderNameRole:
    case SenderLogoUrlRole:
    case InitialsRole:
        return authorValue(*message, role);
    case IsSenderMeRole:
        return message->isSenderMe();
    case SelectedRole:
        return list_->isSelected(message->getId());
    case TimestampRole:
        return message->getSendTimestamp();
    case MessageTypeRole:
        return static_cast<int>(message->messageType());
    case NewSubjectRole:
        return message->getNewSubject();
    case DateRole:
        return message->getDate();
    case DateTextRole:
        return message->dateText();
    case LeavingParticipantNameRole:
    case JoiningParticipantNameRole:
        return message->getParticipantName();
    case RoomIdRole:
        return message->getRoomId();
    case IsUnreadRole:
        return message->isUnread();
    case HasAttachmentsRole:
        return message->hasAttachments();
    case HasExpiryRole:
        return message->hasExpiry();
    case ExpiryVisibleRole:
        return message->getExpiryState() == MessageExpiryStates::VISIBLE;
    case ExpiryInfoTextRole:
        return message->getExpiryInfoText();
    case MessageReadyToStartExpiryRole:
        return message->getExpiryState() == MessageExpiryStates::NOTOPENED;
    case DataRole:
        return QVariant::fromValue(message);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> messageModel::roleNames() const {
    return {
        {TextRole, "text"},
        {IdRole, "id"},
        {SenderIdRole, "senderId"},
        {IsSenderMeRole, "isSenderMe"},
        {SelectedRole, "selected"},
        {TimestampRole, "timestamp"},
        {SenderNameRole, "senderName"},
        {SenderLogoUrlRole, "senderLogoUrl"},
        {MessageTypeRole, "messageType"},
        {NewSubjectRole, "newSubject"},
        {DateRole, "date"},
        {DateTextRole, "dateText"},
        {LeavingParticipantNameRole, "leavingParticipantName"},
        {JoiningParticipantNameRole, "joiningParticipantName"},
        {RoomIdRole, "roomId"},
        {IsUnreadRole, "isUnread"},
        {HasAttachmentsRole, "hasAttachments"},
        {HasExpiryRole, "hasExpiry"},
        {ExpiryVisibleRole, "expiryVisible"},
        {ExpiryInfoTextRole, "expiryInfoText"},
        {MessageReadyToStartExpiryRole, "messageReadyToStartExpiry"},
        {InitialsRole, "initials"},
        {DataRole, "data"},
    };
}

void messageModel::onSelectedUpdated(qsizetype start, qsizetype end) {
    emit dataChanged(index(static_cast<int>(start)), index(static_cast<int>(end)), {SelectedRole});
}
