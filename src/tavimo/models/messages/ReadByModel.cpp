#include "tavimo/models/messages/ReadByModel.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/messages/MessageSdkBacked.h"

namespace {

QString fullName(const vantorel::Participant& participant) {
    return QString::fromStdString(participant.getFullName(false));
}

} // namespace

ReadByModel::ReadByModel(MessageSdkBacked* message, QObject* parent)
    : QAbstractListModel(parent), message_(message) {}

ReadByModel::~ReadByModel() = default;

ReadByModel::ReadStatus ReadByModel::fetchReadStatus() const {
    const std::shared_ptr<vantorel::Room> room = message_->getRoomPtr();
    const std::shared_ptr<vantorel::Message>& message = message_->getSdkMessage();
    if (!room || !message) {
        return {};
    }
    return callSdk("Reading the read status", ReadStatus(),
                   [&] { return room->getMessageReadStatus(message); });
}

const ReadByModel::ReadStatus& ReadByModel::readStatus() const {
    if (!readStatus_) {
        readStatus_ = fetchReadStatus();
    }
    return *readStatus_;
}

qsizetype ReadByModel::readByCount() const {
    return static_cast<qsizetype>(readStatus().first.size());
}

qsizetype ReadByModel::unreadByCount() const {
    return static_cast<qsizetype>(readStatus().second.size());
}

int ReadByModel::rowCount(const QModelIndex& /*parent*/) const {
    return static_cast<int>(readByCount() + unreadByCount());
}

const std::shared_ptr<vantorel::Participant>& ReadByModel::participantAt(int row) const {
    const ReadStatus& status = readStatus();
    const auto readers = static_cast<int>(status.first.size());
    return row < readers ? status.first[static_cast<std::size_t>(row)]
                         : status.second[static_cast<std::size_t>(row - readers)];
}

QVariant ReadByModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    const std::shared_ptr<vantorel::Participant>& participant = participantAt(index.row());
    switch (role) {
    case NameRole:
        return participant ? fullName(*participant) : QString();
    case IdRole:
        return participant ? QString::fromStdString(participant->getId()) : QString();
    case HasReadRole:
        return index.row() < readByCount() ? QStringLiteral("read") : QStringLiteral("unread");
    case ContactRole:
        return QVariant::fromValue(contactFor(participant));
    default:
        return QVariant();
    }
}

Contact* ReadByModel::contactFor(const std::shared_ptr<vantorel::Participant>& participant) const {
    const QString id = participant ? QString::fromStdString(participant->getId()) : QString();
    Contact*& contact = contacts_[id];
    if (!contact) {
        // A child of the model, never of QML: the view may read the role as often as it likes.
        contact = new Contact(id, participant, const_cast<ReadByModel*>(this));
    } else {
        contact->updateParticipantPtr(participant);
    }
    return contact;
}

QHash<int, QByteArray> ReadByModel::roleNames() const {
    return {{NameRole, "name"}, {IdRole, "id"}, {HasReadRole, "hasRead"}, {ContactRole, "contact"}};
}

bool ReadByModel::refresh() {
    if (!readStatus_) {
        return false;
    }
    const int rowsBefore = rowCount();
    ReadStatus fresh = fetchReadStatus();
    readByTextCache_ = QString();
    // A member who joined or left changes the rows, which dataChanged cannot tell a view.
    if (fresh.first.size() + fresh.second.size() != static_cast<std::size_t>(rowsBefore)) {
        beginResetModel();
        readStatus_ = std::move(fresh);
        endResetModel();
    } else {
        readStatus_ = std::move(fresh);
        if (rowsBefore > 0) {
            emit dataChanged(index(0), index(rowsBefore - 1), {NameRole, IdRole, HasReadRole, ContactRole});
        }
    }
    emit ReadByUpdated();
    return true;
}

QString ReadByModel::getReadByText() const {
    if (readByTextCache_.isNull()) {
        readByTextCache_ = buildReadByText();
    }
    return readByTextCache_;
}

QString ReadByModel::buildReadByText() const {
    const std::shared_ptr<vantorel::Room> room = message_->getRoomPtr();
    if (!room || callSdk("Reading the send state", 1, [&] { return room->getSendState(); }) != 0) {
        return QStringLiteral("");
    }
    const ReadStatus& status = readStatus();
    if (status.first.empty()) {
        return tr("Unread");
    }
    if (status.second.empty() && room->getBaseParticipants().size() >= 2) {
        return tr("Read by all");
    }
    QString text = tr("Read by: ");
    for (const auto& reader : status.first) {
        text += fullName(*reader).simplified() + QStringLiteral(", ");
    }
    text.chop(2);
    return text;
}
