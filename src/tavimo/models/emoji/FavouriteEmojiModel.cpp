#include "tavimo/models/emoji/FavouriteEmojiModel.h"

#include "tavimo/emoji/EmojiTables.h"

#include <QDebug>
#include <algorithm>
#include <map>
#include <queue>

namespace {

constexpr char kStateVersion = '\x01';

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The search key of the catalogue emoji that has exactly this form.
QString searchKeyOf(const QString& text) {
    const std::optional<qint64> row = emojiRowOf(text);
    return row ? emojiCatalogue.searchKeys[*row] : QString();
}

} // namespace

FavouriteEmojiModel::FavouriteEmojiModel(QObject* parent) : EmojiBaseModel(parent) {}

int FavouriteEmojiModel::rowCount(const QModelIndex&) const {
    return rows();
}

QVariant FavouriteEmojiModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= rows()) {
        return {};
    }
    const Row& row = favourites_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case DisplayRole:
    case VariationsPreview:
        return row.text;
    case AllNamesTextRole:
        return searchKeyOf(row.text);
    case Group:
        return QStringLiteral("Favourites");
    case HasVariations:
        return false;
    case Variations:
        // A favourite is the exact form that was used: it has no forms to choose from.
        return {};
    default:
        return unknownRole(role);
    }
}

void FavouriteEmojiModel::IncrementUsage(const QString& emoji) {
    std::optional<QString> dropped;
    if (history_.size() >= static_cast<std::size_t>(memory_)) {
        dropped = std::move(history_.front());
        history_.pop_front();
    }
    history_.push_back(emoji);
    if (dropped) {
        if (*dropped == emoji) {
            return;
        }
        forgetOldestUse(*dropped);
    }
    countUse(emoji);
}

void FavouriteEmojiModel::setMemory(int memory) {
    memory_ = std::max(1, memory);
    if (history_.size() > static_cast<std::size_t>(memory_)) {
        beginResetModel();
        history_.erase(history_.begin(), history_.end() - memory_);
        rebuild();
        endResetModel();
    }
    emit memoryChanged();
}

void FavouriteEmojiModel::setShown(int shown) {
    shown = std::max(1, shown);
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    const int n = rows();
    if (shown > n) {
        QSet<QString> listed;
        for (const Row& row : favourites_) {
            listed.insert(row.text);
        }
        const std::vector<Row> more = topRanks(shown - n, listed);
        if (!more.empty()) {
            beginInsertRows(QModelIndex(), n, n + static_cast<int>(more.size()) - 1);
            favourites_.insert(favourites_.end(), more.begin(), more.end());
            endInsertRows();
        }
    } else if (shown < n) {
        beginRemoveRows(QModelIndex(), shown, n - 1);
        favourites_.resize(static_cast<std::size_t>(shown));
        endRemoveRows();
    }
    emit shownChanged();
}

QByteArray FavouriteEmojiModel::saveState() const {
    QByteArray state(1, kStateVersion);
    for (const QString& use : history_) {
        state += use.toUtf8();
        state += '\n';
    }
    return state;
}

bool FavouriteEmojiModel::loadState(const QByteArray& value) {
    beginResetModel();
    history_.clear();
    qsizetype at = 0;
    while (at < value.size() && isSpace(value[at])) {
        ++at;
    }
    if (at == value.size() || value[at] != kStateVersion) {
        endResetModel();
        return false;
    }
    // Every line feed ends a use, an empty one too; a last use may lack its line feed.
    for (++at; at < value.size();) {
        qsizetype end = value.indexOf('\n', at);
        if (end < 0) {
            end = value.size();
        }
        history_.push_back(QString::fromUtf8(value.constData() + at, end - at));
        at = end + 1;
    }
    rebuild();
    endResetModel();
    return true;
}

std::optional<FavouriteEmojiModel::Range> FavouriteEmojiModel::rangeFor(int count) const {
    const int n = rows();
    int first = 0;
    while (first < n && favourites_[static_cast<std::size_t>(first)].count > count) {
        ++first;
    }
    int end = first;
    while (end < n && favourites_[static_cast<std::size_t>(end)].count >= count) {
        ++end;
    }
    if (end == n && n >= shown_) {
        return std::nullopt;
    }
    return Range{first, end};
}

int FavouriteEmojiModel::threshold() const {
    return !favourites_.empty() && rows() >= shown_ ? favourites_.back().count : 0;
}

std::optional<int> FavouriteEmojiModel::rowOf(const QString& text) const {
    const auto found = std::find_if(favourites_.begin(), favourites_.end(),
                                    [&text](const Row& row) { return row.text == text; });
    if (found == favourites_.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - favourites_.begin());
}

