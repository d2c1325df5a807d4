/*
 * Reads the company through a QPointer on each call, so a deleted company gives null and an empty
 * name, not a dangling pointer.
 */
#include "tavimo/navigation/CompanyPage.h"

#include "tavimo/models/contacts/Company.h"

CompanyPage::CompanyPage(Company* company, QObject* parent)
    : GuiPage(PageType::Company, PageTag::Company, parent), company_(company) {}

Company* CompanyPage::company() const {
    return company_.data();
}

QString CompanyPage::friendlyName() const {
    return companyName();
}

QString CompanyPage::companyName() const {
    return company_ ? company_->name() : QString();
}
