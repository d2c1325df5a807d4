#pragma once

#include "tavimo/models/messages/MessageList.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// One message list as the roles of a QML list view. Follows the list's insertions, removals
// and selection changes; assigning another list resets it.
class messageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(MessageList* list READ list WRITE setList NOTIFY MessageListUpdated)
public:
    enum Role {
        TextRole = Qt::DisplayRole,
        IdRole = Qt::UserRole,
        SenderIdRole,
        IsSenderMeRole,
        SelectedRole,
        TimestampRole,
        SenderNameRole,
        SenderLogoUrlRole,
        MessageTypeRole,
        NewSubjectRole,
        DateRole,
        DateTextRole,
        LeavingParticipantNameRole,
        JoiningParticipantNameRole,
        RoomIdRole,
        IsUnreadRole,
        HasAttachmentsRole,
        HasExpiryRole,
        ExpiryVisibleRole,
        ExpiryInfoTextRole,
        MessageReadyToStartExpiryRole,
        InitialsRole,
        DataRole,
    };

    explicit messageModel(QObject* parent = nullptr);
    ~messageModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    MessageList* list() const { return list_; }
    // Null allowed.
    void setList(MessageList* list);

public slots:
    void onSelectedUpdated(qsizetype start, qsizetype end);

signals:
    void MessageListUpdated();

private:
    QPointer<MessageList> list_;
};
