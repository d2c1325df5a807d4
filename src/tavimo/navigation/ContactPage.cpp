/*
 * Serves people, domains and teams with one page class: the public constructor picked by the
 * argument's static type sets the tag, and the tag later picks the QML file. Name and id are read
 * from the contact on each call.
 */
#include "tavimo/navigation/ContactPage.h"

#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/DomainContact.h"
#include "tavimo/models/contacts/Team.h"

ContactPage::ContactPage(BaseContact* contact, PageTag::PageTags tag, QObject* parent)
    : GuiPage(PageType::Contact, tag, parent), contact_(contact) {}

ContactPage::ContactPage(Contact* contact, QObject* parent)
    : ContactPage(contact, PageTag::PersonContact, parent) {}

ContactPage::ContactPage(DomainContact* domain, QObject* parent)
    : ContactPage(domain, PageTag::DomainContact, parent) {}

ContactPage::ContactPage(Team* team, QObject* parent) : ContactPage(team, PageTag::TeamContact, parent) {}

BaseContact* ContactPage::contact() const {
    return contact_.data();
}

QString ContactPage::friendlyName() const {
    return contact_ ? contact_->screenName() : QString();
}

QString ContactPage::contactId() const {
    return contact_ ? contact_->id() : QString();
}

QString ContactPage::qmlPath() const {
    // Depends on the tag and not on the contact, so the path stays the same after the contact is
    // deleted.
    switch (pageTag()) {
    case PageTag::DomainContact:
        return QStringLiteral("qrc:/qml/pages/domain-contact.qml");
    case PageTag::TeamContact:
        return QStringLiteral("qrc:/qml/pages/team-details.qml");
    // PersonContact comes here, as does any tag without a case of its own.
    default:
        return QStringLiteral("qrc:/qml/pages/contact-details.qml");
    }
}
