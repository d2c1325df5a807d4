/*
 * Builds a department entry whose name serves as its id too, and reports a later change of name
 * through nameChanged.
 */
#include "tavimo/models/contacts/Department.h"

#include "tavimo/models/contacts/ContactType.h"

Department::Department(const QString& name, QObject* parent)
    : BaseContact(enums::DEPARTMENT_TYPE, name, name, parent), name_(name) {
    emit screenNameChanged();
}

bool Department::setName(const QString& name) {
    if (name == name_) {
        return false;
    }
    name_ = name;
    emit nameChanged();
    return true;
}