void FavouriteEmojiModel::forgetOldestUse(const QString& text) {
    const int limit = threshold();
    const auto counted = counts_.find(text);
    const int count = --counted.value();
    if (count == 0) {
        counts_.erase(counted);
    }
    const std::optional<int> row = rowOf(text);
    if (count + 1 < limit || !row) {
        return;
    }
    // Found while the row still holds the old count. Without a place below, a text without
    // a row might rank above it: the row goes, and the list stays one row short.
    const std::optional<Range> range = count == 0 ? std::nullopt : rangeFor(count);
    if (!range) {
        removeRow(*row);
        return;
    }
    favourites_[static_cast<std::size_t>(*row)].count = count;
    // The first of the rows with its new count.
    moveRow(*row, range->first - 1);
}

void FavouriteEmojiModel::countUse(const QString& text) {
    const int count = ++counts_[text];
    if (count <= threshold()) {
        return;
    }
    const std::optional<int> row = rowOf(text);
    const std::optional<Range> range = rangeFor(count);
    if (row) {
        favourites_[static_cast<std::size_t>(*row)].count = count;
    }
    if (!range) {
        qCritical() << "Unexpected conditions updating emoji of"
                    << "none"
                    << "and" << (row ? *row : -1);
        return;
    }
    if (row) {
        // The last of the rows with its new count.
        if (*row > range->end) {
            moveRow(*row, range->end);
        }
        return;
    }
    if (rows() >= shown_) {
        removeRow(rows() - 1);
    }
    beginInsertRows(QModelIndex(), range->end, range->end);
    favourites_.insert(favourites_.begin() + range->end, Row{text, count});
    endInsertRows();
}

void FavouriteEmojiModel::moveRow(int from, int to) {
    if (from == to) {
        return;
    }
    // Qt counts the destination before the move: a row moving down goes before row to + 1.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    const auto first = favourites_.begin();
    if (to > from) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
    endMoveRows();
}

void FavouriteEmojiModel::removeRow(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    favourites_.erase(favourites_.begin() + row);
    endRemoveRows();
}

void FavouriteEmojiModel::rebuild() {
    counts_.clear();
    for (const QString& use : history_) {
        ++counts_[use];
    }
    favourites_ = topRanks(shown_, {});
}

std::vector<FavouriteEmojiModel::Row> FavouriteEmojiModel::topRanks(int wanted,
                                                                    const QSet<QString>& listed) const {
    const auto wantedRows = static_cast<std::size_t>(std::max(0, wanted));
    // A heap of the highest counts, its smallest on top, that keeps every text tied with the
    // last wanted one; beside it, how many of its entries have each count.
    const auto smallestOnTop = [](const Row& a, const Row& b) { return a.count > b.count; };
    std::priority_queue<Row, std::vector<Row>, decltype(smallestOnTop)> heap(smallestOnTop);
    std::map<int, std::size_t> entriesWithCount;
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) {
        if (wantedRows == 0 || listed.contains(it.key()) ||
            (heap.size() >= wantedRows && it.value() < heap.top().count)) {
            continue;
        }
        heap.push({it.key(), it.value()});
        ++entriesWithCount[it.value()];
        const int smallest = heap.top().count;
        if (heap.size() - entriesWithCount[smallest] >= wantedRows) {
            while (!heap.empty() && heap.top().count == smallest) {
                heap.pop();
            }
            entriesWithCount.erase(smallest);
        }
    }
    // Filled from the last row up, lowest count first; of a tie that crosses the end of the
    // list, the texts used most recently are left out.
    std::size_t left = std::min(wantedRows, heap.size());
    std::size_t surplus = heap.size() - left;
    std::vector<Row> ranked(left);
    while (left > 0) {
        const int count = heap.top().count;
        QSet<QString> tie;
        while (!heap.empty() && heap.top().count == count) {
            tie.insert(heap.top().text);
            heap.pop();
        }
        for (const QString& text : lastUsedFirst(std::move(tie))) {
            if (surplus > 0) {
                --surplus;
                continue;
            }
            ranked[--left] = {text, count};
            if (left == 0) {
                break;
            }
        }
    }
    return ranked;
}

QStringList FavouriteEmojiModel::lastUsedFirst(QSet<QString> texts) const {
    if (texts.size() == 1) {
        return {*texts.begin()};
    }
    QStringList order;
    for (auto use = history_.rbegin(); use != history_.rend() && !texts.isEmpty(); ++use) {
        if (texts.remove(*use)) {
            order.append(*use);
        }
    }
    // Texts counted but no longer in the history (left by a refused load) come last.
    for (const QString& text : texts) {
        order.append(text);
    }
    return order;
}
