#pragma once

#include "tavimo/models/proxies/RoleProxyModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// Keeps the rows whose role holds the typed text, without regard to case: anywhere in it, or
// only at its beginning while `atStart` is on (a letter of a phone-book page's alphabet row).
// The text is taken literally: characters that a pattern would read as operators ("(", ".",
// "+", "|", "\") are searched for as themselves, and no text is ever refused as a broken
// pattern. Every search of the program (recents, emoji, phone book, conversations) goes
// through it, so they all match alike. GUI thread only.
class LiteralSearchProxyModel : public RoleProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool atStart READ atStart WRITE setAtStart NOTIFY atStartChanged)
public:
    explicit LiteralSearchProxyModel(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    // An empty text keeps every row.
    void setSearchText(const QString& text);
    bool atStart() const { return atStart_; }
    void setAtStart(bool atStart);

signals:
    void searchTextChanged();
    void atStartChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString searchText_;
    bool atStart_ = false;
};
