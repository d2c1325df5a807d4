#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <string>
#include <vector>

// The departments of one company as Department entries that the list makes and owns.
class DepartmentList : public BaseList {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DepartmentList(QObject* parent = nullptr);
    ~DepartmentList() override;

    // Refreshes the list from the complete set of names (UTF-8); true when anything changed.
    bool setDepartments(std::vector<std::string> names);

private:
    std::vector<std::string> names_;
};
