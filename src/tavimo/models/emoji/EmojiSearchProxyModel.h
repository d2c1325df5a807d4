#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The emoji of one list whose search key (name, group and subgroup) holds the typed text,
// without regard to case. The text is taken literally: characters that a pattern would
// read as operators ("(", ".", "*") are searched for as themselves. GUI thread only.
class EmojiSearchProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
public:
    explicit EmojiSearchProxyModel(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    // An empty text keeps every emoji.
    void setSearchText(const QString& text);

signals:
    void searchTextChanged();

private:
    QString searchText_;
};
