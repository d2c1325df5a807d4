#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <memory>
#include <vector>

class Company;

namespace vantorel {
class CompanyAndDepartment;
} // namespace vantorel

// The companies of the directory as Company entries that the list makes and owns.
class CompanyList : public BaseList {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CompanyList(QObject* parent = nullptr);
    ~CompanyList() override;

    // Refreshes the list from the complete set of companies; the caller's vector is left as
    // it was given.
    void setCompanies(const std::vector<std::shared_ptr<vantorel::CompanyAndDepartment>>& companies);
    // The company of exactly this name, or null.
    Company* getCompany(const QString& name) const;

private:
    std::vector<std::shared_ptr<vantorel::CompanyAndDepartment>> companies_;
};
