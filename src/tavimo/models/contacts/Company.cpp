/*
 * Keeps one company's name and departments in step with the SDK record last handed in. The
 * constructor makes one department list that stays for the life of the entry, and update refreshes
 * that same list, so a pointer to it holds across updates.
 */
#include "tavimo/models/contacts/Company.h"

#include "communication-sdk/CompanyAndDepartment.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/contacts/DepartmentList.h"

#include <utility>

// record_ is declared last and so takes the pointer after the other initialisers have read it; the
// body must use record_, as record is empty by then.
Company::Company(std::shared_ptr<vantorel::CompanyAndDepartment> record, QObject* parent)
    : BaseContact(enums::COMPANY_TYPE, QString::fromStdString(record->getCompany()),
                  QString::fromStdString(record->getCompany()), parent),
      name_(QString::fromStdString(record->getCompany())), departments_(new DepartmentList(this)),
      record_(std::move(record)) {
    departments_->setDepartments(record_->getDepartments());
    emit screenNameChanged();
}

Company::~Company() = default;

int Company::departmentCount() const {
    return int(departments_->size());
}

bool Company::update(std::shared_ptr<vantorel::CompanyAndDepartment> record) {
    bool changed = false;
    if (const std::string name = record->getCompany(); name != record_->getCompany()) {
        name_ = QString::fromStdString(name);
        emit nameChanged();
        changed = true;
    }
    if (departments_->setDepartments(record->getDepartments())) {
        emit departmentsChanged();
        changed = true;
    }
    record_ = std::move(record);
    return changed;
}
