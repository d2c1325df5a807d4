/*
 * Takes both names by value and moves them into the page's constant members.
 */
#include "tavimo/navigation/DepartmentPage.h"

#include <utility>

DepartmentPage::DepartmentPage(QString companyName, QString departmentName, QObject* parent)
    : GuiPage(PageType::Department, PageTag::Department, parent), companyName_(std::move(companyName)),
      departmentName_(std::move(departmentName)) {}
