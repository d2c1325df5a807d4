/*
 * Turns a QML string list into the UTF-8 strings that setDepartments takes, in the same order; a
 * null list fails the cast too and only brings the warning.
 */
#include "support/NameLists.h"

#include "tavimo/models/contacts/DepartmentList.h"

#include <QDebug>
#include <string>
#include <vector>

void NameLists::setNames(QObject* list, const QStringList& names) const {
    auto* departments = qobject_cast<DepartmentList*>(list);
    if (departments == nullptr) {
        qWarning() << "Not a list of names:" << list;
        return;
    }
    std::vector<std::string> utf8;
    for (const QString& name : names) {
        utf8.push_back(name.toStdString());
    }
    departments->setDepartments(std::move(utf8));
}
