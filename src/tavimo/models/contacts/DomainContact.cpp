/*
 * Builds a conference domain's entry from an SDK record and takes over the domain of newer
 * records.
 */
#include "tavimo/models/contacts/DomainContact.h"

#include "communication-sdk/ConferenceDomain.h"
#include "tavimo/models/contacts/ContactType.h"

DomainContact::DomainContact(const std::shared_ptr<vantorel::ConferenceDomain>& record, QObject* parent)
    : BaseContact(enums::DOMAIN_CONFERENCE_TYPE, QString::fromStdString(record->getId()),
                  QString::fromStdString(record->getDomain()), parent) {
    // domain_ is still empty here, so update fills it and emits domainChanged, unless the record's
    // domain is empty too.
    update(record);
    // The initials, from the domain as every entry's are from its name.
    emit screenNameChanged();
}

bool DomainContact::update(const std::shared_ptr<vantorel::ConferenceDomain>& record) {
    const QString domain = QString::fromStdString(record->getDomain());
    if (domain == domain_) {
        return false;
    }
    domain_ = domain;
    emit domainChanged();
    return true;
}
