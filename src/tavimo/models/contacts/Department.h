#pragma once

#include "tavimo/models/contacts/BaseContact.h"

// The entry of one department of a company, known only by its name.
class Department : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
public:
    explicit Department(const QString& name, QObject* parent = nullptr);

    QString name() const { return name_; }
    // True when the name differs from the stored one; the id and base screen name stay.
    bool setName(const QString& name);

signals:
    void nameChanged();

private:
    QString name_;
};
