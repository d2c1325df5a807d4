#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// A person of the stand-in "Manager": named after its id, with the look that the avatars read,
// which the Quick Test files change at will.
class ContactStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ objectName CONSTANT)
    Q_PROPERTY(QString initials MEMBER initials_ NOTIFY initialsChanged)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY colorChanged)
    Q_PROPERTY(QString logoChecksum MEMBER logoChecksum_ NOTIFY logoChecksumChanged)
public:
    ContactStandIn(const QString& id, QObject* parent) : QObject(parent) { setObjectName(id); }

signals:
    void initialsChanged();
    void colorChanged();
    void logoChecksumChanged();

private:
    QString initials_;
    QColor color_;
    QString logoChecksum_;
};
