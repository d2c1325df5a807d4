/*
 * Extends BaseContact with a domain string that is set at construction.
 */
#pragma once

#include "tavimo/models/BaseContact.h"

// A conference domain of the directory.
class DomainContact : public BaseContact {
    Q_OBJECT
    QML_ANONYMOUS
public:
    DomainContact(QString id, QString screenName, QString domain, QObject* parent = nullptr);

    // Neither a property nor invokable, so only C++ code can read it.
    QString getDomain() const { return domain_; }

private:
    QString domain_;
};
