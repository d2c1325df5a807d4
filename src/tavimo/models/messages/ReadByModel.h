#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel {
class Participant;
} // namespace vantorel

class Contact;
class MessageSdkBacked;

// Who has read a message and who has not (readers first), and the short read-by text under
// the message bubble. The read status is asked of the SDK room on first need and kept until
// the next refresh, as the SDK reads it from the database.
class ReadByModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read-by lists belong to their message")
    Q_PROPERTY(qsizetype readByCount READ readByCount NOTIFY ReadByUpdated)
    Q_PROPERTY(qsizetype unreadByCount READ unreadByCount NOTIFY ReadByUpdated)
public:
    enum Role {
        NameRole = Qt::DisplayRole,
        IdRole = Qt::UserRole,
        HasReadRole,
        ContactRole,
    };

    ReadByModel(MessageSdkBacked* message, QObject* parent);
    ~ReadByModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    qsizetype readByCount() const;
    qsizetype unreadByCount() const;
    // Fetches the read status again when it was shown; false when it never was.
    bool refresh();
    QString getReadByText() const;

signals:
    void ReadByUpdated();

private:
    using Participants = std::vector<std::shared_ptr<vantorel::Participant>>;
    using ReadStatus = std::pair<Participants, Participants>;

    const ReadStatus& readStatus() const;
    ReadStatus fetchReadStatus() const;
    QString buildReadByText() const;
    const std::shared_ptr<vantorel::Participant>& participantAt(int row) const;
    // The one contact of the participant that the "contact" role hands out, owned by this
    // model, so that reading the role again and again makes nothing new.
    Contact* contactFor(const std::shared_ptr<vantorel::Participant>& participant) const;

    MessageSdkBacked* message_;
    mutable std::optional<ReadStatus> readStatus_;
    mutable QString readByTextCache_;
    mutable QHash<QString, Contact*> contacts_;
};
