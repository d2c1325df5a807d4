#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A proxy that keeps the rows whose filter role holds the typed text, without regard to case.
// The text is taken literally: characters that a pattern would read as operators ("(", ".",
// "+", "*") are searched for as themselves. GUI thread only.
class LiteralSearchProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
public:
    explicit LiteralSearchProxyModel(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    // An empty text keeps every row.
    void setSearchText(const QString& text);

signals:
    void searchTextChanged();

private:
    QString searchText_;
};
