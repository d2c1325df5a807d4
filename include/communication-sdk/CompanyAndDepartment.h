#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

// One company of the phone book with its departments; the company-and-department query
// makes it from the company and then appends the departments one by one.
class CompanyAndDepartment {
public:
    explicit CompanyAndDepartment(std::string company) : mCompany(std::move(company)) {}

    std::string getCompany() const { return mCompany; }
    std::vector<std::string> getDepartments() const { return mDepartments; }
    void addDepartment(std::string department) { mDepartments.push_back(std::move(department)); }

private:
    std::string mCompany;
    std::vector<std::string> mDepartments;
};
using CompanyAndDepartmentPtr = std::shared_ptr<CompanyAndDepartment>;

} // namespace vantorel
