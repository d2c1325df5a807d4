/*
 * Brings the department entries in line with a complete set of names by handing refresh three
 * callbacks: one gives a name's key, one makes a new entry, one updates an entry.
 */
#include "tavimo/models/contacts/DepartmentList.h"

#include "tavimo/models/contacts/Department.h"

#include <utility>

DepartmentList::DepartmentList(QObject* parent) : BaseList(parent) {}

DepartmentList::~DepartmentList() = default;

bool DepartmentList::setDepartments(std::vector<std::string> names) {
    return refresh(
        names_, std::move(names), [](const std::string& name) { return Key{name}; },
        [this](const std::string& name) { return new Department(QString::fromStdString(name), this); },
        [](BaseContact* item, const std::string& name) {
            return static_cast<Department*>(item)->setName(QString::fromStdString(name));
        });
}
