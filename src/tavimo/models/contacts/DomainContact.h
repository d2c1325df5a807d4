#pragma once

#include "tavimo/models/contacts/BaseContact.h"

#include <memory>

namespace vantorel {
class ConferenceDomain;
} // namespace vantorel

// The entry of a conference domain, a SIP domain at which conferences can be reached. Its
// id is the domain record's id, its base screen name the domain it was made with, and its
// initials that name's first character.
class DomainContact : public BaseContact {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString domain READ getDomain NOTIFY domainChanged)
public:
    explicit DomainContact(const std::shared_ptr<vantorel::ConferenceDomain>& record,
                           QObject* parent = nullptr);

    // Takes the newer record's domain; true when it changed.
    bool update(const std::shared_ptr<vantorel::ConferenceDomain>& record);

    QString getDomain() const { return domain_; }

signals:
    void domainChanged();

private:
    QString domain_;
};
