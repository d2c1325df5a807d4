#pragma once

#include "tavimo/navigation/GuiPage.h"

#include <QPointer>

class BaseContact;
class Contact;
class DomainContact;
class Team;

// The details page of a person, a conference domain or a team. The contact is not owned:
// once its owner deleted it, the page shows no contact, no name and no id.
class ContactPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/contacts/BaseContact.h")
    QML_ANONYMOUS
    Q_PROPERTY(BaseContact* contact READ contact CONSTANT)
    Q_PROPERTY(QString contactId READ contactId CONSTANT)
    Q_PROPERTY(QString qmlPath READ qmlPath CONSTANT)
public:
    explicit ContactPage(Contact* contact, QObject* parent = nullptr);
    explicit ContactPage(DomainContact* domain, QObject* parent = nullptr);
    explicit ContactPage(Team* team, QObject* parent = nullptr);

    QString friendlyName() const override;
    BaseContact* contact() const;
    QString contactId() const;
    QString qmlPath() const;

private:
    ContactPage(BaseContact* contact, PageTag::PageTags tag, QObject* parent);

    QPointer<BaseContact> contact_;
};
