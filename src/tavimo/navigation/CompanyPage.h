#pragma once

#include "tavimo/navigation/GuiPage.h"

#include <QPointer>

class Company;

// The page of one company of the directory (its departments). The company is not owned: once
// its owner deleted it, the page shows no company and no name.
class CompanyPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/contacts/Company.h")
    QML_ANONYMOUS
    Q_PROPERTY(Company* company READ company CONSTANT)
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
public:
    explicit CompanyPage(Company* company, QObject* parent = nullptr);

    QString friendlyName() const override;
    Company* company() const;
    QString companyName() const;

private:
    QPointer<Company> company_;
};
