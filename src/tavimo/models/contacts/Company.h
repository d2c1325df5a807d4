#pragma once

#include "tavimo/models/contacts/BaseContact.h"

#include <memory>

class DepartmentList;

namespace vantorel {
class CompanyAndDepartment;
} // namespace vantorel

// The entry of one company of the phone book, with its departments. Its id is its name.
class Company : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("tavimo/models/contacts/DepartmentList.h")
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int departmentCount READ departmentCount NOTIFY departmentsChanged)
    Q_PROPERTY(DepartmentList* departments READ departments NOTIFY departmentsChanged)
public:
    explicit Company(std::shared_ptr<vantorel::CompanyAndDepartment> record, QObject* parent = nullptr);
    ~Company() override;

    // Takes the newer record; true when the name or the departments changed. The department
    // list announces its own rows first, then departmentsChanged follows.
    bool update(std::shared_ptr<vantorel::CompanyAndDepartment> record);

    QString name() const { return name_; }
    int departmentCount() const;
    DepartmentList* departments() const { return departments_; }

signals:
    void nameChanged();
    void departmentsChanged();

private:
    QString name_;
    DepartmentList* departments_;
    std::shared_ptr<vantorel::CompanyAndDepartment> record_;
};
