#pragma once

#include "tavimo/navigation/GuiPage.h"

class Company;

// The page of one company of the directory (its departments).
class CompanyPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/contacts/Company.h")
    QML_ANONYMOUS
    Q_PROPERTY(Company* company READ company CONSTANT)
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
public:
    explicit CompanyPage(Company* company, QObject* parent = nullptr);

    QString friendlyName() const override;
    Company* company() const { return company_; }
    QString companyName() const;

private:
    Company* company_;
};
