#pragma once

#include "tavimo/models/proxies/RoleProxyModel.h"

// Keeps the rows whose role contains the typed text, without regard to case. The text is
// taken literally, as the recents and emoji searches take it: "(", ".", "+" and "|" find
// themselves, and no text is ever refused as a broken pattern. An empty text keeps every row.
class RoleTextFilterProxyModel : public RoleProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit RoleTextFilterProxyModel(QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

signals:
    void textChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString text_;
};
