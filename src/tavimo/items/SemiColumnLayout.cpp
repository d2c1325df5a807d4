/*
 * Computes the geometry of the children in columns and writes it to them during polish. Changes of
 * a property, of the children or of their sizes ask for a polish, which runs layout. That rebuilds
 * columns and open rows from scratch; only the child entries live on between runs. Upright
 * children go into rows, ordinary ones onto the shortest column, and wide ones wait until rows are
 * justified and columns restacked. Closing the gaps comes last before the items are touched, since
 * it needs the final widths.
 */
#include "tavimo/items/SemiColumnLayout.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {
// Upright pictures are set in rows at most this high; no picture of a row ends up taller.
constexpr double kMaxRowHeight = 300;
// Above this ratio of width to height an item is a wide one (a file row).
constexpr double kWideRatio = 5;
// NaN, so an x that was never set equals no real coordinate.
constexpr double kNotPlaced = std::numeric_limits<double>::quiet_NaN();
// The signals of a child whose change needs a new layout.
constexpr std::array kSizeSignals{&QQuickItem::widthChanged, &QQuickItem::implicitWidthChanged,
                                  &QQuickItem::heightChanged, &QQuickItem::implicitHeightChanged};
} // namespace

struct SemiColumnLayout::ColumnItem {
    virtual ~ColumnItem() = default;
    // Moves the entry to the left: dx is subtracted.
    virtual void shift(double dx) = 0;

    double width = 0;
    double height = 0;
    double y = 0;
};

// One child and its computed geometry. The entry is shared: children_ keeps it across layouts,
// columns and rows refer to it during one.
struct SemiColumnLayout::PositionedItem : ColumnItem {
    void shift(double dx) override { x -= dx; }

    QQuickItem* item = nullptr;
    double x = kNotPlaced;
    // Whether the last layout placed it (a child of no size is neither placed nor moved).
    bool placed = false;
};

// A row of upright items; it may spread over several columns.
struct SemiColumnLayout::EmptySpace : ColumnItem {
    // Only the items move. The row's own x and cursor stay unshifted, as the columns' x does,
    // because usedWidth still compares them for later columns.
    void shift(double dx) override {
        for (const auto& item : items) {
            item->shift(dx);
        }
    }

    // Neighbouring column numbers from left to right; the row stands in the entries of each of
    // these columns.
    std::vector<int> spannedColumns;
    double x = 0;
    // Where the next item starts, one spacing past the end of the last.
    double cursor = 0;
    std::vector<std::shared_ptr<PositionedItem>> items;
};

struct SemiColumnLayout::LayoutColumn {
    int number = 0;
    double x = 0;
    double right = 0;
    // Zero stands for an empty column, whose first entry gets no spacing above it.
    double bottom = 0;
    std::vector<std::shared_ptr<ColumnItem>> entries;
};

SemiColumnLayout::SemiColumnLayout(QQuickItem* parent) : QQuickItem(parent) {}

SemiColumnLayout::~SemiColumnLayout() = default;

void SemiColumnLayout::setMaxWidth(double maxWidth) {
    if (maxWidth == maxWidth_) {
        return;
    }
    maxWidth_ = maxWidth;
    rebuildColumns(columns_);
    requestPolish();
    emit maxWidthChanged(maxWidth_);
}

void SemiColumnLayout::setSpacing(double spacing) {
    if (spacing == spacing_) {
        return;
    }
    spacing_ = spacing;
    rebuildColumns(columns_);
    requestPolish();
    emit spacingChanged(spacing_);
}

void SemiColumnLayout::setColumns(int columns) {
    if (columns == columns_) {
        return;
    }
    columns_ = columns;
    rebuildColumns(columns_);
    requestPolish();
    emit columnsChanged(columns_);
}

void SemiColumnLayout::componentComplete() {
    QQuickItem::componentComplete();
    rebuildColumns(columns_);
    layout();
}

void SemiColumnLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    // The child gets its entry and its signal connections only in the next layout, through
    // entryFor.
    if (change == ItemChildAddedChange) {
        requestPolish();
    } else if (change == ItemChildRemovedChange) {
        QQuickItem* child = value.item;
        for (auto signal : kSizeSignals) {
            disconnect(child, signal, this, &SemiColumnLayout::childGeometryChanged);
        }
        // The entry holds a plain pointer to the child, so it must go now, before a later layout
        // could write to that item.
        children_.remove(child);
        requestPolish();
    }
    QQuickItem::itemChange(change, value);
}

void SemiColumnLayout::childGeometryChanged() {
    // layout() resizes the children itself; without the layingOut_ check those changes would ask
    // for yet another layout.
    if (!polishPending_ && !layingOut_) {
        requestPolish();
    }
}

