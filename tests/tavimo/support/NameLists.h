#pragma once

#include <QObject>
#include <QStringList>

// Fills directory lists from the Quick Test files, as "NameLists": a DepartmentList is the
// plainest list of names, and each call replaces its names as a new phone-book snapshot does.
class NameLists : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A list that is not a DepartmentList is reported and left alone.
    Q_INVOKABLE void setNames(QObject* list, const QStringList& names) const;
};
