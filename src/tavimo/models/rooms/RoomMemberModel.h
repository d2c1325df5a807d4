#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class Contact;

namespace vantorel {
class BaseParticipantList;
class Participant;
} // namespace vantorel

// The members of one room with their admin flag, updated in place from each newer SDK room:
// rows that did not change send nothing, a changed member names only the roles that changed.
// GUI thread only.
class RoomMemberModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int count READ count NOTIFY CountChanged)
public:
    enum RoleNames {
        FullNameRole = Qt::DisplayRole,
        IdRole = Qt::UserRole,
        ScreenNameRole,
        CompanyRole,
        DepartmentRole,
        TitleRole,
        TypeRole,
        IsAdminRole,
        DataRole,
    };
    Q_ENUM(RoleNames)

    explicit RoomMemberModel(QObject* parent = nullptr);
    ~RoomMemberModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // Replaces the members: admins first, then the others; teams are not members here.
    void setMembers(const vantorel::BaseParticipantList& admins, const vantorel::BaseParticipantList& nonAdmins);
    void updateAdminStatus(const std::shared_ptr<vantorel::Participant>& participant, bool isAdmin);

signals:
    void CountChanged();

private:
    struct Row {
        std::shared_ptr<vantorel::Participant> participant;
        bool isAdmin = false;
        // Made on the first read of DataRole; a child of the model, so that QML's garbage
        // collector never deletes what a page still shows. A member who leaves keeps it
        // until the model goes.
        mutable QPointer<Contact> contact;
    };

    void updateRow(int row, const std::shared_ptr<vantorel::Participant>& participant, bool isAdmin);
    Contact* contactOf(const Row& row) const;

    std::vector<Row> rows_;
};
