#pragma once

#include <QHash>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

// Arranges its children (the attachments of a message) as a masonry of columns: pictures
// of ordinary landscape shape fill a column's width, upright ones are set side by side in
// rows that may spread over several columns, very wide items (file rows) take a column's
// width at their own height and come last, and at the end every column shrinks to the
// width its content uses, so that no gaps remain between columns.
class SemiColumnLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
public:
    explicit SemiColumnLayout(QQuickItem* parent = nullptr);
    ~SemiColumnLayout() override;

    // Negative: the item's own width.
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double maxWidth);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    int columns() const { return columns_; }
    void setColumns(int columns);

    void componentComplete() override;

signals:
    void maxWidthChanged(double maxWidth);
    void spacingChanged(double spacing);
    void columnsChanged(int columns);

public slots:
    void childGeometryChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    struct ColumnItem;
    struct PositionedItem;
    struct EmptySpace;
    struct LayoutColumn;

    double columnWidth() const;
    void rebuildColumns(int count);
    void requestPolish();
    void layout();
    std::shared_ptr<PositionedItem> entryFor(QQuickItem* child);
    LayoutColumn& shortestColumn();
    void append(LayoutColumn& column, const std::shared_ptr<PositionedItem>& entry);
    std::shared_ptr<EmptySpace> openRow(double childHeight);
    void placeInRow(const std::shared_ptr<EmptySpace>& row, const std::shared_ptr<PositionedItem>& entry);
    void justify(EmptySpace& row) const;
    void restack(LayoutColumn& column) const;
    double usedWidth(const LayoutColumn& column) const;
    // Closes the gaps between the columns; sets the layout's implicit size.
    void closeGaps();

    double maxWidth_ = -1;
    double spacing_ = 4;
    int columns_ = 2;
    bool polishPending_ = false;
    bool layingOut_ = false;
    QHash<QQuickItem*, std::shared_ptr<PositionedItem>> children_;
    std::vector<LayoutColumn> columnList_;
    std::vector<std::shared_ptr<EmptySpace>> openRows_;
};
