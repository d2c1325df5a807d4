#pragma once

#include <QObject>

// The kinds of directory entry. The scope holds this one enumeration, so that QML can read
// it by name through the scope's meta-object; TEAM_TYPE to DOMAIN_CONFERENCE_TYPE but
// BASE_TYPE and FAVORITE_TYPE name entries, those two are the pages' modes.
namespace enums {
Q_NAMESPACE

enum ContactType {
    TEAM_TYPE = 0,
    CONTACT_TYPE = 1,
    COMPANY_TYPE = 2,
    DEPARTMENT_TYPE = 3,
    BASE_TYPE = 4,
    FAVORITE_TYPE = 5,
    CONFERENCE_TYPE = 6,
    DOMAIN_CONFERENCE_TYPE = 7,
};
Q_ENUM_NS(ContactType)

} // namespace enums
