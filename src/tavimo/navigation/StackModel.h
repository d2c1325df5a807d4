#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The navigation stack as a list model, bottom page first. Each row's role "data" holds the
// page object (its display role, the page's caption). The model adopts every page that has no parent when it enters the
// stack, and deletes a page that leaves the stack if, and only if, it is the page's parent.
class StackModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int length READ length NOTIFY LengthChanged)
    Q_PROPERTY(QObject* peek READ peek NOTIFY TopChanged)
public:
    enum RoleNames { DataRole = Qt::UserRole + 1 };
    Q_ENUM(RoleNames)

    explicit StackModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int length() const { return static_cast<int>(pages_.size()); }
    // The top page, or null when the stack is empty.
    QObject* peek() const;

    Q_INVOKABLE void replace(const QList<QObject*>& newContents);
    // A null object is ignored.
    Q_INVOKABLE void push(QObject* newObject);
    Q_INVOKABLE void pop();
    // The page at an index counted from the bottom; null outside 0 to length - 1.
    Q_INVOKABLE QObject* at(int index) const;

signals:
    void LengthChanged();
    void Pushed(QObject* object);
    void Popped();
    void Reset(const QList<QObject*>& newContents);
    void TopChanged(QObject* object);

private:
    void adopt(QObject* page);
    void release(QObject* page);

    QList<QObject*> pages_;
};
