#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A recipient as the QML layer shows it: one person or a group with its members' ids.
class SelectedRecipientsItem : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(bool isNotEmpty READ isNotEmpty CONSTANT)
public:
    SelectedRecipientsItem(QString id, QString title, QStringList members, QStringList otherMembers,
                           bool isGroup, QObject* parent = nullptr);

    QString id() const { return id_; }
    // A group with members shows their number: "Sales (3)".
    QString title() const;
    bool isGroup() const { return isGroup_; }
    bool isNotEmpty() const { return !members_.isEmpty() || !otherMembers_.isEmpty(); }

private:
    QString id_;
    QString title_;
    QStringList members_;
    QStringList otherMembers_;
    bool isGroup_;
};
