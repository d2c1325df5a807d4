/*
 * Describes a department by two strings alone, so unlike pages that point to a model object it has
 * nothing that can be deleted under it.
 */
#pragma once

#include "tavimo/navigation/GuiPage.h"

// The page of one department of a company (its people).
class DepartmentPage : public GuiPage {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
    Q_PROPERTY(QString departmentName READ departmentName CONSTANT)
public:
    DepartmentPage(QString companyName, QString departmentName, QObject* parent = nullptr);

    QString friendlyName() const override { return departmentName_; }
    QString companyName() const { return companyName_; }
    QString departmentName() const { return departmentName_; }

private:
    // Constant to match the CONSTANT properties, whose bindings get no change signal.
    const QString companyName_;
    const QString departmentName_;
};