void SemiColumnLayout::updatePolish() {
    if (polishPending_) {
        layout();
    }
    QQuickItem::updatePolish();
}

void SemiColumnLayout::requestPolish() {
    if (!polishPending_) {
        polishPending_ = true;
        polish();
    }
}

double SemiColumnLayout::columnWidth() const {
    const double available = maxWidth_ < 0 ? width() : maxWidth_;
    if (columns_ >= 2) {
        // The columns and the spacings between them fill the available width: 404 with 2 columns
        // and spacing 4 gives (404 + 4) / 2 - 4 = 200 each.
        return std::max(0.0, (available + spacing_) / columns_ - spacing_);
    }
    return available;
}

void SemiColumnLayout::rebuildColumns(int count) {
    const double w = columnWidth();
    columnList_.clear();
    // The layout needs at least one column.
    for (int i = 0; i < std::max(count, 1); ++i) {
        LayoutColumn column;
        column.number = i;
        column.x = (w + spacing_) * i;
        column.right = column.x + w;
        columnList_.push_back(std::move(column));
    }
    // Open rows name columns by number and stand in the dropped entries, so they go too.
    openRows_.clear();
}

std::shared_ptr<SemiColumnLayout::PositionedItem> SemiColumnLayout::entryFor(QQuickItem* child) {
    auto found = children_.find(child);
    if (found != children_.end()) {
        return found.value();
    }
    // Connected only when the entry is created, so repeated layouts do not connect a child twice.
    for (auto signal : kSizeSignals) {
        connect(child, signal, this, &SemiColumnLayout::childGeometryChanged);
    }
    auto entry = std::make_shared<PositionedItem>();
    entry->item = child;
    children_.insert(child, entry);
    return entry;
}

SemiColumnLayout::LayoutColumn& SemiColumnLayout::shortestColumn() {
    // Among equally short columns the leftmost wins. The list must not be empty.
    return *std::min_element(columnList_.begin(), columnList_.end(),
                             [](const LayoutColumn& a, const LayoutColumn& b) { return a.bottom < b.bottom; });
}

// The entry's size must be final, as the column's new bottom is computed from it.
void SemiColumnLayout::append(LayoutColumn& column, const std::shared_ptr<PositionedItem>& entry) {
    entry->x = column.x;
    entry->y = column.bottom + (column.bottom != 0 ? spacing_ : 0);
    column.bottom = entry->y + entry->height;
    column.entries.push_back(entry);
}

std::shared_ptr<SemiColumnLayout::EmptySpace> SemiColumnLayout::openRow(double childHeight) {
    LayoutColumn& column = shortestColumn();
    auto row = std::make_shared<EmptySpace>();
    row->spannedColumns = {column.number};
    row->y = column.bottom + (column.bottom != 0 ? spacing_ : 0);
    // The first item sets the height, up to the limit; it is provisional until justify.
    row->height = std::min(childHeight, kMaxRowHeight);
    row->x = column.x;
    row->cursor = row->x;
    row->width = column.right - column.x;
    column.bottom = row->y + row->height;
    column.entries.push_back(row);
    openRows_.push_back(row);
    return row;
}

void SemiColumnLayout::placeInRow(const std::shared_ptr<EmptySpace>& row,
                                  const std::shared_ptr<PositionedItem>& entry) {
    // Brings the item to the row's height and keeps its ratio: 300 x 600 in a row 300 high becomes
    // 150 x 300.
    const double scale = row->height / entry->height;
    entry->x = row->cursor;
    entry->y = row->y;
    entry->width *= scale;
    entry->height *= scale;
    row->items.push_back(entry);
    row->cursor += entry->width + spacing_;
    if (row->cursor < row->x + row->width) {
        return;
    }
    // The row is full: it spreads into the next column when that column is free at its
    // height, and is closed otherwise.
    const auto next = static_cast<std::size_t>(row->spannedColumns.back() + 1);
    // Free means that the next column's content ends at or above the row's top. In 200 wide
    // columns with spacing 4, two 150 wide items move the cursor to 308, past the first column,
    // and the row then spreads to a width of 404.
    if (next < columnList_.size() && row->y >= columnList_[next].bottom) {
        LayoutColumn& column = columnList_[next];
        row->spannedColumns.push_back(column.number);
        row->width = column.right - row->x;
        column.bottom = row->y + row->height;
        column.entries.push_back(row);
        return;
    }
    openRows_.erase(std::find(openRows_.begin(), openRows_.end(), row));
    // Justifying changes the row's height, so every column it spans must be stacked again
    // afterwards.
    justify(*row);
    for (int number : row->spannedColumns) {
        restack(columnList_[static_cast<std::size_t>(number)]);
    }
}

