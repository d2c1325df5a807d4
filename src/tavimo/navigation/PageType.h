#pragma once

#include <QObject>

// The kinds of pages on the navigation stack.
namespace PageType {
Q_NAMESPACE

enum PageTypes {
    StatelessPage = 0,
    Room = 1,
    Contact = 2,
    Company = 3,
    Department = 4,
    GroupCall = 5,
};
Q_ENUM_NS(PageTypes)

} // namespace PageType
