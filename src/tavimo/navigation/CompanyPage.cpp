#include "tavimo/navigation/CompanyPage.h"

#include "tavimo/models/contacts/Company.h"

CompanyPage::CompanyPage(Company* company, QObject* parent)
    : GuiPage(PageType::Company, PageTag::Company, parent), company_(company) {}

QString CompanyPage::friendlyName() const {
    return company_->name();
}

QString CompanyPage::companyName() const {
    return company_->name();
}
