/*
 * Feeds company records into the base list's refresh, keyed by company name, and finds entries
 * again by that name.
 */
#include "tavimo/models/contacts/CompanyList.h"

#include "communication-sdk/CompanyAndDepartment.h"
#include "tavimo/models/contacts/Company.h"

CompanyList::CompanyList(QObject* parent) : BaseList(parent) {}

CompanyList::~CompanyList() = default;

void CompanyList::setCompanies(
    const std::vector<std::shared_ptr<vantorel::CompanyAndDepartment>>& companies) {
    using Record = std::shared_ptr<vantorel::CompanyAndDepartment>;
    // refresh takes its snapshot by value, so it sorts a copy of companies; of two records with
    // the same name only the first counts.
    refresh(
        companies_, companies, [](const Record& company) { return Key{company->getCompany()}; },
        [this](const Record& company) { return new Company(company, this); },
        [](BaseContact* item, const Record& company) {
            return static_cast<Company*>(item)->update(company);
        });
}

Company* CompanyList::getCompany(const QString& name) const {
    return itemWithId<Company>(name);
}