// Needs at least one item in the row, or the sum of widths would be zero.
void SemiColumnLayout::justify(EmptySpace& row) const {
    double widths = 0;
    for (const auto& item : row.items) {
        widths += item->width;
    }
    double factor = row.width / widths;
    for (const auto& item : row.items) {
        // One factor for the whole row keeps the ratios; the highest item limits it. Three items
        // of 150 x 300 in a width of 404 get 404 / 450, about 0.9, and become some 269 high.
        factor = std::min(factor, kMaxRowHeight / item->height);
    }
    row.cursor = row.x;
    row.height = 0;
    for (const auto& item : row.items) {
        item->x = row.cursor;
        item->width *= factor;
        item->height *= factor;
        row.cursor += item->width + spacing_;
        row.height = std::max(row.height, item->height);
    }
}

void SemiColumnLayout::restack(LayoutColumn& column) const {
    double y = 0;
    for (const auto& entry : column.entries) {
        if (y != 0) {
            y += spacing_;
        }
        entry->y = y;
        y += entry->height;
    }
    column.bottom = y;
}

// A row counts up to its cursor in the last column it spans, and as the full width in those
// before.
double SemiColumnLayout::usedWidth(const LayoutColumn& column) const {
    double used = 0;
    for (const auto& entry : column.entries) {
        const auto* row = dynamic_cast<const EmptySpace*>(entry.get());
        if (row == nullptr) {
            used = std::max(used, entry->width);
        } else if (row->spannedColumns.back() == column.number) {
            used = std::max(used, row->cursor - column.x);
        } else {
            used = std::max(used, column.right - column.x);
        }
    }
    return used;
}

void SemiColumnLayout::closeGaps() {
    double shift = 0;
    double total = 0;
    double tallest = 0;
    for (const LayoutColumn& column : columnList_) {
        tallest = std::max(tallest, column.bottom);
        const double used = usedWidth(column);
        for (const auto& entry : column.entries) {
            const auto* row = dynamic_cast<const EmptySpace*>(entry.get());
            // A row spanning several columns is met once in each; moving it only with its first
            // keeps its items from being shifted repeatedly.
            if (row == nullptr || row->spannedColumns.front() == column.number) {
                entry->shift(shift);
            }
        }
        // Adds up the width left unused so far: when a 200 wide first column uses 150, the second
        // moves left by 50.
        shift += column.right - column.x - used;
        if (total != 0) {
            total += spacing_;
        }
        total += used;
    }
    setImplicitHeight(tallest);
    setImplicitWidth(total);
}

void SemiColumnLayout::layout() {
    layingOut_ = true;
    const QList<QQuickItem*> childList = childItems();
    rebuildColumns(columns_);
    const double w = columnWidth();
    std::vector<std::shared_ptr<PositionedItem>> wideItems;
    for (QQuickItem* child : childList) {
        const std::shared_ptr<PositionedItem> entry = entryFor(child);
        // The implicit size comes first because the actual one may be the result of an earlier
        // layout's setSize.
        entry->width = child->implicitWidth() != 0 ? child->implicitWidth() : child->width();
        entry->height = child->implicitHeight() != 0 ? child->implicitHeight() : child->height();
        entry->placed = entry->width > 0 && entry->height > 0;
        // Skipping these also keeps zero out of the divisions below.
        if (!entry->placed) {
            continue;
        }
        const double ratio = entry->width / entry->height;
        if (ratio > kWideRatio) {
            wideItems.push_back(entry);
        } else if (ratio < 1) {
            // At most one row is open at a time. The conditional yields a copy of the shared
            // pointer, so the row survives its removal from openRows_ inside placeInRow.
            placeInRow(openRows_.empty() ? openRow(entry->height) : openRows_.front(), entry);
        } else {
            // The height is scaled before the width is overwritten, as the factor needs the old
            // width: 400 x 300 in a 200 wide column becomes 200 x 150.
            entry->height *= w / entry->width;
            entry->width = w;
            append(shortestColumn(), entry);
        }
    }
    // Rows that never filled up are still at their provisional height.
    for (const auto& row : openRows_) {
        justify(*row);
    }
    for (LayoutColumn& column : columnList_) {
        restack(column);
    }
    // Added after restacking, when the bottoms are right for choosing the shortest column.
    for (const auto& entry : wideItems) {
        entry->width = w;
        append(shortestColumn(), entry);
    }
    closeGaps();
    for (const auto& entry : std::as_const(children_)) {
        if (entry->placed) {
            entry->item->setSize(QSizeF(entry->width, entry->height));
            entry->item->setPosition(QPointF(entry->x, entry->y));
        }
    }
    polishPending_ = false;
    layingOut_ = false;
}
