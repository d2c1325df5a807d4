#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The common base of the directory objects (persons, domain contacts, teams, companies):
// the id and the name that navigation shows for them.
class BaseContact : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString screenName READ screenName CONSTANT)
public:
    QString id() const { return id_; }
    QString screenName() const { return screenName_; }

protected:
    BaseContact(QString id, QString screenName, QObject* parent);

private:
    QString id_;
    QString screenName_;
};
