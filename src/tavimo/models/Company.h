#pragma once

#include "tavimo/models/BaseContact.h"

// A company of the directory, known by its name.
class Company : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    explicit Company(const QString& name, QObject* parent = nullptr);

    QString name() const { return screenName(); }
};
