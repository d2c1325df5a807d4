/*
 * Passes id and name on to BaseContact and keeps the domain itself.
 */
#include "tavimo/models/DomainContact.h"

#include <utility>

DomainContact::DomainContact(QString id, QString screenName, QString domain, QObject* parent)
    : BaseContact(std::move(id), std::move(screenName), parent), domain_(std::move(domain)) {}
