#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The recent calls for the recents page: sorted in descending order (with the start as sort
// role, the newest call first), filtered by the search text that the user types.
class CallListSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
public:
    explicit CallListSortFilterProxyModel(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    // Keeps the rows whose filter role contains the text, in any case. The text is matched
    // literally: typed characters such as "(" or "+" are no expression syntax.
    void setSearchText(const QString& text);

signals:
    void searchTextChanged();

private:
    QString searchText_;
};
