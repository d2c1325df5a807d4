#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The common base of every directory entry (person, conference endpoint, team, company,
// department, conference domain): its kind, its id (the key by which the lists order and
// match entries), the text shown for it and its initials. Kind and id never change.
class BaseContact : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int type READ type CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString screenName READ screenName NOTIFY screenNameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY initialsChanged)
public:
    // The initials stay empty until the derived constructor announces the screen name.
    BaseContact(int type, QString id, QString screenName, QObject* parent);

    int type() const { return type_; }
    QString id() const { return id_; }
    QString screenName() const { return screenName_; }
    QString initials() const { return initials_; }

signals:
    void screenNameChanged();
    void initialsChanged();

protected slots:
    // The first code unit of the screen name.
    virtual void computeInitials();

protected:
    // Stores the text and announces it, which recomputes the initials at once.
    void setScreenName(const QString& screenName);
    // Stores and announces the initials when they differ from the stored ones.
    void setInitials(const QString& initials);

private:
    int type_;
    QString id_;
    QString screenName_;
    QString initials_;
};
