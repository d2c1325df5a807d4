#pragma once

#include <QAbstractProxyModel>
#include <QtQml/qqmlregistration.h>
#include <memory>

class FuzzySearchProxyModelPrivate;

// A flat proxy over any item model that shows the rows whose text (the filter role's value)
// matches the typed query, best match first, with the matched characters marked in the
// role matchDescription: mark-up whose text is always escaped, with or without a query.
// Every change of the source or the query reaches views as runs of row insertions, removals
// and moves; only a reset or a new source resets the proxy.
class FuzzySearchProxyModel : public QAbstractProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int results READ results NOTIFY resultsChanged)
    Q_PROPERTY(int maxResults READ maxResults WRITE setMaxResults NOTIFY maxResultsChanged)
    Q_PROPERTY(int minQueryLength READ minQueryLength WRITE setMinQueryLength NOTIFY minQueryLengthChanged)
    Q_PROPERTY(int filterRole READ filterRole WRITE setFilterRole NOTIFY filterRoleChanged REQUIRED)
public:
    enum RoleNames { MatchDescription = 512 };
    Q_ENUM(RoleNames)

    explicit FuzzySearchProxyModel(QObject* parent = nullptr);
    ~FuzzySearchProxyModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // From the proxy's own rows: the source may already have lost rows that the proxy is
    // still taking out.
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setSourceModel(QAbstractItemModel* model) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    QString query() const;
    void setQuery(const QString& text);
    int results() const;
    int maxResults() const;
    void setMaxResults(int value);
    int minQueryLength() const;
    void setMinQueryLength(int value);
    int filterRole() const;
    void setFilterRole(int role);

signals:
    void queryChanged();
    void maxResultsChanged();
    void resultsChanged();
    void minQueryLengthChanged();
    void filterRoleChanged();

private slots:
    void OnUnderlyingInserted(const QModelIndex& parent, int first, int last);
    void OnUnderlyingMoved(const QModelIndex& parent, int first, int last, const QModelIndex& destinationParent,
                           int destination);
    void OnUnderlyingRemoved(const QModelIndex& parent, int first, int last);
    void OnUnderlyingChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void OnModelReset();

private:
    friend class FuzzySearchProxyModelPrivate;
    void connectSource(QAbstractItemModel* model, bool connecting);
    // Announces a change of the number of result rows after the change itself.
    void announceCount(int before);

    std::shared_ptr<FuzzySearchProxyModelPrivate> d;
};
