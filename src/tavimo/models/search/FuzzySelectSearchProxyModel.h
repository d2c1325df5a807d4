#pragma once

#include "tavimo/models/search/FuzzySearchProxyModel.h"

// The fuzzy search proxy with a keyboard selection: the row that arrow keys move to, and
// the values of a row's roles for the one that is chosen.
class FuzzySelectSearchProxyModel : public FuzzySearchProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
public:
    explicit FuzzySelectSearchProxyModel(QObject* parent = nullptr);
    ~FuzzySelectSearchProxyModel() override;

    int selectedIndex() const { return selectedIndex_; }
    // Kept within the rows shown now (0 when there are none); not moved when rows change.
    void setSelectedIndex(int value);
    Q_INVOKABLE QVariant getRecord(int row, int role) const;

signals:
    void selectedIndexChanged();

private:
    int selectedIndex_ = 0;
};
