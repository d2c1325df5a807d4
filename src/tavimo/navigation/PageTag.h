#pragma once

#include <QObject>

// What a page on the navigation stack shows; the stateless pages (0 to 7) are told apart by
// it alone.
namespace PageTag {
Q_NAMESPACE

enum PageTags {
    Overview = 0,
    Contacts = 1,
    Recents = 2,
    Favorites = 3,
    Conferences = 4,
    Attachments = 5,
    NewMessage = 6,
    NewCall = 7,
    Room = 8,
    PersonContact = 9,
    DomainContact = 10,
    TeamContact = 11,
    Company = 12,
    Department = 13,
    GroupCall = 14,
};
Q_ENUM_NS(PageTags)

} // namespace PageTag
