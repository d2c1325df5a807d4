#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The entries of one directory list as rows, in the list's order, each list change relayed
// as Qt's row announcements. The model does not own its list; when the list goes first,
// the model empties itself.
class ContactModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BaseList* list READ list WRITE setList NOTIFY listUpdated)
public:
    enum RoleNames {
        IdRole = Qt::UserRole,
        ScreenNameRole,
        LogoUrlRole,
        TitleRole,
        CompanyRole,
        DepartmentRole,
        InitialsRole,
        TeamMemberCountRole,
        DepartmentCountRole,
        TypeRole,
        LogoChecksumRole,
        DataRole,
    };
    Q_ENUM(RoleNames)

    explicit ContactModel(QObject* parent = nullptr);

    BaseList* list() const { return list_; }
    void setList(BaseList* list);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void listUpdated();

private:
    void relay(BaseList* list);
    void onListDestroyed();

    QPointer<BaseList> list_;
    // Whether a clear or a move was announced, so that its end is announced too.
    bool announcing_ = false;
};
